#pragma once

#include <cstdint>
#include <string>

#include "backoffice/clienteretaguarda.h"
#include "records/iprogress.h"
#include "records/retag_abertura.h"
#include "records/retag_pedido.h"
#include "records/retag_pessoa.h"
#include "platform/status.h"

namespace pdv {

// Look-ups and registrations while a sale is open: customers, orders and
// the operator's till opening. The Status text is the answer's resp; only a
// 2xx answer with resp "OK" is Ok. Customer data (CPF/CNPJ, e-mail, phone)
// reaches the log masked.
class TConsultasRetaguarda : public virtual TClienteRetaguarda {
public:
    Status WS_Pessoa_Get(IProgress* progresso, TRetagPessoa& pessoa, std::int64_t id, bool porCpf);
    Status WS_Pessoa_Post(std::int32_t idPessoa, const std::string& nome, const std::string& email,
                          const std::string& telefone, std::int64_t cpfCnpj, bool juridica, TRetagPessoa& pessoa);
    Status WS_Pedido_Get(IProgress* progresso, TRetagPedido& pedido, std::int64_t numero);
    // Posts the order (any record: the sale screen's); numero takes the
    // answer's number when it was accepted.
    template <JsonRecord P>
    Status WS_Pedido_Post(const P& pedido, std::int64_t& numero) {
        std::string corpo;
        if (!CodificaCorpo(pedido, corpo))
            return Status::Failure(corpo);
        return EnviaPedido(corpo, numero);
    }
    Status WS_Aberturas_Get(IProgress* progresso, TRetagAbertura& abertura, const std::string& sufixo);

private:
    Status EnviaPedido(const std::string& corpo, std::int64_t& numero);
};

}  // namespace pdv
