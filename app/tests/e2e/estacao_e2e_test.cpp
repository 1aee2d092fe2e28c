// The whole station, as a cashier works it: the simulators and the station's
// settings come from the same set-up script as `scripts/run` (its data
// folder, its PKI, its pdv.ini and services list), the program's own main
// window runs offscreen on its own data module, and every step is a key or a
// mouse click on the window. Nothing is faked: the back office, SEFAZ, the
// receipt printer, the printer-status library and the TEF library are the
// simulators the run uses.
//
// The road: login as the run's cashier; the till opened from the sale menu
// with the supervisor's badge; one product by barcode, one by code, one with
// a quantity; an item cancelled; PIX and cash with change; the NFC-e
// authorised by the SEFAZ simulator (schema and signature checked outside the
// program), its DANFC-e read back from the virtual printer's page and its XML
// at the back office; a second sale by debit through the TEF library's
// stand-in, whose cancellation is refused, and in the same panel a cash
// sale's cancelled; the first reprinted; log-off; a new start of the window
// finds the till and the sales.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/montagempdv.h"
#include "app/tests/e2e/estacaoteste.h"
#include "app/programentry.h"
#include "app/teclasvirtuais.h"
#include "app/telalogin.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
#include "backoffice/tretaguarda.h"
#include "checkout/estadotela.h"
#include "checkout/pagamento.h"
#include "checkout/rotuloajustado.h"
#include "checkout/tframecadastro.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "records/retag_cupom.h"
#include "store/tdtmpdv.h"
#include "sync/tsincronizacao.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

namespace pdv {
namespace {

using namespace e2e;
using Json = nlohmann::json;

// The text between <tag> and </tag> (first one); empty when missing.
std::string Entre(const std::string& xml, const std::string& tag) {
    const std::size_t a = xml.find("<" + tag + ">");
    if (a == std::string::npos)
        return {};
    const std::size_t inicio = a + tag.size() + 2;
    const std::size_t b = xml.find("</" + tag + ">", inicio);
    return b == std::string::npos ? std::string() : xml.substr(inicio, b - inicio);
}

// The text from the first occurrence of the mark on (empty when missing).
std::string Desde(const std::string& xml, const std::string& marca) {
    const std::size_t p = xml.find(marca);
    return p == std::string::npos ? std::string() : xml.substr(p);
}

class EstacaoE2E : public EstacaoTeste {
protected:
    // The data folder the back-office simulator of the run serves.
    static Json Dados(const std::string& nome) {
        return Json::parse(Le(std::string(PDV_SOURCE_DIR) + "/simulators/backoffice/dados/" + nome), nullptr, false);
    }

    // The station's stored XML files (documents under XML/, events under
    // Docs/) whose name holds the text.
    std::vector<fs::path> XmlGuardados(const std::string& trecho) {
        std::vector<fs::path> achados;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(config_, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".xml" &&
                it->path().filename().string().find(trecho) != std::string::npos)
                achados.push_back(it->path());
        return achados;
    }
    std::string ListaXml() {
        std::string lista;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(config_, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".xml")
                lista += "\n" + it->path().string();
        return lista;
    }
    std::string CaSefaz() { return estacao_["PDV_SEFAZ_CA"]; }

    // xmllint's verdict against the official schema ("" when valid).
    std::string ErrosSchema(const fs::path& xml, const std::string& xsd) {
        const ProcessResult r = RunProcess(
            "xmllint",
            {"--noout", "--schema", std::string(PDV_SOURCE_DIR) + "/resources/schemas/PL_009_V4/" + xsd, xml.string()},
            120000);
        return r.started && r.exitCode == 0 ? std::string() : r.output + "(exit " + std::to_string(r.exitCode) + ")";
    }
    // xmlsec1's verdict on the signed element, trusting the SEFAZ simulator's CA only.
    std::string ErrosAssinatura(const fs::path& xml, const std::string& elemento) {
        const ProcessResult r =
            RunProcess("xmlsec1",
                       {"--verify", "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:" + elemento, "--trusted-pem",
                        CaSefaz(), xml.string()},
                       120000);
        return r.started && r.exitCode == 0 ? std::string() : r.output;
    }
    // The QR codes of a picture, one per line, read by zbarimg.
    std::string LeQRCodes(const std::string& png, const std::string& nome) {
        const std::string arquivo = Raiz() + nome + ".png";
        std::ofstream(arquivo, std::ios::binary) << png;
        testing::WriteArtifact("estacao_e2e/" + nome + ".png", png);
        return RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", arquivo}, 120000).output;
    }
    // The issued document beside the CA that verifies it, for checkers outside.
    void GuardaArtefato(const fs::path& xml) {
        if (testing::ArtifactsFolder().empty())
            return;
        const std::string pasta = "estacao_e2e/" + xml.stem().string() + "/";
        testing::WriteArtifact(pasta + xml.filename().string(), Le(xml));
        testing::WriteArtifact(pasta + "ca.pem", Le(CaSefaz()));
    }
};

// A money value of the database ("12.5") as the screens show it ("12,50").
std::string NaTela(const std::string& valor) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.2f", std::atof(valor.c_str()));
    std::string s = texto;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The QR text of a document as it stands in the XML (CDATA or escaped).
std::string TextoQRCode(const std::string& xml) {
    std::string qr = Entre(xml, "qrCode");
    if (qr.rfind("<![CDATA[", 0) == 0)
        return qr.substr(9, qr.size() - 12);
    std::string limpo;
    for (std::size_t i = 0; i < qr.size(); ++i) {
        if (qr.compare(i, 5, "&amp;") == 0) {
            limpo += '&';
            i += 4;
        } else {
            limpo += qr[i];
        }
    }
    return limpo;
}

// The key as the receipt prints it: eleven groups of four digits.
std::string ChaveEmGrupos(const std::string& chave) {
    std::string texto;
    for (std::size_t i = 0; i < chave.size(); i += 4)
        texto += (i ? " " : "") + chave.substr(i, 4);
    return texto;
}

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF) in four upper-case
// hexadecimal digits: the check that closes a PIX payment code.
std::string Crc16Pix(const std::string& texto) {
    unsigned crc = 0xFFFF;
    for (unsigned char c : texto) {
        crc ^= static_cast<unsigned>(c) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    char hexa[8];
    std::snprintf(hexa, sizeof hexa, "%04X", crc);
    return hexa;
}

int Conta(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (std::size_t p = texto.find(trecho); !trecho.empty() && p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

TEST_F(EstacaoE2E, CaixaVendeEmiteCancelaReimprimeERecomeca) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    if (HasFatalFailure())
        return;
    auto& login = *J().frameLogin();
    // A new till's first login and opening log no error (fault: four "ERRO"
    // lines, with nothing wrong).
    {
        std::istringstream log(LogDoDia());
        std::string erros;
        for (std::string linha; std::getline(log, linha);)
            if (linha.find("ERRO") != std::string::npos)
                erros += linha + "\n";
        EXPECT_EQ(erros, "");
    }

    // ---- F1 shows the help (fault: nothing); ESC leaves the settings page
    // (fault: it stayed) ----
    const std::size_t dialogos = respostas_->Vistos.size();
    Tecla(Qt::Key_F1);
    ASSERT_GT(respostas_->Vistos.size(), dialogos) << "F1 showed nothing";
    EXPECT_NE(respostas_->Vistos.back().find("Ajuda"), std::string::npos) << respostas_->Vistos.back();
    // The window has its keys back once the help is closed.
    ASSERT_TRUE(Espera([&] { return J().isActiveWindow(); }, 10000));
    Tecla(Qt::Key_F12);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Config);
    Foto("configuracao");
    Tecla(Qt::Key_Escape);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda);
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- One product by barcode, one by code, one with a quantity ----
    const Json barcodes = Dados("barcodes.json");
    ASSERT_TRUE(barcodes.contains("barcodes") && !barcodes["barcodes"].empty()) << "no barcodes in the run's data";
    const Json& codBarras = barcodes["barcodes"][0]["cod_barras"];
    const std::string barras = codBarras.is_string() ? codBarras.get<std::string>() : codBarras.dump();
    ASSERT_GE(barras.size(), 8u) << barcodes["barcodes"][0].dump();
    const Json mercadorias = Dados("mercadorias.json");
    const Json& lista = mercadorias.is_array() ? mercadorias : mercadorias["produtos"];
    ASSERT_GE(lista.size(), 3u);
    const std::string codigo1 = std::to_string(lista[1].value("id_produto", 0LL));
    const std::string codigo2 = std::to_string(lista[2].value("id_produto", 0LL));

    // Quantities of 0 or less are refused in words, and the item limit is
    // said in reais (fault: "2*0" rang up 1 unit; "Rejeição 780: 848991.51
    // excede limite").
    DigitaEnter(barras + "*0");
    EXPECT_EQ(Mensagem(), "Quantidade 0 recusada: informe uma quantidade maior que zero");
    Foto("quantidade-zero");
    EXPECT_EQ(Venda().stgLista->rowCount(), 0);
    Venda().edtVendaDigitado->selectAll();
    DigitaEnter(barras + "*99999");
    EXPECT_EQ(Mensagem().rfind("Valor do item R$ ", 0), 0u) << Mensagem();
    EXPECT_NE(Mensagem().find("acima do limite de R$ 200.000,00 por item"), std::string::npos) << Mensagem();
    Foto("limite-do-item");
    EXPECT_EQ(Venda().stgLista->rowCount(), 0);
    Venda().edtVendaDigitado->selectAll();
    DigitaEnter(barras);
    ASSERT_EQ(Venda().stgLista->rowCount(), 1) << Mensagem();
    EXPECT_EQ(Status(), "EM VENDA");
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado);
    DigitaEnter(codigo1);
    ASSERT_EQ(Venda().stgLista->rowCount(), 2) << Mensagem();
    // The code, then "*" and the quantity (a quantity unlike the code, so
    // that the two cannot be taken one for the other).
    DigitaEnter(codigo2 + "*2");
    ASSERT_EQ(Venda().stgLista->rowCount(), 3) << Mensagem();
    const std::string num1 = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    EXPECT_EQ(Coluna("SELECT id_produto_fk || '|' || quantidade FROM pdv_cupom_item WHERE num_cupom_fk = " + num1 +
                     " AND sequencia_item = 3"),
              codigo2 + "|2");
    const std::string total3 = Coluna("SELECT valor_cupom FROM pdv_cupom_fiscal WHERE num_cupom = " + num1);
    EXPECT_NE(Total().find(NaTela(total3)), std::string::npos) << Total() << " / " << total3;

    // ---- An item cancelled from the item list with the supervisor ----
    TeclaFuncao("LISTA");
    ASSERT_TRUE(Venda().stgLista->isEnabled()) << Mensagem();
    QTest::mouseClick(Venda().stgLista->viewport(), Qt::LeftButton, {},
                      Venda().stgLista->visualRect(Venda().stgLista->model()->index(1, 4)).center());
    TeclaFuncao("DELE");
    ASSERT_TRUE(Venda().panEditItem->isVisible()) << Mensagem();
    if (Foco() == Venda().cbxJustificativa)
        Tecla(Qt::Key_Return);
    ASSERT_EQ(Foco(), Venda().edtEditCartao) << Mensagem() << " focus on " << NomeFoco();
    DigitaEnter("2002");
    ASSERT_EQ(Foco(), Venda().edtEditSenha) << Mensagem();
    DigitaEnter("4321");
    ASSERT_FALSE(Venda().panEditItem->isVisible()) << Mensagem();
    EXPECT_EQ(
        Coluna("SELECT group_concat(sequencia_item) FROM pdv_cupom_item WHERE total_canc > 0 AND num_cupom_fk = " +
               num1),
        "2");
    const std::string total2 = Coluna("SELECT valor_cupom FROM pdv_cupom_fiscal WHERE num_cupom = " + num1);
    EXPECT_NE(total2, total3);
    // The big total on screen follows the cancellation.
    EXPECT_NE(Total().find(NaTela(total2)), std::string::npos) << Total() << " / " << total2;
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- Payment: cash with change (fault: no method could be chosen) ----
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    const auto escolhe = [&](const std::string& rotulo) {
        QListWidget* l = Pagto().lbxSitefMenu;
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().toStdString().find(rotulo) != std::string::npos)
                item = l->item(i);
        ASSERT_NE(item, nullptr) << rotulo << " not among the methods";
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(item).center());
        Tecla(Qt::Key_Return);
        ASSERT_TRUE(Pagto().edtPagtoValor->isEnabled()) << Pagto().lblPagtoMensagem->text().toStdString();
        ASSERT_EQ(Foco(), Pagto().edtPagtoValor);
    };
    escolhe("DINHEIRO");
    if (HasFatalFailure())
        return;
    const std::string falta = Pagto().lblPagtoFalta->text().toStdString();
    ASSERT_EQ(falta, NaTela(total2));
    // Twenty reais more than the sale: the change.
    const long centavos = std::lround(std::atof(total2.c_str()) * 100) + 2000;
    DigitaEnter(std::to_string(centavos));
    // The NFC-e is issued, printed, and the drawer waited for; then the sale
    // page is back for the next sale.
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
        << Pagto().memEmissaoCupom->toPlainText().toStdString() << "\n"
        << CaudaLog();
    EXPECT_EQ(Coluna("SELECT printf('%.2f', troco) FROM pdv_cupom_fiscal WHERE num_cupom = " + num1), "20.00");

    // ---- The NFC-e authorised by the SEFAZ simulator ----
    const std::string chave1 = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + num1);
    ASSERT_EQ(chave1.size(), 44u) << chave1;
    EXPECT_EQ(chave1.substr(0, 2), "35");  // the issuer's state code
    EXPECT_NE(chave1.substr(6, 14), std::string(14, '0'));  // its CNPJ
    EXPECT_EQ(chave1.substr(34, 1), "1");  // normal issuing, not contingency
    fs::path proc1;
    for (const fs::path& p : XmlGuardados(chave1))
        if (Le(p).find("<nfeProc") != std::string::npos)
            proc1 = p;
    ASSERT_FALSE(proc1.empty()) << "no nfeProc stored for " << chave1;
    const std::string xml1 = Le(proc1);
    GuardaArtefato(proc1);
    EXPECT_EQ(Entre(Desde(xml1, "<protNFe"), "cStat"), "100") << xml1;
    EXPECT_EQ(ErrosSchema(proc1, "procNFe_v4.00.xsd"), "");
    EXPECT_EQ(ErrosAssinatura(proc1, "infNFe"), "");

    // The DANFC-e on the virtual printer: the key, the issuer's CNPJ and the
    // QR code of the XML, read back from the printed page.
    ASSERT_TRUE(Espera([&] { return Impressora("received.bin").find(ChaveEmGrupos(chave1)) != std::string::npos; }))
        << "the key was not printed";
    const std::string impresso1 = Impressora("received.bin");
    const std::size_t cnpj = impresso1.find("CNPJ:");
    ASSERT_NE(cnpj, std::string::npos);
    const std::size_t depoisCnpj = impresso1.find_first_not_of(' ', cnpj + 5);
    ASSERT_NE(depoisCnpj, std::string::npos);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(impresso1[depoisCnpj])))
        << "CNPJ printed empty: " << impresso1.substr(cnpj, 40);
    const std::string qr1 = TextoQRCode(xml1);
    ASSERT_FALSE(qr1.empty());
    EXPECT_NE(LeQRCodes(Impressora("page.png"), "venda1").find(qr1 + "\n"), std::string::npos);

    // The back office stores the authorised XML (with its protocol).
    TRetagCupom noBackoffice;
    ASSERT_TRUE(Espera([&] {
        return J().Retaguarda()->WS_Cupom_Get(nullptr, chave1, noBackoffice).ok() && noBackoffice.protocolo > 0;
    })) << CaudaLog();
    EXPECT_EQ(std::to_string(noBackoffice.protocolo), Entre(xml1, "nProt"));

    // ---- A second sale: part by PIX, its QR code on screen, the rest by
    // debit through the TEF library's stand-in ----
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();
    DigitaEnter(codigo1);
    const std::string num2 = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    ASSERT_NE(num2, num1) << Mensagem();
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    escolhe("PIX");
    if (HasFatalFailure())
        return;
    // 5,00 of the sale; ENTER on the amount starts the charge (fault: only
    // Space on the focused "PIX" button did).
    DigitaEnter("500");
    ASSERT_TRUE(Pagto().btnGerarPIX->isVisible()) << Pagto().lblPagtoMensagem->text().toStdString();
    // The charge's QR code on screen is a real one: its text is the charge's
    // copy-and-paste text.
    ASSERT_TRUE(Espera([&] {
        return !Pagto().imgQRCodePix->pixmap().isNull() || Pagto().lblStatusPIX->text() == "Paga";
    })) << Pagto().lblPagtoMensagem->text().toStdString();
    ASSERT_FALSE(Pagto().imgQRCodePix->pixmap().isNull()) << "the charge was paid before its QR code was shown";
    Foto("pix-qr");
    // The QR code stays inside its panel, clear of the amount field.
    {
        const QRect qr(Pagto().imgQRCodePix->mapTo(&Pagto(), QPoint(0, 0)), Pagto().imgQRCodePix->size());
        const QRect painel(Pagto().panChequeSitef->mapTo(&Pagto(), QPoint(0, 0)), Pagto().panChequeSitef->size());
        const QRect valor(Pagto().edtPagtoValor->mapTo(&Pagto(), QPoint(0, 0)), Pagto().edtPagtoValor->size());
        EXPECT_TRUE(painel.contains(qr)) << "QR outside its panel";
        EXPECT_FALSE(painel.intersects(valor)) << "the PIX panel covers the amount field";
        const QSize imagem = Pagto().imgQRCodePix->pixmap().deviceIndependentSize().toSize();
        EXPECT_LE(imagem.height(), Pagto().imgQRCodePix->height());
        EXPECT_LE(imagem.width(), Pagto().imgQRCodePix->width());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Pagto().imgQRCodePix->pixmap().save(&buffer, "PNG");
    std::string pix = LeQRCodes(png.toStdString(), "pix");
    ASSERT_FALSE(pix.empty()) << "no QR code in the picture on screen";
    pix.pop_back();  // zbarimg's line break
    // A PIX "BR Code" of this charge: its location, its amount and a valid
    // check (CRC-16/CCITT of everything up to "6304").
    EXPECT_EQ(pix.rfind("000201", 0), 0u) << pix;
    EXPECT_NE(pix.find(J().Montagem()->Pagamento().Cobranca().url_qrcode), std::string::npos) << pix;
    EXPECT_NE(pix.find("54045.00"), std::string::npos) << pix;
    ASSERT_GE(pix.size(), 8u);
    EXPECT_EQ(pix.substr(pix.size() - 8, 4), "6304") << pix;
    EXPECT_EQ(pix.substr(pix.size() - 4), Crc16Pix(pix.substr(0, pix.size() - 4))) << pix;
    // Paid at the back office after a while: the rest goes by debit.
    ASSERT_TRUE(Espera([&] { return Pagto().lbxSitefMenu->isEnabled() && Pagto().lbxSitefMenu->count() > 0; }))
        << Pagto().lblPagtoMensagem->text().toStdString();
    escolhe("DEBITO");
    if (HasFatalFailure())
        return;
    Tecla(Qt::Key_Return);  // what is left, as offered
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
        << CaudaLog();
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + num2), "17,4");
    const std::string chave2 = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + num2);
    ASSERT_EQ(chave2.size(), 44u) << chave2;
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + num2), "V");

    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- A sale paid whole by PIX, chosen by its key and started by ENTER;
    // the scan that follows at once is rung up (fault: after a PIX sale and
    // the print question the entry field had no focus and the next code
    // typed was dropped) ----
    DigitaEnter(codigo2);
    const std::string numPix = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    ASSERT_NE(numPix, num2) << Mensagem();
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    ASSERT_EQ(Foco(), Pagto().lbxSitefMenu) << NomeFoco();
    const std::string teclaPix = TeclaDaForma("PIX");
    ASSERT_FALSE(teclaPix.empty());
    Digita(teclaPix);
    ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco() << " " << Pagto().lblPagtoMensagem->text().toStdString();
    Tecla(Qt::Key_Return);  // the whole amount, as offered
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
        << CaudaLog();
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + numPix), "17");
    DigitaEnter(barras);  // at once, wherever the focus was left
    ASSERT_EQ(Venda().stgLista->rowCount(), 1) << Mensagem() << " focus on " << NomeFoco();
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- A third sale, in cash, cancelled from the menu ----
    DigitaEnter(codigo1);
    const std::string num3 = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    ASSERT_NE(num3, num2) << Mensagem();
    // A discount on the subtotal (F7) in the run's store, which sets no
    // reason for it: the panel shows no list and asks for none (fault: every
    // try answered "Selecione uma justificativa").
    {
        const auto centavos = [&](const std::string& sql) { return std::lround(std::stod(Coluna(sql)) * 100); };
        const std::string doCupom = " FROM pdv_cupom_fiscal WHERE num_cupom = " + num3;
        const long antes = centavos("SELECT valor_cupom" + doCupom);
        TeclaFuncao("DESC");
        ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
        EXPECT_FALSE(Venda().gbxJustif->isVisible());
        EXPECT_EQ(Venda().lblAuthInfo->text().toStdString(), "Desconto (Em %)");
        ASSERT_EQ(Foco(), Venda().edtAuthInfo) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("5");
        ASSERT_EQ(Foco(), Venda().edtAuthCodigo) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("2002");
        ASSERT_EQ(Foco(), Venda().edtAuthPass) << Mensagem() << " focus on " << NomeFoco();
        Digita("4321", false);
        Foto("desconto-no-total");
        Tecla(Qt::Key_Return);
        ASSERT_TRUE(Espera([&] { return !Venda().panAutorizacao->isVisible(); })) << Mensagem();
        EXPECT_EQ(Mensagem(), "OK: DESCONTO NO TOTAL");
        const long desconto = centavos("SELECT sum(total_desc) FROM pdv_cupom_item WHERE num_cupom_fk = " + num3);
        EXPECT_GT(desconto, 0);
        EXPECT_NEAR(static_cast<double>(desconto), antes * 0.05, 1.0) << antes;
        EXPECT_EQ(centavos("SELECT valor_cupom" + doCupom), antes - desconto);
    }
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    // Cash chosen by its key, then 5,00: the 5 is PIX's key and the 0 no
    // method's, both digits of the amount only (fault: the 5 moved the list
    // to PIX and ENTER opened PIX for the whole total).
    const std::string teclaDinheiro = TeclaDaForma("DINHEIRO");
    ASSERT_FALSE(teclaDinheiro.empty());
    ASSERT_EQ(Foco(), Pagto().lbxSitefMenu) << NomeFoco();
    Digita(teclaDinheiro);
    ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
    EXPECT_EQ(Pagto().lblPagtoValor->text().toStdString().rfind("DINHEIRO", 0), 0u)
        << Pagto().lblPagtoValor->text().toStdString();
    DigitaEnter("500");
    ASSERT_TRUE(Espera([&] { return Pagto().lbxSitefMenu->isEnabled() && Foco() == Pagto().lbxSitefMenu; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << " focus on " << NomeFoco();
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk || ':' || printf('%.2f', valor_parcela)) FROM pdv_cupom_pagto "
                     "WHERE num_cupom_fk = " +
                     num3),
              "1:5.00");
    // The rest in cash too.
    PagaOResto(teclaDinheiro);
    if (HasFatalFailure())
        return;
    const std::string chave3 = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + num3);
    ASSERT_EQ(chave3.size(), 44u) << chave3;
    ASSERT_TRUE(Espera([&] { return Impressora("received.bin").find(ChaveEmGrupos(chave3)) != std::string::npos; }));
    const std::size_t antesCancelamento = Impressora("received.bin").size();
    // The supervisor's panel for a cancellation: the reason, the sale's
    // number typed over the one in the field, the badge and the password.
    const auto cancela = [&](const std::string& numero) {
        ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
        if (Foco() == Venda().lbxJustificativa)
            Tecla(Qt::Key_Return);
        ASSERT_EQ(Foco(), Venda().edtAuthInfo) << Mensagem() << " focus on " << NomeFoco();
        Venda().edtAuthInfo->selectAll();
        DigitaEnter(numero);
        ASSERT_EQ(Foco(), Venda().edtAuthCodigo) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("2002");
        ASSERT_EQ(Foco(), Venda().edtAuthPass) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("4321");
    };
    ClicaMenu({"mnuCancelar", "mnuCancCupom"});
    if (HasFatalFailure())
        return;
    // The second sale, paid by PIX and card, is not cancelled at the till;
    // the panel stays open with its button usable (fault: it stayed grey and
    // took neither ENTER nor a click), and the cash sale's number is typed
    // over the refused one, with the badge and password again.
    cancela(num2);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Mensagem().rfind("ERRO: Cupom com pagamento em", 0), 0u) << Mensagem();
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + num2), "V");
    ASSERT_TRUE(Venda().panAutorizacao->isVisible());
    ASSERT_TRUE(Venda().btnAuth->isEnabled());
    Foto("cancelamento-recusado");
    cancela(num3);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Espera([&] { return !Venda().panAutorizacao->isVisible(); })) << Mensagem() << "\n" << CaudaLog();
    ASSERT_TRUE(Espera([&] {
        // Cancelled by the operator: "X".
        return Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + num3) == "X";
    })) << Mensagem()
        << "\n"
        << Coluna("SELECT group_concat(num_cupom || ':' || status) FROM pdv_cupom_fiscal") << "\n"
        << CaudaLog();
    fs::path evento;
    for (const fs::path& p : XmlGuardados(chave3))
        if (Le(p).find("<procEventoNFe") != std::string::npos)
            evento = p;
    ASSERT_FALSE(evento.empty()) << "no procEventoNFe stored for " << chave3 << ListaXml();
    const std::string xmlEvento = Le(evento);
    GuardaArtefato(evento);
    EXPECT_EQ(Entre(Desde(xmlEvento, "<retEvento"), "cStat"), "135") << xmlEvento;
    EXPECT_EQ(ErrosAssinatura(evento, "infEvento"), "");
    EXPECT_EQ(ErrosSchema(evento, "procEventoCancNFe_v1.00.xsd"), "");
    // The cancellation receipt printed, with the sale's key.
    ASSERT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antesCancelamento).find(ChaveEmGrupos(chave3)) != std::string::npos;
    })) << Mensagem();
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- The first sale reprinted ----
    // A sale's receipt printed again from the sale menu, with the supervisor.
    const auto reimprime = [&](const std::string& numero) {
        ClicaMenu({"mnuReimprimir", "mnuPrintCupom"});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
        if (Foco() == Venda().lbxJustificativa)
            Tecla(Qt::Key_Return);
        ASSERT_EQ(Foco(), Venda().edtAuthInfo) << Mensagem();
        Venda().edtAuthInfo->selectAll();
        DigitaEnter(numero);
        DigitaEnter("2002");
        DigitaEnter("4321");
    };
    const std::size_t antesReimpressao = Impressora("received.bin").size();
    reimprime(num1);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Espera([&] { return Impressora("received.bin").size() > antesReimpressao; })) << Mensagem();
    ASSERT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antesReimpressao).find(ChaveEmGrupos(chave1)) != std::string::npos;
    })) << Mensagem();
    EXPECT_GE(Conta(LeQRCodes(Impressora("page.png"), "reimpressao"), qr1 + "\n"), 2);

    // ---- The X reading by the supervisor (fault: the run's permissions
    // lacked the operation, "Permissão negada (Nível 5)") ----
    const std::size_t antesLeitura = Impressora("received.bin").size();
    ClicaMenu({"mnuReimprimir", "mnuPrintLeituraX"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
    ASSERT_EQ(Foco(), Venda().edtAuthCodigo) << Mensagem() << " focus on " << NomeFoco();
    DigitaEnter("2002");
    ASSERT_EQ(Foco(), Venda().edtAuthPass) << Mensagem() << " focus on " << NomeFoco();
    DigitaEnter("4321");
    ASSERT_TRUE(Espera([&] { return !Venda().panAutorizacao->isVisible(); })) << Mensagem();
    EXPECT_EQ(Mensagem().find("Permissão negada"), std::string::npos) << Mensagem();
    ASSERT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antesLeitura).find("Saldo.") != std::string::npos;
    })) << Mensagem();
    // The reading tells the drawer as the closing does: the cash row and the
    // cash in it, the opening's 100,00 and the sales' cash (fault: the table
    // was empty and "Total Dinheiro" and "Saldo" the opening float only).
    {
        const std::string leitura = Impressora("received.bin").substr(antesLeitura);
        const std::string dinheiro =
            NaTela(Coluna("SELECT 100 + coalesce(sum(valor_parcela), 0) FROM pdv_cupom_pagto WHERE cod_tpag_fk = 1 AND "
                          "num_cupom_fk IN (SELECT num_cupom FROM pdv_cupom_fiscal WHERE status = 'V' AND "
                          "id_abertura_fk = '" +
                          idAbertura + "')"));
        EXPECT_NE(dinheiro, "100,00");
        EXPECT_TRUE(std::regex_search(leitura, std::regex(" +1: DINHEIRO +[0-9]"))) << leitura;
        EXPECT_TRUE(std::regex_search(leitura, std::regex("Total Dinheiro: +" + dinheiro + "\\b"))) << leitura;
        EXPECT_TRUE(std::regex_search(leitura, std::regex("Saldo\\.+: +" + dinheiro + "\\b"))) << leitura;
    }

    // ---- Paper out once the NFC-e is authorised: the sale is issued and
    // over, the sale page says its receipt is pending and how to print it,
    // ESC and F5 show no open sale and issue nothing; the reprint prints it
    // once (fault: ESC showed the sale's items "EM VENDA" and F5 finished
    // it again) ----
    const std::string arquivoEstado = estacao_["PDV_PRINTER_PAGES"] + "/estado";
    // The virtual printer reads its state file a few times a second and
    // logs each switch.
    const auto impressoraEm = [&](const std::string& estado) {
        const int antes = Conta(Le(estacao_["PDV_PRINTER_LOG"]), "state: " + estado);
        std::ofstream(arquivoEstado) << estado << "\n";
        return Espera([&] { return Conta(Le(estacao_["PDV_PRINTER_LOG"]), "state: " + estado) > antes; }, 20000);
    };
    const auto antesDeResponder = respostas_->AntesDeResponder;
    std::string estadoNaPergunta;  // the printer's state switched as the print question shows
    respostas_->AntesDeResponder = [&](const std::string& texto) {
        if (!estadoNaPergunta.empty() && texto.find("foi emitido") != std::string::npos) {
            EXPECT_TRUE(impressoraEm(estadoNaPergunta)) << estadoNaPergunta;
            estadoNaPergunta.clear();
        }
        if (antesDeResponder)
            antesDeResponder(texto);
    };
    respostas_->Planeja("impressão não concluída", "ESC");
    DigitaEnter(codigo1);
    const std::string numSemPapel = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    estadoNaPergunta = "paper-out";
    PagaOResto(TeclaDaForma("DINHEIRO"));
    if (HasFatalFailure())
        return;
    respostas_->Planeja("impressão não concluída", "");
    const std::string chaveSemPapel =
        Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + numSemPapel);
    ASSERT_EQ(chaveSemPapel.size(), 44u) << chaveSemPapel;
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + numSemPapel), "V");
    EXPECT_NE(respostas_->Vistos.back().find("Impressora Sem Papel"), std::string::npos) << respostas_->Vistos.back();
    EXPECT_NE(Mensagem().find("Cupom " + numSemPapel + " autorizado, impressão pendente"), std::string::npos)
        << Mensagem();
    EXPECT_NE(Mensagem().find("F9, Imprimir, Reimpressão de Cupom"), std::string::npos) << Mensagem();
    Foto("impressao-pendente");
    for (const int tecla : {int(Qt::Key_Escape), int(Qt::Key_F5)}) {
        Tecla(tecla);
        EXPECT_EQ(J().PaginaAtual(), Pagina::Venda) << tecla;
        EXPECT_NE(Status(), "EM VENDA") << tecla;
        EXPECT_EQ(Venda().stgLista->rowCount(), 0) << tecla;
    }
    Foto("impressao-pendente-esc-f5");
    EXPECT_EQ(Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal"), numSemPapel);
    // The authorised document of a key, as stored.
    const auto autorizado = [&](const std::string& chave) {
        for (const fs::path& p : XmlGuardados(chave))
            if (Le(p).find("<nfeProc") != std::string::npos)
                return Le(p);
        return std::string();
    };
    int autorizacoes = 0;
    for (const fs::path& p : XmlGuardados(chaveSemPapel))
        autorizacoes += Le(p).find("<nfeProc") != std::string::npos;
    EXPECT_EQ(autorizacoes, 1) << ListaXml();
    ASSERT_TRUE(impressoraEm("ok"));
    const std::size_t antesPendente = Impressora("received.bin").size();
    reimprime(numSemPapel);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antesPendente).find(ChaveEmGrupos(chaveSemPapel)) != std::string::npos;
    })) << Mensagem();
    EXPECT_EQ(Conta(Impressora("received.bin").substr(antesPendente), ChaveEmGrupos(chaveSemPapel)), 1);

    // ---- The cover opened as the receipt prints: the printer holds it, the
    // payment page tells the cashier to close the cover, and once closed the
    // one receipt comes out; nothing is printed again (fault: "a impressão
    // pode ter ficado incompleta", and the reprint gave a second one) ----
    DigitaEnter(codigo1);
    const std::string numTampa = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    ASSERT_NE(numTampa, numSemPapel) << Mensagem();
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    // The program shows the message, lets the window's events run once and
    // waits on the printer without them. So from the print question on, the
    // label is looked at on every pass of the events (a look at intervals
    // may miss that one pass, and the cover would stay open through the
    // printer's whole wait), and the cover is closed once the cashier is
    // told.
    std::string avisoTampa;
    QTimer fechaTampa;
    fechaTampa.setInterval(0);
    QObject::connect(&fechaTampa, &QTimer::timeout, [&] {
        const std::string aviso = Pagto().lblPagtoMensagem->text().toStdString();
        if (aviso.find("tampa aberta") == std::string::npos)
            return;
        fechaTampa.stop();
        avisoTampa = aviso;
        Foto("tampa-aberta");
        std::ofstream(arquivoEstado) << "ok\n";
    });
    respostas_->AntesDeResponder = [&, abreATampa = respostas_->AntesDeResponder](const std::string& texto) {
        abreATampa(texto);
        if (texto.find("foi emitido") != std::string::npos)
            fechaTampa.start();
    };
    const std::size_t antesTampa = Impressora("received.bin").size();
    estadoNaPergunta = "cover-open";
    PagaOResto(TeclaDaForma("DINHEIRO"));
    fechaTampa.stop();
    respostas_->AntesDeResponder = antesDeResponder;
    if (HasFatalFailure())
        return;
    // The message of a print the printer holds: while the printer waits, or
    // (its wait over before the cover was closed) that it keeps the print.
    const std::string aguardando = "Impressora com a tampa aberta: feche a tampa para a impressão sair";
    EXPECT_TRUE(avisoTampa == aguardando ||
                avisoTampa == aguardando + "; a impressora guarda a impressão e a imprime ao voltar")
        << avisoTampa;
    const std::string chaveTampa = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + numTampa);
    ASSERT_EQ(chaveTampa.size(), 44u) << chaveTampa;
    EXPECT_EQ(Mensagem().find("pendente"), std::string::npos) << Mensagem();
    ASSERT_TRUE(Espera([&] {
        return LeQRCodes(Impressora("page.png"), "tampa").find(TextoQRCode(autorizado(chaveTampa))) !=
               std::string::npos;
    })) << "the held receipt never came out";
    EXPECT_EQ(Conta(Impressora("received.bin").substr(antesTampa), ChaveEmGrupos(chaveTampa)), 1);
    EXPECT_EQ(Conta(LeQRCodes(Impressora("page.png"), "tampa"), TextoQRCode(autorizado(chaveTampa))), 1);

    // ---- The product search folds accents both ways: "café" finds the
    // run's "CAFÉ ..." (fault: only ASCII case was folded) ----
    TeclaFuncao("PESQ");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pesquisa) << Mensagem();
    auto& pesquisa = *J().framePesquisa();
    ASSERT_EQ(Foco(), pesquisa.edtPesqTexto) << NomeFoco();
    DigitaEnter("café");
    ASSERT_TRUE(Espera([&] { return pesquisa.stgResultado->rowCount() > 0; }, 20000))
        << pesquisa.lblPesqMensagem->text().toStdString();
    std::string achados;
    for (int i = 0; i < pesquisa.stgResultado->rowCount(); ++i)
        for (int c = 0; c < pesquisa.stgResultado->columnCount(); ++c)
            if (const QTableWidgetItem* item = pesquisa.stgResultado->item(i, c))
                achados += item->text().toStdString() + "|";
    EXPECT_NE(achados.find("CAFÉ"), std::string::npos) << achados;
    Tecla(Qt::Key_Escape);
    if (J().PaginaAtual() == Pagina::Pesquisa)
        Tecla(Qt::Key_Escape);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda);
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- Log-off, a new start, and the login again ----
    ClicaMenu({"mnuSair"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Login && !J().Estado().Operador.Logado(); }))
        << login.lblLoginErro->text().toStdString();
    FechaJanela();
    AbreJanela();
    if (HasFatalFailure())
        return;
    auto& login2 = *J().frameLogin();
    ASSERT_EQ(Foco(), login2.edtLoginUserid);
    DigitaEnter("caixa");
    DigitaEnter("1234");
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
        << login2.lblLoginErro->text().toStdString() << "\n"
        << CaudaLog();
    EXPECT_EQ(Status(), "CAIXA LIVRE");
    // The same opening, not a second one made from the back office's copy.
    EXPECT_EQ(J().Estado().Caixa.AberturaAtual.id_abertura, idAbertura);
    EXPECT_EQ(Coluna("SELECT group_concat(id_abertura) FROM pdv_abertura"), idAbertura);
    EXPECT_EQ(Coluna("SELECT group_concat(num_cupom || ':' || status, ' ') FROM (SELECT num_cupom, status FROM "
                     "pdv_cupom_fiscal WHERE num_cupom IN (" +
                     num1 + ", " + num2 + ", " + num3 + ") ORDER BY num_cupom)"),
              num1 + ":V " + num2 + ":V " + num3 + ":X");
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado);

    // ---- An off-line sale: SEFAZ out of reach, the NFC-e issued in
    // contingency and its one printed copy, the customer's, captioned as
    // the consumer's (fault: "Via Empresa") ----
    const pid_t sefaz = static_cast<pid_t>(std::atol(estacao_["PDV_SEFAZ_PID"].c_str()));
    ASSERT_GT(sefaz, 0);
    ASSERT_EQ(::kill(sefaz, SIGTERM), 0);
    ASSERT_TRUE(Espera([&] { return Terminou(sefaz); }, 30000)) << "the SEFAZ simulator did not stop";
    DigitaEnter(codigo1);
    const std::string numOff = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    ASSERT_NE(numOff, num3) << Mensagem();
    const std::size_t antesOff = Impressora("received.bin").size();
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    PagaOResto(teclaDinheiro);
    if (HasFatalFailure())
        return;
    const std::string chaveOff = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + numOff);
    ASSERT_EQ(chaveOff.size(), 44u) << chaveOff;
    EXPECT_EQ(chaveOff.substr(34, 1), "9");  // off-line contingency
    ASSERT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antesOff).find(ChaveEmGrupos(chaveOff)) != std::string::npos;
    })) << Mensagem();
    const std::string copia = Impressora("received.bin").substr(antesOff);
    // The caption may be broken over two lines at its blank.
    EXPECT_TRUE(std::regex_search(copia, std::regex("Via\\s+Consumidor"))) << copia;
    EXPECT_FALSE(std::regex_search(copia, std::regex("Via\\s+Empresa"))) << copia;
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();

    // ---- The closing count: "Próximo" with blank fields says what is
    // missing (fault: only the focus jumped) ----
    ClicaMenu({"mnuFechamento"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
    ASSERT_TRUE(Venda().btnAuthNext->isEnabled());
    QTest::mouseClick(Venda().btnAuthNext, Qt::LeftButton);
    EXPECT_EQ(Mensagem(), "Informe a quantidade de R$ 200 (0 quando não houver)");
    Foto("fechamento-em-branco");
    Tecla(Qt::Key_Escape);
    ASSERT_FALSE(Venda().panAutorizacao->isVisible());
}

// The customer identified by the CPF written as the README gives it, with
// dots and dash (fault: "ERRO: Código inválido"); a PIX charge the customer
// cannot pay given up with ESC: asked, then cancelled at the back office and
// the methods back, or, when the payer's bank paid it first, taken (fault:
// ESC refused for as long as the polling lasted).
TEST_F(EstacaoE2E, ClienteComPontuacaoEPixDesistido) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    if (HasFatalFailure())
        return;
    const Json mercadorias = Dados("mercadorias.json");
    const Json& lista = mercadorias.is_array() ? mercadorias : mercadorias["produtos"];
    ASSERT_GE(lista.size(), 2u);
    DigitaEnter(std::to_string(lista[1].value("id_produto", 0LL)));
    ASSERT_EQ(Venda().stgLista->rowCount(), 1) << Mensagem();
    const std::string num = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");

    // ---- F6: the CPF with its punctuation, ENTER, then "Identificar Cupom" ----
    TeclaFuncao("IDENT");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Cadastro) << Mensagem();
    ASSERT_EQ(Foco(), J().frameCadastro()->edtCpfCnpj) << NomeFoco();
    DigitaEnter("529.982.247-25");
    ASSERT_TRUE(Espera([&] { return J().frameCadastro()->edtNomeRazao->text() == "CLIENTE DE TESTE"; }, 30000))
        << J().frameCadastro()->lblCadErro->text().toStdString();
    Foto("cliente-identificado");
    Tecla(Qt::Key_Return);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda) << NomeFoco();
    EXPECT_EQ(Coluna("SELECT id_pessoa_fk || '|' || cpf_cnpj FROM pdv_cupom_fiscal WHERE num_cupom = " + num),
              "10|52998224725");

    // ---- PIX for the whole sale, then ESC and "Desistir" ----
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    Digita(TeclaDaForma("PIX"));
    ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
    Tecla(Qt::Key_Return);
    TPagamento& pagamento = J().Montagem()->Pagamento();
    ASSERT_TRUE(Espera([&] { return pagamento.Cobranca().id > 0; })) << Pagto().lblPagtoMensagem->text().toStdString();
    const std::int64_t id = pagamento.Cobranca().id;
    respostas_->Planeja("Desistir da cobrança PIX", "Desistir");
    const std::size_t perguntas = respostas_->Vistos.size();
    Tecla(Qt::Key_Escape);
    ASSERT_TRUE(Espera([&] { return !pagamento.Tela.tmrPixAtivo; })) << Pagto().lblPagtoMensagem->text().toStdString();
    TRetagPixCharge naRetaguarda;
    ASSERT_TRUE(J().Retaguarda()->WS_PixCharges_Get(nullptr, naRetaguarda, id).ok());
    const std::string pix =
        Coluna("SELECT count(*) FROM pdv_cupom_pagto WHERE cod_tpag_fk = 17 AND num_cupom_fk = " + num);
    if (naRetaguarda.status == "CANCELLED") {
        // Asked first, then cancelled: nothing paid, the methods back.
        ASSERT_GT(respostas_->Vistos.size(), perguntas);
        EXPECT_NE(respostas_->Vistos[perguntas].find("Desistir da cobrança PIX"), std::string::npos);
        EXPECT_EQ(pix, "0");
        EXPECT_EQ(J().PaginaAtual(), Pagina::Pagto);
        EXPECT_NE(Pagto().lblPagtoMensagem->text().toStdString().find("cancelada"), std::string::npos)
            << Pagto().lblPagtoMensagem->text().toStdString();
        Foto("pix-cancelado");
        ASSERT_TRUE(Pagto().lbxSitefMenu->isEnabled());
        PagaOResto(TeclaDaForma("DINHEIRO"));
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + num), "1");
    } else {
        // The payer's bank was quicker (a loaded machine): the charge paid is
        // the sale's payment, never lost.
        EXPECT_EQ(naRetaguarda.status, "LIQUIDATED");
        EXPECT_EQ(pix, "1");
        ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; })) << CaudaLog();
    }
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + num), "V");
}

// ---- The barcode scanner, wherever the focus is: 13 digits and ENTER a few
// milliseconds apart at each place a cashier meets ----
TEST_F(EstacaoE2E, LeituraDoLeitorEmCadaTela) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    if (HasFatalFailure())
        return;
    const std::string arroz = "7891000000014", feijao = "7891000000021", oleo = "7891000000038",
                      leite = "7891000000052";
    // The items of a sale: "product x quantity" in the order rung up.
    const auto itens = [&](const std::string& num) {
        return Coluna(
            "SELECT group_concat(id_produto_fk || 'x' || quantidade, ' ') FROM (SELECT id_produto_fk, "
            "quantidade FROM pdv_cupom_item WHERE ifnull(total_canc, 0) <= 0 AND num_cupom_fk = " +
            num + " ORDER BY sequencia_item)");
    };
    const auto ultimaVenda = [&] { return Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal"); };
    const auto pagamentos = [&](const std::string& num) {
        return Coluna("SELECT count(*) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + num);
    };

    // ---- A refused entry is replaced, not appended to (fault: "2*0" then
    // "3" rang 3 x FEIJAO; a scan after it was "not found" and lost) ----
    DigitaEnter("2*0");
    EXPECT_EQ(Mensagem(), "Quantidade 0 recusada: informe uma quantidade maior que zero");
    EXPECT_EQ(Venda().edtVendaDigitado->selectedText().toStdString(), "2*0");
    DigitaEnter("3");
    const std::string venda1 = ultimaVenda();
    EXPECT_EQ(itens(venda1), "3x1") << Mensagem();
    DigitaEnter("5*0");
    EXPECT_EQ(Mensagem().rfind("Quantidade 0 recusada", 0), 0u) << Mensagem();
    Leitura(arroz);
    EXPECT_EQ(itens(venda1), "3x1 1x1") << Mensagem();
    // A quantity typed before a scan, without ENTER, is the scan's: "3*"
    // or "*3" (fault: the scan rang 1 and the quantity went without a word).
    Digita("3*");
    Leitura(feijao);
    EXPECT_EQ(itens(venda1), "3x1 1x1 2x3") << Mensagem();
    EXPECT_TRUE(Venda().edtVendaDigitado->text().isEmpty()) << Venda().edtVendaDigitado->text().toStdString();
    Digita("*3");
    Leitura(leite);
    EXPECT_EQ(itens(venda1), "3x1 1x1 2x3 5x3") << Mensagem();
    EXPECT_EQ(Mensagem().find("recusada"), std::string::npos) << Mensagem();
    // Anything else typed right before a scan may be its own first keys,
    // handed over late: the two are no code, so nothing is rung, the
    // cashier is told and reads it again (fault: the tail of a scan split
    // by a pause was rung as a shorter code, another product).
    Digita("77");
    Leitura(arroz);
    EXPECT_EQ(itens(venda1), "3x1 1x1 2x3 5x3") << Mensagem();
    EXPECT_EQ(Mensagem(), "Leitura recusada: o código veio após o texto \"77\"; leia o código de novo");
    EXPECT_TRUE(Venda().edtVendaDigitado->text().isEmpty()) << Venda().edtVendaDigitado->text().toStdString();
    Foto("leitura-recusada-apos-digitado");
    Leitura(arroz);
    EXPECT_EQ(itens(venda1), "3x1 1x2 2x3 5x3") << Mensagem();
    // A scan whose keys share one moment, a zero after a zero among them:
    // every key counts (fault: read as "78910014", not found).
    Leitura(arroz, 0);
    EXPECT_EQ(itens(venda1), "3x1 1x3 2x3 5x3") << Mensagem();

    // ---- On the payment page a scan neither chooses a method nor types an
    // amount (fault: the first digit chose a method, the rest paid it) ----
    const std::string recusaPagto = "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item";
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    ASSERT_EQ(Foco(), Pagto().lbxSitefMenu) << NomeFoco();
    Leitura("7891000000021");
    EXPECT_EQ(Pagto().lblPagtoMensagem->text().toStdString(), recusaPagto);
    EXPECT_EQ(Foco(), Pagto().lbxSitefMenu) << NomeFoco();
    EXPECT_EQ(pagamentos(venda1), "0");
    Foto("leitura-recusada-pagamento");
    const std::string teclaDinheiro = TeclaDaForma("DINHEIRO");
    ASSERT_FALSE(teclaDinheiro.empty());
    Digita(teclaDinheiro);
    ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
    const QString valorAntes = Pagto().edtPagtoValor->text();
    // The second at one moment, digits repeating the one before among them.
    for (const auto& [codigo, passoMs] :
         std::vector<std::pair<std::string, int>>{{"7890000000307", kPassoLeitorMs}, {"7891122334455", 0}}) {
        Leitura(codigo, passoMs);
        EXPECT_EQ(Pagto().lblPagtoMensagem->text().toStdString(), recusaPagto);
        EXPECT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
        EXPECT_EQ(Pagto().edtPagtoValor->text(), valorAntes);
    }
    EXPECT_EQ(J().PaginaAtual(), Pagina::Pagto);
    EXPECT_EQ(pagamentos(venda1), "0");
    EXPECT_EQ(itens(venda1), "3x1 1x3 2x3 5x3");

    // ---- Cash: a scan within 50 ms of the ENTER that answers the print
    // question is the next sale's first item (fault: lost without a word) ----
    const std::size_t antes1 = Impressora("received.bin").size();
    std::vector<std::string> lidas;  // what the hooks read, for the failures' messages
    respostas_->DepoisDeResponder = [&](const std::string& texto) {
        if (texto.find("foi emitido") == std::string::npos || !lidas.empty())
            return;
        lidas.push_back(oleo);
        Leitura(oleo);
    };
    Tecla(Qt::Key_F11);
    Tecla(Qt::Key_Return);
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda && ultimaVenda() != venda1; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
        << CaudaLog();
    respostas_->DepoisDeResponder = nullptr;
    ASSERT_EQ(lidas.size(), 1u) << "no print question";
    const std::string venda2 = ultimaVenda();
    EXPECT_TRUE(Espera([&] { return itens(venda2) == "3x1"; })) << itens(venda2) << " " << Mensagem();
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + venda1), "1");
    const std::string chave1 = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + venda1);
    ASSERT_EQ(chave1.size(), 44u) << chave1;
    ASSERT_TRUE(Espera(
        [&] { return Impressora("received.bin").substr(antes1).find(ChaveEmGrupos(chave1)) != std::string::npos; }));
    EXPECT_EQ(Conta(Impressora("received.bin").substr(antes1), ChaveEmGrupos(chave1)), 1);
    EXPECT_FALSE(J().LeitorCodigo().TemGuardadas());

    // ---- PIX: a scan while the print question is open does not answer it,
    // and one within 50 ms of its ENTER; both are the next sale's items, in
    // order (fault: the scan's ENTER printed the receipt, its digits lost) ----
    lidas.clear();
    bool abertaAposLeitura = false;
    respostas_->ComODialogo = [&](const std::string& texto, QMessageBox* caixa) {
        if (texto.find("foi emitido") == std::string::npos || !lidas.empty())
            return;
        lidas.push_back(leite);
        Leitura(leite);
        abertaAposLeitura = caixa->isVisible();
    };
    respostas_->DepoisDeResponder = [&](const std::string& texto) {
        if (texto.find("foi emitido") == std::string::npos || lidas.size() != 1)
            return;
        lidas.push_back(arroz);
        Leitura(arroz);
    };
    const std::size_t antes2 = Impressora("received.bin").size();
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    const std::string teclaPix = TeclaDaForma("PIX");
    ASSERT_FALSE(teclaPix.empty());
    Digita(teclaPix);
    ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
    Tecla(Qt::Key_Return);  // the whole amount: the charge starts, settled by the simulator
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda && ultimaVenda() != venda2; }))
        << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
        << CaudaLog();
    respostas_->ComODialogo = nullptr;
    respostas_->DepoisDeResponder = nullptr;
    ASSERT_EQ(lidas.size(), 2u) << "no print question";
    EXPECT_TRUE(abertaAposLeitura) << "the scan answered the print question";
    const std::string venda3 = ultimaVenda();
    EXPECT_TRUE(Espera([&] { return itens(venda3) == "5x1 1x1"; })) << itens(venda3) << " " << Mensagem();
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk) FROM pdv_cupom_pagto WHERE num_cupom_fk = " + venda2), "17");
    const std::string chave2 = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + venda2);
    ASSERT_EQ(chave2.size(), 44u) << chave2;
    ASSERT_TRUE(Espera(
        [&] { return Impressora("received.bin").substr(antes2).find(ChaveEmGrupos(chave2)) != std::string::npos; }));
    EXPECT_EQ(Conta(Impressora("received.bin").substr(antes2), ChaveEmGrupos(chave2)), 1);
    Foto("leituras-guardadas-na-venda-seguinte");

    // ---- F1's help open: the scan neither closes it nor is rung up; the
    // message says why (fault: its ENTER closed the help, its digits lost) ----
    bool ajudaAberta = false;
    int ajudas = 0;
    respostas_->ComODialogo = [&](const std::string& texto, QMessageBox* caixa) {
        if (texto.find("Ajuda") == std::string::npos)
            return;
        ++ajudas;
        Leitura(feijao);
        ajudaAberta = caixa->isVisible();
    };
    Tecla(Qt::Key_F1);
    ASSERT_TRUE(Espera([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    respostas_->ComODialogo = nullptr;
    EXPECT_EQ(ajudas, 1);
    EXPECT_TRUE(ajudaAberta) << "the scan closed the help";
    EXPECT_EQ(Mensagem(), "Leitura recusada com uma janela aberta: feche a janela e leia o código de novo");
    EXPECT_EQ(itens(venda3), "5x1 1x1");
    Foto("leitura-recusada-ajuda");
    // Back on the sale page the next scan is rung up.
    Leitura(feijao);
    EXPECT_EQ(itens(venda3), "5x1 1x1 2x1") << Mensagem();
}

// Each page as the cashier sees it: a scan refused there says so whole, in
// the page's message line (fault: "…volte à ve" on the search and the
// settings pages); the refusal on the payment page goes once the sale is
// issued (fault: it stayed through the issuing and the print question);
// the customer page of the next sale, which has no customer, is empty
// (fault: "ID PESSOA = 10" of the sale before).
TEST_F(EstacaoE2E, MensagensInteirasEAtuaisEmCadaTela) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    if (HasFatalFailure())
        return;
    const std::string feijao = "7891000000021";
    const std::string recusa = "Leitura recusada na %s: volte à venda (ESC) para incluir o item";
    const auto recusaEm = [&](const char* tela) {
        char texto[256];
        std::snprintf(texto, sizeof texto, recusa.c_str(), tela);
        return std::string(texto);
    };
    auto& cadastro = *J().frameCadastro();

    // ---- The customer page: a scan refused, then the customer identified ----
    Leitura(feijao);
    const std::string venda1 = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    TeclaFuncao("IDENT");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Cadastro) << Mensagem();
    EXPECT_EQ(cadastro.lblCadErro->text().toStdString(), "Digite o CPF ou CNPJ e pressione ENTER");
    Leitura(feijao);
    EXPECT_EQ(cadastro.lblCadErro->text().toStdString(), recusaEm("identificação do cliente"));
    EXPECT_EQ(CorteAposLayout(cadastro.lblCadErro), "");
    Foto("mensagem-cliente");
    DigitaEnter("529.982.247-25");
    ASSERT_TRUE(Espera([&] { return cadastro.edtNomeRazao->text() == "CLIENTE DE TESTE"; }, 30000))
        << cadastro.lblCadErro->text().toStdString();
    EXPECT_EQ(cadastro.lblCadErro->text().toStdString(), "ID PESSOA = 10");
    Tecla(Qt::Key_Return);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda) << NomeFoco();

    // ---- The payment page: the refusal, then gone while the sale is issued ----
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    Leitura(feijao);
    EXPECT_EQ(Pagto().lblPagtoMensagem->text().toStdString(), recusaEm("tela de pagamento"));
    EXPECT_EQ(CorteAposLayout(Pagto().lblPagtoMensagem), "");
    Foto("mensagem-pagamento");
    std::vector<std::string> naPergunta;
    respostas_->ComODialogo = [&](const std::string& texto, QMessageBox*) {
        if (texto.find("foi emitido") != std::string::npos)
            naPergunta.push_back(Pagto().lblPagtoMensagem->text().toStdString());
    };
    PagaOResto(TeclaDaForma("DINHEIRO"));
    respostas_->ComODialogo = nullptr;
    if (HasFatalFailure())
        return;
    ASSERT_EQ(naPergunta.size(), 1u) << "no print question";
    EXPECT_EQ(naPergunta[0].find("Leitura recusada"), std::string::npos) << naPergunta[0];
    EXPECT_NE(Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal"), "<nada>");

    // ---- The next sale has no customer: an empty form ----
    for (const bool comItem : {false, true}) {
        SCOPED_TRACE(comItem ? "with an item" : "empty sale");
        if (comItem)
            Leitura(feijao);
        TeclaFuncao("IDENT");
        ASSERT_EQ(J().PaginaAtual(), Pagina::Cadastro) << Mensagem();
        EXPECT_EQ(cadastro.lblCadErro->text().toStdString(), "Digite o CPF ou CNPJ e pressione ENTER");
        EXPECT_TRUE(cadastro.edtNomeRazao->text().isEmpty()) << cadastro.edtNomeRazao->text().toStdString();
        EXPECT_TRUE(cadastro.edtCodPessoa->text().isEmpty()) << cadastro.edtCodPessoa->text().toStdString();
        Foto(comItem ? "cliente-venda-seguinte" : "cliente-venda-vazia");
        Tecla(Qt::Key_Escape);
        ASSERT_EQ(J().PaginaAtual(), Pagina::Venda);
    }
    EXPECT_NE(Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal"), venda1);

    // ---- The search page ----
    TeclaFuncao("PESQ");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pesquisa) << Mensagem();
    Leitura(feijao);
    auto& pesquisa = *J().framePesquisa();
    EXPECT_EQ(pesquisa.lblPesqMensagem->text().toStdString(), recusaEm("pesquisa de produtos"));
    EXPECT_EQ(CorteAposLayout(pesquisa.lblPesqMensagem), "");
    Foto("mensagem-pesquisa");
    Tecla(Qt::Key_Escape);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda);

    // ---- The settings page ----
    Tecla(Qt::Key_F12);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Config) << Mensagem();
    Leitura(feijao);
    EXPECT_EQ(J().frameConfig()->lblErro->text().toStdString(), recusaEm("tela de configuração"));
    EXPECT_EQ(CorteAposLayout(J().frameConfig()->lblErro), "");
    Foto("mensagem-configuracao");
    Tecla(Qt::Key_F12);
    ASSERT_EQ(J().PaginaAtual(), Pagina::Venda);

    // ---- The sale page: a refusal of its own, with its menu open ----
    TeclaFuncao("MENU");
    ASSERT_TRUE(Espera([&] { return Venda().popVenda->isVisible(); }, 10000));
    Leitura(feijao);
    EXPECT_EQ(Mensagem(), "Leitura recusada com uma janela aberta: feche a janela e leia o código de novo");
    EXPECT_EQ(CorteAposLayout(Venda().lblVendaMsgErro), "");
    Foto("mensagem-venda");
    Venda().popVenda->close();
}

// The back office forgets the station's session and refuses the station's
// own login (restarted in another clock zone: "Verifique data e hora do seu
// computador"; a password changed there takes the same road). The sale goes
// on, is authorised and printed; the sale page says a login is needed
// (fault: "CAIXA LIVRE"); the log-off from the menu leaves the login page
// with its fields and its button (fault: a page with neither and a step bar
// stopped at 70 %, the till locked until the program was killed); the
// cashier's login there, the back office's clock right again, opens a new
// session that sends what waited.
TEST_F(EstacaoE2E, ReloginRecusadoNaoTrancaOCaixa) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    if (HasFatalFailure())
        return;
    const char* zona = std::getenv("TZ");
    ASSERT_NE(zona, nullptr) << "the station's clock zone";
    ReiniciaRetaguarda("Asia/Tokyo");
    if (HasFatalFailure())
        return;

    // ---- A sale: authorised and printed; its upload meets the session's end ----
    const std::size_t antes = Impressora("received.bin").size();
    Leitura("7891000000021");
    const std::string num = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
    TeclaFuncao("TOTAL");
    ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
    PagaOResto(TeclaDaForma("DINHEIRO"));
    if (HasFatalFailure())
        return;
    const std::string chave = Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + num);
    ASSERT_EQ(chave.size(), 44u) << chave;
    EXPECT_EQ(chave.substr(34, 1), "1") << "authorised on line";
    EXPECT_TRUE(Espera([&] {
        return Impressora("received.bin").substr(antes).find(ChaveEmGrupos(chave)) != std::string::npos;
    })) << "the sale was not printed";
    ASSERT_TRUE(J().Retaguarda()->LoginNecessario()) << CaudaLog();
    EXPECT_NE(CaudaLog().find("Novo login do PDV recusado: Verifique data e hora"), std::string::npos) << CaudaLog();
    EXPECT_EQ(Mensagem(), TRetaguarda::kTextoLoginNecessario);
    EXPECT_EQ(CorteAposLayout(Venda().lblVendaMsgErro), "");
    EXPECT_EQ(Venda().lblVendaContingencia->text().toStdString().rfind("LOGIN NECESSÁRIO", 0), 0u)
        << Venda().lblVendaContingencia->text().toStdString();
    EXPECT_TRUE(Venda().lblVendaContingencia->isVisible());
    EXPECT_EQ(Coluna("SELECT coalesce(enviado, 0) FROM pdv_cupom_fiscal WHERE num_cupom = " + num), "0");
    Foto("login-necessario");

    // ---- F9, "Sair (logoff)": the login page, whole ----
    ClicaMenu({"mnuSair"});
    if (HasFatalFailure())
        return;
    auto& login = *J().frameLogin();
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Login && login.edtLoginUserid->isVisible(); }))
        << login.lblLoginErro->text().toStdString() << "\n"
        << CaudaLog();
    EXPECT_FALSE(J().Estado().Operador.Logado());
    EXPECT_TRUE(login.edtLoginSenha->isVisible());
    EXPECT_TRUE(login.btnLoginOK->isVisible() && login.btnLoginOK->isEnabled());
    EXPECT_FALSE(login.ProgressBar1->isVisible()) << "a step bar left over from the login";
    EXPECT_EQ(login.lblLoginErro->text().toStdString(), TRetaguarda::kTextoSessaoJaEncerrada);
    EXPECT_EQ(CorteAposLayout(login.lblLoginErro), "");
    EXPECT_EQ(Foco(), login.edtLoginUserid) << NomeFoco();
    Foto("logoff-sessao-encerrada");

    // ---- The back office's clock right again: the cashier's login ----
    ReiniciaRetaguarda(zona);
    if (HasFatalFailure())
        return;
    EntraComoCaixa();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(J().Retaguarda()->LoginNecessario());
    EXPECT_EQ(Status(), "CAIXA LIVRE");
    EXPECT_EQ(Venda().lblVendaContingencia->text().toStdString().find("LOGIN"), std::string::npos);
    // What waited went up with the new session.
    EXPECT_EQ(Coluna("SELECT enviado FROM pdv_cupom_fiscal WHERE num_cupom = " + num), "1") << CaudaLog();
    TRetagCupom noBackoffice;
    EXPECT_TRUE(J().Retaguarda()->WS_Cupom_Get(nullptr, chave, noBackoffice).ok() && noBackoffice.protocolo > 0)
        << noBackoffice.protocolo;
    ASSERT_EQ(Foco(), Venda().edtVendaDigitado) << NomeFoco();
}

}  // namespace
}  // namespace pdv
