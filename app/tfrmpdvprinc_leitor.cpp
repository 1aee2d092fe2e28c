// The main window's answers to the barcode scanner's key filter
// (TFiltroLeitor): what the window is doing when a key comes, and where a
// reading goes on its pages.
#include <QCoreApplication>
#include <QLineEdit>

#include "app/montagempdv.h"
#include "app/tfiltroleitor.h"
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

namespace pdv {

// Reports the window's state to the scanner filter as a snapshot built afresh on each call, and
// carries the filter's outcome back to the page then showing. The filter must be installed before
// its reader is asked for, since the reader lives inside it. Most answers depend on montagem_, so
// before the sale road is built, or after it is taken down, the snapshot stays minimal and
// refusals are dropped.
const TLeitorCodigo& TfrmPdvPrinc::LeitorCodigo() const { return filtroLeitor_->Leitor(); }

void TfrmPdvPrinc::InstalaLeitor() {
    // pastaConfig_ must already be filled and end with "/", as the file name is simply appended.
    filtroLeitor_ = std::make_unique<TFiltroLeitor>(*this, *this, TConfigLeitor::LeIni(pastaConfig_ + "pdv.ini"));
    // Installed after the key preview, it sees every key before it.
    QCoreApplication::instance()->installEventFilter(filtroLeitor_.get());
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
        // A page without a case of its own counts as the login page.
        default:
            s.pagina = TPaginaLeitura::Login;
            break;
    }
    // An operator in estado_ is not enough: without montagem_ this is false.
    s.logado = montagem_ && estado_.Operador.Logado();
    // The fields below read the sale road's objects; without it they keep their initial values.
    if (!montagem_)
        return s;
    // Either condition suffices: with the emission over but tmrGavetaAtivo still set, this remains
    // true.
    s.vendaAFrente = estado_.Ocupado.Emissao || montagem_->Pagamento().Tela.tmrGavetaAtivo;
    const TVendaTela& venda = montagem_->Venda();
    s.entradaHabilitada = venda.Entrada.habilitado;
    // Qt calls a panel visible only while its parents are shown too, whereas ModoLista counts on
    // whichever page is current.
    s.operacaoNaVenda =
        venda.ModoLista || frameVenda_->panAutorizacao->isVisible() || frameVenda_->panEditItem->isVisible();
    s.campoCracha = alvo && (alvo == frameVenda_->edtAuthCodigo || alvo == frameVenda_->edtEditCartao);
    return s;
}

void TfrmPdvPrinc::VendeLeitura(const std::string& codigo) { frameVenda_->ConfirmaLeitura(codigo); }

bool TfrmPdvPrinc::ReenviandoOcioso() const { return montagem_ && montagem_->ReenvioOcioso().Enviando(); }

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
            // Only a field is set here, so the frame has to be refreshed afterwards.
            montagem_->Pesquisa().Mensagem = texto;
            framePesquisa_->Atualiza();
            break;
        case Pagina::Cadastro:
            montagem_->Cadastro().MostraMensagem(texto);
            break;
        case Pagina::Config:
            telaConfig_->MostraErro(texto);
            break;
        // On the remaining pages the text is dropped.
        default:
            break;
    }
}

}  // namespace pdv
