#pragma once
// The one object through which the fiscal component signs XML, validates it
// against schemas and signatures, computes digests and reads the A1
// certificate. It forwards to three replaceable back ends (crypto, HTTP,
// XML signing) chosen by library setting.

#include "fiscal/codes/assinatura.h"
#include "fiscal/sefaz/dfesslcrypt.h"
#include "fiscal/sefaz/dfesslhttp.h"
#include "fiscal/sefaz/dfesslxmlsign.h"
#include "fiscal/sefaz/senhaprotegida.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdv {

enum TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib : std::uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib : std::uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLStoreLocation : std::uint8_t { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLHashOutput : std::uint8_t { outHexa, outBase64, outBinary };
enum TSSLType : std::uint8_t { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };

// Runs before signing with the XML (which it may change) and the element
// names; the signer signs what it leaves.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces, const std::string& idSignature)>;

class TDFeSSL {
public:
    TDFeSSL();
    virtual ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    // Signing and validation.
    std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                        const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                        const std::string& idSignature = "", const std::string& idAttr = "",
                        const std::string& idSignatureValue = "");
    bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
    bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                           const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                           const std::string& idSignature = "", const std::string& idAttr = "");

    // Hashes of a stream, a file, a text or a string list (its lines, each
    // ended by a line feed).
    std::string CalcHash(std::istream& dados, TSSLDgst dgst, TSSLHashOutput saida = outHexa, bool assina = false);
    std::string CalcHashArquivo(const std::string& arquivo, TSSLDgst dgst, TSSLHashOutput saida = outHexa,
                                bool assina = false);
    std::string CalcHash(const std::string& texto, TSSLDgst dgst, TSSLHashOutput saida = outHexa, bool assina = false);
    std::string CalcHash(const std::vector<std::string>& linhas, TSSLDgst dgst, TSSLHashOutput saida = outHexa,
                         bool assina = false);
    // hash is raw bytes (not decoded).
    bool ValidarHash(std::istream& dados, TSSLDgst dgst, const std::string& hash, bool assinado = false);
    bool ValidarHash(const std::string& texto, TSSLDgst dgst, const std::string& hash, bool assinado = false);
    bool ValidarHash(const std::vector<std::string>& linhas, TSSLDgst dgst, const std::string& hash,
                     bool assinado = false);
    // Whether assinatura (raw) signs the text under the given certificate
    // (Base64 DER), leaving the loaded certificate as it is.
    bool ValidarHashComCertificado(const std::string& texto, TSSLDgst dgst, const std::string& assinatura,
                                   const std::string& certificadoBase64);
    // The raw HMAC (RFC 2104) of the text under the key.
    std::string CalcHMAC(const std::string& texto, const std::string& chave, TSSLDgst dgst);

    // Certificate.
    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    void LiberarCertificado();
    void DescarregarCertificado() { LiberarCertificado(); }
    void LerCertificadosStore();
    std::string SelecionarCertificado();
    virtual bool CarregarCertificadoPublico(const std::string& certificadoBase64);
    // Raises when the document's CNPJ is not of the certificate's company
    // (same 8-digit root); CPFs on either side pass unchecked.
    void ValidarCNPJCertificado(const std::string& cnpj);
    DateTime ObterDataVencimento() { return crypt_->DataFimValidade(); }
    std::string CertCNPJ() { return crypt_->CNPJ(); }
    std::string CertNumeroSerie() { return crypt_->NumeroSerie(); }
    std::string CertRazaoSocial() { return crypt_->RazaoSocial(); }
    std::string CertTitular() { return crypt_->Titular(); }
    std::string CertEmissor() { return crypt_->Emissor(); }
    std::string CertCertificadora() { return crypt_->Certificadora(); }
    TSSLTipoCertificado CertTipo() { return crypt_->Tipo(); }
    const void* CertReferencia();
    bool CertificadoLido() const { return crypt_->CertificadoLido(); }
    TDadosCertificado& DadosCertificado() { return crypt_->DadosCertificado(); }
    TListaCertificados& ListaCertificados() { return crypt_->ListaCertificados(); }

    // The body of a plain GET through the HTTP back end (no status check).
    std::string HTTPGet(const std::string& url);

    // ---- Sending (dfessl_envio.cpp) ----
    // Posts the text and returns the answer; one request of this facade at a
    // time. With TimeOutPorThread the request runs on a thread of its own
    // and is abandoned after TimeOut milliseconds.
    std::string Enviar(std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                       std::string mimeType = "", const std::string& autorizacao = "", bool verificarResultado = true);
    // The same back end request, no status check, no critical section.
    bool HTTPMethod(const std::string& metodo, const std::string& url);
    std::string HTTPPost(const std::string& dados, const std::string& url);
    // A new HTTP back end of the chosen library for this facade.
    std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttpClass();
    // CA bundle (PEM) against which servers are verified; empty: the
    // system's trust store. Peers are always verified.
    std::string ArquivoCA;

private:
    // Shared with the send threads, which may outlive the facade.
    std::shared_ptr<std::mutex> secaoCritica_ = std::make_shared<std::mutex>();

public:
    std::int32_t HTTPResultCode() const { return http_->HTTPResultCode; }
    std::int32_t InternalErrorCode() const { return http_->InternalErrorCode; }

    // Back ends.
    TSSLCryptLib SSLCryptLib() const { return sslCryptLib_; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return sslHttpLib_; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return sslXmlSignLib_; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);
    TDFeSSLCryptClass& SSLCryptClass() { return *crypt_; }
    TDFeSSLHttpClass& SSLHttpClass() { return *http_; }
    TDFeSSLXmlSignClass& SSLXmlSignClass() { return *xmlSign_; }
    // Replaces the HTTP back end with one the caller made for this facade.
    void DefinirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> http) { http_ = std::move(http); }

    // Certificate sources; each non-empty value empties the sources it
    // excludes and releases a loaded certificate.
    const std::string& ArquivoPFX() const { return arquivoPFX_; }
    void SetArquivoPFX(const std::string& valor);
    const std::string& DadosPFX() const { return dadosPFX_; }
    void SetDadosPFX(const std::string& valor);
    const std::string& URLPFX() const { return urlPFX_; }
    void SetURLPFX(const std::string& valor);
    const std::string& NumeroSerie() const { return numeroSerie_; }
    void SetNumeroSerie(const std::string& valor);
    // Held masked in memory and wiped when replaced or freed.
    std::string Senha() const;
    void SetSenha(const std::string& valor);

    TSSLType SSLType = LT_TLSv1_2;
    TSSLDgst SSLDgst = dgstSHA1;
    TSSLStoreLocation StoreLocation = slCurrentUser;
    std::string StoreName = "My";
    std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    std::int32_t TimeOut = 5000;
    bool TimeOutPorThread = false;
    std::string NameSpaceURI;
    bool UseCertificateHTTP = true;
    TDFeSSLAntesDeAssinar AntesDeAssinar;

private:
    void LiberarSeCarregado(const std::string& novoValor);

    std::unique_ptr<TDFeSSLCryptClass> crypt_;
    std::unique_ptr<TDFeSSLHttpClass> http_;
    std::unique_ptr<TDFeSSLXmlSignClass> xmlSign_;
    TSSLCryptLib sslCryptLib_ = cryNone;
    TSSLHttpLib sslHttpLib_ = httpNone;
    TSSLXmlSignLib sslXmlSignLib_ = xsNone;
    std::string arquivoPFX_, dadosPFX_, urlPFX_, numeroSerie_;
    TSenhaProtegida senha_{"Erro ao proteger a senha do certificado"};
};

}  // namespace pdv
