// Screen pictures: read from the configuration folder, fetched once when
// missing, the default picture standing in.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "app/tests/janelateste.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "checkout/tframecadastro.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframevenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/fileutils.h"
#include "testsupport/lojaimagens.h"

namespace pdv {
namespace {

// Encodes a plain dark blue picture in memory, with no file involved. The tests tell pictures
// apart only by height, so each case picks heights that show which file reached a label.
std::string Imagem(int largura, int altura, const char* formato) {
    QImage img(largura, altura, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, formato);
    return bytes.toStdString();
}

// An image store that serves what the test puts in it.
class Servidor : public testing::LojaImagens {
public:
    // The base class gets a 10 by 10 picture. No test expects a height of 10, so if it ever
    // reached a label the height checks would fail.
    Servidor() : LojaImagens(Imagem(10, 10, "PNG")) {}
};

class TelasTest : public JanelaTest {
protected:
    // The cfg folder has to exist before a test starts, because the tests write the ini file and
    // the pictures there before they first call Janela().
    void SetUp() override {
        JanelaTest::SetUp();
        QDir().mkpath(tmp_.filePath("cfg"));
    }
    // Rewrites the whole of pdv.ini, so a second call replaces both the tenant and the address of
    // the image store.
    void Config(const std::string& tenant, const std::string& base) {
        Poe("pdv.ini", "[RETAGUARDA]\nTenantID=" + tenant + "\nURLImagens=" + base + "\n");
    }
    // A failed ASSERT_TRUE marks the test as failed but returns only from this helper; the calling
    // test carries on.
    void Poe(const std::string& nome, const std::string& corpo) {
        ASSERT_TRUE(WriteFileAtomic(tmp_.filePath("cfg/" + QString::fromStdString(nome)).toStdString(), corpo, 0644));
    }
    bool Existe(const std::string& nome) const {
        return FileExists(tmp_.filePath("cfg/" + QString::fromStdString(nome)).toStdString());
    }
    // A label without a picture gives -1, which no real picture can have as its height, so "no
    // picture" can be asserted like any other value.
    static int Altura(const QLabel* l) { return l->pixmap().isNull() ? -1 : l->pixmap().height(); }

    Servidor srv_;
};

TEST_F(TelasTest, TodasPresentesNadaSeBaixaEAJanelaTomaAMaiorAltura) {
    Config("loja1", srv_.Base());
    Poe("tela_padrao.jpg", Imagem(1024, 600, "JPG"));
    // The tallest, 700, belongs to the second screen. Taking the first picture (610), the last
    // (640) or the default (600) would therefore give a wrong window height.
    const int alturas[] = {610, 700, 650, 500, 640};
    for (int n = 1; n <= 5; ++n)
        Poe("tela" + std::to_string(n) + ".png", Imagem(1024, alturas[n - 1], "PNG"));
    auto& j = Janela();
    EXPECT_TRUE(srv_.Pedidos().empty());
    EXPECT_EQ(j.width(), 1024);
    // The status bar comes on top of the tallest picture: 700 plus its own height.
    EXPECT_EQ(j.height(), 700 + j.panStatusBar()->height());
    EXPECT_EQ(Altura(j.frameConfig()->imgPadrao), 600);
    EXPECT_EQ(Altura(j.frameVenda()->Image2), 700);
    EXPECT_EQ(Altura(j.frameCadastro()->Image5), 640);
    EXPECT_TRUE(NoLog("frmPdvPrinc.Height = " + std::to_string(700 + j.panStatusBar()->height())));
}

TEST_F(TelasTest, FaltandoUmaBaixaUmaVezDaPastaDoTenant) {
    // The tenant is written in capitals while the picture is served and requested under /loja1/,
    // so the folder name must be lowered.
    Config("LOJA1", srv_.Base());
    Poe("tela_padrao.jpg", Imagem(1000, 600, "JPG"));
    for (int n : {1, 2, 4, 5})
        Poe("tela" + std::to_string(n) + ".png", Imagem(1000, 600, "PNG"));
    srv_.Poe("/loja1/tela3.png", Imagem(1000, 720, "PNG"));
    auto& j = Janela();
    // Comparing the whole list proves that the missing screen is requested exactly once and the
    // four present ones not at all.
    EXPECT_EQ(srv_.Pedidos(), std::vector<std::string>{"/loja1/tela3.png"});
    EXPECT_TRUE(Existe("tela3.png"));
    EXPECT_EQ(Altura(j.framePagamento()->Image3), 720);
    EXPECT_TRUE(NoLog("Baixando: " + srv_.Base() + "/loja1/tela3.png"));
    EXPECT_TRUE(NoLog("Salvando " + j.PastaConfig() + "tela3.png"));
}

TEST_F(TelasTest, SemTenantAPastaEDefaultEOPadraoTambemSeBaixa) {
    Config("", srv_.Base());
    srv_.Poe("/tela_padrao.jpg", Imagem(900, 580, "JPG"));
    for (int n = 1; n <= 5; ++n)
        srv_.Poe("/default/tela" + std::to_string(n) + ".png", Imagem(900, 590, "PNG"));
    auto& j = Janela();
    // Order counts here: the default picture comes first, from the root of the store, then screens
    // 1 to 5 from the default folder.
    EXPECT_EQ(srv_.Pedidos(),
              (std::vector<std::string>{"/tela_padrao.jpg", "/default/tela1.png", "/default/tela2.png",
                                        "/default/tela3.png", "/default/tela4.png", "/default/tela5.png"}));
    EXPECT_EQ(Altura(j.frameConfig()->imgPadrao), 580);
    EXPECT_EQ(Altura(j.frameLogin()->Image1), 590);
    EXPECT_TRUE(NoLog("DownloadViaHTTP: OK"));
}

TEST_F(TelasTest, RespostaQueNaoEImagemNaoSeGravaEOPadraoAssume) {
    // 404 for every screen, and a redirect (with a picture in its body) for
    // the first one: neither is saved, the default picture is shown.
    Config("redireciona", srv_.Base());
    Poe("tela_padrao.jpg", Imagem(950, 610, "JPG"));
    auto& j = Janela();
    // One request per screen and no second try; the default picture is already on disk, so it adds
    // none.
    EXPECT_EQ(srv_.Pedidos().size(), 5u);
    for (int n = 1; n <= 5; ++n)
        EXPECT_FALSE(Existe("tela" + std::to_string(n) + ".png")) << n;
    EXPECT_FALSE(Existe("tela_padrao.jpg.tmp"));
    for (QLabel* l : j.ImagensTelas())
        EXPECT_EQ(Altura(l), 610);
    EXPECT_TRUE(NoLog("DownloadHTTP(): DOWNLOAD"));
    EXPECT_TRUE(NoLog("HTTP ResultCode = 302"));

    // Called directly to check the status: a server that answers without a usable picture gives
    // Failure, while an unreachable one gives Offline, as the next test shows.
    const Status s = j.DownloadViaHTTP(srv_.Base() + "/redireciona/tela1.png", j.PastaConfig() + "x.png");
    EXPECT_EQ(s.code(), Outcome::Failure);
    EXPECT_EQ(s.text(), "DOWNLOAD");
}

TEST_F(TelasTest, SemRedeESemPadraoAsTelasFicamSemImagemEAPartidaSegue) {
    std::string base;
    {
        // The inner scope destroys this server before the window is built; only the copied address
        // outlives it.
        Servidor fechado;  // its port, closed once it is gone
        base = fechado.Base();
    }
    Config("loja1", base);
    auto& j = Janela();
    for (QLabel* l : j.ImagensTelas())
        EXPECT_EQ(Altura(l), -1);
    EXPECT_EQ(Altura(j.frameConfig()->imgPadrao), -1);
    EXPECT_TRUE(NoLog("DownloadViaHTTP: ERRO no GET " + base + "/tela_padrao.jpg"));
    // With no picture to measure, the height falls back to the window's minimum plus the status
    // bar.
    EXPECT_EQ(j.height(), j.minimumHeight() + j.panStatusBar()->height());
    const Status s = j.DownloadViaHTTP(base + "/x.png", j.PastaConfig() + "x.png");
    EXPECT_EQ(s.code(), Outcome::Offline);
}

TEST_F(TelasTest, SemEnderecoDaLojaDeImagensNadaSePedeEOPadraoAssume) {
    // An address made only of spaces must count as blank, just like an empty one.
    for (const char* base : {"", "  "}) {
        SCOPED_TRACE(base);
        Config("loja1", base);
        Poe("tela_padrao.jpg", Imagem(960, 620, "JPG"));
        Poe("tela2.png", Imagem(960, 630, "PNG"));
        auto& j = Janela();
        EXPECT_EQ(Altura(j.frameVenda()->Image2), 630);
        // Screens without a file of their own show the default, 620 high, while screen 2 keeps its
        // own at 630.
        for (QLabel* l : {j.frameLogin()->Image1, j.framePagamento()->Image3, j.frameCadastro()->Image5})
            EXPECT_EQ(Altura(l), 620);
        const std::string log = Arquivo("cfg/pdv05.log");
        EXPECT_EQ(log.find("Baixando"), std::string::npos) << log;
        EXPECT_EQ(log.find("Download"), std::string::npos) << log;
        EXPECT_TRUE(NoLog("URLImagens em branco: só as imagens da pasta de configuração"));
        // Drops this window so that the second pass starts up again with the rewritten
        // configuration.
        janela_.reset();
    }
    EXPECT_TRUE(srv_.Pedidos().empty());
}

}  // namespace
}  // namespace pdv
