#pragma once
// The look for missing proofs: the sales and events of the station not yet
// seen with the file that proves them, each finished from SEFAZ through the
// events of a sale (IEventosVerificacao, which TEventosNFCe implements
// without knowing of the look). How far it has seen is kept in the record
// of the operations to finish (two cursors, "cupons" and "eventos"), so
// each look reads only what came since the last one and what it left
// waiting. It runs at login and at the synchronisation
// (ConcluiOperacoesEArquivosFaltantes), never before a cancellation.

#include "platform/status.h"
#include "store/operacoespendentes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pdv {

class TFiscalLoja;
class TSQLCupom;

// What the look asks of the events of a sale: each as the events' own
// routine of that name says.
class IEventosVerificacao {
public:
    virtual ~IEventosVerificacao() = default;

    // The station's database; none: nothing to look at.
    virtual TFiscalLoja* Loja() const = 0;
    // The record of the operations to finish (the one kept open while a
    // TRegistroMantido lives).
    virtual TOperacoesPendentes Registro() const = 0;
    // The operations the record holds (answers not stored yet,
    // cancellations and voidings recorded) finished as far as SEFAZ
    // answers.
    virtual Status ConcluiOperacoesRegistradas() = 0;
    // The stored document of the sale's key: true, its path in arquivo;
    // false when none is stored.
    virtual bool LocalizaDocumento(std::int32_t numCupom, const std::string& chave, std::string& arquivo) = 0;
    // The stored document completed with SEFAZ's protocol, asked by key:
    // Ok once the file holds it; DataError, SEFAZ not asked, when the file
    // does not read or holds another key; Offline only when SEFAZ did not
    // answer; otherwise why it is not complete (a write refused, SEFAZ's
    // answer).
    virtual Status ConcluiDocumento(const std::string& arquivo, const std::string& chave) = 0;
    // The cancellation SEFAZ holds of the key stored (Ok); Refused when
    // SEFAZ holds none, Offline when it did not answer.
    virtual Status CancelamentoNaSefaz(const std::string& chave, std::int32_t motivo, std::int32_t autorizador) = 0;
    // A voiding sent to SEFAZ as recorded and its answer stored.
    virtual Status EnviaInutilizacao(const TInutilizacaoPendente& p, TSQLCupom& cupom, bool& manter) = 0;
    // The proof of a cancellation: the stored procEventoNFe file named nome,
    // in whichever day folder, that reads and holds SEFAZ's registration of
    // the cancellation of chave under protocolo (any, when 0); empty when
    // none does (a file of the name that does not is logged with its
    // cause).
    virtual std::string ProvaDoCancelamento(const std::string& nome, const std::string& chave,
                                            std::int64_t protocolo) = 0;
    // The proof of a voiding: the ProcInutNFe file of the number in the
    // series that reads and holds SEFAZ's grant; empty when none does.
    virtual std::string ArquivoDaInutilizacao(std::int32_t serie, std::int32_t numero) = 0;
    // The text of the reason (type × 1000 + code) as it is sent.
    virtual std::string Justificativa(std::int32_t motivo) const = 0;

    // Keeps the record open while it lives: every use of it by the events
    // (and the writes of what SEFAZ answers meanwhile) shares one
    // connection. One made while another lives leaves it to that one.
    class TRegistroMantido {
    public:
        explicit TRegistroMantido(IEventosVerificacao& e) : e_(e), dono_(e.MantemRegistro()) {}
        ~TRegistroMantido() {
            if (dono_)
                e_.SoltaRegistro();
        }
        TRegistroMantido(const TRegistroMantido&) = delete;
        TRegistroMantido& operator=(const TRegistroMantido&) = delete;

    private:
        IEventosVerificacao& e_;
        bool dono_;
    };

private:
    // The record opened to be kept open; false (nothing done) when it is
    // kept open already.
    virtual bool MantemRegistro() = 0;
    // The record kept open by MantemRegistro closed.
    virtual void SoltaRegistro() = 0;
};

class TVerificacaoArquivos {
public:
    // eventos must outlive this object.
    explicit TVerificacaoArquivos(IEventosVerificacao& eventos) : eventos_(eventos) {}

    // The synchronisation's step: the operations the events left to finish
    // (IEventosVerificacao::ConcluiOperacoesRegistradas), then the look
    // (ConcluiArquivosFaltantes), the record opened once for both. Ok when
    // nothing is left to do; otherwise what is left (the failures' texts).
    Status ConcluiOperacoesEArquivosFaltantes();

    // The look (a proof is a file that reads and holds SEFAZ's answer):
    // - an authorised sale whose stored document lacks SEFAZ's protocol:
    //   asked by key, its nfeProc written; one with no stored document, or
    //   one that cannot be opened, has its proof missing (SEFAZ not asked:
    //   its answer alone proves nothing) until the document is put back;
    // - a cancelled sale (the checkout's 'X' too) without its event row, or
    //   a cancellation row without its proof (ProvaDoCancelamento): asked
    //   by key, the event SEFAZ holds stored with its file (a sale SEFAZ
    //   holds no cancellation of has nothing to store);
    // - a voiding row without its proof (ArquivoDaInutilizacao): asked
    //   again, the grant (563 with the first protocol) stored as its file.
    // A row not finished yet (open, off line, not sent) waits for its
    // proof without being one missing. A row whose proof is missing or
    // could not be written (a stored file missing, that does not read or
    // holds another key, a write refused, SEFAZ refusing, its look raising)
    // waits too, its file (or key) and cause in the log, while the look
    // goes on to the next rows and to the events. Both
    // are looked at again by the next look without holding the rest. Only
    // SEFAZ out of reach stops the look, and it asks SEFAZ at most
    // kMaximoConsultas times, the cursor left before the first row not
    // looked at. Where the row a cursor names no longer holds what it did
    // (the daily rebuild renumbers the rows), its rows are all looked at
    // again. Ok when no proof is left missing in what was looked at;
    // Offline when SEFAZ stopped it; otherwise what is missing, with the
    // last cause and its code.
    Status ConcluiArquivosFaltantes();
    static constexpr int kMaximoConsultas = 10;
    // Sales and events looked at past the cursor at most, per look.
    static constexpr int kJanela = 500;

private:
    // A question to SEFAZ within the look's cap: nullopt, nothing asked,
    // once the look asked kMaximoConsultas; otherwise what pergunta
    // answered, counted unless it never reached SEFAZ (DataError: the
    // stored data failed first).
    std::optional<Status> Pergunta(const std::function<Status()>& pergunta);
    // The look over the sales and over the events.
    Status VerificaCupons(TOperacoesPendentes& registro);
    Status VerificaEventos(TOperacoesPendentes& registro);

    IEventosVerificacao& eventos_;
    int consultas_ = 0;  // asked of SEFAZ in this look
};

}  // namespace pdv
