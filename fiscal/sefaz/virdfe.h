#pragma once
// Base of the fiscal-document component: owns the configuration, the
// signing and TLS facade and the services list (an INI text mapping each
// SEFAZ service, per model, state and environment, to its address, WSDL
// name-space and SOAP action), finds schema files, saves XML files and
// routes every failure of the fiscal classes through its log hook.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/configuracoes.h"
#include "fiscal/sefaz/dadoslog.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/fileutils.h"
#include "platform/inifile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pdv {

using TVIRiDFeOnTransmit = std::function<void(const std::string& dados, const std::string& url,
                                              const std::string& soapAction, const std::string& mimeType,
                                              std::string& resposta, int& httpResultCode, int& internalErrorCode)>;
using TVIRiDFeOnTransmitError =
    std::function<void(int httpError, int internalError, const std::string& url, const std::string& dadosEnviados,
                       const std::string& soapAction, bool& retentar, bool& tratado)>;

// What the component needs of a mail component to send a document.
class TVIRiMail {
public:
    virtual ~TVIRiMail() = default;
    virtual void Limpar() = 0;
    virtual void AdicionarDestinatario(const std::string& endereco) = 0;
    virtual void DefinirAssunto(const std::string& assunto) = 0;
    virtual void DefinirCorpo(const std::string& html, const std::string& textoSimples) = 0;
    virtual void LimparAnexos() = 0;
    virtual void AnexarDados(const std::string& dados, const std::string& nome) = 0;
    virtual void AnexarArquivo(const std::string& arquivo) = 0;
    virtual void AdicionarCopia(const std::string& endereco) = 0;
    virtual void AdicionarResponderPara(const std::string& endereco) = 0;
    virtual void AdicionarCopiaOculta(const std::string& endereco) = 0;
    virtual void Enviar() = 0;
};

// The kind of a file the fiscal component stores, as the operator reads it
// in a failure's text, from its name: "XML da NFC-e" (or "XML da NF-e", by
// the key's model) for "<key>-nfe.xml", "XML do cancelamento" or "XML do
// evento" for "-procEventoNFe.xml", "XML da inutilização" for
// "-procInutNFe.xml", "XML" for other XML files (the copies of SEFAZ's
// messages), "arquivo" for the rest.
std::string TipoDoArquivoFiscal(const std::string& arquivo);
// What the operator reads when such a file could not be written: its kind
// and the cause ("Não foi possível gravar o XML da NFC-e: Disco cheio…");
// the path goes to the log. The one text of such a file, SEFAZ's answer
// kept to be written later included.
std::string FalhaAoGravarArquivoFiscal(const std::string& arquivo, const std::string& motivo);
// What the operator reads of a failure the component raised, or handled
// and kept in UltimoErro: its last line that is not blank, which names what
// failed and why ("Não foi possível gravar o XML da NFC-e: Disco cheio: …");
// the lines before it say where it came from ("Erro ao salvar.").
std::string LinhaDoOperador(const std::string& erro);

class TVIRiDFe {
public:
    TVIRiDFe();
    virtual ~TVIRiDFe();
    TVIRiDFe(const TVIRiDFe&) = delete;
    TVIRiDFe& operator=(const TVIRiDFe&) = delete;

    TConfiguracoes& Configuracoes() { return *configuracoes_; }
    TDFeSSL& SSL() { return *ssl_; }

    TVIRiMail* MAIL = nullptr;
    TVIRiDFeOnTransmit OnTransmit;
    TVIRiDFeOnTransmitError OnTransmitError;
    std::function<void()> OnStatusChange;
    TVIRiDFeGravarLog OnGerarLog;
    const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return ssl_->AntesDeAssinar; }
    void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar hook) { ssl_->AntesDeAssinar = std::move(hook); }

    const std::string SeparadorVersaoSchema = "_v";

    virtual void CarregaIniServicos(bool apenasSeNaoCarregado);
    virtual std::string NomeSchemaDoServico(const std::string& nomeServico);
    virtual std::string VersaoDoNomeSchema(const std::string& nomeSchema);
    virtual std::string FormataVersao(double versao);
    virtual double VersaoTextoParaNumero(const std::string& texto);
    virtual std::string LocalizarArquivoSchema(const std::string& nomeSchema, double& versao);
    virtual std::string NomeModeloDFe();
    virtual std::string ObterNameSpaceURI();
    virtual void EnviarPorEmail(const std::string& para, const std::string& assunto,
                                const std::vector<std::string>& mensagem, const std::vector<std::string>& cc,
                                const std::vector<std::string>& anexos, const std::string* dadosAnexo,
                                const std::string& nomeAnexo, const std::vector<std::string>& cco,
                                const std::vector<std::string>& responderPara);
    virtual double VersaoDoServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                                        const std::string& nomeServico, double versao);
    virtual std::string URLDoServicoNoIni(const std::string& modeloDFe, const std::string& uf,
                                          TpcnTipoAmbiente ambiente, const std::string& nomeServico, double versao);

    // Finds the address, name-space and action of a service, following the
    // redirections; versao takes the version found. Raises on failure.
    void BuscarServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                            const std::string& nomeServico, double& versao, std::string& url, std::string& servico,
                            std::string& soapAction);
    void BuscarServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                            const std::string& nomeServico, double& versao, std::string& url);
    std::string LerServicoDoIni(const std::string& secao, const std::string& nomeServico, double& versao);

    // Writes the text, with one UTF-8 declaration, into the file's own
    // folder, else aPath, else PathSalvar. False when the error was handled.
    // duravel: forced to disk before it returns (documents); a copy kept
    // for the record (the SOAP request and answer) need not wait for it.
    bool GravarArquivoXML(const std::string& nomeArquivo, const std::string& conteudoXML, const std::string& aPath = "",
                          bool conteudoEhUTF8 = true, bool duravel = true);
    // The same for a text written exactly as given.
    bool GravarArquivoTexto(const std::string& nomeArquivo, const std::string& texto, const std::string& aPath = "",
                            bool duravel = true);
    // Told the full path of every file the two above have just written
    // (the index of the stored documents keeps itself up to date by it):
    // each function given here, in the order given, for as long as the
    // registration it returned lives. Whoever registers takes nothing from
    // the others, and the end of a registration (or Cancela) removes its
    // own function alone; one that outlives the component is harmless.
    class TAvisoGravacao {
    public:
        TAvisoGravacao() = default;
        ~TAvisoGravacao() { Cancela(); }
        TAvisoGravacao(TAvisoGravacao&& outro) noexcept;
        TAvisoGravacao& operator=(TAvisoGravacao&& outro) noexcept;
        TAvisoGravacao(const TAvisoGravacao&) = delete;
        TAvisoGravacao& operator=(const TAvisoGravacao&) = delete;
        // The function no longer told (as at the end).
        void Cancela();

    private:
        friend class TVIRiDFe;
        struct TAvisos;
        TAvisoGravacao(std::weak_ptr<TAvisos> avisos, std::uint64_t id) : avisos_(std::move(avisos)), id_(id) {}
        std::weak_ptr<TAvisos> avisos_;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] TAvisoGravacao AoGravarArquivo(std::function<void(const std::string& arquivo)> aviso);
    // While on, a file written durably goes through the platform's
    // background write (BackgroundWrites): written whole at once, forced,
    // put in place and its folder forced on a thread of its own, so that
    // the caller's next steps run meanwhile; until then the file keeps what
    // it held, and a later write of it lands after. AguardaGravacoes waits
    // for every one so started: false when any failed, with what the
    // operator is told of the first one in falha (TGravacaoFalha::Texto;
    // each one's path in the log). Turning it off waits for none.
    void AdiaSincronizacao(bool adiar) { adiaSincronizacao_ = adiar; }
    bool AdiandoSincronizacao() const { return adiaSincronizacao_; }
    bool AguardaGravacoes(std::string& falha);
    // A durable write that failed: the file, the text it was to hold and
    // why (MotivoFalhaSistema).
    struct TGravacaoFalha {
        std::string arquivo, texto, motivo;
        // What the operator is told of it: the kind of file and the cause
        // (FalhaDeArquivo; the path goes to the log).
        std::string Texto() const;
    };
    // The durable writes that failed since the last call, taken from the
    // component: those that failed at once and those started in the
    // background that AguardaGravacoes found failed. A caller that stores
    // SEFAZ's answers keeps what they were to hold (an answer's file that
    // failed is not lost with the component's error).
    std::vector<TGravacaoFalha> GravacoesFalhas();
    // A file whose write was started so and not waited for.
    bool SincronizacaoPendente(const std::string& arquivo) const;

    void RegistrarLog(const std::string& linha, const TVIRiDadosLog& dados, bool& tratado);
    void RegistrarLog(const std::string& linha, bool& tratado);
    void RegistrarLog(const std::string& linha);
    // Logs "ERRO: " + message and raises it unless the log hook handled it.
    // The message stays in UltimoErro, so that a caller whose hook took it
    // can still tell the operator why a service failed. The hook is told
    // the kind, and the time-out or internal error that e tells; the
    // exception raised keeps them.
    void LancarErro(const std::string& msgErro, const std::exception* e = nullptr,
                    TErroEmCurso tipo = TErroEmCurso::Geral);
    std::string UltimoErro;
    // The cause of that error and what to do, as the operator reads them
    // (a transport failure's: TFalhaEnvio::motivo); empty when UltimoErro
    // is all there is to tell.
    std::string MotivoUltimoErro;

    // Status of the component while a service runs.
    TStatusVIRiNFe Status() const { return status_; }
    void SetStatus(TStatusVIRiNFe status);

    const IniFile& IniParams() const { return *iniParams_; }

protected:
    // Called by the constructor of the most derived class so that its
    // configuration class is used.
    void Inicializar();
    virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

private:
    std::unique_ptr<TDFeSSL> ssl_;
    std::vector<std::string> listaSchemas_;
    std::string pastaSchemasLida_;
    std::unique_ptr<TConfiguracoes> configuracoes_;
    std::unique_ptr<IniFile> iniParams_;
    bool iniParamsCarregado_ = false;
    TStatusVIRiNFe status_ = stIdle;
    bool adiaSincronizacao_ = false;
    BackgroundWrites gravacoes_;
    // The texts of the background writes not waited for yet, by file.
    std::vector<std::pair<std::string, std::string>> textosAdiados_;
    std::vector<TGravacaoFalha> gravacoesFalhas_;
    void AnotaFalha(TGravacaoFalha falha);
    // Those told of each file written (AoGravarArquivo).
    std::shared_ptr<TAvisoGravacao::TAvisos> avisos_;
    void AvisaGravacao(const std::string& arquivo);
};

}  // namespace pdv
