#pragma once
// What the sale screen's behaviour asks of its surroundings: the blocking
// work (printer and drawer status, the back office, the payment screen, the
// stubs, the uploads, the drawer) and the waits. The program gives the real
// ones; tests give fakes, so the screen runs headless.
#include <cstdint>
#include <string>

#include "records/retag_mercadorias.h"
#include "platform/status.h"

namespace pdv {

class TSQLAbertura;
class TSQLRetirada;

class IServicosVenda {
public:
    virtual ~IServicosVenda() = default;
    // The printer-status library: the printer and, when asked, the drawer;
    // a usable printer with a remark answers OkComAviso.
    virtual Status StatusImpressora(bool leGaveta) = 0;
    // Releases the receipt printer's port (before the status library opens it).
    virtual void DesativaImpressora() {}
    virtual void Espera(int /*ms*/) {}
    // Pending window events; the busy cursor (0 normal, 1 busy, 2 database).
    virtual void ProcessaEventos() {}
    virtual void Cursor(int /*tipo*/) {}
    // True while the back office is known to be out of reach: a product
    // look-up then costs nothing.
    virtual bool RetaguardaForaDeLinha() { return false; }
    // One product from the back office (Offline when it was not reached).
    virtual Status BuscaProduto(std::int32_t id, TRetagMercadorias& mercadorias) = 0;
};

// The payment screen, which takes over from the total key: it shows the
// payment page with the current payment type 0 and starts a payment in the
// mode (0: the sale's payment).
class IPagamentoVenda {
public:
    virtual ~IPagamentoVenda() = default;
    virtual void IniciaPagamento(std::int32_t modo) = 0;
};

// The till's surroundings: the cash-management stubs, the uploads of
// openings, the drawer and the operator's log-off.
class IServicosCaixa {
public:
    virtual ~IServicosCaixa() = default;
    // Prints a stub ("Abertura", "Retirada", "Fechamento") for the record or
    // none; the outcome goes to the screen's message line.
    virtual void ImprimeCanhoto(const std::string& tipo, TSQLRetirada* retirada) = 0;
    // Uploads the unsent openings with their withdrawals and closing.
    virtual void EnviaAberturas() = 0;
    // Uploads one opening with its withdrawal and closing rows.
    virtual Status EnviaUmaAbertura(const TSQLAbertura& abertura) = 0;
    virtual void AbreGaveta() = 0;  // drawer 1
    // Logs the operator off as the exit menu item does.
    virtual void Sair() = 0;
};

}  // namespace pdv
