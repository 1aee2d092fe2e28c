#pragma once
// The sale screen's services on the station's real parts: the
// printer-status library, the receipt printer's port and the back office.
#include <cstdint>
#include <functional>

#include "checkout/ivendatela.h"
#include "platform/datetime.h"

namespace pdv {

class TLibNaoFiscal;
class TCatalogoRetaguarda;

class TServicosVenda : public IServicosVenda {
public:
    // How long a back office found out of reach by a product look-up is
    // taken as off line (the look-ups after a mistyped code are skipped).
    static constexpr int kMinutosForaDeLinha = 5;

    TServicosVenda(TLibNaoFiscal& lib, TCatalogoRetaguarda& retaguarda) : lib_(lib), retaguarda_(retaguarda) {}

    // Releases the receipt printer's port; window events; the cursor.
    std::function<void()> DesativarImpressora;
    std::function<void()> Eventos;
    std::function<void(int)> MudaCursor;

    Status StatusImpressora(bool leGaveta) override;
    void DesativaImpressora() override;
    void Espera(int ms) override;
    void ProcessaEventos() override;
    void Cursor(int tipo) override;
    // Off line: no token (a local login), the contingency switch, or a
    // product look-up that found the back office out of reach in the last
    // kMinutosForaDeLinha minutes.
    bool RetaguardaForaDeLinha() override;
    Status BuscaProduto(std::int32_t id, TRetagMercadorias& mercadorias) override;

private:
    TLibNaoFiscal& lib_;
    TCatalogoRetaguarda& retaguarda_;
    DateTime foraDeLinhaDesde_;
};

}  // namespace pdv
