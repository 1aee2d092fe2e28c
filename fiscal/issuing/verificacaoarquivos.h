#pragma once
// The look for missing proofs: the sales and events of the station not yet
// seen with the file that proves them, each finished from SEFAZ through the
// events of a sale (TEventosNFCe), which know nothing of the look. How far
// it has seen is kept in the record of the operations to finish (two
// cursors, "cupons" and "eventos"), so each look reads only what came since
// the last one and what it left waiting. It runs at login and at the
// synchronisation (ConcluiOperacoesPendentes), never before a
// cancellation.

#include "fiscal/issuing/eventosnfce.h"
#include "platform/status.h"
#include "store/operacoespendentes.h"

namespace pdv {

class TVerificacaoArquivos {
public:
    // eventos must outlive this object.
    explicit TVerificacaoArquivos(TEventosNFCe& eventos) : eventos_(eventos) {}

    // The synchronisation's step: the operations the events left to finish
    // (TEventosNFCe::ConcluiOperacoesPendentes), then the look
    // (ConcluiArquivosFaltantes), the record opened once for both. Ok when
    // nothing is left to do; otherwise the last failure.
    Status ConcluiOperacoesPendentes();

    // The look:
    // - an authorised sale whose stored document lacks SEFAZ's protocol:
    //   asked by key, its nfeProc written;
    // - a cancelled sale (the checkout's 'X' too) without its event row, or
    //   a cancellation row whose procEventoNFe file is missing: asked by
    //   key, the event SEFAZ holds stored with its file;
    // - a voiding row whose ProcInutNFe file is missing: asked again, the
    //   grant (563 with the first protocol) stored as its file.
    // A row not finished yet (off-line, unissued) or still without its proof
    // waits, and is looked at again by the next look without holding the
    // rest; the look stops at SEFAZ out of reach, and asks it at most
    // kMaximoConsultas times, the cursor left before the first row not
    // looked at. Where the row a cursor names no longer holds what it did
    // (the daily rebuild renumbers the rows), its rows are all looked at
    // again. Ok when nothing is left to finish in what was looked at;
    // otherwise the last failure.
    Status ConcluiArquivosFaltantes();
    static constexpr int kMaximoConsultas = 10;
    // Sales and events looked at past the cursor at most, per look.
    static constexpr int kJanela = 500;

private:
    // A question to SEFAZ counted against the look's cap: false, and
    // nothing counted, once the look asked kMaximoConsultas.
    bool Pergunta();
    // The look over the sales and over the events.
    Status VerificaCupons(TOperacoesPendentes& registro);
    Status VerificaEventos(TOperacoesPendentes& registro);

    TEventosNFCe& eventos_;
    int consultas_ = 0;  // asked of SEFAZ in this look
};

}  // namespace pdv
