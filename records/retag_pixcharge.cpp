/*
 * Resets a charge in place, member by member; the result differs from a new object, whose tipo_pix
 * is 1.
 */
#include "records/retag_pixcharge.h"

namespace pdv {

void TRetagPixCharge::Limpa() {
    id = 0;
    message.clear();
    tipo_pix = 0;
    banco.clear();
    status.clear();
    id_conta = 0;
    data_hora.clear();
    num_conta.clear();
    pix_description.clear();
    pix_amount = Money();
    url_qrcode.clear();
    id_abertura.clear();
    numero_cupom = 0;
    imagem_qrcode.clear();
}

}  // namespace pdv
