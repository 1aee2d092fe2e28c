#pragma once
// The sale road of the main window, without Qt: every long-lived behaviour
// from the login hand-over to the uploads between sales, built once the data
// module exists and wired in one place. The window's Qt side gives what only
// it can do (the frames' painting, questions and waits, the status bar, the
// key map, the layout's positions) through TTelasMontagem and links its
// frames and keys to the behaviours through the accessors.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/status.h"

namespace pdv {

class IAmbientePagamento;
class ITelaSinc;
class IVendaAposLogin;
class IVisorCadastro;
class IVisorPesquisa;
class IVisorVenda;
class TCadastroTela;
class TCaixaTela;
class TDescontosVenda;
class TEmissaoVenda;
class TInicializaTef;
class TMenuVenda;
class TPagamento;
class TPainelAutorizacao;
class TPedidosVenda;
class TPesquisaTela;
class TReenvioOcioso;
class TSincronizacao;
class TTefDoPagamento;
class TTefSitef;
class TTelaLogin;
class TVIRiNFe;
class TVendaTela;
struct TContextoTelas;

// The station settings of the sale road that the settings file (pdv.ini)
// keeps besides the settings screen's own keys.
struct TConfigVendaPdv {
    // [ESTACAO] CnpjSoftwareHouse: the software house's 14 digits passed to
    // the TEF library; no built-in value.
    std::string CnpjSoftwareHouse;
    // [ESTACAO] CnpjCredenciadoraPadrao: the acquirer CNPJ of a card brand
    // that names none; no built-in value.
    std::string CnpjCredenciadoraPadrao;
    // [PAGAMENTO] LimiteEsperaGavetaSeg and LimiteCobrancaPixSeg: the payment
    // screen's drawer wait and PIX polling, in seconds.
    int LimiteEsperaGavetaSeg = 60;
    int LimiteCobrancaPixSeg = 300;

    // The keys of that file; a file or key that is missing, or a number out
    // of range, keeps the default.
    static TConfigVendaPdv LeIni(const std::string& arquivo);
};

// What only the window's Qt side can do. The interfaces stay the window's
// and must outlive the assembly; a function left empty does nothing.
struct TTelasMontagem {
    IVisorVenda* Venda = nullptr;  // the sale frame
    IVisorPesquisa* Pesquisa = nullptr;  // the product search frame
    IVisorCadastro* Cadastro = nullptr;  // the customer frame
    IAmbientePagamento* Pagamento = nullptr;  // questions, waits and the cursor of the payment screen
    // The window's part of the synchronisation's screen: the caption when no
    // login screen runs it, events, the closing flag, the cursor, the status
    // icons, the key map, the release menu, the layout's positions and the
    // settings log box.
    ITelaSinc* Janela = nullptr;
    // The hand-over after login: the station and operator labels, the
    // test-environment label.
    std::function<void(std::int32_t numPdv, const std::string& usuario)> MostraPdvUsuario;
    std::function<void(bool visivel)> MostraHomologacao;
    // The log-off of the exit menu item and of the till screen (the window's).
    std::function<void()> Sair;
    // A dialog of the sale menu's TEF functions (type and text).
    std::function<void(const std::string& tipo, const std::string& texto)> ExibeDialogo;
    // The window is in the middle of something of its own (a dialog, a
    // busy cursor): the idle re-send waits.
    std::function<bool()> JanelaOcupada;
};

class TMontagemPdv {
public:
    // contexto must hold the shared state, the back-office client with its
    // station record, the data module, the receipt printer, the
    // printer-status library, the navigation and the configuration folder;
    // nfe is the window's fiscal component. All of them, and the interfaces of
    // telas, must outlive this object. The TEF client is built only when the
    // TEF library is in the configuration folder; without it card payments
    // go to the card terminal.
    TMontagemPdv(TContextoTelas& contexto, TVIRiNFe& nfe, TTelasMontagem telas, TConfigVendaPdv config = {});
    ~TMontagemPdv();
    TMontagemPdv(const TMontagemPdv&) = delete;
    TMontagemPdv& operator=(const TMontagemPdv&) = delete;

    // The synchronisation after login with the login screen as its caption
    // and step bar (the window's InicializaPDV hook); false when it stopped.
    bool InicializaPDV(TTelaLogin& tela);
    // The uploads between sales (the window's ProcessamentoEntreCupons hook
    // runs them forced before a log-off).
    bool ProcessamentoEntreCupons(bool forcado);
    // The sale screen as the login hands over to it: the sale, the
    // authorisation panel, the recovery of an unfinished sale or top-up.
    IVendaAposLogin& VendaAposLogin();

    bool TemTef() const;  // the TEF library was found

    // ---- The behaviours the frames and keys link to ----
    TVendaTela& Venda();
    TPagamento& Pagamento();
    TPainelAutorizacao& Autorizacao();
    TCaixaTela& Caixa();
    TMenuVenda& Menu();
    TDescontosVenda& Descontos();
    TPedidosVenda& Pedidos();
    TPesquisaTela& Pesquisa();
    TCadastroTela& Cadastro();
    // Null without the TEF library.
    TTefDoPagamento* Tef();
    TTefSitef* TefSitef();
    TInicializaTef* InicializaTef();

    // ---- The services under them ----
    TSincronizacao& Sincronizacao();
    TEmissaoVenda& EmissaoVenda();
    // The off-line documents sent while the till is idle (the window's
    // timer ticks it; input that comes while it sends is handed to Adia).
    TReenvioOcioso& ReenvioOcioso();

private:
    struct Partes;
    std::unique_ptr<Partes> p_;
};

}  // namespace pdv
