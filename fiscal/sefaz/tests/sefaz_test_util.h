#pragma once
// Shared pieces of the signing tests: the test PKI with its A1 files (made
// once per test process, never stored), the test documents, the schema
// folder, xmlsec1 as the outside verifier and the artifact folder.

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dadoslog.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/sefazsim.h"
#include "testsupport/artifacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdv::testes {

inline const std::string kSenha = "s3nh@-A1";
inline const std::string kCNPJ = "11222333000181";
inline const std::string kRazao = "LOJA TESTE LTDA";
inline const std::string kSchemas = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4/";
inline const std::string kDados = PDV_SOURCE_DIR "/fiscal/sefaz/tests/data/";
// The NFC-e consultation address (urlChave) and QR-code address São Paulo
// publishes for homologation: the simulator refuses any other.
inline const std::string kUrlChaveSPHomologacao = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
inline const std::string kQrCodeSPHomologacao = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode";

// Each code the component gives its log hook is the one the line it
// points at tells, so the log reads as the hook decided.
inline void ConfereCodigosDoLog(const std::string& texto, const TVIRiDadosLog& dados) {
    const std::vector<std::string> linhas = SplitLines(texto);
    for (const TVIRiCodigoLog& c : dados.codigos) {
        ASSERT_LT(c.linha, linhas.size()) << texto;
        const std::string& l = linhas[c.linha];
        switch (c.tipo) {
            case TVIRiCodigoLog::TTipo::StatusSefaz:
                EXPECT_EQ(TrimRight(l), "Status Código: " + std::to_string(c.codigo)) << texto;
                break;
            case TVIRiCodigoLog::TTipo::ErroInterno:
                EXPECT_NE(l.find("Erro Interno: " + std::to_string(c.codigo)), std::string::npos) << texto;
                break;
            case TVIRiCodigoLog::TTipo::TimeOut:
                EXPECT_EQ(l.rfind("Timeout", 0), 0u) << texto;
                break;
        }
    }
}

inline sim::TestPki& Pki() {
    static sim::TestPki pki;
    return pki;
}

// A SEFAZ simulator on a free port of 127.0.0.1 with the test PKI's server
// certificate, trusting client certificates of the test CA, its memory in
// the file given (fresh, in memory, without one); empty (with a failure
// recorded) when it cannot start.
inline std::unique_ptr<sim::SefazSim> SimuladorSefaz(const std::string& estadoArquivo = {}) {
    sim::SefazSimConfig c;
    c.certFile = Pki().ServerCertFile();
    c.keyFile = Pki().ServerKeyFile();
    c.clientCaFile = Pki().CaCertFile();
    c.schemasDir = kSchemas;
    c.estadoArquivo = estadoArquivo;
    auto s = std::make_unique<sim::SefazSim>(c);
    if (!s->Start()) {
        ADD_FAILURE() << s->Error();
        return nullptr;
    }
    return s;
}

// The e-CNPJ of the store in one of the three PFX forms, made on first use.
inline const std::string& PfxLoja(sim::TestPki::PfxForm forma = sim::TestPki::PfxForm::Default) {
    static std::map<sim::TestPki::PfxForm, std::string> feitos;
    auto it = feitos.find(forma);
    if (it == feitos.end()) {
        sim::TestPki::A1Request r;
        r.commonName = kRazao + ":" + kCNPJ;
        r.otherNameOid = "2.16.76.1.3.3";
        r.otherNameValue = kCNPJ;
        it = feitos.emplace(forma, Pki().MakeA1Pkcs12(r, kSenha, forma)).first;
    }
    return it->second;
}

inline std::string Ler(const std::string& arquivo) {
    auto texto = ReadFileText(arquivo);
    return texto ? *texto : std::string();
}

inline std::string Documento(const std::string& nome) { return Ler(kDados + nome); }

// A facade as the fiscal component sets it up: OpenSSL and libxml2.
inline std::unique_ptr<TDFeSSL> NovoSSL(const std::string& pfx = PfxLoja(), TSSLDgst dgst = dgstSHA1) {
    auto ssl = std::make_unique<TDFeSSL>();
    ssl->SetSSLCryptLib(cryOpenSSL);
    ssl->SetSSLXmlSignLib(xsLibXml2);
    ssl->SetDadosPFX(pfx);
    ssl->SetSenha(kSenha);
    ssl->SSLDgst = dgst;
    return ssl;
}

// Writes the document into $PDV_TEST_ARTIFACTS, when that names a folder,
// in a folder of its own with the test CA that signed it as ca.pem (each
// test process makes its own CA).
inline void GravarArtefato(const std::string& nome, const std::string& conteudo) {
    if (testing::ArtifactsFolder().empty())
        return;
    const std::string destino = "sefaz/" + ExtractFileNameWithoutExt(nome) + "/";
    testing::WriteArtifact(destino + nome, conteudo);
    testing::WriteArtifact(destino + "ca.pem", Ler(Pki().CaCertFile()));
}

// xmlsec1's verdict on a signed NF-e family document, trusting only the test
// CA; idAttr names the signed element's Id attribute ("infNFe", "infEvento").
inline bool XmlsecVerifica(const std::string& xml, const std::string& elemento = "infNFe") {
    const std::string arquivo = Pki().Folder() + "/verificar.xml";
    if (!WriteFileAtomic(arquivo, xml))
        return false;
    const ProcessResult r =
        RunProcess("xmlsec1", {"--verify", "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:" + elemento,
                               "--trusted-pem", Pki().CaCertFile(), arquivo});
    return r.started && r.exitCode == 0;
}

// The text between <tag> and the first </tag>; empty when either is missing.
inline std::string ConteudoEntre(const std::string& xml, const std::string& tag) {
    const std::size_t a = xml.find("<" + tag + ">");
    const std::size_t b = xml.find("</" + tag + ">");
    if (a == std::string::npos || b == std::string::npos)
        return {};
    return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

inline int Contar(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

// The message of the EVIRiDFeException that f raises.
inline std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVIRiDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

// A stand-in transport: every request gets a fixed status and body; it
// notes what it was asked.
class HttpFixo : public TDFeSSLHttpClass {
public:
    HttpFixo(TDFeSSL& ssl, int status, std::string corpo)
        : TDFeSSLHttpClass(ssl), status_(status), corpo_(std::move(corpo)) {}
    bool ExecutarRequisicao() override {
        PrepararRequisicao();
        ++chamadas;
        metodo = Metodo;
        cabecalho = CabecalhoEnvio;
        comCertificado = DFeSSL().UseCertificateHTTP;
        HTTPResultCode = status_;
        DadosResposta = corpo_;
        return true;
    }
    std::string LerDescricaoErro() override { return "descricao"; }

    int chamadas = 0;
    bool comCertificado = true;
    std::string metodo;
    std::vector<std::string> cabecalho;

private:
    int status_;
    std::string corpo_;
};

// Puts a HttpFixo in the facade and returns it.
inline HttpFixo& Transporte(TDFeSSL& ssl, int status, const std::string& corpo) {
    auto http = std::make_unique<HttpFixo>(ssl, status, corpo);
    HttpFixo& ref = *http;
    ssl.DefinirSSLHttpClass(std::move(http));
    return ref;
}

}  // namespace pdv::testes
