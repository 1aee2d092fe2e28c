#pragma once
// What the checkout does to a sale after (or instead of) its issuing: the
// cancellation of an authorised NFC-e (event 110111 at SEFAZ, the event row
// stored and the sale marked cancelled, 'X', the cancellation receipt
// printed), the
// voiding of the number of a sale that has no authorised NFC-e (stored as
// an event row under a key built from the number) and the reprint of a
// sale's DANFC-e from its stored XML. None of them raises.

#include "backoffice/tlistasconfiguracao.h"
#include "fiscal/issuing/eventossefaz.h"
#include "fiscal/issuing/localizaxml.h"
#include "fiscal/issuing/substituicaonfce.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/datetime.h"
#include "platform/status.h"
#include "records/iestacao.h"
#include "records/retag_emitente.h"
#include "store/operacoespendentes.h"
#include "store/teventosefaz.h"
#include "store/tsqlcupom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdv {

class TFiscalLoja;
class TNFeConsulta;

// What the operations read of the station; all owned by the caller.
struct TFontesEventosNFCe {
    TFiscalLoja* dm = nullptr;
    const TListasConfiguracao* listas = nullptr;  // reason texts, payment labels
    const TRetagEmitente* emitente = nullptr;  // UF code and CNPJ of the issuer
    // The environment of the login, the station number, the printer setting
    // ("PDF" prints to a file), the business date and the current till
    // opening's date-time (the voiding's year), read as each operation runs.
    const IEstacao* estacao = nullptr;
    const IEstacao& Estacao() const {
        if (!estacao)
            throw std::logic_error("TFontesEventosNFCe: sem estação");
        return *estacao;
    }
    // The back-office client's contingency switch.
    std::function<bool()> Contingencia;
    // The printer check before a DANFC-e: Ok, or why it cannot print.
    std::function<Status()> VerificaImpressora;
    // Opens the PDF of the DANFC-e of a document Id.
    std::function<void(const std::string& id)> GeraPDF;
    // The settings screen's log box.
    std::function<void(const std::string&)> AdicionaLog;
    // Where the index of the stored XML is kept between runs (outside the
    // XML folder); empty keeps it in memory.
    std::string arquivoIndiceXML;
    // The record of the operations to finish (cancellations and voidings
    // started, SEFAZ's answers not stored yet, the cursors of the look for
    // missing files); empty: beside the live database
    // (TOperacoesPendentes::NomeArquivo).
    std::string arquivoOperacoesPendentes;
};

class TEventosNFCe : public IEventosSubstituicao, public IEventosVerificacao {
public:
    // Every XML the component stores from now on, until this object ends,
    // goes into the index of the stored documents as it is written (beside
    // whatever else the component tells of it: other objects on the same
    // component keep theirs).
    TEventosNFCe(TVIRiNFe& nfe, TFontesEventosNFCe& fontes);
    ~TEventosNFCe() override;
    TEventosNFCe(const TEventosNFCe&) = delete;
    TEventosNFCe& operator=(const TEventosNFCe&) = delete;

    // Cancels the authorised NFC-e of sale numCupom, loading the sale into
    // cupom. motivo: reason type × 1000 + code; autorizador: who allowed it.
    // A cancellation registered out of time (155) is carried out like one in
    // time, and answers Ok with SEFAZ's code and text. The cancellations
    // left pending are settled first (ConcluiOperacoesRegistradas); this
    // one is recorded as started before SEFAZ is asked anything, and the
    // record stays while SEFAZ's answer is unknown. A sale whose earlier
    // cancellation that settling finished answers Ok. A sale cancelled
    // already (its event row held, whichever road stored it) answers a
    // success with a remark giving SEFAZ's protocol; a cancellation whose
    // answer did not come back answers Offline: sent, and finished at the
    // next login or synchronisation.
    Status CancelarNFCe(TSQLCupom& cupom, std::int32_t numCupom, std::int32_t motivo, std::int32_t autorizador);
    // Voids the number of the sale (one with no authorised NFC-e). A number
    // the station holds voided already (InutilizacaoGuardada) is not sent
    // again: its protocol is answered. Without SEFAZ's answer, Offline
    // naming the cause.
    Status InutilizarNFCe(TSQLCupom& cupom, std::int32_t motivo, std::int32_t autorizador) override;
    // The protocol of the number's voiding that the station holds: its
    // event row, or else the answer's file kept in the voiding folder (the
    // row is then written from it); nullopt when it holds neither.
    std::optional<std::string> InutilizacaoGuardada(std::int32_t numero) override;
    // Prints the DANFC-e of sale numCupom again from its stored XML.
    Status ReimprimirCupom(std::int32_t numCupom);

    // The 44 characters under which a voiding is stored: UF code, year and
    // month of data, the issuer's CNPJ (its 14 characters, letters kept),
    // model 65, station, number and ten zeros.
    std::string ChaveInutilizacao(std::int32_t numCupom, DateTime data) const;
    // The reason's text, completed with its type and code when shorter than
    // the 15 characters SEFAZ asks for.
    std::string Justificativa(std::int32_t motivo) const override;

    // Stores what SEFAZ holds of a cancellation it registered: the
    // procEventoNFe file (when arquivo and it is missing), the event row
    // (when missing; motivo and autorizador go into a new row) and the sale
    // of the key marked cancelled, 'X', as the checkout's cancellation
    // leaves it (while it is 'V', or 'C', the first mark of that road).
    Status ArmazenaCancelamento(const TCancelamentoSefaz& c, std::int32_t motivo, std::int32_t autorizador,
                                bool arquivo) override;
    // Every cancellation among the last situation query's events stored as
    // above; Ok when there was none.
    Status ArmazenaCancelamentosDaConsulta(const TNFeConsulta& consulta, std::int32_t motivo,
                                           std::int32_t autorizador) override;
    // Finishes the operations the record holds, in this order:
    // - the answers of SEFAZ not stored yet (ConcluiRespostasPendentes);
    // - every cancellation recorded as started and not finished (a stop
    //   while its event was on the way, an answer lost), asking SEFAZ the
    //   situation of its key: held there, stored from SEFAZ's own event (a
    //   row stored already closes the record only with its event's file);
    //   authorised without it, the recorded cancellation sent and its
    //   answer stored; out of reach (or busy), the record kept for the next
    //   chance; refused for good (deadline passed, document not
    //   authorised...), the refusal logged and kept in the record, which
    //   leaves the pending ones, the sale as it is;
    // - the voidings recorded and not stored (ConcluiInutilizacoesPendentes).
    // Ok when nothing is left to do; otherwise the last failure. (At login
    // and at the synchronisation the look for missing files follows:
    // TVerificacaoArquivos::ConcluiOperacoesEArquivosFaltantes.)
    Status ConcluiOperacoesRegistradas() override;
    // Writes the files of SEFAZ's answers the record keeps because the disk
    // did not take them (GuardaRespostasNaoGravadas): each from the text
    // kept with it, or, when the text is gone, from SEFAZ asked again by
    // key (a document's protocol, a cancellation's event). A file written
    // leaves the record; one that fails again stays for the next chance.
    // Ok when none is left; otherwise the last failure. Run first by
    // ConcluiOperacoesRegistradas.
    Status ConcluiRespostasPendentes();
    // Finishes every voiding recorded as started and not stored (a stop or
    // a full disk after SEFAZ's answer, an answer lost): stored already
    // (its row and file), or the number issued since under a document of
    // its own, the record goes; otherwise SEFAZ is asked again, and its
    // grant (102, or 563 with the first protocol) is stored as the proof.
    // Then the sale of a voided number left unfinished (the checkout's
    // mark 'X' refused, or a stop before it) is marked 'X', so a login
    // never reopens it to be issued under that number: the station's last
    // sale and those of the voidings recorded, each without a status, whose
    // voiding the station holds (InutilizacaoGuardada) or, while no
    // document of the sale left, still awaits SEFAZ's answer. Nothing of
    // that asks SEFAZ. Run by ConcluiOperacoesRegistradas.
    Status ConcluiInutilizacoesPendentes();
    // At start: the temporary files that an interrupted write left in the
    // XML, event and voiding folders removed, and every cancellation whose
    // procEventoNFe file is there but whose row is missing stored.
    Status RecuperaEventos();

    // The stored XML files of the number matching the mask; arquivo
    // receives the last one.
    int LocalizaXMLPorNumero(const std::string& mascara, std::int32_t numCupom, std::string& arquivo);

    // The situation query of the key (the document set cleared, the events
    // left to the caller): the service's own result; falha the exception's
    // text when one ended it.
    bool ConsultaChave(const std::string& chave, std::string& falha) override;

private:
    // What the look for missing files (TVerificacaoArquivos) asks of the
    // events, through IEventosVerificacao alone:
    TFiscalLoja* Loja() const override { return fontes_.dm; }
    // The record of the operations to finish: the one kept open while a
    // series runs (TRegistroMantido), else one beside the live database
    // (or the sources' file).
    TOperacoesPendentes Registro() const override;
    bool MantemRegistro() override;
    void SoltaRegistro() override;
    // The stored document of the sale's key (NumeroDoDocumento).
    bool LocalizaDocumento(std::int32_t numCupom, const std::string& chave, std::string& arquivo) override;
    // The stored document of the key with SEFAZ's protocol, asked by key
    // when it lacks it (the query saves it with the protocol). Ok when the
    // file holds it; DataError, SEFAZ not asked, when the file does not read
    // or holds another key; Offline naming the cause when SEFAZ did not
    // answer; Failure with SEFAZ's answer (and the write refused, if one
    // was) otherwise.
    Status ConcluiDocumento(const std::string& arquivo, const std::string& chave) override;
    // Asks SEFAZ the situation of the key; when it holds the document
    // cancelled, stores the cancellation (Ok, or why it was not stored).
    // Refused when it holds none, Offline when the query failed (with its
    // reason).
    Status CancelamentoNaSefaz(const std::string& chave, std::int32_t motivo, std::int32_t autorizador) override;
    // A voiding as recorded: sent to SEFAZ and its answer stored (the row,
    // the ProcInutNFe file; cupom gets the protocol, time and
    // justification). manter: the record must stay (SEFAZ's answer unknown,
    // or granted and its row not stored).
    Status EnviaInutilizacao(const TInutilizacaoPendente& p, TSQLCupom& cupom, bool& manter) override;
    // The stored proof files (procEventoNFe, ProcInutNFe) under the event
    // and voiding folders, whatever day folder holds them: the paths of
    // those named nome (whose name ends so, when sufixo), whether or not
    // they read. The folders are read once per series of operations to
    // finish (and kept up to date by the files the component writes
    // meanwhile).
    std::vector<std::string> ArquivosGuardados(const std::string& nome, bool sufixo);
    // The stored procEventoNFe file named nome that holds SEFAZ's
    // registration of the cancellation of chave under protocolo (any, when
    // 0); empty when none does, each one of the name that does not logged
    // with its path and cause.
    std::string ProvaDoCancelamento(const std::string& nome, const std::string& chave, std::int64_t protocolo) override;
    // The ProcInutNFe file of the number in the series (this issuer) that
    // holds SEFAZ's grant; empty when none does, each one of the name that
    // does not logged with its path and cause.
    std::string ArquivoDaInutilizacao(std::int32_t serie, std::int32_t numero) override;
    // The number the stored document of the sale's key is indexed under
    // (the key's nNF: an off-line substitute's is not the sale's).
    static std::int32_t NumeroDoDocumento(std::int32_t numCupom, const std::string& chave);

    // How the sending of a recorded cancellation ended.
    enum class TFimCancelamento {
        Registrado,  // 135/155 answered and stored
        Armazenado,  // stored from the event SEFAZ holds
        Recusado,  // refused for good
        Pendente,  // SEFAZ's answer unknown, or not stored: asked again later
    };
    void Informa(const std::string& texto);
    // The stored proof files read again at the next ArquivosGuardados.
    void EsqueceArquivosGuardados() { arquivosGuardados_.reset(); }
    // Sends the cancellation event of c (the document authorised under
    // protocolo) and stores SEFAZ's answer: the row, the sale (loaded into
    // cupom) marked 'X' while 'V' or 'C'. resultado: what the operator is
    // told.
    TFimCancelamento EnviaCancelamento(const TCancelamentoPendente& c, const std::string& protocolo, TSQLCupom& cupom,
                                       Status& resultado);
    // The marks of ConcluiInutilizacoesPendentes: pedidas the voidings it
    // read from the record, aindaPedidas the numbers whose record stays.
    Status EncerraVendasInutilizadas(const std::vector<TInutilizacaoPendente>& pedidas,
                                     const std::set<std::int32_t>& aindaPedidas);
    // The cancellation of the key the station holds (its event row with
    // SEFAZ's 135 or 155), copied into the sale record for the stub: a
    // success with a remark that tells the sale is cancelled already, with
    // SEFAZ's protocol; nullopt when the station holds none.
    std::optional<Status> CancelamentoGuardado(TSQLCupom& cupom, const std::string& chave);
    // One recorded cancellation settled as ConcluiOperacoesRegistradas says.
    Status ConcluiCancelamento(TOperacoesPendentes& registro, const TCancelamentoPendente& c);
    // The cancellations given, each stored as ArmazenaCancelamento does
    // (with its file); the last failure, else the first one's result (Ok
    // when none).
    Status ArmazenaCancelamentos(const std::vector<TCancelamentoSefaz>& cancelamentos, std::int32_t motivo,
                                 std::int32_t autorizador);
    // The pending substitution whose printed key is chave, of the sale,
    // settled as far as SEFAZ allows now (TLiquidacaoSubstituicoes); Ok
    // when there is none or it is settled. A fiscal pending item (the
    // on-line key left authorised) is told as such (PendenciaFiscal).
    Status LiquidaSubstituicaoDoCupom(std::int32_t numCupom, const std::string& chave);
    TIndiceXML& Indice();
    // Loads the stored XML of the key into the (cleared) document set.
    bool CarregaDocumento(std::int32_t numCupom, const std::string& chave);
    // The payment code 3, 4 or 17 (cards, instant payment) of the sale; 0
    // when it has none.
    static std::int32_t PagamentoEletronico(const TSQLCupom& cupom);
    std::string DescricaoTPag(std::int32_t tpag) const;
    std::int32_t Ambiente() const { return fontes_.Estacao().Login().producao ? 1 : 2; }

    TVIRiNFe& nfe_;
    TFontesEventosNFCe& fontes_;
    std::unique_ptr<TIndiceXML> indice_;
    // The record kept open between MantemRegistro and SoltaRegistro (while
    // a TRegistroMantido lives); Registro hands it out.
    std::optional<TOperacoesPendentes> registroAberto_;
    // name → path of the stored proof files (ArquivosGuardados).
    std::optional<std::vector<std::pair<std::string, std::string>>> arquivosGuardados_;
    // This object's registration to hear of the files the component
    // writes; last, so it ends first.
    TVIRiDFe::TAvisoGravacao avisoGravacao_;
};

}  // namespace pdv
