#pragma once
// The state the screens share: the logged-in operator, the till status, the
// sale in progress and the payment values. The main window owns one
// TEstadoTelas for the whole run and hands it to every screen; screens read
// and write it instead of reaching into the window or into each other.
// Plain data with small helpers, no Qt.
#include <cstdint>
#include <string>

#include "records/retag_abertura.h"
#include "records/retag_login.h"
#include "backoffice/tpontovenda.h"
#include "store/tsqlabertura.h"
#include "store/tsqlcupom.h"
#include "store/tsqlfechamento.h"
#include "store/tsqlretirada.h"
#include "platform/money.h"

namespace pdv {

// The logged-in operator. Who is logged in lives in the station record of
// the back-office client (it sets it at login and sends it with every
// request); the answer of the last login (name, user id, environment,
// drawer and PIN-pad flags, last sale number) is kept here.
struct TOperadorLogado {
    TPontoVenda* Estacao = nullptr;  // the back-office client's station record
    TRetagLogin Login;  // the back office's answer of the last login

    bool Logado() const { return Estacao && Estacao->Logado; }
    // The name typed at login (the station record's operator).
    std::string Usuario() const { return Estacao ? Estacao->Usuario : std::string(); }
    std::int64_t IdUsuario() const { return Estacao ? Estacao->IdUsuario : -1; }
    std::int64_t IdSupervisor() const { return Estacao ? Estacao->IdSupervisor : -1; }
    // Nobody logged in (the station record's operator fields cleared, till
    // status 2); the last login answer is kept.
    void LimpaSessao() {
        if (Estacao)
            Estacao->LimpaSessao();
    }
};

// The till status and the till records behind it.
struct TStatusCaixa {
    // Values of the till status, kept in the station record.
    static constexpr std::int32_t FaltaAbertura = 0;
    static constexpr std::int32_t FaltaFechamento = 1;
    static constexpr std::int32_t Indefinido = 2;  // after the station record is cleared
    static constexpr std::int32_t CaixaLivre = 3;
    static constexpr std::int32_t EmVenda = 4;
    static constexpr std::int32_t Bloqueado = 5;

    TPontoVenda* Estacao = nullptr;  // the status value and text live in the station record

    TSQLAbertura AberturaAtual;  // the operator's current till opening
    TRetagAbertura AberturaNuvem;  // the opening the back office reported at login
    TSQLRetirada UltimoFechamento;  // the station's last closing (loaded at login)
    TSQLRetirada Retirada;  // the second withdrawal record of the window
    TSQLFechamento Fechamento;  // the closing totals
    bool SangriaPendente = false;  // the cash in the till reached the withdrawal limit

    std::int32_t Status() const { return Estacao ? Estacao->Status : Indefinido; }
    std::string StatusTexto() const { return Estacao ? Estacao->StatusTexto : std::string(); }
    // The text of a status value ("FALTA ABERTURA" ... "INDEFINIDO").
    static std::string TextoStatus(std::int32_t status);
    // Sets the value and its text in the station record.
    void DefineStatus(std::int32_t status);
    bool TemAbertura() const { return !AberturaAtual.id_abertura.empty(); }
};

// The sale in progress.
struct TVendaAtual {
    TSQLCupom Cupom;  // header, items and payments of the open sale
    std::int64_t IdVoucherAtivo = 0;  // discount voucher applied to the sale, 0 when none

    std::int32_t NumCupom() const { return Cupom.num_cupom; }
    Money ValorCupom() const { return Cupom.valor_cupom; }
    int QuantItens() const { return Cupom.itens.Count(); }
    bool Aberta() const { return Cupom.num_cupom > 0; }
};

// What the payment screen keeps of the sale and shares with the sale screen
// and the supervisor authorisation.
struct TValoresPagamento {
    Money ValorFalta;  // sale value minus the stored payments
    std::int32_t FormaLiberada = 0;  // release code granted by a supervisor for this sale
    std::int32_t TentativasEmissao = 0;  // NFC-e issuing attempts of the current sale
    bool Falha_Sitef = false;  // the last TEF attempt failed without communication
    // The issued sale whose receipt did not print: what the sale page says
    // (and how to print it) once the next sale is ready; then cleared.
    std::string ImpressaoPendente;

    // A new sale: no release and no issuing attempt.
    void NovaVenda() {
        FormaLiberada = 0;
        TentativasEmissao = 0;
    }
};

// The long operations in progress: set and cleared by their owners, tested
// by the close request and the other entry points.
struct TOperacoesOcupadas {
    bool Sincronizacao = false;  // post-login synchronisation
    bool Emissao = false;  // NFC-e issuing
    bool Processamento = false;  // uploads between sales
};

// The one object the main window owns and hands to every screen.
struct TEstadoTelas {
    TOperadorLogado Operador;
    TStatusCaixa Caixa;
    TVendaAtual Venda;
    TValoresPagamento Pagamento;
    TOperacoesOcupadas Ocupado;
    std::string IPCliente;  // the station's network address, sent with the login
    std::int32_t ContadorMercadorias = 0;  // rows of the product table, sent with the login

    // Points the operator and till status at the back-office client's
    // station record.
    void DefineEstacao(TPontoVenda* estacao) {
        Operador.Estacao = estacao;
        Caixa.Estacao = estacao;
    }
};

}  // namespace pdv
