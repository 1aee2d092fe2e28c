#pragma once
// The login hand-over and the till screen of the whole-sale test, with the
// supervisor's authorisation panel.
#include <memory>
#include <string>
#include <vector>

#include "app/telalogin.h"

namespace pdv {
class TdtmPdv;
class TListasConfiguracao;
class TRetagLayout;
class TRetagMotivos;
class TRetaguarda;
class TSincronizacao;
class TVendaTela;
}  // namespace pdv

namespace pdv::teste {

class TelasCaixa {
public:
    TelasCaixa(TVendaTela& venda, TdtmPdv& dm, TRetaguarda& retaguarda, const TRetagLayout& layout,
               const TListasConfiguracao& listas, const TRetagMotivos& motivos, TSincronizacao& sinc);
    ~TelasCaixa();

    // The sale screen as the login leaves it, without the layout's labels.
    IVendaAposLogin& AposLogin();

    // The till menu's opening: false when the authorisation panel did not
    // show; otherwise the amount, the supervisor's card and password are
    // typed and confirmed.
    bool AbreCaixa(const std::string& valor, const std::string& cartao, const std::string& senha);
    bool PainelVisivel() const;

    // The till screen's stubs and drawer kicks: counted only, so the
    // printer holds the DANFC-e alone. The uploads go through the
    // synchronisation.
    const std::vector<std::string>& Canhotos() const;
    int Gavetas() const;

private:
    struct Partes;
    std::unique_ptr<Partes> p_;
};

}  // namespace pdv::teste
