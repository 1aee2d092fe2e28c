#pragma once
// The till's paper trail: the stub printed on the receipt printer for every
// till opening, X reading, cash withdrawal, closing, cancelled or voided
// sale and mobile top-up. A "PDF" station gets a short text copy of each
// stub in the configuration folder instead, opened in the desktop's viewer.

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "printouts/comprovantes.h"
#include "store/tsqlfechamento.h"

#include <cstdint>
#include <string>

namespace pdv {

class TSQLRetirada;
class TSQLRecarga;

// The cancelled (or voided) sale a "Cancelamento" stub tells of.
struct TDadosCancelamento {
    std::int32_t NumCupom = 0;  // sale number
    std::string TipoEvento;  // event type text
    std::string Justificativa;
    std::int64_t Protocolo = 0;
    DateTime DataHora;  // of the event
    Money ValorCupom;  // sale total
};

class TCanhotosCaixa : public TComprovanteBase {
public:
    using TComprovanteBase::TComprovanteBase;

    // Read by the next "Cancelamento" stub.
    TDadosCancelamento Cancelamento;
    // The totals of the last X reading or closing.
    TSQLFechamento Fechamento;

    // Prints the stub of a kind: "Abertura", "Leitura X", "Retirada",
    // "Fechamento", "Cancelamento" or "RECARGA CELULAR", with the withdrawal
    // (X reading, withdrawal, closing) or the top-up it is about, the
    // customer's or the establishment's copy. rotulo gets the outcome
    // ("OK" or the failure's text) when the stub is printed; a text copy
    // leaves it as it is. An X reading and a closing store their payment-form
    // totals into the withdrawal. Ok, or the failure (also logged): lines printed
    // before it stay on paper.
    Status ImprimeCanhoto(const std::string& tipo, std::string& rotulo, TSQLRetirada* retirada,
                          const TSQLRecarga* recarga, bool viaEstabelecimento);

    // The text copy of a stub, "<KIND>-<identifier>.txt" (the
    // establishment's copy of a top-up "-SEGUNDA-VIA" before ".txt", so that
    // it keeps the customer's). Raises std::runtime_error when the file
    // cannot be written or opened.
    void GravaCanhotoTXT(std::int64_t idOperador, std::int64_t idSupervisor, const std::string& identificador,
                         const std::string& tipo, const std::string& rotulo, const TSQLRetirada* retirada,
                         const TSQLRecarga* recarga, bool viaEstabelecimento);

private:
    // Raised when the closing totals cannot be computed: the stub ends with
    // the text on the label.
    struct Interrompido {
        std::string mensagem;
    };
    void LinhaReferencia(const std::string& tipo, const TSQLRetirada* retirada, const TSQLRecarga* recarga);
    void CorpoRetirada(const std::string& tipo, TSQLRetirada& retirada);
    // The totals, the payment-method rows (stored into the withdrawal) and the
    // cash balance: one reckoning for the X reading and the closing.
    void TotaisLeituraFechamento(TSQLRetirada& retirada);
    // The fiscal pending items (on-line NFC-e that SEFAZ no longer lets the
    // station cancel), listed on an X reading and a closing.
    void LinhasPendenciasFiscais();
    void CorpoRecarga(const TSQLRecarga& recarga, bool viaEstabelecimento);
};

// The payment text of a top-up's TEF modality: its first two characters
// read as a number ("Não informado" when not one of the table's).
std::string PagamentoRecarga(const std::string& modSitef);

}  // namespace pdv
