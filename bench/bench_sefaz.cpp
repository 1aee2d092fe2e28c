// Signing an NFC-e of 30 items beside its floor (one bare RSA-2048
// signature of a SHA-1 digest) and beside xmlsec1 signing the same document;
// one schema validation of the signed document.
#include "fiscal/sefaz/dfessl.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

namespace {

const std::string kSenha = "bench";

struct Cenario {
    pdv::sim::TestPki pki;
    std::string pfx, nfce, arquivoPfx, modelo, schema;
    Cenario() {
        pdv::sim::TestPki::A1Request r;
        r.commonName = "LOJA TESTE LTDA:11222333000181";
        r.otherNameOid = "2.16.76.1.3.3";
        r.otherNameValue = "11222333000181";
        pfx = pki.MakeA1Pkcs12(r, kSenha, pdv::sim::TestPki::PfxForm::Default);
        arquivoPfx = pki.Folder() + "/loja.pfx";
        pdv::WriteFileAtomic(arquivoPfx, pfx, 0600);
        // The test NFC-e with its first item repeated up to 30 items.
        const std::string base = *pdv::ReadFileText(PDV_SOURCE_DIR "/fiscal/sefaz/tests/data/nfce.xml");
        const std::size_t ini = base.find("<det nItem=\"1\">");
        const std::size_t fim = base.find("<total>");
        const std::string item = base.substr(ini, base.find("</det>", ini) + 6 - ini);
        std::string itens;
        for (int i = 1; i <= 30; ++i)
            itens += pdv::ReplaceAll(item, "nItem=\"1\"", "nItem=\"" + std::to_string(i) + "\"");
        nfce = base.substr(0, ini) + itens + base.substr(fim);
        // xmlsec1 signs a document holding the empty template.
        modelo = pki.Folder() + "/modelo.xml";
        std::string comModelo = nfce;
        comModelo.insert(
            comModelo.rfind("</NFe>"),
            pdv::MontarModeloAssinatura(pdv::ExtrairURIReferencia(nfce, "NFe", "Id"), true, "", pdv::dgstSHA1, ""));
        pdv::WriteFileAtomic(modelo, comModelo);
        schema = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4/nfe_v4.00.xsd";
    }
    std::unique_ptr<pdv::TDFeSSL> Facade() const {
        auto ssl = std::make_unique<pdv::TDFeSSL>();
        ssl->SetSSLCryptLib(pdv::cryOpenSSL);
        ssl->SetSSLXmlSignLib(pdv::xsLibXml2);
        ssl->SetDadosPFX(pfx);
        ssl->SetSenha(kSenha);
        return ssl;
    }
};

Cenario& Dados() {
    static Cenario c;
    return c;
}

void BM_AssinarNFCe30Itens(benchmark::State& state) {
    auto ssl = Dados().Facade();
    ssl->CarregarCertificado();
    for (auto _ : state) {
        std::string assinado = ssl->Assinar(Dados().nfce, "NFe", "infNFe");
        benchmark::DoNotOptimize(assinado);
    }
}
BENCHMARK(BM_AssinarNFCe30Itens)->Unit(benchmark::kMicrosecond);

// The floor: RSA-2048 PKCS#1 v1.5 over a SHA-1 digest already computed.
void BM_PisoAssinaturaRSA2048(benchmark::State& state) {
    const std::string& pfx = Dados().pfx;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pfx.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    PKCS12_parse(p12, kSenha.c_str(), &chave, &cert, nullptr);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>("SignedInfo"), 10, digest);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(chave, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1());
    unsigned char assinatura[512];
    for (auto _ : state) {
        std::size_t n = sizeof assinatura;
        EVP_PKEY_sign(ctx, assinatura, &n, digest, sizeof digest);
        benchmark::DoNotOptimize(assinatura);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(chave);
    X509_free(cert);
    PKCS12_free(p12);
}
BENCHMARK(BM_PisoAssinaturaRSA2048)->Unit(benchmark::kMicrosecond);

// xmlsec1 as a process on the same document (its start-up included).
void BM_Xmlsec1Sign(benchmark::State& state) {
    const Cenario& c = Dados();
    const std::string saida = c.pki.Folder() + "/assinado.xml";
    for (auto _ : state) {
        const pdv::ProcessResult r =
            pdv::RunProcess("xmlsec1", {"--sign", "--pkcs12", c.arquivoPfx, "--pwd", kSenha, "--id-attr:Id",
                                        "http://www.portalfiscal.inf.br/nfe:infNFe", "--output", saida, c.modelo});
        if (r.exitCode != 0)
            state.SkipWithError("xmlsec1 --sign failed");
    }
}
BENCHMARK(BM_Xmlsec1Sign)->Unit(benchmark::kMicrosecond);

void BM_ValidarSchemaNFCe(benchmark::State& state) {
    auto ssl = Dados().Facade();
    const std::string assinado = ssl->Assinar(Dados().nfce, "NFe", "infNFe");
    std::string erro;
    if (!ssl->Validar(assinado, Dados().schema, erro))  // the schema is parsed here, once
        state.SkipWithError(erro.c_str());
    for (auto _ : state) {
        bool ok = ssl->Validar(assinado, Dados().schema, erro);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ValidarSchemaNFCe)->Unit(benchmark::kMicrosecond);

}  // namespace
