#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backoffice/clienteretaguarda.h"
#include "records/iprogress.h"
#include "records/retag_contabanc.h"
#include "records/retag_parcelamento.h"
#include "records/retag_pixcharge.h"
#include "records/retag_voucher.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

// What the payment and the discounts ask the back office: the customer's
// bank accounts and the instalments (classic API: the Status text is the
// answer's resp, Ok only for a 2xx answer with "OK"), vouchers and PIX
// charges (v2 API: the Status text is the answer's message; only a 2xx
// answer is Ok).
class TPagamentosRetaguarda : public virtual TClienteRetaguarda {
public:
    Status WS_ContasBancarias_Get(IProgress* progresso, TRetagListaContas& contas, std::int64_t cpfCnpj);
    Status WS_Parcelas_Get(IProgress* progresso, TRetagParcelamento& parcelamento, std::int64_t idPessoa,
                           std::int32_t tpag, Money valor, std::int32_t plano, std::int32_t vezes);

    // By code when one is given, else by customer. The filter travels
    // encoded, so whatever the code holds reaches the back office as typed.
    Status WS_Vouchers_Get(IProgress* progresso, TRetagListaVouchers& vouchers, const std::string& codigo,
                           std::int32_t idPessoa);
    Status WS_Vouchers_Put(IProgress* progresso, TRetagVoucher& voucher);
    // Releases the vouchers of those ids (one per entry) in one request.
    Status WS_BulkVouchers_Post(IProgress* progresso, const std::vector<std::string>& ids);
    Status WS_PixCharges_Post(IProgress* progresso, TRetagPixCharge& cobranca);
    Status WS_PixCharges_Get(IProgress* progresso, TRetagPixCharge& cobranca, std::int64_t id);
    // Cancels the charge (DELETE /v2/pixcharges/<id>). The charge as the
    // back office holds it comes back either way: "CANCELLED" when it was
    // cancelled; refused (409) with its state when it had ended already,
    // "LIQUIDATED" when it was paid first.
    Status WS_PixCharges_Delete(IProgress* progresso, TRetagPixCharge& cobranca, std::int64_t id);

    // The filter text of a voucher look-up and the text of a bulk release,
    // as the v2 API reads them.
    static std::string FiltroVouchers(const std::string& codigo, std::int32_t idPessoa);
    static std::string TextoLiberaVouchers(const std::vector<std::string>& ids);
    // A voucher's situation as the operator reads it: "disponível" (DISP),
    // "em uso" (VINC: bound to a sale); any other code the back office
    // gives, whose meaning is its own, "indisponível" (the code goes to the
    // log where it is shown).
    static std::string SituacaoVale(const std::string& situacao);
};

}  // namespace pdv
