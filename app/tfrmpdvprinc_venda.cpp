// The sale road on the main window: the assembly of the screens' behaviour
// built on the data module, the frames linked to it, the login's hand-over,
// the synchronisation, the uploads, the log-off and the keys.
#include <exception>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "app/ambientejanela.h"
#include "app/ligacaoteclado.h"
#include "app/montagempdv.h"
#include "app/tbelvarinutils.h"
#include "app/teclado.h"
#include "app/teclasvirtuais.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
#include "backoffice/tretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/cadastrotela.h"
#include "checkout/menuvenda.h"
#include "checkout/pagamento.h"
#include "checkout/pedidosvenda.h"
#include "checkout/pesquisatela.h"
#include "checkout/reenvioocioso.h"
#include "checkout/tefpagamento.h"
#include "checkout/tframecadastro.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "checkout/vendatela.h"
#include "platform/log.h"
#include "sync/tsincronizacao.h"

namespace pdv {

namespace {

// The idle re-send's tick: its checks themselves come a minute apart.
constexpr int kTickReenvioMs = 5000;

// The behaviour the keys and the sale menu reach.
TComportamentosTeclado Comportamentos(TMontagemPdv& m) {
    // These are addresses inside the assembly, so the struct is good only while montagem_ lives:
    // make a fresh one for each use after a possible teardown. The window's own hooks
    // (AtualizaVenda, FocaEntrada and the like) are left for the caller to fill in.
    TComportamentosTeclado c;
    c.Venda = &m.Venda();
    c.Autorizacao = &m.Autorizacao();
    c.Menu = &m.Menu();
    c.Descontos = &m.Descontos();
    c.Pedidos = &m.Pedidos();
    c.Caixa = &m.Caixa();
    c.Pagamento = &m.Pagamento();
    c.Tef = m.Tef();
    c.Pesquisa = &m.Pesquisa();
    c.Cadastro = &m.Cadastro();
    return c;
}

}  // namespace

// Builds the sale when the window is already shown; before that it only stores the module. To
// change modules pass nullptr first, because MontaVenda does nothing while an assembly stands.
void TfrmPdvPrinc::DefineDataModule(TdtmPdv* modulo) {
    // The teardown comes before dtmPdv_ and contexto_.Dados change, so the assembly goes while
    // both still hold the module it was built on.
    if (!modulo)
        DesmontaVenda();
    dtmPdv_ = modulo;
    contexto_.Dados = modulo;
    if (modulo && mostrada_)
        MontaVenda();
}

// These entries need no assembly, or check for it themselves as AbreMenuVenda does. DesmontaVenda
// calls this again after emptying both maps, so the login focus and the menu key outlive the sale.
void TfrmPdvPrinc::AcoesJanela() {
    acoesTeclado_->Perguntas["EmitindoNota"] = [this] { return estado_.Ocupado.Emissao; };
    acoesTeclado_->Acoes["FocaUsuarioLogin"] = [this] { frameLogin_->setFocus(); };
    acoesTeclado_->Acoes["AbreMenuVenda"] = [this] { AbreMenuVenda(); };
}

// A second call while the sale is assembled, or a call without a data module, changes nothing. A
// failure is logged and ends with montagem_ empty, so a later call can try again.
void TfrmPdvPrinc::MontaVenda() {
    if (montagem_ || !dtmPdv_)
        return;
    TTelasMontagem telas;
    telas.Venda = frameVenda_;
    telas.Pesquisa = framePesquisa_;
    telas.Cadastro = frameCadastro_;
    telas.Pagamento = ambientePagto_.get();
    telas.Janela = telaSinc_.get();
    telas.MostraPdvUsuario = [this](std::int32_t numPdv, const std::string& usuario) {
        TConfigTela::MostraPdvUsuario(telasLayout_, numPdv, usuario);
    };
    telas.MostraHomologacao = [this](bool visivel) {
        QLabel* l = frameVenda_->lblHomologacao;
        l->setStyleSheet("QLabel { background-color: red; color: white; font-weight: bold; }");
        l->setVisible(visivel);
    };
    telas.Sair = [this] { FazLogoff(); };
    // The test covers the whole application: a dialog or popup of any of its windows counts as
    // busy.
    telas.JanelaOcupada = [] {
        return QApplication::overrideCursor() != nullptr || QApplication::activeModalWidget() != nullptr ||
               QApplication::activePopupWidget() != nullptr;
    };
    // The message box blocks until the operator closes it, so the focus goes back only afterwards.
    // Events, timers included, keep running meanwhile.
    telas.ExibeDialogo = [this](const std::string& tipo, const std::string& texto) {
        QMessageBox::information(this, QString::fromStdString(tipo), QString::fromStdString(texto));
        DevolveFoco();
    };
    try {
        GravaLog("Montando a venda...");
        // montagem_ has to be set before LigaVenda, which dereferences it unchecked.
        montagem_ = std::make_unique<TMontagemPdv>(contexto_, fiscal_->NFe(), std::move(telas),
                                                   TConfigVendaPdv::LeIni(pastaConfig_ + "pdv.ini"));
        LigaVenda();
    } catch (const std::exception& e) {
        // The window stays usable for the settings; the login then stops
        // at the synchronisation.
        GravaLog(std::string("Montagem da venda falhou: ") + e.what());
        if (frameConfig_)
            frameConfig_->AdicionaLog(std::string("Montagem da venda falhou: ") + e.what());
        // When the constructor threw, montagem_ is still null and this returns at once; when
        // LigaVenda threw halfway, it takes back the links already made.
        DesmontaVenda();
    }
}

// Frames get raw pointers into the assembly, which DesmontaVenda must take back. Hooks that may
// run later go through montagem_ and test it on each call instead of capturing m, since the
// assembly can be gone by then.
void TfrmPdvPrinc::LigaVenda() {
    TMontagemPdv& m = *montagem_;
    TVendaTela& venda = m.Venda();

    // The sale frame and what it asks of the window.
    frameVenda_->AoMostrarItem = [this](const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade,
                                        Money precoUnit, Money desconto) {
        TConfigTela::MostraItemVenda(telasLayout_, cupom, produto, quantidade, precoUnit, desconto);
    };
    frameVenda_->AoMostrarPagina = [this](int pagina) { MostraPagina(pagina); };
    frameVenda_->PaginaVisivel = [this] { return PaginaAtual() == Pagina::Venda; };
    frameVenda_->AoAdicionarLog = [this](const std::string& texto) { frameConfig_->AdicionaLog(texto); };
    frameVenda_->AoErroConfig = [this](const std::string& texto) {
        frameConfig_->AdicionaLog(texto);
        if (PaginaAtual() == Pagina::Config)
            telaConfig_->MostraErro(texto);
    };
    // True means the entry was dealt with here, now or put off; false leaves it to the frame. With
    // no re-send running, an entry in kModoPedido opens the order and gives true, and one in
    // another mode gives false.
    frameVenda_->AoConfirmarEntrada = [this](int modo, const std::string& texto) {
        if (!montagem_)
            return false;
        // A scan while the idle till sends its off-line documents is rung
        // up when the sending ends.
        if (montagem_->ReenvioOcioso().Adia([this, modo, texto] {
                // This runs later, possibly after a log-off has removed the assembly, hence the
                // second test. For the same reason modo and texto are captured by value.
                if (!montagem_)
                    return;
                // Both modes are served here, unlike below: the frame was already told true, so it
                // will not ring up the item itself.
                if (modo == TPedidosVenda::kModoPedido)
                    montagem_->Pedidos().AbrePedido(texto);
                else
                    montagem_->Venda().EntradaConfirmada(texto);
                frameVenda_->Atualiza();
            }))
            return true;
        if (modo != TPedidosVenda::kModoPedido)
            return false;
        montagem_->Pedidos().AbrePedido(texto);
        return true;
    };
    frameVenda_->FuncaoDaTecla = [this](int tecla, int modificadores) {
        const std::uint16_t codigo = TeclaVirtual(tecla, Qt::KeyboardModifiers(modificadores));
        // Code 0 stands for no match; without the first test, a key with no code would match a
        // function whose code is also 0. If DELE and DESC share a code, DELE wins.
        if (codigo != 0 && codigo == teclado_->Codigo(TFuncaoTecla::DELE))
            return std::string("DELE");
        if (codigo != 0 && codigo == teclado_->Codigo(TFuncaoTecla::DESC))
            return std::string("DESC");
        return std::string();
    };
    frameVenda_->Conecta(&venda, &m.Autorizacao());
    frameVenda_->ConectaDescontos(&m.Descontos());

    // Payment, with its card client when the TEF library is there.
    framePagamento_->Liga(&m.Pagamento());
    framePagamento_->LigaTef(m.Tef(), m.TefSitef());

    // Search and customer.
    framePesquisa_->CarregaFotoProduto = [](QLabel* imagem, const std::string& base, std::int32_t codigo,
                                            const std::string& extensao) {
        // The loader writes its caption into a label, so a temporary one that is never shown
        // receives it and only its text is returned. The url is not used further.
        QLabel legenda;
        std::string url;
        TBelvarinUtils::CarregaFotoProduto(url, imagem, &legenda, base, codigo, -1, extensao);
        return legenda.text().toStdString();
    };
    framePesquisa_->VoltaVenda = [this](const std::string& codigo) { VoltaParaVenda(codigo); };
    framePesquisa_->Liga(&m.Pesquisa());
    frameCadastro_->VoltaVenda = [this] { VoltaParaVenda({}); };
    frameCadastro_->AbreUrl = [this](const std::string& url) {
        // Only an address that EnderecoWeb accepts reaches the desktop's opener; another one is
        // just logged.
        if (TTeclado::EnderecoWeb(url))
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        else
            GravaLog("Endereço recusado (somente http/https): " + url);
    };
    frameCadastro_->Liga(&m.Cadastro());

    // The login's hand-over, the synchronisation and the uploads.
    telaSinc_->Layout = [this] { return montagem_ ? &montagem_->Sincronizacao().Layout : nullptr; };
    telaSinc_->MensagemVenda = [this](const std::string& texto) {
        if (montagem_)
            montagem_->Venda().MensagemEtapa(texto);
    };
    telaSinc_->FimEtapaVenda = [this] {
        if (montagem_)
            montagem_->Venda().FimEtapa();
    };
    // Without an assembly this answers false and the login's initialisation is not run.
    InicializaPDV = [this](TTelaLogin& tela) { return montagem_ && montagem_->InicializaPDV(tela); };
    ProcessamentoEntreCupons = [this] {
        if (montagem_)
            montagem_->ProcessamentoEntreCupons(true);
    };
    // The object belongs to the assembly, so DesmontaVenda withdraws it before the reset.
    DefineVendaAposLogin(&m.VendaAposLogin());

    // The keys.
    TComportamentosTeclado c = Comportamentos(m);
    // The hooks below complete what Comportamentos leaves out; they reach only the window's own
    // members.
    c.Ambiente = ambientePagto_.get();
    c.AtualizaVenda = [this] { frameVenda_->Atualiza(); };
    c.FocaEntrada = [this] {
        if (frameVenda_->edtVendaDigitado->isVisible() && frameVenda_->edtVendaDigitado->isEnabled())
            frameVenda_->edtVendaDigitado->setFocus();
    };
    c.AbreMenuVenda = [this] { AbreMenuVenda(); };
    LigaAcoesTeclado(*acoesTeclado_, c);
    venda.RotuloTeclaDesconto = acoesTeclado_->RotuloDesconto;

    // The idle re-send: the timer only forwards its tick.
    if (!tmrReenvio_) {
        // Created once and owned by the window. A teardown only stops it, and the next assembly
        // starts the same timer, so its connection is never doubled.
        tmrReenvio_ = new QTimer(this);
        tmrReenvio_->setObjectName("tmrReenvio");
        connect(tmrReenvio_, &QTimer::timeout, this, [this] {
            if (montagem_)
                montagem_->ReenvioOcioso().Tick();
        });
    }
    // At 5000 ms a tick, about twelve ticks pass between two checks a minute apart.
    tmrReenvio_->start(kTickReenvioMs);
    GravaLog("Venda montada");
}

// Undoes LigaVenda, also when that stopped halfway, and may be called with nothing assembled. The
// reset must stay last, as the links above it point into the assembly.
void TfrmPdvPrinc::DesmontaVenda() {
    if (!montagem_)
        return;
    // Nothing may reach the behaviour once it is gone: the timer, the keys,
    // the frames and the hooks first.
    if (tmrReenvio_)
        tmrReenvio_->stop();
    acoesTeclado_->Acoes.clear();
    acoesTeclado_->Perguntas.clear();
    AcoesJanela();
    // Emptying the maps does not touch these separate hooks. A new one that reaches the assembly
    // has to be emptied here as well.
    acoesTeclado_->ModoEntradaAtual = nullptr;
    acoesTeclado_->ModoEntradaNovo = nullptr;
    acoesTeclado_->Mensagem = nullptr;
    acoesTeclado_->MensagemEtapa = nullptr;
    acoesTeclado_->LogEmissao_ = nullptr;
    acoesTeclado_->LimpaPix = nullptr;
    acoesTeclado_->IndiceAbaWizard = nullptr;
    acoesTeclado_->Aba = nullptr;
    acoesTeclado_->TeclaEscPagamento = nullptr;
    // The frame's other hooks, such as AoMostrarItem and AoMostrarPagina, stay set because they
    // use only the window's members.
    if (frameVenda_) {
        frameVenda_->AoConfirmarEntrada = nullptr;
        frameVenda_->FuncaoDaTecla = nullptr;
        frameVenda_->ConectaDescontos(nullptr);
        frameVenda_->Conecta(nullptr, nullptr);
    }
    if (framePagamento_) {
        framePagamento_->LigaTef(nullptr, nullptr);
        framePagamento_->Liga(nullptr);
    }
    if (framePesquisa_)
        framePesquisa_->Liga(nullptr);
    if (frameCadastro_)
        frameCadastro_->Liga(nullptr);
    telaSinc_->Layout = nullptr;
    telaSinc_->MensagemVenda = nullptr;
    telaSinc_->FimEtapaVenda = nullptr;
    InicializaPDV = nullptr;
    ProcessamentoEntreCupons = nullptr;
    if (frameLogin_)
        DefineVendaAposLogin(nullptr);
    montagem_.reset();
}

// Puts the code in the entry without confirming it. An empty code, as the customer page gives,
// keeps the text already there. The page changes even when no sale is assembled.
void TfrmPdvPrinc::VoltaParaVenda(const std::string& codigo) {
    MostraPagina(Pagina::Venda);
    if (montagem_) {
        TVendaTela& venda = montagem_->Venda();
        if (!codigo.empty())
            venda.Entrada.texto = codigo;
        venda.Entrada.habilitado = true;
        frameVenda_->Atualiza();
    }
    // Comes after the page change and the refresh, so the test below sees the edit's new state.
    // Nothing after it touches montagem_, which handled events might have reset.
    ProcessaMensagens();
    if (frameVenda_->edtVendaDigitado->isVisible() && frameVenda_->edtVendaDigitado->isEnabled())
        frameVenda_->edtVendaDigitado->setFocus();
}

// Does nothing away from the sale page or without an assembly. AoAbrir runs first, so the frame is
// given a menu already prepared for this opening.
void TfrmPdvPrinc::AbreMenuVenda() {
    if (!montagem_ || PaginaAtual() != Pagina::Venda)
        return;
    TMenuVenda& menu = montagem_->Menu();
    menu.AoAbrir();
    frameVenda_->AbreMenu(
        menu, acoesTeclado_->Atalhos,
        [this](const std::string& item) {
            if (!montagem_)
                return;
            // Built at the click, not at the opening, so its pointers belong to the present
            // assembly. Ambiente, FocaEntrada and AbreMenuVenda are not filled in on this path.
            TComportamentosTeclado c = Comportamentos(*montagem_);
            c.AtualizaVenda = [this] { frameVenda_->Atualiza(); };
            ClicaMenuVenda(c, item);
        },
        [this](int linha) {
            if (!montagem_)
                return;
            montagem_->Menu().LiberarFormaClick(linha);
            frameVenda_->Atualiza();
        });
}

}  // namespace pdv
