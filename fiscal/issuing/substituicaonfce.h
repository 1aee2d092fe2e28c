#pragma once
// The settlement of the numbers of on-line NFC-e whose fate SEFAZ left
// unknown and that an off-line substitute under a number of its own
// replaced (TFiscalLoja::ReservaSubstituicao). Once SEFAZ answers: the
// on-line document it authorised is cancelled by substitution (110112,
// naming the substitute) when the substitute is authorised too; one SEFAZ
// never received has its number voided. Where SEFAZ refuses the
// cancellation by substitution for good (the two-hour window between the
// documents, the deadline after the authorisation), or the sale was
// cancelled (the substitute cancelled), the on-line document goes by an
// ordinary cancellation while its deadline holds; where nothing is allowed
// any more, a fiscal pending item is recorded (TFiscalLoja::
// PendenciasFiscais) for the store to see. Each step is settled by what the
// station holds and then by what SEFAZ holds, so a run cut short and run
// again neither voids an authorised number nor cancels twice, nor voids a
// number twice.

#include "fiscal/codes/tiposevento.h"
#include "fiscal/issuing/eventossefaz.h"
#include "platform/status.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pdv {

class TVIRiNFe;
class TFiscalLoja;
class TNFeConsulta;
class TSQLCupom;
struct TSubstituicaoNFCe;

// What the settlement asks of the events of a sale (TEventosNFCe, which
// settles a sale's substitution when it cancels the sale): each as the
// events' own routine of that name says.
class IEventosSubstituicao {
public:
    virtual ~IEventosSubstituicao() = default;
    // The situation query of the key (the answer in the component).
    virtual bool ConsultaChave(const std::string& chave, std::string& falha) = 0;
    // The protocol of the number's voiding the station holds.
    virtual std::optional<std::string> InutilizacaoGuardada(std::int32_t numero) = 0;
    // A cancellation SEFAZ registered, stored.
    virtual Status ArmazenaCancelamento(const TCancelamentoSefaz& c, std::int32_t motivo, std::int32_t autorizador,
                                        bool arquivo) = 0;
    // The cancellations among the last situation query's events, stored.
    virtual Status ArmazenaCancelamentosDaConsulta(const TNFeConsulta& consulta, std::int32_t motivo,
                                                   std::int32_t autorizador) = 0;
    // The number of cupom voided.
    virtual Status InutilizarNFCe(TSQLCupom& cupom, std::int32_t motivo, std::int32_t autorizador) = 0;
};

// Sends the cancellation by substitution of the authorised NFC-e chave
// (protocol protocolo) naming the substitute; SEFAZ's status (0 without an
// answer) and its text and protocol. The event goes alone: the document set
// is cleared.
int EnviaCancelamentoPorSubstituicao(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                                     const std::string& substituta, const std::string& verAplic, std::int64_t lote,
                                     std::string& xMotivo, std::string& nProt);
// The same for the ordinary cancellation (110111) of the key with the
// reason xJust.
int EnviaCancelamentoDaChave(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                             const std::string& xJust, std::int64_t lote, std::string& xMotivo, std::string& nProt);

// What a fiscal pending item tells the store: the on-line key that stays
// authorised at SEFAZ and why (Refused).
Status PendenciaFiscal(const TSubstituicaoNFCe& s);

class TLiquidacaoSubstituicoes {
public:
    TLiquidacaoSubstituicoes(TVIRiNFe& nfe, IEventosSubstituicao& eventos, TFiscalLoja& dm);

    // Every pending substitution settled as far as SEFAZ answers: Ok with
    // the count settled ("OK: n") when none failed (one waiting for its
    // substitute's authorisation is not a failure), Offline when SEFAZ did
    // not answer; otherwise the last failure's code, with the counts and its
    // text (a row refused, a pending item recorded, a write that failed).
    Status Liquida();
    // One of them; Ok once it is settled, otherwise why it stays pending
    // (or became a fiscal pending item).
    Status Liquida(const TSubstituicaoNFCe& s);

    std::string verAplic = "PDV";
    // The reason code of the voidings (type × 1000 + code).
    std::int32_t justificativa = 1001;

private:
    // Liquida(s); aguarda: the substitute is not authorised yet (nothing
    // failed).
    Status Liquida(const TSubstituicaoNFCe& s, bool& aguarda);
    // SEFAZ's status of the key (0 without an answer) and its protocol.
    int Situacao(const std::string& chave, std::string& protocolo);
    // What the station holds of the number's settlement: its cancellation
    // event row (110111 or 110112 of the on-line key) or its voiding (row
    // or answer file); nullopt when it holds nothing.
    std::optional<Status> JaLiquidada(const TSubstituicaoNFCe& s);
    // The on-line key (authorised under protocolo) cancelled by the
    // ordinary event, once SEFAZ will not take (or no longer needs) the
    // cancellation by substitution; the fiscal pending item when SEFAZ
    // refuses that too. recusa: why the road by substitution closed.
    Status CancelaOriginal(const TSubstituicaoNFCe& s, const std::string& protocolo, const std::string& recusa);
    // The cancellation SEFAZ answered (135, 155) stored as its event row.
    Status GravaEventoRegistrado(TpcnTpEvento tipo);
    // Records the fiscal pending item of s.
    Status Pendencia(const TSubstituicaoNFCe& s, const std::string& motivo);

    TVIRiNFe& nfe_;
    IEventosSubstituicao& eventos_;
    TFiscalLoja& dm_;
};

}  // namespace pdv
