#pragma once
// What the idle re-send (checkout/reenvioocioso.h) asks of the station:
// the off-line sales of the store, what keeps the till busy (the
// synchronisation or the uploads running, a page other than the sale's, the
// supervisor's panel or the item editor open, a window operation under way),
// SEFAZ's status on a component of its own and the uploads between sales.
// No Qt.
#include <functional>
#include <string>

#include "checkout/reenvioocioso.h"
#include "fiscal/issuing/statussefaz.h"

namespace pdv {

class INavegacaoTelas;
class IVisorVenda;
class TDescontosVenda;
class TPainelAutorizacao;
class TSincronizacao;
class TVIRiNFe;
class TVendaTela;
class TdtmPdv;

class TServicosReenvioEstacao : public IServicosReenvioOcioso {
public:
    // What the till is made of; all given must outlive this object.
    // navegacao may be null (no screens yet); janelaOcupada tells whether
    // the window runs an operation of its own (may be empty).
    struct Partes {
        TdtmPdv& dm;
        TSincronizacao& sinc;
        TVIRiNFe& nfe;
        TVendaTela& venda;
        IVisorVenda& visor;
        TPainelAutorizacao& autorizacao;
        TDescontosVenda& descontos;
        INavegacaoTelas* const* navegacao;
        std::function<bool()> janelaOcupada;
    };
    explicit TServicosReenvioEstacao(Partes partes);

    int PendentesOffline() override;
    bool Ocupado() override;
    void PreparaConsulta() override;
    bool SefazEmOperacao(std::string& motivo) override;
    void ReenviaPendentes(bool semEspera) override;

private:
    Partes p_;
    TStatusSefazAparte status_;
};

}  // namespace pdv
