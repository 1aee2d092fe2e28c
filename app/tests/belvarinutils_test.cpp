/*
 * Checks three helpers of TBelvarinUtils: the key filter of money fields, the loading of a product
 * photo into a label, and base64 written into a stream. The filter runs both through real key
 * events and by direct calls, where the key argument also reports whether it was used up. The
 * photo tests share a local HTTP server and two labels; its routes must be set before it starts,
 * and the base address is read after that. Where a load gets no usable answer from the server, the
 * tests expect the earlier picture to stay.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/tbelvarinutils.h"
#include "platform/formatsettings.h"
#include "testsupport/loopback.h"

namespace pdv {
namespace {

// ---- Money field key filter ----

struct Tecla {
    Qt::Key tecla;
    const char* depois;  // the field's text after the key
};

// One field from its starting text through a run of keys. The keys act on the same field, so an
// expected text builds on the one before it.
struct CasoFiltro {
    const char* nome;
    const char* inicial;
    bool selecionaTudo;
    std::vector<Tecla> teclas;
};

// The filter works on the digits, not on the amount. After Backspace leaves "12,3", the digits are
// 123, and a 5 makes 1235, shown as "12,35"; ten times 12,30 plus 0,05 would give 123,05.
TEST(FiltraTeclaValor, DigitosEntramPelaDireita) {
    const CasoFiltro casos[] = {
        {"digits",
         "0,00",
         false,
         {{Qt::Key_1, "0,01"}, {Qt::Key_2, "0,12"}, {Qt::Key_3, "1,23"}, {Qt::Key_4, "12,34"}}},
        {"selected field starts over", "12,34", true, {{Qt::Key_5, "0,05"}}},
        {"letter is swallowed", "12,34", false, {{Qt::Key_A, "12,34"}, {Qt::Key_Comma, "12,34"}}},
        {"backspace after reformatting", "12,34", false, {{Qt::Key_Backspace, "12,3"}, {Qt::Key_5, "12,35"}}},
        {"empty field", "", false, {{Qt::Key_7, "0,07"}}},
        // Passed over, an empty field stays empty: no amount was typed.
        {"empty field passed over", "", false, {{Qt::Key_Tab, ""}, {Qt::Key_Backspace, ""}}},
        {"thousands point dropped", "1.234,56", false, {{Qt::Key_7, "12345,67"}}},
        {"text that is no number starts over", "abc", false, {{Qt::Key_5, "0,05"}}},
        {"too long for a money value", "9999999999999,99", false, {{Qt::Key_1, "9999999999999,99"}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QLineEdit campo;
        // Setting the text from code is not a key press, so odd starting texts such as "abc" or
        // "1.234,56" stand as given until the first key.
        TBelvarinUtils::InstalaFiltroValor(&campo, FormatSettings::Display());
        campo.setText(c.inicial);
        if (c.selecionaTudo)
            campo.selectAll();
        else
            campo.setCursorPosition(campo.text().size());
        for (const auto& t : c.teclas) {
            QTest::keyClick(&campo, t.tecla);
            EXPECT_EQ(campo.text().toStdString(), t.depois);
            // The filter replaces the whole text, so the cursor has to end behind it, where the
            // next Backspace takes the last digit.
            EXPECT_EQ(campo.cursorPosition(), campo.text().size());
        }
    }
}

// Called directly, the filter answers through its key argument: null means it dealt with the key,
// unchanged means the key is left to the widget.
TEST(FiltraTeclaValor, SoCamposDeEdicao) {
    QChar tecla('5');
    QLabel rotulo("12,34");
    TBelvarinUtils::FiltraTeclaValor(&rotulo, tecla, FormatSettings::Display());
    EXPECT_EQ(tecla, QChar('5'));
    EXPECT_EQ(rotulo.text(), "12,34");

    QLineEdit campo("1,00");
    QChar tab(9);
    TBelvarinUtils::FiltraTeclaValor(&campo, tab, FormatSettings::Display());
    EXPECT_EQ(tab, QChar(9));  // tab reaches the field
    QChar digito('2');
    // The settings decide only how the result is written. The comma in "1,00" is passed over
    // although these settings use a point: digits 100, then 2, give 1002, written "10.02".
    TBelvarinUtils::FiltraTeclaValor(&campo, digito, FormatSettings::Machine());
    EXPECT_TRUE(digito.isNull());  // the filter wrote the digit itself
    EXPECT_EQ(campo.text(), "10.02");
}

// ---- Product photo ----

std::string ImagemBytes(const char* formato) {
    // The unusual size of 4 by 3 lets the tests tell this picture from an empty label.
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray dados;
    QBuffer buffer(&dados);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, formato);
    return dados.toStdString();
}

// Serves the photos from a local server. A product without a route here gets the server's 404,
// which the "missing" cases rely on.
class FotoProduto : public ::testing::Test {
protected:
    void SetUp() override {
        // Encoded once, before the server starts; the handlers hold their own copies of the bytes.
        const std::string png = ImagemBytes("PNG");
        const std::string jpg = ImagemBytes("JPEG");
        servidor_->Get("/fotos/123.png",
                       [png](const httplib::Request&, httplib::Response& r) { r.set_content(png, "image/png"); });
        // A second route for the same photo, because paths are matched by case and the extension
        // goes into the address as the caller wrote it.
        servidor_->Get("/fotos/123.PNG",
                       [png](const httplib::Request&, httplib::Response& r) { r.set_content(png, "image/png"); });
        servidor_->Get("/fotos/7.jpg",
                       [jpg](const httplib::Request&, httplib::Response& r) { r.set_content(jpg, "image/jpeg"); });
        servidor_->Get("/fotos/8.jpg", [png](const httplib::Request&, httplib::Response& r) {
            r.set_content(png, "image/png");  // a PNG behind a .jpg name
        });
        servidor_->Get("/fotos/9.png", [this](const httplib::Request&, httplib::Response& r) {
            // A 1 GiB "photo", coming slowly.
            r.set_content_provider(std::size_t{1} << 30, "image/png", [this](size_t, size_t, httplib::DataSink& sink) {
                // 64 KiB every 50 ms: the whole gigabyte is 16384 blocks, over 13 minutes, so a
                // client that read it all could not pass unnoticed.
                const std::string bloco(1 << 16, 'x');
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // deliberately slow
                // Returning false ends the transfer, either because the test is over or because
                // the client has gone.
                return !parar_ && sink.write(bloco.data(), bloco.size());
            });
        });
        ASSERT_TRUE(servidor_.Start());
        // The address holds the port, which is known once the server runs.
        base_ = servidor_.Url("http", "/fotos/");
    }
    void TearDown() override {
        // Set before Stop, so that a slow transfer still under way ends at its next block and does
        // not hold up the shutdown.
        parar_ = true;
        servidor_.Stop();
    }

    // Written by the test's thread and read by the server's. Declared before the server, it also
    // outlives it.
    std::atomic<bool> parar_{false};
    testing::LoopbackServer servidor_;
    std::string base_;
    QLabel imagem_, legenda_;
};

// The returned address and the caption can differ. With 404 missing and 123 as alternative, the
// address stays that of 404 while the caption names 123, the photo shown.
TEST_F(FotoProduto, CarregaMostraOuExplica) {
    const struct {
        const char* nome;
        // An alternative of -1 means there is none to try; a code of -1 leaves the base address as
        // it is.
        int codigo, alternativo;
        const char* extensao;
        std::string url, legenda;
        bool visivel;
    } casos[] = {
        {"png", 123, -1, "png", base_ + "123.png", base_ + "123.png", true},
        {"jpeg by extension", 7, -1, "jpg", base_ + "7.jpg", base_ + "7.jpg", true},
        {"missing", 404, -1, "png", base_ + "404.png", base_ + "404.png => HTTP 404", false},
        {"missing, alternative code", 404, 123, "PNG", base_ + "404.PNG", base_ + "123.PNG", true},
        // The alternative is tried with 0 as its own alternative, so a
        // missing alternative still asks for product 0 before giving up.
        {"missing, alternative missing too", 404, 405, "png", base_ + "404.png", base_ + "0.png => HTTP 404", false},
        {"picture of another type", 8, -1, "jpg", base_ + "8.jpg", base_ + "8.jpg => imagem JPEG inválida", false},
        {"base is the whole address", -1, -1, "png", base_, base_ + " => HTTP 404", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        imagem_.clear();
        // Starts from the opposite of the expected visibility, so a call that left it alone would
        // fail.
        imagem_.setHidden(c.visivel);
        std::string url;
        TBelvarinUtils::CarregaFotoProduto(url, &imagem_, &legenda_, base_, c.codigo, c.alternativo, c.extensao);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(legenda_.text().toStdString(), c.legenda);
        EXPECT_EQ(!imagem_.isHidden(), c.visivel);
        if (c.visivel) {
            EXPECT_EQ(imagem_.pixmap().size(), QSize(4, 3));
        }
    }
}

// No connection is not the same as a 404: the caption carries no reason, the alternative 123 does
// not appear in it, and the picture loaded before stays visible.
TEST_F(FotoProduto, ServidorInalcancavelNaoMudaAImagem) {
    std::string primeira;
    TBelvarinUtils::CarregaFotoProduto(primeira, &imagem_, &legenda_, base_, 123, -1, "png");
    ASSERT_EQ(imagem_.pixmap().size(), QSize(4, 3));
    servidor_.Stop();  // nobody listens any more
    const testing::RefusedLoopbackPort fora(servidor_.Port());  // nor takes the port

    std::string url;
    TBelvarinUtils::CarregaFotoProduto(url, &imagem_, &legenda_, base_, 55, 123, "png");
    EXPECT_EQ(url, base_ + "55.png");
    EXPECT_EQ(legenda_.text().toStdString(), base_ + "55.png");
    EXPECT_EQ(imagem_.pixmap().size(), QSize(4, 3));
    EXPECT_FALSE(imagem_.isHidden());
}

// The length announced for product 9 is 1 GiB, enough to refuse it before its body arrives. The
// first load puts a picture in place so that its survival can be checked.
TEST_F(FotoProduto, FotoGrandeDemaisEhRecusada) {
    std::string primeira;
    TBelvarinUtils::CarregaFotoProduto(primeira, &imagem_, &legenda_, base_, 123, -1, "png");
    ASSERT_EQ(imagem_.pixmap().size(), QSize(4, 3));
    const auto inicio = std::chrono::steady_clock::now();
    std::string url;
    TBelvarinUtils::CarregaFotoProduto(url, &imagem_, &legenda_, base_, 9, -1, "png");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3))
        << "refused at its announced size, not read until the 4 s deadline";
    EXPECT_EQ(imagem_.pixmap().size(), QSize(4, 3)) << "no answer: the picture stays";
}

// ---- Base64 into a stream ----

TEST(DecodificaBase64Stream, EscreveNaPosicaoEVoltaAoInicio) {
    // A text that yields no bytes must leave both the content and the position as they were.
    const struct {
        const char* nome;
        std::string texto;
        bool resultado;
        QByteArray conteudo;
    } casos[] = {
        {"empty", "", false, "xyz"},
        {"blanks only", "  \n", false, "xyz"},
        {"three bytes", "AQID", true, QByteArray("x\x01\x02\x03", 4)},
        {"line breaks skipped", "AQ\r\nID\n", true, QByteArray("x\x01\x02\x03", 4)},
        {"cannot be decoded", "A", false, "xyz"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray dados("xyz");
        QBuffer stream(&dados);
        ASSERT_TRUE(stream.open(QIODevice::ReadWrite));
        // Starting at 1 shows that writing begins at the current position: "AQID" is the bytes 1,
        // 2, 3, which replace "yz" and lengthen the buffer to four bytes, with the "x" kept.
        stream.seek(1);
        EXPECT_EQ(TBelvarinUtils::DecodificaBase64Stream(c.texto, stream), c.resultado);
        EXPECT_EQ(dados, c.conteudo);
        // Success rewinds to 0, ready for reading; failure stays at 1.
        EXPECT_EQ(stream.pos(), c.resultado ? 0 : 1);
    }
}

}  // namespace
}  // namespace pdv
