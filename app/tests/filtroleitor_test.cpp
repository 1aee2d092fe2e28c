// The scanner's key filter on the application, as the keys come: a burst
// of keys a few milliseconds apart closed by ENTER is a reading and goes
// where DestinoLeitura says; keys a cashier's pace apart reach the control
// they were typed on, held first wherever a key could do harm, and always
// in the order typed.
#include "app/tfiltroleitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace pdv {
namespace {

// The window: two fields, what it answers set by the test, the readings it
// was handed recorded.
class JanelaFalsa : public QWidget, public IJanelaLeitor {
public:
    JanelaFalsa() {
        auto* layout = new QVBoxLayout(this);
        campo = new QLineEdit(this);
        outro = new QLineEdit(this);
        layout->addWidget(campo);
        layout->addWidget(outro);
        QObject::connect(campo, &QLineEdit::returnPressed, [this] { enters.push_back(campo->text().toStdString()); });
    }
    TSituacaoLeitura SituacaoLeitura(const QWidget* /*alvo*/) const override {
        ++consultas;
        return situacao;
    }
    void VendeLeitura(const std::string& codigo) override { vendidas.push_back(codigo); }
    void RecusaLeitura(const std::string& texto) override { recusadas.push_back(texto); }
    bool ReenviandoOcioso() const override { return reenviando; }

    QLineEdit* campo = nullptr;
    QLineEdit* outro = nullptr;
    TSituacaoLeitura situacao;
    bool reenviando = false;
    mutable int consultas = 0;  // times the filter asked what the window is doing
    std::vector<std::string> vendidas, recusadas, enters;
};

TSituacaoLeitura Situacao(TPaginaLeitura pagina) {
    TSituacaoLeitura s;
    s.pagina = pagina;
    s.logado = true;
    s.entradaHabilitada = true;
    return s;
}

constexpr int kPassoLeitorMs = 3, kPassoCaixaMs = 150;
const std::string kCodigo = "7891000000014";
const std::string kRecusaPagto = "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item";

class FiltroLeitorTeste : public ::testing::Test {
protected:
    void SetUp() override {
        janela.situacao = Situacao(TPaginaLeitura::Venda);
        janela.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela, 30000));
        janela.activateWindow();
        janela.campo->setFocus();
        filtro = std::make_unique<TFiltroLeitor>(janela, janela, TConfigLeitor{});
        qApp->installEventFilter(filtro.get());
    }

    // A key pressed on the control with the focus (the field when none
    // has), stamped with a moment of the keys' own clock.
    void Tecla(int tecla, const QString& texto, int passoMs) {
        QWidget* alvo = QApplication::focusWidget() ? QApplication::focusWidget() : janela.campo;
        QKeyEvent evento(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
        evento.setTimestamp(static_cast<quint64>(relogio_ += passoMs));
        QApplication::sendEvent(alvo, &evento);
    }
    void Digita(const std::string& texto, int passoMs) {
        for (const QChar c : QString::fromStdString(texto))
            Tecla(c.unicode(), QString(c), passoMs);
    }
    void Enter(int passoMs) { Tecla(Qt::Key_Return, "\r", passoMs); }
    void Leitura(const std::string& codigo) {
        relogio_ += 1000;
        Digita(codigo, kPassoLeitorMs);
        Enter(kPassoLeitorMs);
    }
    bool SoltaTudo() {
        return QTest::qWaitFor([&] { return !filtro->Leitor().Retendo(); }, 10000);
    }
    std::string Campo() const { return janela.campo->text().toStdString(); }

    JanelaFalsa janela;
    std::unique_ptr<TFiltroLeitor> filtro;
    std::int64_t relogio_ = 100000;
};

// The sale page's entry takes the keys as they come: a scan's digits land
// there and its ENTER is the reading's, rung up once; typing goes on at once.
TEST_F(FiltroLeitorTeste, OnTheSalePageKeysGoOnAndTheReadingIsRungUp) {
    Digita("3*", kPassoCaixaMs);
    EXPECT_EQ(Campo(), "3*");  // not held
    Leitura(kCodigo);
    EXPECT_EQ(Campo(), "3*" + kCodigo);
    EXPECT_EQ(janela.vendidas, std::vector<std::string>{kCodigo});
    EXPECT_TRUE(janela.enters.empty()) << "the reading's ENTER reached the field";
    // A short code, or one typed, is ENTER in the field.
    janela.campo->clear();
    relogio_ += 1000;
    Digita("12", kPassoLeitorMs);
    Enter(kPassoLeitorMs);
    Digita("34", kPassoCaixaMs);
    Enter(kPassoCaixaMs);
    EXPECT_EQ(janela.enters, (std::vector<std::string>{"12", "1234"}));
    EXPECT_EQ(janela.vendidas.size(), 1u);
}

// Where a key could do harm (the payment page) a scan reaches no control:
// it is refused in words; typed keys are held, then delivered in order to
// the control they were typed on.
TEST_F(FiltroLeitorTeste, WhereKeysAreHeldAScanReachesNoControlAndTypingArrivesInOrder) {
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    Leitura(kCodigo);
    EXPECT_EQ(Campo(), "");
    EXPECT_TRUE(janela.enters.empty());
    EXPECT_EQ(janela.recusadas, std::vector<std::string>{kRecusaPagto});
    EXPECT_FALSE(filtro->Leitor().Retendo());

    // Typed: each key held until the next comes late or the gap passes;
    // the focus moved meanwhile, the keys still go where they were typed.
    Digita("56", kPassoCaixaMs);
    EXPECT_EQ(Campo(), "5");  // "6" is held
    janela.outro->setFocus();
    ASSERT_TRUE(SoltaTudo());
    EXPECT_EQ(Campo(), "56");
    EXPECT_EQ(janela.outro->text(), "");
    // ENTER typed after a held key comes after it.
    janela.campo->setFocus();
    Digita("7", kPassoCaixaMs);
    Enter(kPassoCaixaMs);
    EXPECT_EQ(janela.enters, std::vector<std::string>{"567"});
    // A function key gives back what is held at once; a control gone
    // disabled leaves its keys to the one with the focus.
    Digita("8", kPassoCaixaMs);
    EXPECT_TRUE(filtro->Leitor().Retendo());
    Tecla(Qt::Key_F2, {}, kPassoCaixaMs);
    EXPECT_EQ(Campo(), "5678");
    Digita("9", kPassoCaixaMs);
    janela.campo->setEnabled(false);
    janela.outro->setFocus();
    ASSERT_TRUE(SoltaTudo());
    EXPECT_EQ(janela.outro->text(), "9");
    EXPECT_EQ(janela.recusadas.size(), 1u);
    EXPECT_TRUE(janela.vendidas.empty());
}

// Nobody logged in: a code is the keys it is, ENTER included.
TEST_F(FiltroLeitorTeste, BeforeTheLoginAScanIsTyping) {
    janela.situacao = TSituacaoLeitura{};
    Leitura(kCodigo);
    EXPECT_EQ(Campo(), kCodigo);
    EXPECT_EQ(janela.enters, std::vector<std::string>{kCodigo});
    EXPECT_TRUE(janela.vendidas.empty());
}

// A sale being finished: the scan is kept and rung up once the next sale
// can take it and the idle sending is over, in the order read; a log-off
// drops what is kept.
TEST_F(FiltroLeitorTeste, AScanWhileTheSaleIsFinishedIsTheNextSalesFirstItem) {
    janela.situacao.vendaAFrente = true;
    Leitura(kCodigo);
    Leitura("7891000000021");
    EXPECT_EQ(Campo(), "");
    EXPECT_TRUE(filtro->Leitor().TemGuardadas());
    // The kept readings' timer asks again and again, and waits.
    const auto perguntaDeNovo = [&] {
        const int antes = janela.consultas;
        return QTest::qWaitFor([&] { return janela.consultas >= antes + 2; }, 10000);
    };
    ASSERT_TRUE(perguntaDeNovo());
    EXPECT_TRUE(janela.vendidas.empty());
    janela.situacao.vendaAFrente = false;
    janela.reenviando = true;
    ASSERT_TRUE(perguntaDeNovo());
    EXPECT_TRUE(janela.vendidas.empty());
    janela.reenviando = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.vendidas.size() == 2; }, 10000));
    EXPECT_EQ(janela.vendidas, (std::vector<std::string>{kCodigo, "7891000000021"}));
    EXPECT_FALSE(filtro->Leitor().TemGuardadas());

    janela.situacao.vendaAFrente = true;
    Leitura(kCodigo);
    janela.situacao = TSituacaoLeitura{};  // logged off
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filtro->Leitor().TemGuardadas(); }, 10000));
    EXPECT_EQ(janela.vendidas.size(), 2u);
}

// Keys of another window are none of the scanner's.
TEST_F(FiltroLeitorTeste, AnotherWindowsKeysAreLeftAlone) {
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    QLineEdit alheio;
    alheio.show();
    alheio.setFocus();
    relogio_ += 1000;
    for (const QChar c : QString::fromStdString(kCodigo)) {
        QKeyEvent evento(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        evento.setTimestamp(static_cast<quint64>(relogio_ += kPassoLeitorMs));
        QApplication::sendEvent(&alheio, &evento);
    }
    EXPECT_EQ(alheio.text().toStdString(), kCodigo);
    EXPECT_FALSE(filtro->Leitor().Retendo());
}

}  // namespace
}  // namespace pdv
