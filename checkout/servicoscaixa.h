#pragma once
// The till's services on the station's real parts: the cash-management
// stubs on the receipt printer, the uploads of the synchronisation, the
// drawer and the log-off.
#include <functional>
#include <string>

#include "checkout/ivendatela.h"

namespace pdv {

class TCanhotosCaixa;
class TSincronizacao;
class TVIRiPosPrinter;
class TVendaTela;

class TServicosCaixa : public IServicosCaixa {
public:
    TServicosCaixa(TCanhotosCaixa& canhotos, TSincronizacao& sincronizacao, TVIRiPosPrinter& impressora,
                   TVendaTela& venda)
        : canhotos_(canhotos), sincronizacao_(sincronizacao), impressora_(impressora), venda_(venda) {}

    // The exit menu item's log-off (the main window's).
    std::function<void()> Logoff;

    // A stub that fails shows its text on the sale screen's message line.
    void ImprimeCanhoto(const std::string& tipo, TSQLRetirada* retirada) override;
    // The cancellation stub of the sale screen's sale.
    void ImprimeCanhotoCancelamento();
    void EnviaAberturas() override;
    Status EnviaUmaAbertura(const TSQLAbertura& abertura) override;
    void AbreGaveta() override;
    void Sair() override;

private:
    TCanhotosCaixa& canhotos_;
    TSincronizacao& sincronizacao_;
    TVIRiPosPrinter& impressora_;
    TVendaTela& venda_;
};

}  // namespace pdv
