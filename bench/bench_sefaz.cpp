// Signing an NFC-e of 30 items beside its floor (one bare RSA-2048
// signature of a SHA-1 digest) and, at 1, 30, 100 and 990 items, beside
// libxmlsec1 signing the same document in process (parse, sign the
// template, write the text; the key loaded once, as the facade loads its
// certificate once), in turns in the same run; one schema validation of
// the signed document.
#include "bench/assinaturanfce.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "simulators/pki/testpki.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

namespace {

using pdv::bench::AssinadorXmlsec;
using pdv::bench::kSenhaA1;

struct Cenario {
    pdv::sim::TestPki pki;
    std::string pfx, nfce, arquivoPfx, schema;
    Cenario() {
        // The allocator set as the program sets it at start.
        pdv::MantemMemoriaLiberada();
        pfx = pdv::bench::PfxDaLoja(pki);
        arquivoPfx = pki.Folder() + "/loja.pfx";
        pdv::WriteFileAtomic(arquivoPfx, pfx, 0600);
        nfce = pdv::bench::NFCeComItens(30).nfce;
        schema = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4/nfe_v4.00.xsd";
    }
    std::unique_ptr<pdv::TDFeSSL> Facade() const { return pdv::bench::FachadaAssinatura(pfx); }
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
    PKCS12_parse(p12, kSenhaA1.c_str(), &chave, &cert, nullptr);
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

// The facade's signing beside libxmlsec1 in process on the same document
// of 1, 30, 100 and 990 items, in turns; "assinar/xmlsec" is the ratio of
// their processor times (the allocator set as the program sets it).
void BM_AssinarContraXmlsec(benchmark::State& state) {
    const Cenario& c = Dados();
    const pdv::bench::DocumentoAssinatura d = pdv::bench::NFCeComItens(static_cast<int>(state.range(0)));
    auto ssl = c.Facade();
    ssl->CarregarCertificado();
    AssinadorXmlsec xmlsec(c.pfx, kSenhaA1, true);
    if (xmlsec.Assina(d.comModelo, AssinadorXmlsec::Saida::Documento).find("<SignatureValue>") == std::string::npos)
        state.SkipWithError("libxmlsec1 did not sign");
    pdv::bench::TurnosAssinatura t;
    for (auto _ : state)
        pdv::bench::AssinaEmTurno(*ssl, xmlsec, d, t);
    const double n = static_cast<double>(state.iterations());
    state.counters["assinar_us"] = t.tProjeto * 1e6 / n;
    state.counters["xmlsec_us"] = t.tXmlsec * 1e6 / n;
    state.counters["assinar/xmlsec"] = t.tXmlsec > 0 ? t.tProjeto / t.tXmlsec : 0;
}
BENCHMARK(BM_AssinarContraXmlsec)->Arg(1)->Arg(30)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);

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
