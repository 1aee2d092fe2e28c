#include "app/montagempdv.h"

#include <stdexcept>

namespace pdv {

struct TMontagemPdv::Partes {
    TConfigVendaPdv config;
};

namespace {
[[noreturn]] void Falta() { throw std::logic_error("TMontagemPdv: ainda não montado"); }
}  // namespace

TConfigVendaPdv TConfigVendaPdv::LeIni(const std::string&) { return {}; }

TMontagemPdv::TMontagemPdv(TContextoTelas&, TVIRiNFe&, TTelasMontagem, TConfigVendaPdv config)
    : p_(std::make_unique<Partes>()) {
    p_->config = std::move(config);
}
TMontagemPdv::~TMontagemPdv() = default;

bool TMontagemPdv::InicializaPDV(TTelaLogin&) { return false; }
bool TMontagemPdv::ProcessamentoEntreCupons(bool) { return false; }
IVendaAposLogin& TMontagemPdv::VendaAposLogin() { Falta(); }
const TConfigVendaPdv& TMontagemPdv::Config() const { return p_->config; }
bool TMontagemPdv::TemTef() const { return false; }
TVendaTela& TMontagemPdv::Venda() { Falta(); }
TPagamento& TMontagemPdv::Pagamento() { Falta(); }
TPagamentoVenda& TMontagemPdv::PagamentoVenda() { Falta(); }
TPainelAutorizacao& TMontagemPdv::Autorizacao() { Falta(); }
TCaixaTela& TMontagemPdv::Caixa() { Falta(); }
TMenuVenda& TMontagemPdv::Menu() { Falta(); }
TDescontosVenda& TMontagemPdv::Descontos() { Falta(); }
TPedidosVenda& TMontagemPdv::Pedidos() { Falta(); }
TPesquisaTela& TMontagemPdv::Pesquisa() { Falta(); }
TCadastroTela& TMontagemPdv::Cadastro() { Falta(); }
TTefDoPagamento* TMontagemPdv::Tef() { return nullptr; }
TTefSitef* TMontagemPdv::TefSitef() { return nullptr; }
TInicializaTef* TMontagemPdv::InicializaTef() { return nullptr; }
TSincronizacao& TMontagemPdv::Sincronizacao() { Falta(); }
TListasConfiguracao& TMontagemPdv::Listas() { Falta(); }
TServicosVenda& TMontagemPdv::ServicosVenda() { Falta(); }
TServicosCaixa& TMontagemPdv::ServicosCaixa() { Falta(); }
TServicosCancelamento& TMontagemPdv::ServicosCancelamento() { Falta(); }
IAutorizacaoSupervisor& TMontagemPdv::Supervisor() { Falta(); }
TEmissaoVenda& TMontagemPdv::EmissaoVenda() { Falta(); }
TEmissaoNFCe& TMontagemPdv::Emissao() { Falta(); }
TEventosNFCe& TMontagemPdv::Eventos() { Falta(); }
TInicializacaoNFCe& TMontagemPdv::InicializacaoNFCe() { Falta(); }
IFiscalSinc& TMontagemPdv::FiscalSinc() { Falta(); }
IImpressoraVenda& TMontagemPdv::ImpressoraVenda() { Falta(); }
TComprovantes& TMontagemPdv::Comprovantes() { Falta(); }
TCanhotosCaixa& TMontagemPdv::Canhotos() { Falta(); }
TVIRiNFeDANFeESCPOS& TMontagemPdv::DANFCeESCPOS1() { Falta(); }
TVIRiNFeDANFCeFortes& TMontagemPdv::VIRiNFeDANFCeFortes1() { Falta(); }

}  // namespace pdv
