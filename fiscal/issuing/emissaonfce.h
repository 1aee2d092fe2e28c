#pragma once
// The NFC-e issuing of a sale: a state machine that turns the finished sale
// (or a stored off-line NFC-e that must be sent again) into a document
// authorised by SEFAZ, or issues it in off-line contingency when SEFAZ
// cannot be reached; then records the outcome on the sale row, uploads the
// XML to the back office, opens the drawer and prints the DANFC-e and the
// sale's other receipts. Every step goes to the log and to the caller's
// memo. It runs on the caller's thread; the screens, the printer and the
// other receipts are reached through interfaces (iemissaotela.h,
// iimpressaovenda.h), so it runs headless.

#include "fiscal/issuing/iemissaotela.h"
#include "fiscal/issuing/iimpressaovenda.h"
#include "fiscal/issuing/nfcevenda.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/status.h"
#include "records/retag_cupom.h"
#include "records/retag_login.h"
#include "records/retag_pedido.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdv {

class TFiscalLoja;
class TInicializacaoNFCe;
class TEnviosRetaguarda;
class TSQLCupom;
class NotaFiscal;
class TIndiceXML;

// What the issuing works with; all owned by the caller.
struct TDependenciasEmissao {
    TVIRiNFe& nfe;
    // The log hook's swallowed status and internal error, the host label
    // and the busy flag of the issuing.
    TInicializacaoNFCe& fiscal;
    TFiscalLoja& dm;
    // The station (NumPdv, Impressora), the contingency switch with its
    // justification and start, the last excessive-use refusal, the upload.
    TEnviosRetaguarda& retaguarda;
    const TRetagLogin& login;  // producao, gaveta, imprimir_danfce_sem_perguntar
    TSQLCupom& cupom;  // the sale in progress
    TFontesNFCe& fontes;  // what the build reads besides the sale
    IEmissaoTela& tela;
    IImpressoraVenda& impressora;
    IComprovantesVenda& comprovantes;
    // The order brought into the sale on screen (its pickup receipt); none
    // when null.
    const TRetagDadosPedido* pedido = nullptr;
};

class TEmissaoNFCe {
public:
    explicit TEmissaoNFCe(TDependenciasEmissao d);
    ~TEmissaoNFCe();

    // Issues the sale in progress (arquivoXML empty) or sends a stored
    // NFC-e again (re-send mode: the document goes as it was signed, and
    // nothing is printed). Ok("OK") when the document was authorised or
    // issued off-line and printed; OkComAviso when it was issued but its
    // receipt did not print and the cashier chose to print it later (the
    // remark says how); otherwise the message for the operator. A second
    // call while one runs is refused. Never raises.
    Status EmitirNFCe(IMemoEmissao& memo, const std::string& arquivoXML = "");

    // Uploads one document's XML to the back office: "Tamanho: n" (nothing
    // sent) for a text under 100 characters, else the back office's answer
    // (Refused with "[SEMPROT]..." when it found no protocol in it).
    Status EnviaXMLNuvem(std::int32_t numCupom, const std::string& xml);
    // Opens the page DANFC-e's PDF of the key; a failure is only logged.
    void GeraPDF(const std::string& chave);
    // A stand-alone re-send of an off-line XML (nothing in the program
    // calls it): "OK" when SEFAZ took it, else the status code as text or
    // the failure.
    Status EnviaRetroativo(const std::string& arquivoXML, std::int32_t numCupom);

    TGeradorNFCe& Gerador() { return gerador_; }
    // The cloud-sale record: the key and opening of the last issued sale.
    TRetagCupom& CupomNuvem() { return cupomNuvem_; }
    // The folder of the page DANFC-e's PDF files (GeraPDF).
    std::string PathPDF;

    // The signed documents of a sale number (this issuer, model 65, this
    // station's series) under the NF-e folder, in path order.
    std::vector<std::string> DocumentosDoCupom(std::int32_t numCupom);
    // The index those look-ups read (null before the first one).
    const TIndiceXML* IndiceDocumentos() const { return indice_.get(); }
    // Where a sale's signed documents that are no longer its document go
    // (beside the NF-e folder, outside it), so that the NF-e folder holds
    // one document per sale.
    std::string PastaSubstituidos() const;

    // Each situation query comes after five waits of this many ms.
    static constexpr int kEsperaConsulta = 600;

private:
    struct Chamada;
    Status Executa(IMemoEmissao& memo, const std::string& arquivoXML);
    // The end of a step from anterior to estado off the straight road of a
    // sale SEFAZ answers: the component's failed writes waited for (SEFAZ's
    // answer among them kept to be written later), the issuing's writes
    // committed, and what the call says decided by what was stored and what
    // the database then holds (VendaRegistrada). The state to go on with.
    int ConcluiPasso(Chamada& c, int anterior, int estado);
    int Envio(Chamada& c);
    int Dispatch(Chamada& c);
    // After the last send without an answer: off-line, or the re-send ends.
    int DesisteDoEnvio(Chamada& c);
    // SEFAZ refused the station for excessive use (656).
    int ConsumoIndevido(Chamada& c);
    int Consulta(Chamada& c);
    // The answers to the sends were lost: SEFAZ is asked once about the key
    // sent before the sale goes off line under another key.
    int ConsultaAntesOffLine(Chamada& c);
    // SEFAZ refused the time of a document it may hold: asked about by key;
    // held, it is finished with SEFAZ's protocol as it was signed; unknown
    // to SEFAZ, it is signed again under the same number with a new time.
    int ConsultaRecusaHorario(Chamada& c);
    // The situation at SEFAZ of the set's document (the step's text on the
    // memo); chave its key, empty when there is none (nothing asked then).
    TSituacaoChave ConsultaDocumento(Chamada& c, const std::string& passo, std::string& chave);
    // The document's emission time renewed, to be signed again (once).
    int RenovaEmissao(Chamada& c);
    // SEFAZ holds the document's number under a key this station never
    // signed (chave): the number is kept as used elsewhere, and the sale's
    // document is signed again under the next number of the series, to be
    // sent. A document printed already (an off-line one sent later) or a
    // substitute keeps its number: the issuing ends, the sale untied from
    // that key.
    int NumeroUsado(Chamada& c, const std::string& chave);
    // The sale's document signed by an earlier run (killed or failed) is the
    // one sent, so that the sale never gets a second key; false when there
    // is none (or the sale changed since).
    bool CarregaDocumentoGuardado(Chamada& c);
    // Before a document's first send: its signed file and folder forced to
    // the disk and its key committed on the sale's row, forced too; false,
    // with the step's text, when either failed (nothing is sent then).
    bool GuardaAntesDoEnvio(Chamada& c);
    // Starts the back office's reachability check of the upload that
    // follows an authorisation, when the station is logged in on line.
    void AntecipaVerificacaoRetaguarda();
    // The temporary files of interrupted writes removed from the NF-e,
    // saved-files and stepped-aside folders, once per process.
    void RemoveTemporarios();
    // Moves the sale's other signed documents out of the NF-e folder.
    void AfastaSubstituidos(std::int32_t numCupom, const std::string& chave);
    // A send without an answer of the sale's on-line document that may
    // have left (not one refused before it left).
    void MarcaEnvioSemResposta(Chamada& c);
    // The stored on-line document whose key the sale's row names: an
    // earlier run recorded it as sent and stopped before the answer.
    void MarcaEnvioInterrompido(Chamada& c);
    // A substitute signed now is still within SEFAZ's window for the
    // cancellation by substitution of the on-line document, with a margin.
    static bool SubstitutaNoPrazo(const NotaFiscal& online);
    // The substitute just signed: its key on the sale's substitution.
    void RegistraChaveSubstituta(Chamada& c);
    // The number of the sale's document: the sale's own unless a substitute
    // took another.
    std::int32_t NumeroDocumento() const {
        return gerador_.numeroDocumento > 0 ? gerador_.numeroDocumento : d_.cupom.num_cupom;
    }
    // After a commit of an authorised sale's row that reported a failure:
    // the database holds the row, read back, as authorised ('V', SEFAZ's)
    // under the document's key.
    bool VendaRegistrada(Chamada& c);
    int Registro(Chamada& c);
    int OffLine(Chamada& c);
    int ObtemChave(Chamada& c);
    int AtualizaCupom(Chamada& c);
    int Impressao(Chamada& c);

    void MemoTexto(Chamada& c, const std::string& texto);
    void MemoLinha(Chamada& c, const std::string& texto);
    void EfetivaCStat(Chamada& c);
    std::int32_t Tentativa(Chamada& c, const std::string& mensagem, bool comHora = true);
    // The justification and start of the contingency, set when missing.
    void PreparaContingencia();
    // The issuer's state takes the NFC-e off line (the states' table that
    // the rule check reads too); otherwise the step text says so.
    bool OffLinePermitido(Chamada& c);
    // The set holds the document of the key: the one it holds, or the file
    // of the key stored under the NF-e folder; false when neither.
    bool CarregaDocumentoDaChave(const std::string& chave);
    // The stored file of a key under the NF-e folder; empty when none.
    std::string ArquivoDaChave(const std::string& chave) const;
    NotaFiscal* Documento();

    TDependenciasEmissao d_;
    std::unique_ptr<TIndiceXML> indice_;
    // Within an issuing: the index was brought up to date with the tree at
    // its start and the component tells it every file it stores since, so
    // the sale's documents are known without another walk.
    bool indiceDaChamada_ = false;
    bool emitindo_ = false;
    // The process that removed the temporary files (0: none yet).
    long temporariosRemovidos_ = 0;
    TGeradorNFCe gerador_;
    TRetagCupom cupomNuvem_;
};

}  // namespace pdv
