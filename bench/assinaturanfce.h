#pragma once
// What the signing benchmarks share: the store's A1 certificate made by the
// test CA, the signing facade as the program sets it up, the test NFC-e of
// so many items (and the same document holding the empty template that
// libxmlsec1 signs), and one turn of both signers on it, timed in the
// processor time of the thread.

#include "bench/assinadorxmlsec.h"
#include "bench/benchtamanho.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace pdv::bench {

inline const std::string kSenhaA1 = "bench";

// The store's A1 certificate (PKCS#12, password kSenhaA1).
inline std::string PfxDaLoja(const sim::TestPki& pki) {
    sim::TestPki::A1Request r;
    r.commonName = "LOJA TESTE LTDA:11222333000181";
    r.otherNameOid = "2.16.76.1.3.3";
    r.otherNameValue = "11222333000181";
    return pki.MakeA1Pkcs12(r, kSenhaA1, sim::TestPki::PfxForm::Default);
}

// The signing facade as the issuing sets it up, its certificate not yet
// loaded.
inline std::unique_ptr<TDFeSSL> FachadaAssinatura(const std::string& pfx) {
    auto ssl = std::make_unique<TDFeSSL>();
    ssl->SetSSLCryptLib(cryOpenSSL);
    ssl->SetSSLXmlSignLib(xsLibXml2);
    ssl->SetDadosPFX(pfx);
    ssl->SetSenha(kSenhaA1);
    return ssl;
}

struct DocumentoAssinatura {
    std::string nfce, comModelo;
};

// The test NFC-e with its first item repeated up to itens items.
inline DocumentoAssinatura NFCeComItens(int itens) {
    const std::string base = *ReadFileText(PDV_SOURCE_DIR "/fiscal/sefaz/tests/data/nfce.xml");
    const std::size_t ini = base.find("<det nItem=\"1\">");
    const std::size_t fim = base.find("<total>");
    const std::string item = base.substr(ini, base.find("</det>", ini) + 6 - ini);
    std::string texto;
    for (int i = 1; i <= itens; ++i)
        texto += ReplaceAll(item, "nItem=\"1\"", "nItem=\"" + std::to_string(i) + "\"");
    DocumentoAssinatura d;
    d.nfce = base.substr(0, ini) + texto + base.substr(fim);
    d.comModelo = d.nfce;
    d.comModelo.insert(d.comModelo.rfind("</NFe>"),
                       MontarModeloAssinatura(ExtrairURIReferencia(d.nfce, "NFe", "Id"), true, "", dgstSHA1, ""));
    return d;
}

// The processor time and the page faults (minor: memory the kernel hands
// the process) of the facade's signings and of libxmlsec1's, added up.
struct TurnosAssinatura {
    double tProjeto = 0, tXmlsec = 0;
    long faltasProjeto = 0, faltasXmlsec = 0;
};

// One signing of the document by the facade, then one by libxmlsec1.
inline void AssinaEmTurno(TDFeSSL& ssl, AssinadorXmlsec& xmlsec, const DocumentoAssinatura& d, TurnosAssinatura& t) {
    const long f0 = FaltasDePagina();
    const double t0 = SegundosDeCpu();
    std::string assinado = ssl.Assinar(d.nfce, "NFe", "infNFe");
    const double t1 = SegundosDeCpu();
    const long f1 = FaltasDePagina();
    const double t2 = SegundosDeCpu();
    std::string referencia = xmlsec.Assina(d.comModelo, AssinadorXmlsec::Saida::Documento);
    const double t3 = SegundosDeCpu();
    const long f2 = FaltasDePagina();
    benchmark::DoNotOptimize(assinado);
    benchmark::DoNotOptimize(referencia);
    t.tProjeto += t1 - t0;
    t.tXmlsec += t3 - t2;
    t.faltasProjeto += f1 - f0;
    t.faltasXmlsec += f2 - f1;
}

}  // namespace pdv::bench
