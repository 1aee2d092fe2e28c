// The main window's part of the barcode scanner: every key of the window
// and of its dialogs is handed to TLeitorCodigo with its moment; held keys
// are kept here and delivered as they came once they turn out to be typing;
// a whole code goes where DestinoLeitura sends it.
#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "app/montagempdv.h"
#include "app/tfrmpdvprinc.h"
#include "app/tframeconfig.h"
#include "checkout/cadastrotela.h"
#include "checkout/pagamento.h"
#include "checkout/pesquisatela.h"
#include "checkout/reenvioocioso.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "checkout/vendatela.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Keys that only change the next key (the Shift of a capital letter) are
// neither part of a code nor the end of one.
bool SoModificador(int tecla) {
    switch (tecla) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TfrmPdvPrinc::IniciaLeitor() {
    leitor_.Config = TConfigLeitor::LeIni(pastaConfig_ + "pdv.ini");
    GravaLog(Format("Leitor de código: intervalo máximo %d ms, código de %d caracteres ou mais",
                    leitor_.Config.IntervaloMaxMs, leitor_.Config.TamanhoMinimo));
    if (!RelogioTeclado)
        RelogioTeclado = [] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count());
        };
    tmrLeitor_ = new QTimer(this);
    tmrLeitor_->setObjectName("tmrLeitor");
    tmrLeitor_->setSingleShot(true);
    // A key held waits a little more than the gap: scanner keys queued
    // behind a busy moment still come before it ends.
    tmrLeitor_->setInterval(std::max(100, 2 * leitor_.Config.IntervaloMaxMs));
    connect(tmrLeitor_, &QTimer::timeout, this, [this] { EntregaTeclas(leitor_.Solta()); });
    tmrLeituras_ = new QTimer(this);
    tmrLeituras_->setObjectName("tmrLeituras");
    tmrLeituras_->setInterval(50);
    connect(tmrLeituras_, &QTimer::timeout, this, [this] { VendeGuardadas(); });
}

bool TfrmPdvPrinc::DaJanela(const QWidget* w) const {
    for (const QWidget* janela = w ? w->window() : nullptr; janela;
         janela = janela->parentWidget() ? janela->parentWidget()->window() : nullptr)
        if (janela == this)
            return true;
    return false;
}

TSituacaoLeitura TfrmPdvPrinc::SituacaoLeitura(const QWidget* alvo) const {
    TSituacaoLeitura s;
    switch (PaginaAtual()) {
        case Pagina::Venda:
            s.pagina = TPaginaLeitura::Venda;
            break;
        case Pagina::Pagto:
            s.pagina = TPaginaLeitura::Pagamento;
            break;
        case Pagina::Pesquisa:
            s.pagina = TPaginaLeitura::Pesquisa;
            break;
        case Pagina::Cadastro:
            s.pagina = TPaginaLeitura::Cadastro;
            break;
        case Pagina::Config:
            s.pagina = TPaginaLeitura::Configuracao;
            break;
        default:
            s.pagina = TPaginaLeitura::Login;
            break;
    }
    s.logado = montagem_ && estado_.Operador.Logado();
    s.dialogo = QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
    s.guardadas = leitor_.TemGuardadas();
    if (!montagem_)
        return s;
    s.vendaAFrente = estado_.Ocupado.Emissao || montagem_->Pagamento().Tela.tmrGavetaAtivo;
    const TVendaTela& venda = montagem_->Venda();
    s.entradaHabilitada = venda.Entrada.habilitado;
    s.operacaoNaVenda =
        venda.ModoLista || frameVenda_->panAutorizacao->isVisible() || frameVenda_->panEditItem->isVisible();
    s.campoCracha = alvo && (alvo == frameVenda_->edtAuthCodigo || alvo == frameVenda_->edtEditCartao);
    return s;
}

bool TfrmPdvPrinc::TeclaDoLeitor(QWidget* alvo, const QKeyEvent& tecla) {
    if (!tmrLeitor_ || !DaJanela(alvo) || SoModificador(tecla.key()))
        return false;
    const Qt::KeyboardModifiers outros = tecla.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool enter = (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter) && outros == Qt::NoModifier;
    const QString texto = tecla.text();
    // A space presses a focused button on its release: it is never held.
    const bool imprimivel =
        !enter && outros == Qt::NoModifier && !texto.isEmpty() &&
        std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (!enter && !imprimivel) {
        // A function key, ESC, an arrow: never part of a code.
        EntregaTeclas(leitor_.Solta());
        return false;
    }
    const std::int64_t ms = tecla.timestamp() != 0 ? static_cast<std::int64_t>(tecla.timestamp()) : RelogioTeclado();
    const TSituacaoLeitura situacao = SituacaoLeitura(alvo);
    const std::uint64_t id = ++proximaTecla_;
    TLeitorCodigo::TResultado r = leitor_.Tecla(id, texto.toStdString(), enter, ms, RetemTeclas(situacao));
    if (r.acao == TLeitorCodigo::Acao::Leitura) {
        const TRotaLeitura rota = DestinoLeitura(situacao);
        if (rota.destino == TDestinoLeitura::Digitacao) {
            EntregaTeclas(r.liberadas);
            return false;  // and ENTER after them
        }
        for (std::uint64_t k : r.liberadas)
            teclasRetidas_.erase(k);
        EncaminhaLeitura(rota, r.codigo);
        return true;
    }
    EntregaTeclas(r.liberadas);
    if (r.acao != TLeitorCodigo::Acao::Retem)
        return false;
    teclasRetidas_[id] = {alvo,  tecla.key(),          static_cast<int>(tecla.modifiers()),
                          texto, tecla.isAutoRepeat(), tecla.count()};
    tmrLeitor_->start();
    return true;
}

void TfrmPdvPrinc::EntregaTeclas(const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) {
        const auto t = teclasRetidas_.find(id);
        if (t == teclasRetidas_.end())
            continue;
        const TTeclaRetida tecla = t->second;
        teclasRetidas_.erase(t);
        // The control it was typed on, unless it is gone or lost the keys.
        QWidget* alvo = tecla.alvo;
        if (!alvo || !alvo->isVisible() || !alvo->isEnabled())
            alvo = QApplication::focusWidget();
        if (!alvo)
            continue;
        entregando_ = true;
        QKeyEvent copia(QEvent::KeyPress, tecla.tecla, Qt::KeyboardModifiers(tecla.modificadores), tecla.texto,
                        tecla.repeticao, static_cast<ushort>(tecla.contagem));
        QApplication::sendEvent(alvo, &copia);
        entregando_ = false;
    }
}

void TfrmPdvPrinc::EncaminhaLeitura(const TRotaLeitura& rota, const std::string& codigo) {
    switch (rota.destino) {
        case TDestinoLeitura::Digitacao:
            break;
        case TDestinoLeitura::Vende:
            GravaLog("Leitura: " + codigo);
            frameVenda_->ConfirmaLeitura(codigo);
            break;
        case TDestinoLeitura::Guarda:
            GravaLog("Leitura guardada para a próxima venda: " + codigo);
            leitor_.Guarda(codigo);
            tmrLeituras_->start();
            break;
        case TDestinoLeitura::Recusa:
            GravaLog("Leitura recusada: " + codigo);
            RecusaLeitura(rota.mensagem);
            break;
    }
}

void TfrmPdvPrinc::RecusaLeitura(const std::string& texto) {
    if (!montagem_)
        return;
    switch (PaginaAtual()) {
        case Pagina::Venda:
            // Empty: the sale page says why its entry takes nothing now.
            if (texto.empty())
                montagem_->Venda().EntradaRecebeTecla();
            else
                montagem_->Venda().MensagemErro(texto);
            break;
        case Pagina::Pagto:
            montagem_->Pagamento().RecusaLeitura(texto);
            break;
        case Pagina::Pesquisa:
            montagem_->Pesquisa().Mensagem = texto;
            framePesquisa_->Atualiza();
            break;
        case Pagina::Cadastro:
            montagem_->Cadastro().MostraMensagem(texto);
            break;
        case Pagina::Config:
            telaConfig_->MostraErro(texto);
            break;
        default:
            break;
    }
}

void TfrmPdvPrinc::VendeGuardadas() {
    // Ringing one up lets the window's events run, this timer's among them.
    if (vendendoGuardadas_)
        return;
    vendendoGuardadas_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{vendendoGuardadas_};
    while (leitor_.TemGuardadas()) {
        if (!montagem_ || !estado_.Operador.Logado()) {
            leitor_.DescartaGuardadas();
            break;
        }
        TSituacaoLeitura s = SituacaoLeitura(QApplication::focusWidget());
        s.guardadas = false;
        // Rung up once the next sale can take it, in the order read.
        if (DestinoLeitura(s).destino != TDestinoLeitura::Vende || montagem_->ReenvioOcioso().Enviando())
            return;
        const std::string codigo = leitor_.ProximaGuardada();
        GravaLog("Leitura guardada: " + codigo);
        frameVenda_->ConfirmaLeitura(codigo);
    }
    tmrLeituras_->stop();
}

}  // namespace pdv
