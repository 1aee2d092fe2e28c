// The fiscal part of a sale at 1, 10, 100 and 990 items: the NFC-e of a
// sale stored in the station's SQLite file built, signed, checked against
// its schema, sent to the SEFAZ simulator over mutual TLS on 127.0.0.1 and
// its answer stored, beside a reference in the same run, in turns, doing
// the same work its own best way: the document signed by libxmlsec1 in
// process, checked by libxml2 against the same schema (read once), posted
// by libcurl on a connection kept between requests, and the answer written
// to a file and forced to the disk.
// Before its post the reference, as the project, puts the signed document
// on the disk (its file and folder forced, on a thread of its own, while
// the document is checked) and commits the sale's row naming its key on
// an SQLite file in write-ahead log with every commit forced; it keeps,
// as the project does in its saved-files folder, a copy of the request
// and one of the answer (written, not forced). The reference sends the
// project's document under another series (key, check digit and QR code's
// hash made anew), so that SEFAZ authorises it as a new document with the
// same work it does for the project's, rather than answer a duplicate
// after the signature. "projeto/referencia" is the ratio of the medians of
// the elapsed times (the syncs are part of the cost: the project's are the
// signed file and its folder with the row naming its key before the send,
// then the authorised file and its folder, the sale's commit after it not
// waiting for the disk; the reference's, the same signed file, folder and
// row before the post, then its answer).
// The issuing also uploads the authorised document to the back office the
// station is logged in to (the back-office simulator on 127.0.0.1): the
// system ping of the reachability host (started as the issuing starts, so
// that it runs while the document is made and SEFAZ answers), then the
// POST on a kept connection. The reference does the same upload its own
// best way: the same form posted by libcurl on a second kept connection,
// no ping process. Both sides thus time the same work, the upload included
// ("subidas_*": the documents each uploaded). At 990 items the document is
// larger than the 500 KB SEFAZ takes in a message: the project refuses to
// send it and issues it off line, with no upload (the reference posts it
// to SEFAZ all the same, and uploads nothing either), so that row compares
// unlike work.
#include "bench/assinadorxmlsec.h"
#include "bench/benchtamanho.h"
#include "bench/retaguardabench.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/codes/conversao.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "simulators/backoffice/backofficesim.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using pdv::bench::AssinadorXmlsec;

using Relogio = std::chrono::steady_clock;

using pdv::bench::Mediana;
using pdv::bench::Segundos;

std::size_t Acumula(char* p, std::size_t t, std::size_t n, void* dado) {
    static_cast<std::string*>(dado)->append(p, t * n);
    return t * n;
}

// libcurl with one handle, so one connection, kept between requests.
// With a pfx, the client certificate of mutual TLS; with a user, HTTP
// basic authentication.
class PostagemCurl {
public:
    PostagemCurl(const std::string& url, const std::string& ca, const std::string& pfx, const std::string& senha,
                 const std::string& tipo = "application/soap+xml; charset=utf-8", const std::string& usuario = "")
        : url_(url) {
        curl_ = curl_easy_init();
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
        if (!pfx.empty()) {
            curl_blob blob{const_cast<char*>(pfx.data()), pfx.size(), CURL_BLOB_COPY};
            curl_easy_setopt(curl_, CURLOPT_SSLCERT_BLOB, &blob);
            curl_easy_setopt(curl_, CURLOPT_SSLCERTTYPE, "P12");
            curl_easy_setopt(curl_, CURLOPT_KEYPASSWD, senha.c_str());
        } else if (!usuario.empty()) {
            curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl_, CURLOPT_USERNAME, usuario.c_str());
            curl_easy_setopt(curl_, CURLOPT_PASSWORD, senha.c_str());
        }
        cabecalhos_ = curl_slist_append(cabecalhos_, ("Content-Type: " + tipo).c_str());
        cabecalhos_ = curl_slist_append(cabecalhos_, "Expect:");
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, cabecalhos_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Acumula);
    }
    ~PostagemCurl() {
        curl_slist_free_all(cabecalhos_);
        curl_easy_cleanup(curl_);
    }
    // The answer's body; empty on a failure.
    std::string Post(const std::string& corpo) {
        std::string resposta;
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, corpo.data());
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &resposta);
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK ||
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            return {};
        return resposta;
    }

    CURL* Handle() const { return curl_; }

private:
    std::string url_;
    CURL* curl_ = nullptr;
    curl_slist* cabecalhos_ = nullptr;
};

// The answer stored as a document is: written and forced to the disk.
bool GravaSincronizado(const std::string& arquivo, const std::string& texto) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The signed document forced to the disk, file and folder, before it
// leaves.
bool GravaComPasta(const std::string& arquivo, const std::string& texto) {
    if (!GravaSincronizado(arquivo, texto))
        return false;
    const int fd = ::open(pdv::ExtractFilePath(arquivo).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The signed document checked against the NFe schema by libxml2, the
// schema read once.
class ValidadorReferencia {
public:
    explicit ValidadorReferencia(const std::string& xsd) {
        if (xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(xsd.c_str())) {
            schema_ = xmlSchemaParse(p);
            xmlSchemaFreeParserCtxt(p);
        }
        if (schema_)
            contexto_ = xmlSchemaNewValidCtxt(schema_);
    }
    ~ValidadorReferencia() {
        if (contexto_)
            xmlSchemaFreeValidCtxt(contexto_);
        if (schema_)
            xmlSchemaFree(schema_);
    }
    bool Valido(const std::string& xml) {
        if (!contexto_)
            return false;
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        const bool ok = doc && xmlSchemaValidateDoc(contexto_, doc) == 0;
        xmlFreeDoc(doc);
        return ok;
    }

private:
    xmlSchemaPtr schema_ = nullptr;
    xmlSchemaValidCtxtPtr contexto_ = nullptr;
};

// A copy for the record (the request, the answer): written, not forced.
bool GravaCopia(const std::string& arquivo, const std::string& texto) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    return ::close(fd) == 0 && ok;
}

// The reference's sale row: an SQLite file in write-ahead log whose every
// commit is forced to the disk, as the station's.
class LinhaReferencia {
public:
    explicit LinhaReferencia(const std::string& arquivo) {
        if (sqlite3_open(arquivo.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_,
                         "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; CREATE TABLE IF NOT EXISTS venda "
                         "(num INTEGER PRIMARY KEY, chave TEXT)",
                         nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO venda (num, chave) VALUES (?, ?)", -1, &grava_, nullptr) !=
                SQLITE_OK)
            grava_ = nullptr;
    }
    ~LinhaReferencia() {
        sqlite3_finalize(grava_);
        sqlite3_close(db_);
    }
    bool Grava(int num, const std::string& chave) {
        if (!grava_)
            return false;
        sqlite3_reset(grava_);
        sqlite3_bind_int(grava_, 1, num);
        sqlite3_bind_text(grava_, 2, chave.c_str(), static_cast<int>(chave.size()), SQLITE_TRANSIENT);
        return sqlite3_step(grava_) == SQLITE_DONE;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* grava_ = nullptr;
};

// The form value with every byte but the unreserved ones as "%XX".
std::string Formulario(CURL* curl, const std::string& valor) {
    char* c = curl_easy_escape(curl, valor.data(), static_cast<int>(valor.size()));
    std::string r = c ? c : "";
    curl_free(c);
    return r;
}

// The back-office simulator the bench's station logs in to, so that the
// issuing's upload of each document lands there; the reachability host is
// 127.0.0.1, which the system ping reaches. The failure's text, empty when
// logged in.
std::string LigaRetaguarda(pdv::testes::BancadaEmissao& b, std::unique_ptr<pdv::sim::BackofficeSimulator>& sim) {
    pdv::sim::BackofficeSimConfig bo;
    bo.v2Port = -1;
    bo.certFile = pdv::testes::Pki().ServerCertFile();
    bo.keyFile = pdv::testes::Pki().ServerKeyFile();
    bo.tenant = "LojaCentro";
    bo.operators = {{7, "maria", pdv::MD5Hex("SENHA1")}};
    sim = std::make_unique<pdv::sim::BackofficeSimulator>(bo);
    if (!sim->Start())
        return "back office: " + sim->Error();
    const pdv::Status s =
        pdv::bench::EntraNaRetaguarda(b.retaguarda, sim->Port(), pdv::testes::Pki().CaCertFile(), "bench-venda-fiscal");
    return s.ok() ? std::string() : "login: " + s.text();
}

// The signed NFe of a stored nfeProc again as the template xmlsec signs.
std::string ComoModelo(const std::string& nfeProc) {
    const std::size_t ini = nfeProc.find("<NFe");
    const std::size_t fim = nfeProc.find("</NFe>");
    const std::size_t sig = nfeProc.find("<Signature");
    if (ini == std::string::npos || fim == std::string::npos || sig == std::string::npos || sig > fim)
        return {};
    std::string nfe = nfeProc.substr(ini, sig - ini);
    nfe += pdv::MontarModeloAssinatura(pdv::ExtrairURIReferencia(nfe + "</NFe>", "NFe", "Id"), true, "", pdv::dgstSHA1,
                                       "");
    return nfe + "</NFe>";
}

// The reference's own document: the project's under another series, so
// that SEFAZ takes it as a new one and does for it all it does for the
// project's (checks of the QR code and the totals, the protocol kept)
// rather than answer a duplicate early. The key, its check digit and the
// QR code's hash (the test issuer's CSC) follow the series.
std::string OutraSerie(const std::string& modelo, const std::string& chave) {
    const std::string serie = "088";
    std::string nova = chave.substr(0, 22) + serie + chave.substr(25, 18);
    nova += pdv::Modulo11(nova);
    std::string doc = pdv::ReplaceAll(modelo, chave, nova);
    doc = pdv::ReplaceAll(doc, "<serie>" + std::to_string(std::stoi(chave.substr(22, 3))) + "</serie>",
                          "<serie>" + std::to_string(std::stoi(serie)) + "</serie>");
    doc = pdv::ReplaceAll(doc, "<cDV>" + chave.substr(43, 1) + "</cDV>", "<cDV>" + nova.substr(43, 1) + "</cDV>");
    const std::size_t qr = doc.find("<qrCode>"), p = doc.find("p=" + nova, qr);
    const std::size_t fim = doc.find_first_of("]<", p);
    const std::size_t hash =
        p == std::string::npos || fim == std::string::npos ? std::string::npos : doc.rfind('|', fim);
    if (qr == std::string::npos || hash == std::string::npos || hash < p)
        return {};
    const std::string dados = doc.substr(p + 2, hash - p - 2) + pdv::testes::kCSCEmissao;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_Digest(dados.data(), dados.size(), digest, &tamanho, EVP_sha1(), nullptr) != 1)
        return {};
    return doc.replace(hash + 1, fim - hash - 1,
                       pdv::TextoParaHex(std::string_view(reinterpret_cast<const char*>(digest), tamanho)));
}

std::string Envelope(const std::string& nfe) {
    return "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">"
           "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" +
           nfe + "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

void BM_VendaFiscalContraReferencia(benchmark::State& state) {
    const int itens = static_cast<int>(state.range(0));
    pdv::testes::BancadaEmissao b;
    pdv::testes::DANFCeImpressos danfce;
    b.nfe.SetDANFE(&danfce);
    std::unique_ptr<AssinadorXmlsec> xmlsec;  // once the simulator has started libxmlsec1
    PostagemCurl curl("https://127.0.0.1:" + std::to_string(b.sefaz->Port()) + "/ws/NFeAutorizacao4.asmx",
                      pdv::testes::Pki().CaCertFile(), pdv::testes::PfxLoja(), pdv::testes::kSenha);
    std::unique_ptr<pdv::sim::BackofficeSimulator> retaguarda;
    if (const std::string falha = LigaRetaguarda(b, retaguarda); !falha.empty()) {
        state.SkipWithError(falha.c_str());
        return;
    }
    PostagemCurl nuvem("https://localhost:" + std::to_string(retaguarda->Port()) + "/cupons/",
                       pdv::testes::Pki().CaCertFile(), "", b.retaguarda.Token, "application/x-www-form-urlencoded",
                       std::to_string(b.retaguarda.PontoVenda->IdUsuario));
    int enviadosProjeto = 0, enviadosReferencia = 0;
    const std::string respostas = b.Pasta() + "referencia/";
    pdv::ForceDirectories(respostas);
    const std::string assinados = b.Pasta() + "referencia-assinados/";
    pdv::ForceDirectories(assinados);
    const std::string copias = b.Pasta() + "referencia-copias/";
    pdv::ForceDirectories(copias);
    LinhaReferencia linha(b.Pasta() + "referencia.db3");
    ValidadorReferencia validador(b.nfe.Configuracoes().Arquivos().PathSchemas() + "nfe_v4.00.xsd");
    std::vector<double> tProjeto, tReferencia;
    int num = 0;
    for (auto _ : state) {
        ++num;
        b.NovaVenda(num, "1.00", itens);
        danfce.impressos.clear();
        const auto t0 = Relogio::now();
        const pdv::Status s = b.Emitir(num);
        const auto t1 = Relogio::now();
        if (!s.ok() || b.nfe.NotasFiscais().Count() != 1) {
            state.SkipWithError(("a venda não foi emitida: " + s.text()).c_str());
            break;
        }
        // What the project uploaded, the reference uploads.
        const bool subiu = b.Linha(num).enviado == 1;
        if (subiu)
            ++enviadosProjeto;
        const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
        const std::string guardado = pdv::testes::LerArquivo(b.ArquivoDaChave(chave));
        const std::string modelo = OutraSerie(ComoModelo(guardado), chave);
        if (modelo.empty()) {
            state.SkipWithError("o XML da venda não foi guardado");
            break;
        }
        if (!xmlsec)
            xmlsec = std::make_unique<AssinadorXmlsec>(pdv::testes::PfxLoja(), pdv::testes::kSenha, false);
        const auto t2 = Relogio::now();
        const std::string assinado = xmlsec->Assina(modelo, AssinadorXmlsec::Saida::Raiz);
        auto assinadoNoDisco =
            std::async(std::launch::async, [&] { return GravaComPasta(assinados + chave + "-nfe.xml", assinado); });
        // Checked against the schema while it goes to the disk, as the
        // project's (which does not check one larger than SEFAZ takes),
        // and only then named by the row.
        const bool valido = assinado.size() > pdv::TNFeRecepcao::kTamanhoMaximoDadosMsg || validador.Valido(assinado);
        const bool linhaGravada = valido && linha.Grava(num, chave);
        const bool noDisco = assinadoNoDisco.get() && linhaGravada;
        const std::string envelope = Envelope(assinado);
        const std::string lote = copias + std::to_string(num);
        const bool copiado = noDisco && GravaCopia(lote + "-env-lot.xml", envelope);
        const std::string resposta = copiado ? curl.Post(envelope) : std::string();
        const bool gravou = GravaSincronizado(respostas + chave + "-pro-rec.xml", resposta) &&
                            GravaCopia(lote + "-pro-lot.xml", resposta);
        const std::string subida =
            !subiu ? std::string()
                   : nuvem.Post("xml=" + Formulario(nuvem.Handle(), guardado) +
                                "&id_venda=" + Formulario(nuvem.Handle(), "bench-venda-fiscal:" + std::to_string(num)));
        const auto t3 = Relogio::now();
        if (!subida.empty())
            ++enviadosReferencia;
        // SEFAZ authorised it, as it did the project's (at 990 items both
        // documents are over its limit).
        const bool autorizado = resposta.find("<cStat>100</cStat>") != std::string::npos;
        if (assinado.empty() || !valido || (itens < 990 && !autorizado) ||
            resposta.find("<cStat>") == std::string::npos || !gravou || subiu == subida.empty()) {
            state.SkipWithError("a referência não obteve resposta");
            break;
        }
        tProjeto.push_back(Segundos(t0, t1));
        tReferencia.push_back(Segundos(t2, t3));
        state.SetIterationTime(Segundos(t0, t1));
    }
    const double p = Mediana(tProjeto), r = Mediana(tReferencia);
    state.counters["projeto_ms"] = p * 1e3;
    state.counters["referencia_ms"] = r * 1e3;
    state.counters["projeto/referencia"] = r > 0 ? p / r : 0;
    state.SetLabel(itens >= 990
                       ? "off line no projeto: trabalho diferente"
                       : "subida à retaguarda nos dois lados (referência: libcurl, conexão mantida, sem ping)");
    state.counters["subidas_projeto"] = enviadosProjeto;
    state.counters["subidas_referencia"] = enviadosReferencia;
    b.nfe.SetDANFE(nullptr);
}
BENCHMARK(BM_VendaFiscalContraReferencia)
    ->Apply([](benchmark::internal::Benchmark* bm) {
        for (int n : {1, 10, 100, 990})
            if (n <= pdv::bench::Tamanho(990, 10))
                bm->Arg(n);
    })
    ->UseManualTime()
    ->MinTime(pdv::bench::Tamanho(1, 0) ? 2.0 : 0.01)
    ->Unit(benchmark::kMillisecond);

}  // namespace
