#pragma once
// The till's shift from the sale screen: opening with the initial cash,
// cash withdrawals and the closing with the double cash count, each run
// through the supervisor authorisation once the supervisor is accepted.
#include <string>

#include "records/retag_layout.h"
#include "checkout/ivendatela.h"
#include "platform/status.h"
#include "store/tsqlretirada.h"

namespace pdv {

class TPainelAutorizacao;
class TCaixaLoja;
class TClienteRetaguarda;
class TVendaTela;

class TCaixaTela {
public:
    // Registers the steps "ABERTURA", "RETIRADA" and "FECHAMENTO" with the
    // authorisation.
    TCaixaTela(TVendaTela& venda, TPainelAutorizacao& autorizacao, TCaixaLoja& dm, TClienteRetaguarda& retaguarda,
               const TRetagLayout& layout, IServicosCaixa& servicos);

    // The menu items: each asks for the authorisation in the till statuses
    // that allow it and does nothing in the others.
    void MenuAbertura();
    void MenuRetirada();
    void MenuFechamento();

    // The steps run once the supervisor was accepted.
    Status Abertura();
    Status Retirada();
    Status Fechamento();

    // A stub printed again from the sale menu: "Leitura X" of the opening in
    // progress, the others of the last withdrawal or closing recorded.
    void ReimprimeCanhoto(const std::string& tipo);

    TSQLRetirada RegistroRetirada;  // the withdrawal or closing being recorded

private:
    Money ValorInformado() const;

    TVendaTela& venda_;
    TPainelAutorizacao& autorizacao_;
    TCaixaLoja& dm_;
    TClienteRetaguarda& retaguarda_;
    const TRetagLayout& layout_;
    IServicosCaixa& servicos_;
};

}  // namespace pdv
