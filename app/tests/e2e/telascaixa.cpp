/*
 * Wires a till screen and an authorisation panel around a sale screen supplied by the caller, so
 * that a test can open the till without a window. AbreCaixa drives the till menu and then the
 * panel, while AposLogin hands out an adapter that passes the login's calls on to the same sale
 * screen and panel. Stub prints and drawer kicks end in counters the test reads back; uploads go
 * on to the synchronisation.
 */
#include "app/tests/e2e/telascaixa.h"

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/autorizacao.h"
#include "checkout/caixatela.h"
#include "checkout/iautorizacao.h"
#include "checkout/vendatela.h"
#include "records/retag_layout.h"
#include "sync/tsincronizacao.h"

namespace pdv::teste {
namespace {

class VendaAposLogin : public IVendaAposLogin {
public:
    VendaAposLogin(TVendaTela& venda, TPainelAutorizacao& autorizacao) : venda_(venda), autorizacao_(autorizacao) {}
    void PreparaNovaVenda(bool livre, const std::string& mensagem) override {
        venda_.PreparaNovaVenda(livre, mensagem);
    }
    void MostraPdvUsuario(std::int32_t, const std::string&) override {}
    void EscondeAutorizacao() override { autorizacao_.Cancela(); }
    void MostraHomologacao(bool) override {}
    bool VerificaPendencias(bool recupera) override { return venda_.VerificaPendencias(recupera); }
    void MostraItemVendaVazio() override {}

private:
    TVendaTela& venda_;
    TPainelAutorizacao& autorizacao_;
};

class ServicosCaixa : public IServicosCaixa {
public:
    explicit ServicosCaixa(TSincronizacao& sinc) : sinc_(sinc) {}
    // Keeps just the type, in call order with repeats; the withdrawal pointer is ignored, so null
    // is fine here.
    void ImprimeCanhoto(const std::string& tipo, TSQLRetirada*) override { canhotos.push_back(tipo); }
    void EnviaAberturas() override { sinc_.EnviaAberturas(); }
    Status EnviaUmaAbertura(const TSQLAbertura& abertura) override { return sinc_.EnviaUmaAbertura(abertura); }
    void AbreGaveta() override { ++gavetas; }
    void Sair() override {}

    std::vector<std::string> canhotos;
    int gavetas = 0;

private:
    TSincronizacao& sinc_;
};

}  // namespace

// Members are built in declaration order, whatever the initialiser list says: dados must precede
// supervisor, and autorizacao and servicos must precede caixa, which receives both.
struct TelasCaixa::Partes {
    Partes(TVendaTela& venda, TdtmPdv& dm, TRetaguarda& retaguarda, const TRetagLayout& layout,
           const TListasConfiguracao& listas, const TRetagMotivos& motivos, TSincronizacao& sinc)
        : dados(&dm),
          supervisor(dados),
          autorizacao(venda, supervisor, dm, listas, motivos),
          servicos(sinc),
          caixa(venda, autorizacao, dm, retaguarda, layout, servicos),
          aposLogin(venda, autorizacao) {}

    TdtmPdv* dados;
    TAutorizacaoLocal supervisor;
    TPainelAutorizacao autorizacao;
    ServicosCaixa servicos;
    TCaixaTela caixa;
    VendaAposLogin aposLogin;
};

// The parts keep references to venda and sinc and a pointer to dm, so those must outlive this
// object.
TelasCaixa::TelasCaixa(TVendaTela& venda, TdtmPdv& dm, TRetaguarda& retaguarda, const TRetagLayout& layout,
                       const TListasConfiguracao& listas, const TRetagMotivos& motivos, TSincronizacao& sinc)
    : p_(std::make_unique<Partes>(venda, dm, retaguarda, layout, listas, motivos, sinc)) {}

// Defined here because unique_ptr needs the complete Partes to delete it.
TelasCaixa::~TelasCaixa() = default;

IVendaAposLogin& TelasCaixa::AposLogin() { return p_->aposLogin; }

// True means only that Confirma was called, not that the opening was accepted.
bool TelasCaixa::AbreCaixa(const std::string& valor, const std::string& cartao, const std::string& senha) {
    p_->caixa.MenuAbertura();
    TPainelAutorizacao& a = p_->autorizacao;
    if (!a.Visivel)
        return false;
    a.Informacao = valor;
    a.Codigo = cartao;
    a.Senha = senha;
    a.Confirma();
    return true;
}

bool TelasCaixa::PainelVisivel() const { return p_->autorizacao.Visivel; }

// The reference points into p_: it shows later stubs too and dies with this object.
const std::vector<std::string>& TelasCaixa::Canhotos() const { return p_->servicos.canhotos; }

int TelasCaixa::Gavetas() const { return p_->servicos.gavetas; }

}  // namespace pdv::teste
