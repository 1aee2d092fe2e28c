#pragma once
// The NF-e fiscal component: the NF-e configuration, the document set, the
// link to the DANFE print-out, the NFC-e QR-code text and consultation
// address, the schema and service look-ups of the NF-e family and the
// contingency key of documents printed on security paper.

#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/servicosschemas.h"
#include "fiscal/issuing/danfenfe.h"
#include "fiscal/sefaz/configuracoesnfe.h"
#include "fiscal/sefaz/dfewebservice.h"
#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/inutnfe.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/datetime.h"
#include "platform/money.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdv {

class TNotasFiscais;
class TWebServices;

// The correction letters to send.
struct TCartaCorrecao {
    TEventoNFe CCe;
};

// SEFAZ's answer about one key (TVIRiNFe::ConsultaSituacao).
struct TSituacaoChave {
    int cStat = 0;  // 0: no answer
    std::string xMotivo;
    std::string protocolo;  // of the authorisation, or of the cancellation
    std::string falha;  // why no answer came, or why it does not fit the document
    // SEFAZ holds under the key a signature other than the set's document's:
    // that document is not the authorised one.
    bool digestDifere = false;
    bool Respondida() const { return cStat > 0; }
    // Authorised, and (when the set held it) as the set's document.
    bool Autorizada() const { return (cStat == 100 || cStat == 150) && !digestDifere; }
    // SEFAZ does not know the key.
    bool Desconhecida() const { return cStat == 217; }
};

class TVIRiNFe : public TVIRiDFe {
public:
    TVIRiNFe();
    ~TVIRiNFe() override;

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TVIRiDFe::Configuracoes()); }
    TNotasFiscais& NotasFiscais() { return *notasFiscais_; }
    TEventoNFe& EventoNFe() { return eventoNFe_; }
    TCartaCorrecao& CartaCorrecao() { return cartaCorrecao_; }
    TinutNFe& InutNFe() { return inutNFe_; }
    TWebServices& WebServices() { return *webServices_; }

    // The linked print-out; linking makes it point back here, unlinking
    // clears its link.
    IVIRiDANFe* DANFE() const { return danfe_; }
    void SetDANFE(IVIRiDANFe* danfe);

    // Answers whose cStat means authorised (confirmed and processed are the
    // same set) and cancelled.
    static bool CStatConfirmado(int cStat);
    static bool CStatProcessado(int cStat);
    static bool CStatCancelado(int cStat);

    // ---- schema names and service look-ups ----
    std::string NomeModeloDFe() override;  // "NFCe" under an NFC-e configuration, else "NFe"
    std::string ObterNameSpaceURI() override;
    // Base name of the request schema of a service; empty for an unknown name.
    std::string NomeSchemaDoServico(const std::string& nomeServico) override;
    // The schema kind of a document, event or voiding text.
    TSchemaNFe IdentificaSchema(const std::string& xml);
    // The schema file of the layout's request in the schema folder; empty
    // when the layout has no schema.
    std::string ObterSchemaDoLayout(TLayOut layout, double versao);
    // Schema folder + kind (+ model for EPEC) + "_v" + version + ".xsd";
    // empty for version 0.
    std::string MontaNomeSchema(TSchemaNFe schema, double versao);
    std::string ObterVersaoServico(TLayOut layout);
    void BuscarServicoPorLayout(TLayOut layout, double& versao, std::string& url, std::string& servico,
                                std::string& soapAction);
    bool UsaLayoutAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int cUF) const;

    // The 36 digits of a document printed on security paper in contingency.
    std::string GerarChaveContingencia(const TNFe& nfe);
    // False unless the text holds exactly 35 digits.
    static bool CalcularDVChaveContingencia(const std::string& chave, int& digito);

    // ---- NFC-e QR code ----
    TpcnVersaoQrCode EscolheVersaoQRCode(TpcnVersaoQrCode configurada, TpcnVersaoDF versaoDF) const;
    std::string ObterURLConsultaNFCe(int cUF, TpcnTipoAmbiente tpAmb, double versao);
    // The QR-code text of an NFC-e. Raises EVIRiNFeException when no CSC or
    // CSC id is configured.
    std::string MontaURLQRCode(int cUF, TpcnTipoAmbiente tpAmb, const std::string& chave,
                               const std::string& destinatario, DateTime dhEmi, Money vNF, Money vICMS,
                               const std::string& digestValue, double versao);

    // ---- SEFAZ operations ----
    // Their checks and the services' failures go through the error routine
    // (LancarErro): under a log hook that handles them the call returns
    // false instead of raising; signing and validation failures raise.

    // Signs, validates and sends the document set as one batch (at most 50
    // documents); prints the authorised ones when asked and a print-out is
    // linked. True when the batch was accepted (and its receipt answered).
    bool Enviar(const std::string& lote, bool imprimir = true, bool sincrono = false, bool zipado = false);
    bool Enviar(std::int64_t lote, bool imprimir = true, bool sincrono = false, bool zipado = false);
    // Queries the situation of the key (the set is cleared first) or of
    // every document of the set. True when every query succeeded.
    bool Consultar(const std::string& chave = "", bool extrairEventos = false);
    // The one way the program asks SEFAZ about a key: the previous answer
    // cleared (no code of an earlier query passes for this one's), the key
    // asked, the whole answer left in WebServices().Consulta. A document of
    // the key that the set holds alone takes SEFAZ's protocol (its nfeProc
    // form) and is saved, unless its signature is not the one SEFAZ holds;
    // any other document leaves the set first, so the query stores nothing
    // else. The events are not written to files here. Never raises.
    TSituacaoChave ConsultaSituacao(const std::string& chave);
    // Sends the event list (at most 20 events), completing the events from
    // the document set; true when SEFAZ took the batch.
    bool EnviarEvento(std::int64_t idLote);
    // Cancels every document of the set (its protocol asked of SEFAZ first);
    // true when every cancellation was registered.
    bool Cancelamento(const std::string& justificativa, std::int64_t idLote = 0);
    bool EnviarCartaCorrecao(std::int64_t idLote);
    // Voids a range of numbers of the configured model; true when granted.
    bool Inutilizar(const std::string& cnpj, const std::string& justificativa, int ano, int serie, int numeroInicial,
                    int numeroFinal);
    // Asks SEFAZ for the NFC-e security codes of a CNPJ root (the CNPJ's
    // first eight digits), for a new one, or to revoke one; true when SEFAZ
    // did it (its answer in WebServices().AdministrarCSCNFCe). The code never
    // reaches a log line, a saved copy or an error text.
    bool AdministrarCSC(const std::string& raizCNPJ, TpcnIndOperacao indOp, int idCsc = 0,
                        const std::string& codigoCsc = "");
    // Fetches the documents the national distribution holds for a CNPJ or
    // CPF: from a last NSU, one NSU, or one access key; true when SEFAZ
    // answered (documents found or none), its answer and the documents'
    // files in WebServices().DistribuicaoDFe.
    bool DistribuicaoDFe(int cUFAutor, const std::string& cnpjCpf, const std::string& ultNSU, const std::string& nsu,
                         const std::string& chave);
    bool DistribuicaoDFePorUltNSU(int cUFAutor, const std::string& cnpjCpf, const std::string& ultNSU);
    bool DistribuicaoDFePorNSU(int cUFAutor, const std::string& cnpjCpf, const std::string& nsu);
    bool DistribuicaoDFePorChaveNFe(int cUFAutor, const std::string& cnpjCpf, const std::string& chave);
    // Runs a service; a failure's message goes through the error routine.
    bool ExecutarServico(TDFeWebService& servico);
    // The event request's XML (generated first when there is none).
    bool GravarStreamEvento(std::string& destino);
    // E-mails the event's XML with the PDF of its receipt.
    void EnviarEmailEvento(const std::string& para, const std::string& assunto,
                           const std::vector<std::string>& mensagem, const std::vector<std::string>& cc = {},
                           const std::vector<std::string>& anexos = {});

    void EnviarPorEmail(const std::string& para, const std::string& assunto, const std::vector<std::string>& mensagem,
                        const std::vector<std::string>& cc, const std::vector<std::string>& anexos,
                        const std::string* dadosAnexo, const std::string& nomeAnexo,
                        const std::vector<std::string>& cco, const std::vector<std::string>& responderPara) override;

    // The print-out's event and voiding receipts; without a print-out the
    // error routine reports "Componente DANFE não associado.".
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

private:
    bool DANFEAssociado();

    // The situation query of a key, the previous answer cleared first; its
    // failure is reported.
    bool ConsultarChave(const std::string& chave, bool extrairEventos);

    std::unique_ptr<TNotasFiscais> notasFiscais_;
    TEventoNFe eventoNFe_;
    TCartaCorrecao cartaCorrecao_;
    TinutNFe inutNFe_;
    std::unique_ptr<TWebServices> webServices_;
    IVIRiDANFe* danfe_ = nullptr;
};

}  // namespace pdv
