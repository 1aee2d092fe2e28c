#pragma once
// Base of every call to a SEFAZ SOAP service: the fixed order of one call,
// the checks of address, service and action, the SOAP 1.2 envelope, the
// saved copies of request and answer, the certificate-expiry check, the
// hand-over to the signing and TLS facade, and the routing of failures into
// the component's log and error path. Subclasses fill in the steps.

#include "fiscal/nfe/virixmldocument.h"
#include "fiscal/sefaz/configuracoes.h"
#include "fiscal/sefaz/dadoslog.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

class TVIRiDFe;

class TDFeWebService {
public:
    explicit TDFeWebService(TVIRiDFe* owner);
    virtual ~TDFeWebService() = default;
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    // Runs one request; true when the answer means success.
    virtual bool ExecutarServico();
    // Empties the request and the answer's values; the inputs stay.
    void LimparServico() { Limpar(); }

    std::string PrefixoSoap = "soap12";
    std::string AtributosEnvelope;
    std::string ElementoCabecalho = "nfeCabecMsg";
    std::string ElementoCorpo = "nfeDadosMsg";
    std::string DadosMsg;
    std::string EnvelopeSoap;
    std::string RetornoWS;
    std::string RetWS;
    std::string Msg;
    std::string URL;
    std::string VersaoServico;
    TConfiguracoes* Configuracoes = nullptr;
    TVIRiDFe* DFeOwner = nullptr;
    std::string ArqEnv, ArqResp;
    std::string Servico;
    std::string SoapAction;
    std::string MimeType;
    std::string Autorizacao;
    bool ValidarRetornoHTTP = true;
    // Set when the set-up stopped the call (no address, service or action),
    // or the request built must not be sent.
    bool Interrompido = false;

    // The class name in messages ("TNFeStatusServico").
    virtual std::string NomeClasse() const { return "TDFeWebService"; }

protected:
    // Called by the constructor of the most derived class, so that its
    // Limpar runs.
    void Inicializar() { Limpar(); }

    virtual void RegistrarLog(const std::string& msg, bool exibir);
    virtual void LancarErro(const std::string& msg, const std::exception* e = nullptr);
    virtual void InicializarServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void DefinirParamsIntegrador() {}
    virtual void DefinirEnvelopeSoap();
    virtual void SalvarEnvio();
    virtual void EnviarDados();
    virtual bool TratarResposta();
    virtual void SalvarResposta();
    virtual void FinalizarServico() {}
    // Refuses a missing answer and one no reader may take (another
    // encoding, a document type, an undeclared entity, an escaped text that
    // does not decode or was escaped twice, a document that is not
    // well-formed XML). Once it returns, RetWS is the answer document as
    // every reader of the answer reads it: one sent escaped is the result's
    // text decoded once (DocumentoDaResposta), and it has been read once
    // as XML (ConfereXml), into ArvoreDaResposta when RespostaEmArvore.
    virtual void VerificarSemResposta();
    // True for a service whose reader walks a tree: the check builds it
    // while it reads the answer, and the reader takes it
    // (ArvoreDaResposta) instead of parsing the answer again.
    virtual bool RespostaEmArvore() const { return false; }
    const TVIRiXmlDocument& ArvoreDaResposta() const;
    virtual std::string MontaNameSpaceServico();
    virtual void AssinarXML(const std::string& xml, const std::string& docElement, const std::string& infElement,
                            const std::string& msgErro, const std::string& signatureNode = "",
                            const std::string& selectionNamespaces = "", const std::string& idSignature = "");
    // The answer's block for the log. A block with a status line writes
    // it through AnotaStatus, so the log hook is given the code.
    virtual std::string MontarMensagemLog() { return {}; }
    virtual std::string MontarMensagemErro(const std::exception& e) { return {}; }
    virtual std::string MontarCabecalho();
    virtual std::string GerarVersaoDadosSoap();
    virtual std::string GerarUFSoap();
    virtual std::string MontarPrefixoArquivo();
    virtual void Limpar();

    // The content of the first of the elements present in RetornoWS (names
    // without regard to case, with or without a prefix), tags excluded.
    static std::string ExtrairElemento(const std::string& texto, const std::vector<std::string>& nomes);

    // Appends the status line (built from cStat) to the log block and notes
    // the code and its line for the log hook.
    void AnotaStatus(std::string& bloco, const std::string& linhaStatus, std::int32_t cStat);

    // An answer whose document cannot be read: a failure with its reason,
    // logged once, without the answer's status block (it has no status).
    [[noreturn]] void RespostaIlegivel(const std::string& motivo);
    // The answer's document (RetWS, once VerificarSemResposta passed it)
    // read by the service's reader (one that reads its Leitor with LerXml):
    // an answer without the reader's root element (raiz, looked for as the
    // reader looks for its groups), such as another service's document, or
    // one the reader cannot read, is refused (RespostaIlegivel) naming that
    // root ("retEnvEvento ausente ou inválido"), never read as an answer
    // of empty fields.
    template <class TRetorno>
    void LerResposta(TRetorno& retorno, const std::string& raiz) {
        retorno.Leitor.Arquivo = RetWS;
        if (retorno.Leitor.ExtraiGrupo(1, raiz).empty() || !retorno.LerXml())
            RespostaSemRaiz(raiz);
    }
    // The same for a reader that walks the answer's tree: the tree
    // (ArvoreDaResposta) when its root element is raiz, refused otherwise.
    const TVIRiXmlDocument& ArvoreDaResposta(const std::string& raiz);
    // The same for an answer that may come under any of raizes, refused
    // naming the first.
    const TVIRiXmlDocument& ArvoreDaResposta(std::initializer_list<std::string_view> raizes);
    // The refusal of both: "<raiz> ausente ou inválido".
    [[noreturn]] void RespostaSemRaiz(const std::string& raiz);
    // Refuses (RespostaIlegivel) a text that declares a document type or
    // entities and, with referencias, one that refers to an entity XML
    // does not predefine.
    void RecusarDeclaracoes(const std::string& texto, bool referencias);

private:
    std::vector<TVIRiCodigoLog> codigosDoLog_;
    std::unique_ptr<TVIRiXmlDocument> arvore_;
    bool respostaIlegivel_ = false;

    // A prefix whose files do not exist yet, so two calls in the same
    // second keep both copies.
    std::string PrefixoLivre(const std::string& tag);
    // The document (when Geral.Salvar) and the envelope (when
    // WebServices.Salvar) saved under one free prefix. A request keeps its
    // own UTF-8 declaration only when signed; an answer always does.
    void SalvarCopias(const std::string& tag, const std::string& documento, const std::string& envelope,
                      bool requisicao);
};

}  // namespace pdv
