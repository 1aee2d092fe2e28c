/*
 * Loads the signing certificate from one of four sources and hands out its data; the cryptographic
 * operations raise here until a concrete back end overrides them. CarregarCertificado clears the
 * old state, picks the source and marks the certificate as read once all steps succeeded. The URL
 * and file loaders put the PFX bytes in the facade and end in CarregarCertificadoDeDadosPFX, which
 * a back end must supply. The data readers start a load themselves when no serial number is held.
 */
#include "fiscal/sefaz/dfesslcrypt.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>

namespace pdv {

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& dfeSSL) : dfeSSL_(dfeSSL) {}

void TDFeSSLCryptClass::NaoSuportado(const std::string& operacao) const {
    throw EVIRiDFeException::Create("\"" + operacao + "\" não suportado em: " + NomeClasse());
}

std::string TDFeSSLCryptClass::ObterConteudoPFX() { return dfeSSL_.DadosPFX(); }

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
    const std::string arquivo = dfeSSL_.ArquivoPFX();
    if (!FileExists(arquivo))
        throw EVIRiDFeException::Create("Arquivo: " + arquivo + " não encontrado");
    const std::optional<std::string> dados = ReadFileText(arquivo);
    if (!dados)
        throw EVIRiDFeException::Create("Arquivo: " + arquivo + " não encontrado");
    // The bytes stay in the facade, and CarregarCertificado tests DadosPFX before ArquivoPFX, so a
    // later load with no URL set works from memory and does not reread the file.
    dfeSSL_.SetDadosPFX(*dados);
    CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
    const std::string arquivo = dfeSSL_.ArquivoPFX();
    const std::string url = dfeSSL_.URLPFX();
    std::string cnpjLocal;
    if (!arquivo.empty() && FileExists(arquivo)) {
        CarregarCertificadoDeArquivoPFX();
        // Run early because the CNPJ and expiry date are read next; CarregarCertificado calls it
        // again at the end, so an override must bear running twice. The fields are read directly,
        // as the lazy readers could start the load over while certificadoLido_ is false.
        ConcluirCarregamento();
        cnpjLocal = dadosCertificado_.CNPJ;
        const double diasRestantes =
            std::floor(dadosCertificado_.DataFimValidade.ToDays()) - std::floor(DateTime::Now().ToDays());
        // With 16 days left the local copy is used at once; with 15 or fewer, only if the file was
        // written today. So with 10 days left, yesterday's copy leads to a download and one saved
        // this morning does not.
        bool usarLocal = diasRestantes > 15;
        struct stat st {};
        if (!usarLocal && ::stat(arquivo.c_str(), &st) == 0)
            usarLocal = DateTime::FromUnixLocal(st.st_mtime).DatePart() >= DateTime::Now().DatePart();
        if (usarLocal)
            return;
    }

    const bool usarCertificado = dfeSSL_.UseCertificateHTTP;
    // The GET must not call for a client certificate, since that is what is being fetched; the
    // caller's setting comes back on both the normal and the failing path.
    dfeSSL_.UseCertificateHTTP = false;
    std::string baixado;
    try {
        baixado = dfeSSL_.HTTPGet(url);
    } catch (...) {
        dfeSSL_.UseCertificateHTTP = usarCertificado;
        throw;
    }
    dfeSSL_.UseCertificateHTTP = usarCertificado;
    const std::int32_t status = dfeSSL_.HTTPResultCode();
    if (status < 200 || status > 202)
        throw EVIRiDFeException::Create(Format("Http erro %d, baixando Certificado de %s", status, url.c_str()));
    if (baixado.empty())
        throw EVIRiDFeException::Create(Format("Certificado obtido de %s é inválido", url.c_str()));
    dfeSSL_.SetDadosPFX(baixado);
    try {
        LiberarCertificado();
        CarregarCertificadoDeDadosPFX();
    } catch (const std::exception&) {
        throw EVIRiDFeException::Create(Format("Certificado obtido de %s é inválido", url.c_str()));
    }
    // cnpjLocal is empty when there was no local file or its certificate gave no CNPJ, and then
    // nothing is compared. A mismatch raises before the write below, leaving the local file as it
    // was.
    if (!cnpjLocal.empty() && dadosCertificado_.CNPJ != cnpjLocal)
        throw EVIRiDFeException::Create(
            Format("CNPJ do Certificado obtido de %s é diferente do CNPJ atual", url.c_str()));
    // Saving also renews the file's date, which the test above reads on the next load from the
    // URL.
    if (!arquivo.empty()) {
        ForceDirectories(ExtractFilePath(arquivo));
        // The file holds a private key: owner only.
        if (!WriteFileAtomic(arquivo, baixado, 0600))
            throw EVIRiDFeException::Create(
                FalhaDeArquivo("gravar o certificado obtido", arquivo, MotivoFalhaSistema(errno)));
    }
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
    throw EVIRiDFeException::Create(std::string("\"CarregarCertificadoDeDadosPFX\" não implementado em: ") +
                                    NomeClasse());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() { NaoSuportado("CarregarCertificadoDeNumeroSerie"); }

void TDFeSSLCryptClass::LimparCertificado() {
    dadosCertificado_.Limpar();
    listaCertificados_.Clear();
}

std::string TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) { NaoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const std::string&, bool) { NaoSuportado("ValidarHash"); }

bool TDFeSSLCryptClass::ValidarHashComCertificado(std::istream&, TSSLDgst, const std::string&, const std::string&) {
    NaoSuportado("ValidarHashComCertificado");
}

void TDFeSSLCryptClass::LiberarCertificado() {
    LimparCertificado();
    certificadoLido_ = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) { NaoSuportado("CarregarCertificadoPublico"); }

void TDFeSSLCryptClass::CarregarCertificado() {
    LiberarCertificado();
    LimparCertificado();
    // The first source set wins: with both URLPFX and NumeroSerie given, the serial number is not
    // looked at.
    if (!dfeSSL_.URLPFX().empty())
        CarregarCertificadoDeURLPFX();
    else if (!dfeSSL_.DadosPFX().empty())
        CarregarCertificadoDeDadosPFX();
    else if (!dfeSSL_.ArquivoPFX().empty())
        CarregarCertificadoDeArquivoPFX();
    else if (!dfeSSL_.NumeroSerie().empty())
        CarregarCertificadoDeNumeroSerie();
    else
        throw EVIRiDFeException::Create("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    ConcluirCarregamento();
    // Comes last: a loader that raises leaves the flag false, so the next
    // CarregarCertificadoSeNecessario tries again.
    certificadoLido_ = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario() {
    if (!certificadoLido_)
        CarregarCertificado();
}

// Goes by the serial number first, so data filled in without a full load are served as they are;
// once the flag is set, an empty serial number does not start another load.
void TDFeSSLCryptClass::CarregarSeVazio() {
    if (dadosCertificado_.NumeroSerie.empty())
        CarregarCertificadoSeNecessario();
}

// Like the readers after it, this may run a whole load, download included, and so can raise.
DateTime TDFeSSLCryptClass::DataFimValidade() {
    CarregarSeVazio();
    return dadosCertificado_.DataFimValidade;
}
std::string TDFeSSLCryptClass::CNPJ() {
    CarregarSeVazio();
    return dadosCertificado_.CNPJ;
}
std::string TDFeSSLCryptClass::NumeroSerie() {
    CarregarSeVazio();
    return dadosCertificado_.NumeroSerie;
}
std::string TDFeSSLCryptClass::RazaoSocial() {
    CarregarSeVazio();
    return dadosCertificado_.RazaoSocial;
}
std::string TDFeSSLCryptClass::Titular() {
    CarregarSeVazio();
    return dadosCertificado_.Titular();
}
std::string TDFeSSLCryptClass::Emissor() {
    CarregarSeVazio();
    return dadosCertificado_.Emissor();
}
std::string TDFeSSLCryptClass::Certificadora() {
    CarregarSeVazio();
    return dadosCertificado_.Certificadora;
}
TSSLTipoCertificado TDFeSSLCryptClass::Tipo() {
    CarregarSeVazio();
    return dadosCertificado_.Tipo;
}

}  // namespace pdv
