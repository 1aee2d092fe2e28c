// Signing an NFC-e of 30 items beside its floor (one bare RSA-2048
// signature of a SHA-1 digest) and, at 1, 30, 100 and 990 items, beside
// libxmlsec1 signing the same document in process (parse, sign the
// template, write the text; the key loaded once, as the facade loads its
// certificate once), in turns in the same run; one schema validation of
// the signed document.
#include "bench/assinadorxmlsec.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

#include <chrono>

#include <memory>
#include <string>

namespace {

using pdv::bench::AssinadorXmlsec;

const std::string kSenha = "bench";

// The test NFC-e with its first item repeated up to itens items, and the
// same document holding the empty template that xmlsec1 signs.
struct Documento {
    std::string nfce, comModelo;
};

Documento ComItens(int itens) {
    const std::string base = *pdv::ReadFileText(PDV_SOURCE_DIR "/fiscal/sefaz/tests/data/nfce.xml");
    const std::size_t ini = base.find("<det nItem=\"1\">");
    const std::size_t fim = base.find("<total>");
    const std::string item = base.substr(ini, base.find("</det>", ini) + 6 - ini);
    std::string texto;
    for (int i = 1; i <= itens; ++i)
        texto += pdv::ReplaceAll(item, "nItem=\"1\"", "nItem=\"" + std::to_string(i) + "\"");
    Documento d;
    d.nfce = base.substr(0, ini) + texto + base.substr(fim);
    d.comModelo = d.nfce;
    d.comModelo.insert(
        d.comModelo.rfind("</NFe>"),
        pdv::MontarModeloAssinatura(pdv::ExtrairURIReferencia(d.nfce, "NFe", "Id"), true, "", pdv::dgstSHA1, ""));
    return d;
}

struct Cenario {
    pdv::sim::TestPki pki;
    std::string pfx, nfce, arquivoPfx, schema;
    Cenario() {
        // The allocator set as the program sets it at start.
        pdv::MantemMemoriaLiberada();
        pdv::sim::TestPki::A1Request r;
        r.commonName = "LOJA TESTE LTDA:11222333000181";
        r.otherNameOid = "2.16.76.1.3.3";
        r.otherNameValue = "11222333000181";
        pfx = pki.MakeA1Pkcs12(r, kSenha, pdv::sim::TestPki::PfxForm::Default);
        arquivoPfx = pki.Folder() + "/loja.pfx";
        pdv::WriteFileAtomic(arquivoPfx, pfx, 0600);
        nfce = ComItens(30).nfce;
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

// The facade's signing beside libxmlsec1 in process on the same document
// of 1, 30, 100 and 990 items, in turns; "assinar/xmlsec" is the ratio of
// their processor times (the allocator set as the program sets it).
void BM_AssinarContraXmlsec(benchmark::State& state) {
    const Cenario& c = Dados();
    const Documento d = ComItens(static_cast<int>(state.range(0)));
    auto ssl = c.Facade();
    ssl->CarregarCertificado();
    AssinadorXmlsec xmlsec(c.pfx, kSenha, true);
    if (xmlsec.Assina(d.comModelo, AssinadorXmlsec::Saida::Documento).find("<SignatureValue>") == std::string::npos)
        state.SkipWithError("libxmlsec1 did not sign");
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double tProjeto = 0, tXmlsec = 0;
    for (auto _ : state) {
        const double t0 = cpu();
        std::string assinado = ssl->Assinar(d.nfce, "NFe", "infNFe");
        const double t1 = cpu();
        std::string referencia = xmlsec.Assina(d.comModelo, AssinadorXmlsec::Saida::Documento);
        const double t2 = cpu();
        benchmark::DoNotOptimize(assinado);
        benchmark::DoNotOptimize(referencia);
        tProjeto += t1 - t0;
        tXmlsec += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["assinar_us"] = tProjeto * 1e6 / n;
    state.counters["xmlsec_us"] = tXmlsec * 1e6 / n;
    state.counters["assinar/xmlsec"] = tXmlsec > 0 ? tProjeto / tXmlsec : 0;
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
