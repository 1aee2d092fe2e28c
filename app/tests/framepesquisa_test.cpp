// The search frame over its behaviour, offscreen: words typed and ENTER fill
// the grid, a click on a hit loads the product's photo from an image server
// on loopback through the photo loader, ENTER takes the code to the sale.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/tbelvarinutils.h"
#include "checkout/tframepesquisa.h"
#include "store/tdtmpdv.h"
#include "store/tsqlcupom.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

// The frame and the search behaviour know each other both ways: tela writes into the frame, and
// Liga hands the frame its tela for what is typed and pressed. Photo and chosen code leave through
// two callbacks the test supplies, so no main window is needed.
TEST(FramePesquisa, PalavrasFotoDoServidorECodigoParaAVenda) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    testing::LoopbackServer servidor;
    const std::string foto = png.toStdString();
    // The path is what the loader must build from url_fotos, the product code and ext_fotos:
    // "/fotos/" + 12 + ".png". Product 13 has no route here.
    servidor->Get("/fotos/12.png",
                  [foto](const httplib::Request&, httplib::Response& r) { r.set_content(foto, "image/png"); });
    ASSERT_TRUE(servidor.Start());

    testing::TempFolder pasta{"frame-pesquisa"};
    TdtmPdv dm;
    dm.DefineArquivos(pasta.Path());
    dm.conSQLite.Exec(testing::DDLVendas());
    // Both names match "arroz", and they go in with 5KG first, so the grid's order below is not
    // the insertion order.
    dm.conSQLite.Exec(
        "INSERT INTO pdv_mercadoria (id_produto, ucom, prod_xprod, vuncom, sku_ativo) VALUES "
        "(12, 'UN', 'ARROZ 5KG', 2.5, 1), (13, 'UN', 'ARROZ 1KG', 0.75, 1)");
    TSQLCupom cupom;
    TframePesquisa frame;
    TRetagEmitente emitente;
    emitente.url_fotos = servidor.Url("http", "/fotos/");
    TRetagLayout layout;
    layout.ext_fotos = "png";
    TPesquisaTela tela(dm, cupom, emitente, layout, frame);
    frame.Liga(&tela);
    QLabel legenda;
    // The loader writes its outcome into legenda; returning that text is what lets the frame's
    // message line show the photo's address.
    frame.CarregaFotoProduto = [&legenda](QLabel* imagem, const std::string& base, std::int32_t codigo,
                                          const std::string& ext) {
        std::string url;
        TBelvarinUtils::CarregaFotoProduto(url, imagem, &legenda, base, codigo, -1, ext);
        return legenda.text().toStdString();
    };
    // A start value no product has tells a callback never run from one given an empty code.
    std::string paraVenda = "<nada>";
    frame.VoltaVenda = [&paraVenda](const std::string& codigo) { paraVenda = codigo; };
    frame.show();
    // The search field carries its caption.
    EXPECT_EQ(frame.lblPesqTexto->text(), "Texto a pesquisar");
    EXPECT_EQ(frame.lblPesqTexto->buddy(), frame.edtPesqTexto);
    EXPECT_TRUE(frame.lblPesqTexto->isVisible());

    frame.edtPesqTexto->setText("arroz");
    QTest::keyClick(frame.edtPesqTexto, Qt::Key_Return);
    ASSERT_EQ(frame.stgResultado->rowCount(), 2);
    // 1KG comes first, so product 12 is row 1, its 2.5 shown as "2,50".
    EXPECT_EQ(frame.stgResultado->item(0, 2)->text(), "ARROZ 1KG");
    EXPECT_EQ(frame.stgResultado->item(1, 4)->text(), "2,50");
    EXPECT_EQ(frame.lblPesqMensagem->text(), "Encontrados: 2");
    EXPECT_FALSE(frame.edtPesqTexto->isEnabled());

    // Called with the row directly, without a mouse event on the grid.
    tela.LinhaClicada(1);
    EXPECT_TRUE(frame.imgFoto->isVisible());
    EXPECT_FALSE(frame.imgFoto->pixmap().isNull());
    EXPECT_EQ(frame.lblPesqMensagem->text().toStdString(), servidor.Url("http", "/fotos/12.png"));

    // ENTER acts on the grid's current row, so row 1 is made current first; it yields code 12.
    frame.stgResultado->setCurrentCell(1, 0);
    QTest::keyClick(frame.stgResultado, Qt::Key_Return);
    EXPECT_EQ(paraVenda, "12");
    dm.conSQLite.Close();
}

}  // namespace
}  // namespace pdv
