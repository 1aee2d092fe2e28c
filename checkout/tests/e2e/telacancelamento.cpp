/*
 * Assembles a complete sale screen around the caller's database module, with fakes for payment,
 * display and sale services, so a test can drive a cancellation through the real authorisation
 * panel. All the state sits in one Partes object, whose members refer to each other. Liga has to
 * run before Cancela, because the cancellation services enter nowhere else. Cancela then fills the
 * panel as a cashier and supervisor would and returns the screen's message.
 */
#include "checkout/tests/e2e/telacancelamento.h"

#include "checkout/autorizacao.h"
#include "checkout/descontosvenda.h"
#include "checkout/iautorizacao.h"
#include "checkout/menuvenda.h"
#include "checkout/tests/vendateste.h"
#include "platform/digest.h"

namespace pdv::testes {

// Declaration order matters: venda is built from references to estado, retaguarda and the fakes,
// and auth from venda and supervisora, so each must stand below what it uses.
struct TelaCancelamento::Partes {
    // Nested, not in an unnamed namespace: the test programs compile this
    // file inside a unity file, where a field of such a type would be warned of.
    class Supervisora : public IAutorizacaoSupervisor {
    public:
        // Another card yields -1, which TemPermissaoPara then refuses because only id 9 passes.
        std::int64_t DecodificaCartao(std::int64_t cartao) override { return cartao == 123456 ? 9 : -1; }
        // Compares with the MD5 of the upper-case password, so the "chefe" typed in Cancela has to
        // arrive here upper-cased and hashed.
        Status TemPermissaoPara(std::int32_t, std::int64_t id, std::int32_t, const std::string& senha) override {
            return id == 9 && senha == MD5Hex("CHEFE") ? Status::Ok() : Status::Refused("Senha inválida");
        }
        std::string NomeUsuario(std::int64_t) override { return "SUPERVISORA"; }
    };

    Partes(TdtmPdv& dm, const TRetagEmitente& emitente, const TListasConfiguracao& listas, const TRetagMotivos& motivos)
        : dm(dm), emitente(emitente), listas(listas), motivos(motivos) {
        retaguarda.PontoVenda->NumPdv = 7;
        retaguarda.PontoVenda->Empresa = 1;
        retaguarda.PontoVenda->Logado = true;
        // estado gets a bare pointer to the record retaguarda holds; retaguarda is declared first
        // and so outlives it.
        estado.DefineEstacao(retaguarda.PontoVenda.get());
    }
    TdtmPdv& dm;
    const TRetagEmitente& emitente;
    const TListasConfiguracao& listas;
    const TRetagMotivos& motivos;
    TRetaguarda retaguarda;
    TEstadoTelas estado;
    teste::ServicosFalsos servicosVenda;
    teste::PagamentoFalso pagamento;
    teste::VisorFalso visor;
    TVendaTela venda{estado, dm, retaguarda, emitente, servicosVenda, pagamento, visor};
    Supervisora supervisora;
    TPainelAutorizacao auth{venda, supervisora, dm, listas, motivos};
    // Null until Liga builds it.
    std::unique_ptr<TDescontosVenda> descontos;
};

TelaCancelamento::TelaCancelamento(TdtmPdv& dm, const TRetagEmitente& emitente, const TListasConfiguracao& listas,
                                   const TRetagMotivos& motivos)
    : p_(std::make_unique<Partes>(dm, emitente, listas, motivos)) {}

// Defined here because unique_ptr needs the complete Partes to delete it.
TelaCancelamento::~TelaCancelamento() = default;

void TelaCancelamento::Liga(IServicosCancelamento& servicos) {
    p_->descontos = std::make_unique<TDescontosVenda>(p_->venda, p_->auth, p_->supervisora, p_->dm, p_->retaguarda,
                                                      p_->listas, p_->motivos, p_->emitente, servicos);
}

TSQLCupom& TelaCancelamento::Cupom() { return p_->venda.Cupom(); }
void TelaCancelamento::DefineStatusCaixa(std::int32_t status) { p_->venda.DefineStatusCaixa(status); }
std::int32_t TelaCancelamento::StatusCaixa() const { return p_->estado.Caixa.Status(); }

std::string TelaCancelamento::Cancela(const std::string& informacao) {
    TPainelAutorizacao& a = p_->auth;
    a.SolicitaAutorizacao("Cancelamento");
    // Set after SolicitaAutorizacao, which fills the field itself; set earlier, the caller's
    // number could be overwritten.
    if (!informacao.empty())
        a.Informacao = informacao;
    a.JustificativaEscolhida(0);
    a.Codigo = "123456";
    a.Senha = "chefe";
    a.Confirma();
    return p_->venda.MsgTexto;
}

bool TelaCancelamento::VerificaPendencias(const std::string& idAbertura) {
    p_->estado.Caixa.AberturaAtual.id_abertura = idAbertura;
    // Dated now because the recovery looks for unfinished work only under an opening of today.
    p_->estado.Caixa.AberturaAtual.dthr_abert = DateTime::Now();
    TMenuVenda menu(p_->venda, p_->auth, p_->dm, p_->retaguarda, {});
    return menu.VerificaPendencias(true);
}

}  // namespace pdv::testes
