#pragma once
// Discounts, cancellations and vouchers on the sale in progress, without
// Qt: the item-edit panel (cancel an item or give it a discount, with the
// supervisor's card and password), the discount on the whole sale within
// the supervisor's limit, the discount voucher of the back office, the
// cancellation of the sale (voiding its number while it is open, or
// cancelling an issued sale) and the clearing of its payments. The steps
// that need the authorisation panel are registered in TPainelAutorizacao.
#include <cstdint>
#include <string>
#include <vector>

#include "records/retag_emitente.h"
#include "checkout/iservicoscancelamento.h"
#include "records/retag_voucher.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class IAutorizacaoSupervisor;
class TPainelAutorizacao;
class TdtmPdv;
class TListasConfiguracao;
class TRetagMotivos;
class TPagamentosRetaguarda;
class TVendaTela;

class TDescontosVenda {
public:
    static constexpr std::int32_t kCancelaItem = 1070, kDescontoItem = 1080, kOutroComando = 9999;
    static const char* const kTiposDesconto[3];  // "Em %", "Em R$", "Digitar"

    TDescontosVenda(TVendaTela& venda, TPainelAutorizacao& autorizacao, IAutorizacaoSupervisor& supervisor, TdtmPdv& dm,
                    TPagamentosRetaguarda& retaguarda, const TListasConfiguracao& listas, const TRetagMotivos& motivos,
                    const TRetagEmitente& emitente, IServicosCancelamento& servicos);

    // ---- Item-edit panel ----
    void EditaItem(const std::string& comando);  // "CANCELAR" or "DESCONTO"
    void JustificativaItemEscolhida(int linha);  // ENTER on the reason combo
    void ConfirmaEdicao();  // btnEditOK
    void AplicaDescontoItem();  // "Aplicar"
    void ProximoTipoDesconto();  // the discount key in the discount field

    struct TPainelEdicao {
        bool visivel = false;
        std::string comando;
        std::int32_t codTrans = 0;
        std::vector<std::string> justificativas;
        int justificativa = -1;  // the combo's line
        std::int32_t chave = 0;  // reason key (1000 or more once chosen)
        std::string cartao, senha;
        bool supervisorHabilitado = false;
        bool descontoHabilitado = false;
        int tipoDesconto = 0;
        std::string desconto;  // the discount field
        std::int32_t sequencia = -1;  // the item the discount goes to
    };
    TPainelEdicao Edicao;

    // ---- Sale discount ----
    void DescontoSubtotal();  // the menu item
    int TipoDescontoTotal = 0;  // radio index: 0 "%", 1 "R$"
    // The item's discount field takes money ("Em R$", "Digitar"), typed as
    // every money field of the till: digits, the last two the cents.
    bool DescontoItemEmReais() const;
    void TipoDescontoTotalEscolhido(int indice);
    Status DescontoNoTotal();  // the authorised step

    // ---- Discount voucher ----
    std::string CodigoVoucher;  // the voucher field
    bool BuscarHabilitado = true;
    void BuscaVoucher();  // "Buscar"
    void CarregaVale(const TRetagVoucher* vale, bool limpar);
    TRetagVoucher ValeCarregado;
    TRetagListaVouchers Vouchers;

    // ---- Cancellation and payments ----
    void CancelaCupom();  // the menu item
    Status Cancelamento();  // the authorised step
    void LimparPagamento();  // the menu item
    Status LimpaPagamentos();  // the authorised step

private:
    std::int32_t ChaveDaLinha(const std::vector<std::string>& linhas, int linha, std::int32_t tipo) const;
    void CompletaChaveItem();
    // The authorisation panel's chosen line as its reason key; false when
    // no line is chosen.
    bool ChaveDoPainel(const char* rotuloLog);
    void FechaPainel();
    void AtualizaVenda();
    std::int64_t IdSupervisor() const;
    std::int32_t TipoMotivo(std::int32_t codTrans) const;

    TVendaTela& venda_;
    TPainelAutorizacao& autorizacao_;
    IAutorizacaoSupervisor& supervisor_;
    TdtmPdv& dm_;
    TPagamentosRetaguarda& retaguarda_;
    const TListasConfiguracao& listas_;
    const TRetagMotivos& motivos_;
    const TRetagEmitente& emitente_;
    IServicosCancelamento& servicos_;
};

}  // namespace pdv
