#pragma once
// The sale screen as the login hands over to it: the sale behaviour, its
// authorisation panel and the layout applier's item and operator display.
#include <cstdint>
#include <string>

#include "app/tconfigtela.h"
#include "app/telalogin.h"

class QLabel;

namespace pdv {

class TPainelAutorizacao;
class TVendaTela;

class TVendaAposLoginTela : public IVendaAposLogin {
public:
    // homologacao: the test-environment label, or none.
    TVendaAposLoginTela(TVendaTela& venda, TPainelAutorizacao& autorizacao, TTelasLayout& telas, QLabel* homologacao)
        : venda_(venda), autorizacao_(autorizacao), telas_(telas), homologacao_(homologacao) {}

    void PreparaNovaVenda(bool livre, const std::string& mensagem) override;
    void MostraPdvUsuario(std::int32_t numPdv, const std::string& usuario) override;
    void EscondeAutorizacao() override;
    void MostraHomologacao(bool visivel) override;
    bool VerificaPendencias(bool recupera) override;
    void MostraItemVendaVazio() override;

private:
    TVendaTela& venda_;
    TPainelAutorizacao& autorizacao_;
    TTelasLayout& telas_;
    QLabel* homologacao_;
};

}  // namespace pdv
