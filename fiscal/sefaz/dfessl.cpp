/*
 * Gives the rest of the program one object for signing, validating, hashing and fetching, and
 * passes the work to three replaceable back ends: crypto, HTTP and XML signature. It checks
 * arguments first, turning empty data or a missing schema into exceptions, and converts results to
 * the form asked for. The back ends hold a reference to this object, from which they read settings
 * such as the password. Changing the certificate's source or password releases a loaded
 * certificate, so choose the crypto library and the source before using the certificate.
 */
#include "fiscal/sefaz/dfessl.h"

#include "fiscal/codes/conversao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfehttpopenssl.h"
#include "fiscal/sefaz/dfeopenssl.h"
#include "fiscal/sefaz/dfesslxmlsignlibxml2.h"
#include "fiscal/sefaz/opensslerro.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <sstream>

namespace pdv {

namespace {

// Each line gets a line feed, the last one too: "a" and "b" become "a\nb\n". CalcHash and
// ValidarHash share this function so that both see the same bytes; changing it would invalidate
// hashes already stored. An empty list gives an empty text, which TestarStream refuses.
std::string TextoDaLista(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const std::string& l : linhas)
        texto += l + "\n";
    return texto;
}

// Measures the stream by seeking to its end, so one that cannot seek is refused just like an empty
// one. Afterwards it stands at its start, with its old end and failure flags cleared.
void TestarStream(std::istream& dados) {
    dados.clear();
    dados.seekg(0, std::ios::end);
    const std::streamoff tamanho = dados.tellg();
    if (!dados || tamanho <= 0)
        throw EVIRiDFeException::Create("Stream vazio");
    dados.seekg(0, std::ios::beg);
}

}  // namespace

// Starts with the base classes as back ends, so the other methods can call through the three
// pointers without testing them.
TDFeSSL::TDFeSSL()
    : crypt_(std::make_unique<TDFeSSLCryptClass>(*this)),
      http_(std::make_unique<TDFeSSLHttpClass>(*this)),
      xmlSign_(std::make_unique<TDFeSSLXmlSignClass>(*this)) {}

// The certificate is released while the facade's own members still exist, because the back end
// refers to them. The container bytes are then overwritten and not merely freed, since they hold
// the private key.
TDFeSSL::~TDFeSSL() {
    if (crypt_)
        crypt_->LiberarCertificado();
    ApagarSegredo(dadosPFX_);
}

std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces, const std::string& idSignature,
                             const std::string& idAttr, const std::string& idSignatureValue) {
    // Taken from the caller's text before the hook can change it, and only when that text declares
    // UTF-8; otherwise the signed text is returned just as the back end made it.
    const std::string declaracao =
        TDFeSSLXmlSignClass::DeclaraUtf8(conteudoXML) ? ObtemDeclaracaoXML(conteudoXML) : std::string();
    std::string xml = conteudoXML;
    // The hook may change the text; what it leaves is what gets signed, so
    // the result is never an unsigned text taken for a signed one.
    if (AntesDeAssinar)
        AntesDeAssinar(xml, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    std::string assinado = xmlSign_->Assinar(xml, docElement, infElement, signatureNode, selectionNamespaces,
                                             idSignature, idAttr, idSignatureValue);
    // The signer may drop or rewrite the declaration. A missing one is put in front, a different
    // one is replaced and an equal one is left alone. The replacement cuts by length, which relies
    // on the declaration being the very start of the signed text.
    if (!declaracao.empty()) {
        const std::string atual = ObtemDeclaracaoXML(assinado);
        if (atual.empty())
            assinado = declaracao + assinado;
        else if (atual != declaracao)
            assinado = declaracao + assinado.substr(atual.size());
    }
    return assinado;
}

// A missing schema is raised as an exception, apart from the result and msgErro, which are left to
// the back end. Clearing msgErro first keeps a message from an earlier call from being taken for
// this one's.
bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) {
    msgErro.clear();
    if (arqSchema.empty())
        throw EVIRiDFeException::Create("Arquivo de Schema não especificado");
    if (!FileExists(arqSchema))
        throw EVIRiDFeException::Create("Arquivo \n" + arqSchema + "\nNão encontrado");
    return xmlSign_->Validar(conteudoXML, arqSchema, msgErro);
}

bool TDFeSSL::ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                                const std::string& signatureNode, const std::string& selectionNamespaces,
                                const std::string& idSignature, const std::string& idAttr) {
    msgErro.clear();
    return xmlSign_->ValidarAssinatura(conteudoXML, msgErro, infElement, signatureNode, selectionNamespaces,
                                       idSignature, idAttr);
}

// The back end returns raw bytes and only the presentation differs: a SHA-1 digest is 20 bytes, 40
// characters in hexadecimal or 28 in base64. With assina set, the same conversion is applied to
// the signature.
std::string TDFeSSL::CalcHash(std::istream& dados, TSSLDgst dgst, TSSLHashOutput saida, bool assina) {
    TestarStream(dados);
    const std::string bruto = crypt_->CalcHash(dados, dgst, assina);
    switch (saida) {
        case outHexa:
            return TextoParaHex(bruto);
        case outBase64:
            return Trim(Base64Encode(bruto));
        case outBinary:
            break;
    }
    return bruto;
}

// Opened in binary so that the bytes are hashed as stored. A file that cannot be opened for
// whatever reason gets the "não encontrado" message, and an empty one fails later as "Stream
// vazio".
std::string TDFeSSL::CalcHashArquivo(const std::string& arquivo, TSSLDgst dgst, TSSLHashOutput saida, bool assina) {
    std::ifstream dados(arquivo, std::ios::binary);
    if (!dados)
        throw EVIRiDFeException::Create("Arquivo: " + arquivo + " não encontrado");
    return CalcHash(dados, dgst, saida, assina);
}

// Wraps the text in a stream so that it takes the same path, with the same refusal of empty data,
// as the other overloads.
std::string TDFeSSL::CalcHash(const std::string& texto, TSSLDgst dgst, TSSLHashOutput saida, bool assina) {
    std::istringstream dados(texto);
    return CalcHash(dados, dgst, saida, assina);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& linhas, TSSLDgst dgst, TSSLHashOutput saida,
                              bool assina) {
    return CalcHash(TextoDaLista(linhas), dgst, saida, assina);
}

// hash is passed on undecoded. The OpenSSL back end compares raw bytes and length, so it takes
// what CalcHash gives with outBinary; the 40 hexadecimal characters of a SHA-1 digest would not
// match its 20 bytes.
bool TDFeSSL::ValidarHash(std::istream& dados, TSSLDgst dgst, const std::string& hash, bool assinado) {
    TestarStream(dados);
    if (hash.empty())
        throw EVIRiDFeException::Create("Hash vazio");
    return crypt_->ValidarHash(dados, dgst, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::string& texto, TSSLDgst dgst, const std::string& hash, bool assinado) {
    std::istringstream dados(texto);
    return ValidarHash(dados, dgst, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& linhas, TSSLDgst dgst, const std::string& hash,
                          bool assinado) {
    return ValidarHash(TextoDaLista(linhas), dgst, hash, assinado);
}

// Checks a raw signature with the certificate given here, so no certificate of this object has to
// be loaded. An empty text or signature raises instead of returning false.
bool TDFeSSL::ValidarHashComCertificado(const std::string& texto, TSSLDgst dgst, const std::string& assinatura,
                                        const std::string& certificadoBase64) {
    std::istringstream dados(texto);
    TestarStream(dados);
    if (assinatura.empty())
        throw EVIRiDFeException::Create("Hash vazio");
    return crypt_->ValidarHashComCertificado(dados, dgst, assinatura, certificadoBase64);
}

// Returns raw bytes, not hexadecimal or base64, so the caller encodes them if it needs text.
// Unlike CalcHash it accepts an empty text.
std::string TDFeSSL::CalcHMAC(const std::string& texto, const std::string& chave, TSSLDgst dgst) {
    // OpenSSL's HMAC takes the block length of each digest (128 bytes for
    // SHA-512), which a fixed 64-byte block would get wrong.
    const EVP_MD* md = EVP_get_digestbyname(NomeDigestOpenSSL(dgst));
    if (!md)
        throw EVIRiDFeException::Create(std::string("Erro ao carregar Digest: ") + NomeDigestOpenSSL(dgst));
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (!HMAC(md, chave.data(), static_cast<int>(chave.size()), reinterpret_cast<const unsigned char*>(texto.data()),
              texto.size(), saida, &tamanho))
        throw EVIRiDFeException::Create(std::string("Erro ao calcular HMAC: ") + NomeDigestOpenSSL(dgst));
    return std::string(reinterpret_cast<const char*>(saida), tamanho);
}

void TDFeSSL::CarregarCertificado() { crypt_->CarregarCertificado(); }
void TDFeSSL::CarregarCertificadoSeNecessario() { crypt_->CarregarCertificadoSeNecessario(); }
void TDFeSSL::LiberarCertificado() { crypt_->LiberarCertificado(); }
void TDFeSSL::LerCertificadosStore() { crypt_->LerCertificadosStore(); }

std::string TDFeSSL::SelecionarCertificado() {
    // An empty number means that nothing was selected; then nothing is loaded and the caller gets
    // the empty text.
    std::string numero = crypt_->SelecionarCertificado();
    if (!numero.empty())
        CarregarCertificado();
    return numero;
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string& certificadoBase64) {
    // Released before the argument is looked at, so an empty one returns false with no certificate
    // left loaded.
    LiberarCertificado();
    if (certificadoBase64.empty())
        return false;
    return crypt_->CarregarCertificadoPublico(certificadoBase64);
}

// Loads the certificate if needed before asking for the reference. With the OpenSSL back end the
// answer is null even when a certificate is loaded.
const void* TDFeSSL::CertReferencia() {
    CarregarCertificadoSeNecessario();
    return crypt_->ObterReferenciaCertificado();
}

// Raises when the document was issued under another company's number than the certificate's. The
// check applies only when both have 14 digits; an 11-digit number on either side returns without
// an error.
void TDFeSSL::ValidarCNPJCertificado(const std::string& cnpj) {
    const std::string documento = OnlyNumber(cnpj);
    if (documento.size() != 14)
        return;
    const std::string doCertificado = OnlyNumber(CertCNPJ());
    if (doCertificado.size() != 14)
        return;
    // Check digits are tested before the comparison, so a mistyped number gets its own message and
    // not the one about a different certificate.
    const std::string erro = ValidarCNPJ(documento);
    if (!erro.empty())
        throw EVIRiDFeException::CriaSemConversao("Erro CNPJ Documento: " + erro);
    // Only the first 8 digits are compared, the part that all branches of a company share. With
    // 11222333 in both, a certificate of branch 0001 serves a document of branch 0002.
    if (documento.compare(0, 8, doCertificado, 0, 8) != 0)
        throw EVIRiDFeException::Create("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

std::string TDFeSSL::HTTPGet(const std::string& url) {
    // The same back end serves one request after another, so it is cleared first to keep an
    // earlier answer out of this one.
    http_->Limpar();
    http_->HTTPMethod("GET", url);
    return http_->DadosResposta;
}

// Replaces the crypto back end. Choosing the current library again changes nothing and keeps the
// loaded certificate; a real change drops it with the old back end. An unsupported library raises
// before anything is touched, so back end and setting stay as they were.
void TDFeSSL::SetSSLCryptLib(TSSLCryptLib valor) {
    if (valor == sslCryptLib_)
        return;
    switch (valor) {
        case cryOpenSSL:
        case cryNone:
            crypt_->LiberarCertificado();
            crypt_.reset();
            if (valor == cryOpenSSL)
                crypt_ = std::make_unique<TDFeOpenSSL>(*this);
            else
                crypt_ = std::make_unique<TDFeSSLCryptClass>(*this);
            break;
        case cryCapicom:
            throw EVIRiDFeException::Create("Suporte a libCapicom foi desativado na compilação do programa");
        case cryWinCrypt:
            throw EVIRiDFeException::Create("Suporte a libWinCrypt disponível apenas em MSWINDOWS");
    }
    // Recorded only after the switch has succeeded, so the setting does not name a library that
    // was refused.
    sslCryptLib_ = valor;
}

// The new back end is built before the old one is destroyed, so an exception in its constructor
// leaves the old one in use. A request running on a send thread is not affected, as that thread
// carries its own back end.
void TDFeSSL::SetSSLHttpLib(TSSLHttpLib valor) {
    if (valor == sslHttpLib_)
        return;
    switch (valor) {
        case httpNone:
            http_ = std::make_unique<TDFeSSLHttpClass>(*this);
            break;
        case httpWinINet:
        case httpWinHttp:
            throw EVIRiDFeException::Create("Suporte a \"httpWinINet\" disponível apenas em MSWINDOWS");
        case httpIndy:
            throw EVIRiDFeException::Create(
                "Suporte a \"httpIndy\" disponível apenas em outra plataforma e compilação");
        case httpOpenSSL:
            http_ = std::make_unique<TDFeHttpOpenSSL>(*this);
            break;
    }
    sslHttpLib_ = valor;
}

// Follows the same pattern as SetSSLHttpLib: supported values swap the object, the others raise
// and leave the current signer in place.
void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
    if (valor == sslXmlSignLib_)
        return;
    switch (valor) {
        case xsLibXml2:
            xmlSign_ = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
            break;
        case xsNone:
            xmlSign_ = std::make_unique<TDFeSSLXmlSignClass>(*this);
            break;
        case xsMsXml:
            throw EVIRiDFeException::Create("Suporte a \"xsMsXml\" disponível apenas em MSWINDOWS");
        case xsXmlSec:
            throw EVIRiDFeException::Create("Suporte a \"xsXmlSec\" foi desativado na compilação do programa");
        case xsMsXmlCapicom:
            throw EVIRiDFeException::Create("Suporte a \"xsMsXmlCapicom\" foi desativado na compilação do programa");
    }
    sslXmlSignLib_ = valor;
}

// Called by the source setters after their fields are updated. An empty value releases nothing, so
// clearing a source keeps the certificate already loaded in use.
void TDFeSSL::LiberarSeCarregado(const std::string& novoValor) {
    if (!novoValor.empty() && crypt_->CertificadoLido())
        crypt_->LiberarCertificado();
}

// A new file displaces the serial number and the in-memory bytes but leaves urlPFX_ alone, just as
// SetURLPFX leaves the file name: those two may be set together. Setting an empty value clears
// this field only.
void TDFeSSL::SetArquivoPFX(const std::string& valor) {
    if (valor == arquivoPFX_)
        return;
    arquivoPFX_ = valor;
    if (!valor.empty()) {
        numeroSerie_.clear();
        dadosPFX_.clear();
    }
    LiberarSeCarregado(valor);
}

// Bytes in memory stand alone as a source, so the file, the URL and the serial number are all
// cleared.
void TDFeSSL::SetDadosPFX(const std::string& valor) {
    if (valor == dadosPFX_)
        return;
    dadosPFX_ = valor;
    if (!valor.empty()) {
        arquivoPFX_.clear();
        urlPFX_.clear();
        numeroSerie_.clear();
    }
    LiberarSeCarregado(valor);
}

void TDFeSSL::SetURLPFX(const std::string& valor) {
    if (valor == urlPFX_)
        return;
    urlPFX_ = valor;
    if (!valor.empty()) {
        numeroSerie_.clear();
        dadosPFX_.clear();
    }
    LiberarSeCarregado(valor);
}

void TDFeSSL::SetNumeroSerie(const std::string& valor) {
    // Normalised before the comparison, so "0a 1b 2c" and "0A1B2C" count as the same number and do
    // not release the certificate.
    const std::string numero = Trim(UpperCase(ReplaceAll(valor, " ", "")));
    if (numero == numeroSerie_)
        return;
    numeroSerie_ = numero;
    if (!numero.empty()) {
        arquivoPFX_.clear();
        dadosPFX_.clear();
        urlPFX_.clear();
    }
    LiberarSeCarregado(numero);
}

// Returns a plain copy of the password. The caller should wipe it with ApagarSegredo after use, as
// the OpenSSL back end does.
std::string TDFeSSL::Senha() const { return senha_.Valor(); }

void TDFeSSL::SetSenha(const std::string& valor) {
    // Definir must come first in the condition, because it stores the value; the certificate is
    // released only if it returns true and one is loaded. Unlike in LiberarSeCarregado, an empty
    // value is not exempted here.
    if (senha_.Definir(valor) && crypt_->CertificadoLido())
        crypt_->LiberarCertificado();
}

}  // namespace pdv
