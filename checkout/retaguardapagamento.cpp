// The payment paths' back-office requests on the back-office client.
#include "backoffice/pagamentosretaguarda.h"
#include "checkout/ipagamento.h"

namespace pdv {

// As in the other methods here, the call goes to r_ with a null first argument and its Status
// comes back unchanged. Nothing is logged, retried or shown, so the caller has to check the
// result.
Status TRetaguardaPagamento::ContasBancarias(TRetagListaContas& contas, std::int64_t cpfCnpj) {
    return r_.WS_ContasBancarias_Get(nullptr, contas, cpfCnpj);
}

Status TRetaguardaPagamento::Parcelas(TRetagParcelamento& parcelamento, std::int64_t idPessoa, std::int32_t tpag,
                                      Money valor, std::int32_t plano, std::int32_t vezes) {
    return r_.WS_Parcelas_Get(nullptr, parcelamento, idPessoa, tpag, valor, plano, vezes);
}

Status TRetaguardaPagamento::Vouchers(TRetagListaVouchers& vouchers, const std::string& codigo, std::int32_t idPessoa) {
    return r_.WS_Vouchers_Get(nullptr, vouchers, codigo, idPessoa);
}

Status TRetaguardaPagamento::AtualizaVoucher(TRetagVoucher& voucher) { return r_.WS_Vouchers_Put(nullptr, voucher); }

// A single request carries the whole list of ids; an empty list is sent on too, as nothing is
// tested here.
Status TRetaguardaPagamento::LiberaVouchers(const std::vector<std::string>& ids) {
    return r_.WS_BulkVouchers_Post(nullptr, ids);
}

Status TRetaguardaPagamento::CriaCobrancaPix(TRetagPixCharge& cobranca) {
    return r_.WS_PixCharges_Post(nullptr, cobranca);
}

// The charge is named by id here and in the cancellation, beside the record, whereas the creation
// passes the record alone.
Status TRetaguardaPagamento::ConsultaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) {
    return r_.WS_PixCharges_Get(nullptr, cobranca, id);
}

Status TRetaguardaPagamento::CancelaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) {
    return r_.WS_PixCharges_Delete(nullptr, cobranca, id);
}

}  // namespace pdv
