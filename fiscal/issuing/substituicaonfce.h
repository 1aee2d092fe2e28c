#pragma once
// The settlement of the numbers of on-line NFC-e whose fate SEFAZ left
// unknown and that an off-line substitute under a number of its own
// replaced (TFiscalLoja::ReservaSubstituicao). Once SEFAZ answers: the
// on-line document it authorised is cancelled by substitution (110112,
// naming the substitute) when the substitute is authorised too; one SEFAZ
// never received has its number voided. Each step is settled by what SEFAZ
// holds, so a run cut short and run again neither voids an authorised
// number nor cancels twice.

#include "platform/status.h"

#include <cstdint>
#include <string>

namespace pdv {

class TVIRiNFe;
class TEventosNFCe;
class TFiscalLoja;
struct TSubstituicaoNFCe;

// Sends the cancellation by substitution of the authorised NFC-e chave
// (protocol protocolo) naming the substitute; SEFAZ's status (0 without an
// answer) and its text and protocol. The event goes alone: the document set
// is cleared.
int EnviaCancelamentoPorSubstituicao(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                                     const std::string& substituta, const std::string& verAplic, std::int64_t lote,
                                     std::string& xMotivo, std::string& nProt);

class TLiquidacaoSubstituicoes {
public:
    TLiquidacaoSubstituicoes(TVIRiNFe& nfe, TEventosNFCe& eventos, TFiscalLoja& dm);

    // Every pending substitution settled as far as SEFAZ answers: Ok with
    // the count settled ("OK: n"), Offline when SEFAZ did not answer.
    Status Liquida();
    // One of them; Ok once it is settled, otherwise why it stays pending.
    Status Liquida(const TSubstituicaoNFCe& s);

    std::string verAplic = "PDV";
    // The reason code of the voidings (type × 1000 + code).
    std::int32_t justificativa = 1001;

private:
    // SEFAZ's status of the key (0 without an answer) and its protocol.
    int Situacao(const std::string& chave, std::string& protocolo);

    TVIRiNFe& nfe_;
    TEventosNFCe& eventos_;
    TFiscalLoja& dm_;
};

}  // namespace pdv
