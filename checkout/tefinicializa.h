#pragma once
// The main window's two TEF routines: the set-up of the TEF library during
// the synchronisation after login (from the login answer, the issuer and the
// station settings) and the start of the TEF function of a card or PIX
// payment.
#include <cstdint>
#include <functional>
#include <string>

#include "checkout/ipagamento.h"
#include "platform/status.h"
#include "records/iestacao.h"
#include "sync/isincronizacao.h"

namespace pdv {

class TClienteRetaguarda;
class TRetagEmitente;
class TSQLCupom;
class TSQLPagto;
class TTefSitef;
class ITefTela;

class TInicializaTef : public ITefSinc {
public:
    // estacao: the login's answer (PIN pad, environment, TEF store code) and
    // the program's version, read at each set-up.
    TInicializaTef(TTefSitef& tef, TClienteRetaguarda& retaguarda, const IEstacao& estacao,
                   const TRetagEmitente& emitente, ITefTela& tela);

    std::string PastaConfig;  // where the library file is looked for
    std::string CnpjSoftwareHouse;  // 14 digits, a station setting
    std::function<void(const std::string&)> Legenda;  // the status label
    std::function<void(std::int32_t)> IconePinPad;  // image of the status bar's PIN-pad icon

    // "OK: SEM TEF" (Ok) without a PIN pad, "OK" once set up, otherwise
    // Failure "ERRO: " and the failure's message.
    Status InicializaTEF() override;
    // Starts the TEF function of the payment type (3 and 5: 3, 4: 2, 17: 122,
    // others 0) for the payment's amount: the start's outcome, Falhou with the
    // message of a refused start (added to the log box too).
    TResultadoSitef SitefPagamento(const TSQLPagto& pagto, const TSQLCupom& cupom);

    // The application identification shown on the PIN pad.
    std::string Identificacao() const;
    static std::int32_t FuncaoDoPagamento(std::int32_t tpag);

private:
    TTefSitef& tef_;
    TClienteRetaguarda& retaguarda_;
    const IEstacao& estacao_;
    const TRetagEmitente& emitente_;
    ITefTela& tela_;
};

}  // namespace pdv
