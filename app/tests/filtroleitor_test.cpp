// The scanner's key filter on the application, as the keys come from the
// keyboard (to the window, which hands them to the control with the focus):
// a burst of keys a few milliseconds apart closed by ENTER is a reading and
// goes where DestinoLeitura says; keys a cashier's pace apart reach the
// control they were typed on, held first wherever a key could do harm, and
// always in the order typed. Two presses of one key may share their moment.
#include "app/tfiltroleitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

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
        botao = new QPushButton("OK", this);  // leaves a digit to its parents
        layout->addWidget(campo);
        layout->addWidget(outro);
        layout->addWidget(botao);
        QObject::connect(campo, &QLineEdit::returnPressed, [this] {
            enters.push_back(campo->text().toStdString());
            if (AoEnter)
                AoEnter();
        });
        QObject::connect(botao, &QPushButton::clicked, [this] { ++cliques; });
    }
    TSituacaoLeitura SituacaoLeitura(const QWidget* /*alvo*/) const override {
        ++consultas;
        return situacao;
    }
    void VendeLeitura(const std::string& codigo) override { vendidas.push_back(codigo); }
    void RecusaLeitura(const std::string& texto) override { recusadas.push_back(texto); }
    bool ReenviandoOcioso() const override { return reenviando; }
    // The window's own key preview, an application filter after the
    // scanner's: the text of each key it takes for a new one, as the
    // scanner's filter says.
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        auto* w = qobject_cast<QWidget*>(alvo);
        if (evento->type() == QEvent::KeyPress && w && filtro && !filtro->Repassada(w, evento))
            previa += static_cast<QKeyEvent*>(evento)->text().toStdString();
        return false;
    }

    TFiltroLeitor* filtro = nullptr;
    std::string previa;
    QLineEdit* campo = nullptr;
    QLineEdit* outro = nullptr;
    QPushButton* botao = nullptr;
    std::function<void()> AoEnter;  // what ENTER in the field does besides
    int cliques = 0;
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
        qApp->installEventFilter(&janela);
        filtro = std::make_unique<TFiltroLeitor>(janela, janela, TConfigLeitor{});
        qApp->installEventFilter(filtro.get());  // installed last, it sees every key first
        janela.filtro = filtro.get();
    }
    void TearDown() override { janela.filtro = nullptr; }

    // A key pressed and released as the keyboard sends it: to the window,
    // which hands it to the control with the focus; stamped passoMs after
    // the key before on the keys' own clock (0: the same moment).
    void Tecla(int tecla, const QString& texto, int passoMs, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        relogio_ += passoMs;
        for (const QEvent::Type tipo : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent evento(tipo, tecla, mod, texto);
            evento.setTimestamp(static_cast<quint64>(relogio_));
            QSpontaneKeyEvent::setSpontaneous(&evento);
            qApp->notify(janela.windowHandle(), &evento);
        }
    }
    void Digita(const std::string& texto, int passoMs) {
        for (const QChar c : QString::fromStdString(texto))
            Tecla(c.unicode(), QString(c), passoMs);
    }
    void Enter(int passoMs) { Tecla(Qt::Key_Return, "\r", passoMs); }
    void Leitura(const std::string& codigo, int passoMs = kPassoLeitorMs) {
        relogio_ += 1000;
        Digita(codigo, passoMs);
        Enter(passoMs);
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

// A click comes after the keys typed before it: a key still held reaches
// the control it was typed on before the click acts, whatever the click
// lands on (fault: the till count's "Próximo" clicked right after typing
// found the field empty, and the key landed after it). A click elsewhere,
// or with nothing held, changes nothing.
TEST_F(FiltroLeitorTeste, AClickComesAfterTheKeysTypedBeforeIt) {
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    std::vector<std::string> aoClique;  // the field as each click found it
    QObject::connect(janela.botao, &QPushButton::clicked, [&] { aoClique.push_back(Campo()); });
    QLineEdit alheio;
    alheio.show();
    const struct {
        const char* nome;
        std::function<void()> clique;
        std::vector<std::string> vistos;  // by the button's clicks
    } casos[] = {
        {"the button", [&] { QTest::mouseClick(janela.botao, Qt::LeftButton); }, {"3"}},
        {"another field", [&] { QTest::mouseClick(janela.outro, Qt::LeftButton); }, {}},
        {"a double click on another field", [&] { QTest::mouseDClick(janela.outro, Qt::LeftButton); }, {}},
        {"another window", [&] { QTest::mouseClick(&alheio, Qt::LeftButton); }, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        janela.campo->clear();
        janela.campo->setFocus();
        aoClique.clear();
        Digita("3", kPassoCaixaMs);
        ASSERT_TRUE(filtro->Leitor().Retendo());
        c.clique();
        if (std::string(c.nome) == "another window") {
            EXPECT_EQ(Campo(), "");  // held until the gap passes
            ASSERT_TRUE(SoltaTudo());
        }
        EXPECT_EQ(Campo(), "3");
        EXPECT_EQ(janela.outro->text(), "");
        EXPECT_EQ(aoClique, c.vistos);
    }
    // Nothing held: a click is a click.
    janela.campo->setFocus();
    QTest::mouseClick(janela.botao, Qt::LeftButton);
    EXPECT_EQ(aoClique, std::vector<std::string>{"3"});
    EXPECT_TRUE(janela.recusadas.empty());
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

// A scanner's keys may share their moment (a millisecond), a digit and the
// same digit after it too: each press is a key of its own. A scan whose
// keys all share one moment is read whole; where keys are held (the cash
// amount), one is refused without a key reaching the field, and typing
// there arrives whole and in order.
TEST_F(FiltroLeitorTeste, TwoPressesOfOneKeyAtOneMomentAreTwoKeys) {
    Leitura(kCodigo, 0);
    EXPECT_EQ(janela.vendidas, std::vector<std::string>{kCodigo});
    EXPECT_EQ(Campo(), kCodigo);

    janela.campo->clear();
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    Leitura(kCodigo, 0);
    EXPECT_EQ(janela.recusadas, std::vector<std::string>{kRecusaPagto});
    EXPECT_EQ(Campo(), "");
    relogio_ += 1000;
    Digita("100", 0);
    Digita("2", kPassoCaixaMs);
    Digita("00", 0);
    ASSERT_TRUE(SoltaTudo());
    EXPECT_EQ(Campo(), "100200");
    EXPECT_EQ(janela.vendidas.size(), 1u);
}

// A key a control leaves alone goes on to its parents, the same key: the
// scanner follows it once. A button focused takes no digit, so a scan's
// digits pass it up; ENTER in the field is passed up after its handler
// ran, even one that let other keys in meanwhile (a question answered, a
// scan's first digits), and is not the scan's ENTER.
TEST_F(FiltroLeitorTeste, AKeyPassedUpToTheParentsIsFollowedOnce) {
    janela.botao->setFocus();
    Leitura(kCodigo);
    Leitura(kCodigo, 0);
    EXPECT_EQ(janela.vendidas, (std::vector<std::string>{kCodigo, kCodigo}));
    EXPECT_EQ(janela.previa, kCodigo + kCodigo);  // the key preview too

    // Keys a control sends on to another by itself (no window system's
    // mark on them), the same event object at the same address again.
    relogio_ += 1000;
    for (const QChar c : QString::fromStdString(kCodigo + "\r")) {
        QKeyEvent evento(QEvent::KeyPress, c == '\r' ? static_cast<int>(Qt::Key_Return) : c.unicode(), Qt::NoModifier,
                         QString(c));
        evento.setTimestamp(static_cast<quint64>(relogio_ += kPassoLeitorMs));
        QApplication::sendEvent(c == '7' ? static_cast<QWidget*>(janela.botao) : janela.campo, &evento);
    }
    EXPECT_EQ(janela.vendidas.size(), 3u);
    EXPECT_EQ(janela.vendidas.back(), kCodigo);

    // The focus gone from the field in the middle of a scan (a page
    // shown): the window itself gets the rest, new keys all.
    janela.campo->setFocus();
    relogio_ += 1000;
    Digita("789100", kPassoLeitorMs);
    janela.campo->clearFocus();
    Digita("0000014", kPassoLeitorMs);
    Enter(kPassoLeitorMs);
    EXPECT_EQ(janela.vendidas.size(), 4u);
    EXPECT_EQ(janela.vendidas.back(), kCodigo);

    janela.campo->setFocus();
    janela.AoEnter = [&] {
        janela.AoEnter = nullptr;
        relogio_ += 1000;
        Digita(kCodigo, kPassoLeitorMs);
    };
    janela.campo->clear();
    Digita("12", kPassoCaixaMs);
    Enter(kPassoCaixaMs);
    EXPECT_EQ(janela.enters, std::vector<std::string>{"12"});
    Enter(kPassoLeitorMs);  // the scan's own
    EXPECT_EQ(janela.vendidas.size(), 5u);
    EXPECT_EQ(janela.vendidas.back(), kCodigo);
    EXPECT_EQ(janela.enters.size(), 1u);

    // Held keys given back (one typed on the button and passed up, one on
    // the window itself): the key preview takes each for a new key, once.
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    janela.previa.clear();
    janela.botao->setFocus();
    relogio_ += 1000;
    Digita("5", kPassoLeitorMs);
    janela.botao->clearFocus();
    Digita("6", kPassoLeitorMs);
    EXPECT_EQ(janela.previa, "");
    ASSERT_TRUE(SoltaTudo());
    EXPECT_EQ(janela.previa, "56");
}

// Keys that are no part of a code, within a scan's burst: a modifier
// pressed alone (the Shift an X keyboard sends before a capital, with Shift
// held on it) changes nothing; a key with Ctrl or Alt, or a space, ends the
// burst, so the code is typing.
TEST_F(FiltroLeitorTeste, ModifiersSpaceAndCtrlOrAltKeysInAScan) {
    struct TLinha {
        const char* nome;
        int tecla;
        const char* texto;
        Qt::KeyboardModifiers mod;
        const char* lida;  // the reading ("" none)
    };
    const std::vector<TLinha> linhas = {
        {"Shift alone", Qt::Key_Shift, "", Qt::ShiftModifier, "7891000000014"},
        {"a capital with Shift", Qt::Key_A, "A", Qt::ShiftModifier, "789100000A0014"},
        {"Ctrl alone", Qt::Key_Control, "", Qt::ControlModifier, "7891000000014"},
        {"Alt alone", Qt::Key_Alt, "", Qt::AltModifier, "7891000000014"},
        {"Alt and a digit", Qt::Key_5, "5", Qt::AltModifier, ""},
        {"a space", Qt::Key_Space, " ", Qt::NoModifier, ""},
    };
    for (const TLinha& l : linhas) {
        SCOPED_TRACE(l.nome);
        janela.vendidas.clear();
        janela.campo->clear();
        relogio_ += 1000;
        Digita("789100000", kPassoLeitorMs);
        Tecla(l.tecla, l.texto, kPassoLeitorMs, l.mod);
        Digita("0014", kPassoLeitorMs);  // too short to be a code of its own
        Enter(kPassoLeitorMs);
        EXPECT_EQ(janela.vendidas,
                  std::string(l.lida).empty() ? std::vector<std::string>{} : std::vector<std::string>{l.lida});
    }
    // ENTER with Ctrl closes no reading.
    janela.vendidas.clear();
    relogio_ += 1000;
    Digita(kCodigo, kPassoLeitorMs);
    Tecla(Qt::Key_Return, "\r", kPassoLeitorMs, Qt::ControlModifier);
    EXPECT_TRUE(janela.vendidas.empty());
}

// Where keys are held, a space on a focused button presses it: Qt clicks
// on the space's release, which comes at once, so the space is never held.
TEST_F(FiltroLeitorTeste, WhereKeysAreHeldASpaceStillPressesTheButton) {
    janela.situacao = Situacao(TPaginaLeitura::Pagamento);
    janela.botao->setFocus();
    Tecla(Qt::Key_Space, " ", kPassoCaixaMs);
    EXPECT_EQ(janela.cliques, 1);
    ASSERT_TRUE(SoltaTudo());
    EXPECT_EQ(janela.cliques, 1);
    EXPECT_FALSE(janela.botao->isDown());
}

}  // namespace
}  // namespace pdv
