/*
 * Runs an HTTPS server that plays the tax authorisers' web services. Start checks memory and
 * schemas, binds the port and gives POST and GET requests to one handler, which builds a
 * SefazRequisicao. Atender routes it by host and path, reads the envelope, validates the document
 * and calls the registered responder, whose text Prefixar and Envelope dress for the way back. A
 * configured fault may then alter or cut the answer, and Registrar records the request. Services
 * are copied from a process-wide registry at construction; prefixes, services and recorded
 * requests share mutex_, while Servidor has its own mutex for stopping.
 */
#include "simulators/sefaz/sefazsim.h"

#include "simulators/fechaconexoes.h"
#include "simulators/portaexclusiva.h"
#include "simulators/sefaz/assinaturaxmlsec.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pdv::sim {

namespace {

const char* const kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
const char* const kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";
const char* const kTipoSoap12 = "application/soap+xml; charset=utf-8";
const char* const kTipoSoap11 = "text/xml; charset=utf-8";
// The server's payload limit, and times four the point where unpacking stops. It lies well above
// kLimiteMensagem so that a message of 600 KB still gets in and its service can answer it with
// 214.
constexpr std::size_t kMaxCorpo = 8u << 20;  // far above the authorisers' own limits
// The authorisers' limit of a message: a larger one is answered 214.
constexpr std::size_t kLimiteMensagem = 500u * 1024;

// A static inside a function is built on first use. Services register from static initialisers of
// other source files, whose order against this one is not fixed, so a plain global might not exist
// yet; MutexRegistro follows the same pattern.
std::vector<SefazServicoDef>& Registro() {
    static std::vector<SefazServicoDef> registro;
    return registro;
}
std::mutex& MutexRegistro() {
    static std::mutex m;
    return m;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which the
// bytes of UTF-8 accents can be.
std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) { return Minusculas(a) == Minusculas(b); }

// Schema errors gathered while validating.
void JuntarErro(void* ctx, const char* fmt, ...) {
    // A single message is cut at 1023 characters. libxml2 may report several errors for one
    // document, so they are appended to the string passed as context.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    static_cast<std::string*>(ctx)->append(buf);
}

// Swallows the schema parser's messages; the caller learns of a failure from the null schema.
void Silencio(void*, const char*, ...) {}

// Parsed schemas, shared by every simulator of the process (a parsed schema
// is only read while validating). Null when the file does not parse.
struct Schemas {
    std::mutex mutex;
    // Keyed by the name ArquivoSchema builds. A null is kept too, so a schema that failed to load
    // is not tried again in this process.
    std::map<std::string, xmlSchemaPtr> porArquivo;
    // Runs at process exit, as the one instance is a static in Schema. xmlSchemaFree ignores the
    // null entries of failed loads.
    ~Schemas() {
        for (auto& [arquivo, schema] : porArquivo)
            xmlSchemaFree(schema);
    }
};

// A schema file, or (texto given) a schema the simulator carries in memory
// under that name.
xmlSchemaPtr Schema(const std::string& arquivo, const std::string& texto = {}) {
    static Schemas schemas;
    // Held during the parsing as well, so two simulators starting together do not load one file
    // twice. Entries stay until process exit, which keeps the returned pointer valid after the
    // lock is gone.
    std::lock_guard<std::mutex> trava(schemas.mutex);
    auto& cache = schemas.porArquivo;
    auto it = cache.find(arquivo);
    if (it == cache.end()) {
        xmlSchemaPtr s = nullptr;
        if (!texto.empty()) {
            xmlSchemaParserCtxtPtr pc = xmlSchemaNewMemParserCtxt(texto.data(), static_cast<int>(texto.size()));
            xmlSchemaSetParserErrors(pc, Silencio, Silencio, nullptr);
            s = pc ? xmlSchemaParse(pc) : nullptr;
            xmlSchemaFreeParserCtxt(pc);
        } else if (std::filesystem::is_regular_file(arquivo)) {
            // Opened by its path, so that relative includes inside the schema resolve against its
            // own folder.
            xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arquivo.c_str());
            xmlSchemaSetParserErrors(pc, Silencio, Silencio, nullptr);
            s = pc ? xmlSchemaParse(pc) : nullptr;
            xmlSchemaFreeParserCtxt(pc);
        }
        it = cache.emplace(arquivo, s).first;
    }
    return it->second;
}

// The result is both the path to read and the cache key. The prefix "embutido:" keeps a schema
// carried in memory apart from a file of the same name in the schemas folder.
std::string ArquivoSchema(const SefazSimConfig& config, const SefazServicoDef& def) {
    return def.schemaTexto.empty() ? config.schemasDir + "/" + def.schema : "embutido:" + def.schema;
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Neither the network nor entity expansion; a DTD is refused by the caller.
DocPtr Ler(const std::string& texto) {
    // Without XML_PARSE_NOENT entity references are not replaced by their text, and without
    // XML_PARSE_RECOVER malformed text gives null instead of a partial tree.
    return DocPtr(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "req.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Takes a null node, so the result of a failed lookup can be passed straight in. A null ns accepts
// an element of whatever name-space, or of none.
bool Nomeado(const xmlNode* no, std::string_view local, const char* ns) {
    return no && no->type == XML_ELEMENT_NODE && local == reinterpret_cast<const char*>(no->name) &&
           (!ns || (no->ns && xmlStrEqual(no->ns->href, BAD_CAST ns)));
}

// Steps over the text nodes that indentation leaves between elements; a null parent gives null.
const xmlNode* PrimeiroElemento(const xmlNode* pai) {
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// Searches direct children only and ignores their name-space. Null in gives null out, so a path
// can be followed without a test at each step.
const xmlNode* Filho(const xmlNode* pai, std::string_view local) {
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (Nomeado(c, local, nullptr))
            return c;
    return nullptr;
}

// xmlNodeGetContent joins the text of all descendants into a new string, which has to be freed
// here.
std::string Conteudo(const xmlNode* no) {
    if (!no)
        return {};
    xmlChar* t = xmlNodeGetContent(no);
    std::string r = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return r;
}

// The two zeros ask for no indentation: added blanks would change the content that a signature
// inside the node covers.
std::string Texto(xmlDoc* doc, xmlNode* no) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, doc, no, 0, 0);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

std::string PemDoCliente(const httplib::Request& rq) {
    if (!rq.ssl)
        return {};
    // The get1 form returns a counted reference, which the X509_free below gives back. The PEM
    // bytes belong to the BIO and are copied into r before it is freed.
    X509* cert = SSL_get1_peer_certificate(rq.ssl);
    if (!cert)
        return {};
    std::string r;
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        if (PEM_write_bio_X509(bio, cert) == 1) {
            char* dados = nullptr;
            const long n = BIO_get_mem_data(bio, &dados);
            r.assign(dados, static_cast<std::size_t>(n));
        }
        BIO_free(bio);
    }
    X509_free(cert);
    return r;
}

// The colons of a bracketed IPv6 address are not a port separator: "[::1]:8443" gives "[::1]",
// while "localhost:8443" gives "localhost". A host without a port comes back whole.
std::string SemPorta(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t fim = host.find(']');
        return host.substr(0, fim == std::string::npos ? std::string::npos : fim + 1);
    }
    return host.substr(0, host.find(':'));
}

// Base64 text of a gzip stream, unpacked; nullopt when it is neither.
std::optional<std::string> Descompactar(const std::string& base64) {
    std::string bruto = DecodificarBase64(base64);
    if (bruto.empty())
        return std::nullopt;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a bare deflate
    // or zlib stream is refused.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(bruto.data());
    z.avail_in = static_cast<uInt>(bruto.size());
    std::string r;
    char buf[16384];
    int rc = Z_OK;
    // Unpacks in pieces of 16 KB until the stream ends, fails or has produced 32 MB (four times
    // kMaxCorpo), so a small compressed body cannot fill the memory. A stream stopped at that
    // bound or cut short has not reached Z_STREAM_END and yields nullopt below.
    while (rc == Z_OK && r.size() < kMaxCorpo * 4) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        r.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return r;
}

// SOAP 1.1 clients send the action in quotes. One surrounding pair is removed; a single unmatched
// quote stays.
std::string SemAspas(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// The operation names the states and the national environment publish for
// each service (the same message under either name): a client may ask for
// any of them, and is answered with the result element of the one it asked.
const std::map<std::string, std::vector<std::string>>& OperacoesPublicadas() {
    // Atender adds these names to those of the matched addresses. A service without an entry here
    // is still served under its published names.
    static const std::map<std::string, std::vector<std::string>> operacoes = {
        {"NfeStatusServico", {"nfeStatusServicoNF"}},
        {"NfeAutorizacao", {"nfeAutorizacaoLote", "nfeAutorizacaoLoteZip"}},
        {"NfeRetAutorizacao", {"nfeRetAutorizacaoLote", "nfeRetAutorizacao"}},
        {"NfeConsultaProtocolo", {"nfeConsultaNF"}},
        {"NfeInutilizacao", {"nfeInutilizacaoNF"}},
        {"NfeConsultaCadastro", {"consultaCadastro", "consultaCadastro4"}},
        {"RecepcaoEvento", {"nfeRecepcaoEvento", "nfeRecepcaoEventoNF"}},
        {"RecepcaoEPEC", {"nfeRecepcaoEvento", "nfeRecepcaoEventoNF"}},
        {"NfeDistribuicaoDFe", {"nfeDistDFeInteresse"}},
        {"CscNFCe", {"admCscNFCe"}},
    };
    return operacoes;
}

// The result element of an operation as its publisher writes it: the
// national environment's own names for its event and distribution
// operations (the distribution wrapped in its response element), the
// states' nfeResultMsg for the rest.
struct ElementoResultado {
    std::string envoltorio;  // "" or the response element around it
    std::string nome;
};
ElementoResultado ResultadoDe(const std::string& metodo) {
    // Compared without case, because the name may be the client's own spelling, taken from its
    // SOAPAction or wrapper element.
    if (IguaisSemCaixa(metodo, "nfeRecepcaoEventoNF"))
        return {"", "nfeRecepcaoEventoNFResult"};
    if (IguaisSemCaixa(metodo, "nfeDistDFeInteresse"))
        return {"nfeDistDFeInteresseResponse", "nfeDistDFeInteresseResult"};
    return {"", "nfeResultMsg"};
}

}  // namespace

// ---- registration and answer helpers ----

bool RegistrarServicoSefaz(SefazServicoDef def) {
    std::lock_guard<std::mutex> trava(MutexRegistro());
    auto& r = Registro();
    // A later registration under the same key replaces the earlier one, so a key occurs once in
    // the list.
    r.erase(std::remove_if(r.begin(), r.end(), [&](const SefazServicoDef& d) { return d.servico == def.servico; }),
            r.end());
    r.push_back(std::move(def));
    return true;
}

// Returns a copy, so the caller goes through it without holding the lock.
std::vector<SefazServicoDef> ServicosSefazRegistrados() {
    std::lock_guard<std::mutex> trava(MutexRegistro());
    return Registro();
}

// Quotes are escaped too, so the result also fits an attribute value. Working byte by byte leaves
// UTF-8 intact, as its multibyte sequences contain no ASCII bytes.
std::string EscaparXml(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (const char c : texto) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&#39;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

// Only the value is escaped; nome goes in as given and must already be a valid element name.
std::string ElementoXml(std::string_view nome, std::string_view valor) {
    std::string r = "<";
    r.append(nome).append(">").append(EscaparXml(valor)).append("</").append(nome).append(">");
    return r;
}

std::string DecodificarBase64(std::string_view texto) {
    std::string limpo;
    for (const char ch : texto)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            limpo += ch;
    // The padding has to be present: a length that is no multiple of four is refused. This also
    // guarantees the two last characters that are read further down.
    if (limpo.empty() || limpo.size() % 4 != 0)
        return {};
    std::string bruto(limpo.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bruto.data()),
                                  reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    if (n < 0)
        return {};
    // EVP_DecodeBlock counts the padding as zero bytes, so one byte is taken off for each "=" at
    // the end: "QQ==" decodes to 3 bytes, of which 3 - 1 - 1 = 1 remains.
    bruto.resize(static_cast<std::size_t>(n) - (limpo.end()[-1] == '=') - (limpo.end()[-2] == '='));
    return bruto;
}

// A name that is not found turns the node into null, which Filho and Conteudo pass on until it
// comes out as empty text. An empty path gives the text of the whole document.
std::string SefazChamada::Valor(std::initializer_list<std::string_view> caminho) const {
    const xmlNode* no = documento;
    for (std::string_view nome : caminho)
        no = Filho(no, nome);
    return Conteudo(no);
}

std::string SefazChamada::Atributo(std::string_view nome, std::initializer_list<std::string_view> caminho) const {
    const xmlNode* no = documento;
    for (std::string_view n : caminho)
        no = Filho(no, n);
    if (!no)
        return {};
    // Returns an allocated copy, freed below. A missing attribute and an empty one both come back
    // as empty text.
    xmlChar* v = xmlGetProp(no, BAD_CAST std::string(nome).c_str());
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

bool SefazChamada::AtendeUf(int cUF) const {
    return std::find(rota.ufs.begin(), rota.ufs.end(), cUF) != rota.ufs.end();
}

std::optional<SefazRejeicao> SefazChamada::ConferirAmbiente(std::string_view tpAmb) const {
    // Compared as text: in environment 2 only "2" passes, while "02" or a missing value gets 252.
    if (tpAmb == std::to_string(rota.ambiente))
        return std::nullopt;
    return SefazRejeicao{252, "Rejeicao: Ambiente informado diverge do Ambiente de recebimento"};
}

std::optional<SefazRejeicao> SefazChamada::ConferirUf(std::string_view cUF) const {
    // Testing for two digits first means std::stoi never meets text it would throw on: "35" goes
    // on to the lookup, while "3" or "3x" is refused at once.
    const bool numero = cUF.size() == 2 && std::isdigit(static_cast<unsigned char>(cUF[0])) &&
                        std::isdigit(static_cast<unsigned char>(cUF[1]));
    if (numero && AtendeUf(std::stoi(std::string(cUF))))
        return std::nullopt;
    return SefazRejeicao{226, "Rejeicao: Codigo da UF do Emitente diverge da UF autorizadora"};
}

std::optional<SefazRejeicao> SefazChamada::ConferirTamanho() const {
    // Measures the HTTP body, envelope included, against 500 * 1024 = 512000 bytes; exactly that
    // many still pass. A document sent as nfeDadosMsgZip counts with its packed size.
    if (requisicao.tamanho <= kLimiteMensagem)
        return std::nullopt;
    return SefazRejeicao{214, "Rejeicao: Tamanho da mensagem excedeu o limite estabelecido"};
}

int SefazChamada::UfResposta(std::string_view cUF) const {
    // No rejection means the text is two digits and a served state, so the conversion cannot
    // throw.
    if (!ConferirUf(cUF))
        return std::stoi(std::string(cUF));
    return rota.ufs.empty() ? 0 : rota.ufs.front();
}

// ---- the simulator ----

const char* const SefazSim::NameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// Lives from Start to Stop. The mutex guards parando, and parar wakes the requests waiting in a
// delay so that they do not hold up a stop.
struct SefazSim::Servidor {
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable parar;
    bool parando = false;
};

SefazSim::SefazSim(SefazSimConfig config) : config_(std::move(config)) {
    // libxml2 wants its global set-up done before several threads use it, and the requests are
    // served on threads of their own.
    xmlInitParser();
    // A failure is not reported here; Start reads base_.Erro() and refuses to run.
    base_.Abrir(config_.estadoArquivo);
    // Takes the registry as it stands now. A service registered globally afterwards does not reach
    // this simulator; RegistrarServico adds one to it directly.
    for (SefazServicoDef& def : ServicosSefazRegistrados())
        servicos_[def.servico] = std::move(def);
}

// Ends the server thread while the members its handler uses still exist.
SefazSim::~SefazSim() { Stop(); }

// The envelope needs a prefix, so an empty one falls back to "soap". An empty document prefix has
// its own meaning: Prefixar then leaves the answers as they are.
void SefazSim::SetPrefixos(const std::string& envelope, const std::string& documento) {
    std::lock_guard<std::mutex> trava(mutex_);
    prefixoEnvelope_ = envelope.empty() ? "soap" : envelope;
    prefixoDocumento_ = documento;
}

// Replaces a service of the same key. Add it before Start if an unreadable schema should stop the
// start, because only the services known by then have theirs checked.
void SefazSim::RegistrarServico(SefazServicoDef def) {
    std::lock_guard<std::mutex> trava(mutex_);
    servicos_[def.servico] = std::move(def);
}

// A copy made under the lock, since the server's threads may be appending meanwhile.
std::vector<SefazRequisicao> SefazSim::Requisicoes() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return requisicoes_;
}

void SefazSim::LimparRequisicoes() {
    std::lock_guard<std::mutex> trava(mutex_);
    requisicoes_.clear();
}

std::string SefazSim::DataHoraAgora() { return DataHora(std::time(nullptr)); }

// Three hours are taken off and the result is formatted as UTC, so the machine's own time zone
// plays no part: 12:00:00 UTC is written as 09:00:00-03:00.
std::string SefazSim::DataHora(std::time_t instante) {
    // The SEFAZ clock: Brasília time, written with its offset.
    const std::time_t brasilia = instante - 3 * 3600;
    std::tm tm{};
    gmtime_r(&brasilia, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
    return buf;
}

// The checks that need no port come first, and the port is bound before the thread starts, so a
// refused port can still be reported to the caller. Each refusal leaves its reason in error_.
bool SefazSim::Start() {
    // Without its memory it would answer as if it had never authorised anything.
    if (!base_.Erro().empty()) {
        error_ = base_.Erro();
        return false;
    }
    // Without the schemas every request would be refused as invalid: a
    // simulator that cannot check refuses to start.
    if (config_.schemasDir.empty() || !std::filesystem::is_directory(config_.schemasDir)) {
        error_ = "sem a pasta dos schemas NF-e (--schemas): \"" + config_.schemasDir + "\"";
        return false;
    }
    {
        std::lock_guard<std::mutex> trava(mutex_);
        for (const auto& [nome, def] : servicos_) {
            // Parses each schema into the shared cache, so the requests later find it ready.
            if (!Schema(ArquivoSchema(config_, def), def.schemaTexto)) {
                error_ =
                    "schema " + def.schema + " do servico " + nome + " ausente ou ilegivel em " + config_.schemasDir;
                return false;
            }
        }
    }
    servidor_ = std::make_unique<Servidor>();
    servidor_->http = std::make_unique<httplib::SSLServer>(config_.certFile.c_str(), config_.keyFile.c_str(),
                                                           config_.clientCaFile.c_str());
    if (!servidor_->http->is_valid()) {
        error_ = "invalid server certificate, key or client CA";
        return false;
    }
    // Clients offer their TLS sessions again (TLS 1.3 tickets, TLS 1.2
    // session ids). A server that asks for client certificates must name
    // the context its sessions belong to: without one OpenSSL refuses every
    // offered session with an "internal error" alert, and the request fails.
    static const unsigned char kContextoSessao[] = "pdv-sefaz-sim";
    // The length leaves out the terminating zero, giving 13 bytes; OpenSSL accepts at most 32.
    SSL_CTX_set_session_id_context(servidor_->http->ssl_context(), kContextoSessao, sizeof kContextoSessao - 1);
    servidor_->http->set_read_timeout(30, 0);
    servidor_->http->set_write_timeout(30, 0);
    // The answer leaves as soon as it is written, as from the web servers
    // SEFAZ runs: held back until the client acknowledges the session
    // tickets sent before it (Nagle against the client's delayed
    // acknowledgement), it would arrive some 40 ms late.
    servidor_->http->set_tcp_nodelay(true);
    // A connection a client keeps open is closed after a second idle
    // (SEFAZ's servers keep them longer).
    servidor_->http->set_keep_alive_timeout(1);
    if (!config_.clientCaFile.empty())
        PrepararVerificacao(config_.clientCaFile);
    // httplib refuses a larger body itself, before the handler runs.
    servidor_->http->set_payload_max_length(kMaxCorpo);
    // Runs on httplib's worker threads, possibly several at once. A fault is applied only after
    // Atender has returned, so a delayed, cut or spoiled request has still been processed by its
    // service and may have changed its state.
    auto atender = [this](const httplib::Request& rq, httplib::Response& res) {
        SefazRequisicao req;
        req.metodoHttp = rq.method;
        req.host = SemPorta(rq.get_header_value("Host"));
        req.path = rq.path;
        req.contentType = rq.get_header_value("Content-Type");
        req.soapAction = rq.get_header_value("SOAPAction");
        req.certificadoCliente = PemDoCliente(rq);
        req.tamanho = rq.body.size();
        bool wsdl = false;
        // A parameter counts by its name alone, with or without a value, so "?WSDL" works too.
        for (const auto& [chave, valor] : rq.params)
            wsdl = wsdl || IguaisSemCaixa(chave, "wsdl");
        Resposta resposta;
        if (rq.method == "GET" && !wsdl)
            resposta = {405, "", "text/plain"};
        else
            resposta = Atender(req, wsdl ? std::string() : rq.body);
        // Read after Atender, so a fault that is set while the service answers already applies to
        // this same request. With falhaUmaVez_ on, the fault is cleared here and the requests
        // after it are answered normally.
        const SefazFalha falha = falha_;
        if (falhaUmaVez_.exchange(false))
            falha_ = SefazFalha::Nenhuma;
        if (falha == SefazFalha::Atraso) {
            // Waits on the condition instead of sleeping, so that Stop can end a long delay early.
            // The predicate covers both a spurious wake-up and a stop that came before the wait
            // began.
            std::unique_lock<std::mutex> trava(servidor_->mutex);
            servidor_->parar.wait_for(trava, std::chrono::milliseconds(atrasoMs_.load()),
                                      [this] { return servidor_->parando; });
        }
        if (falha == SefazFalha::CortarConexao) {
            // Status 0 in the record marks an answer that was not delivered; its text is not
            // recorded.
            req.status = 0;
            Registrar(req);
            // Announces a body and closes the connection without it.
            res.set_content_provider(1000, resposta.tipo.c_str(),
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (falha == SefazFalha::Http500) {
            resposta.status = 500;
            // Replaces what the service answered, in the SOAP version that Atender settled for
            // this request.
            resposta.corpo = Falha(req.soap12, false, "Erro interno do servidor");
        } else if (falha == SefazFalha::XmlMalformado) {
            // Keeps the first half of the bytes, 1000 of 2000 for example, so the closing tags are
            // missing while the HTTP status stays as it was.
            resposta.corpo = resposta.corpo.substr(0, resposta.corpo.size() / 2);
        }
        req.status = resposta.status;
        req.resposta = resposta.corpo;
        // Recorded before the answer is handed to httplib, so a client that has its answer will
        // find the request in Requisicoes.
        Registrar(req);
        res.status = resposta.status;
        res.set_content(resposta.corpo, resposta.tipo.c_str());
    };
    servidor_->http->Post(".*", atender);
    servidor_->http->Get(".*", atender);
    // Has to come before the bind, since httplib applies the options to the socket as it creates
    // it.
    servidor_->http->set_socket_options(OpcoesPortaExclusiva);
    const int wanted = config_.port;
    int bound = -1;
    // Cleared so that an error left by an earlier call is not reported as the reason for a refused
    // port.
    errno = 0;
    // Port 0 lets the system choose, and bind_to_any_port returns its choice. bind_to_port only
    // tells success, so the wanted number is used for the result.
    if (wanted == 0)
        bound = servidor_->http->bind_to_any_port(config_.host);
    else
        bound = servidor_->http->bind_to_port(config_.host, wanted) ? wanted : -1;
    if (bound <= 0) {
        error_ = PortaRecusada(config_.host, wanted, errno);
        return false;
    }
    port_ = bound;
    httplib::SSLServer* http = servidor_->http.get();
    // The thread works on a plain pointer; Stop joins it before the server object is destroyed.
    servidor_->thread = std::thread([http] { http->listen_after_bind(); });
    // A stop that comes before the server thread marked itself running
    // would be lost and leave the thread listening for ever: wait for it.
    for (int i = 0; i < 2000 && !http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// Does nothing when there is no server, so the destructor may follow an explicit call. The order
// matters: delayed requests are woken, the server is stopped and its thread joined, and only then
// is the object they use released.
void SefazSim::Stop() {
    if (!servidor_)
        return;
    {
        std::lock_guard<std::mutex> trava(servidor_->mutex);
        // Set under the mutex the delayed requests wait on, so none can test the flag and then
        // miss the notification.
        servidor_->parando = true;
    }
    servidor_->parar.notify_all();
    servidor_->http->stop();
    CloseAcceptedConnections(port_);
    if (servidor_->thread.joinable())
        servidor_->thread.join();
    servidor_.reset();
}

// Fills req step by step, so the record shows how far a request came. Errors of transport or
// envelope end here as 404, 415 or a SOAP fault with 500. A document that fails its schema goes on
// to the service, which reads schemaValido and answers with a status of its own.
SefazSim::Resposta SefazSim::Atender(SefazRequisicao& req, const std::string& corpo) {
    // The route: the published addresses at the path, of the host when it
    // is a published one, else of the environment this simulator stands for.
    SefazRota rota;
    const SefazEnderecos& publicados = SefazEnderecos::Publicados();
    rota.enderecos = publicados.Buscar(req.host, req.path);
    // With a host such as localhost the path may match addresses of more than one environment, and
    // those of config_.ambiente are preferred. When the path has none of that environment, the
    // full list is kept.
    if (!publicados.HostConhecido(req.host)) {
        std::vector<const SefazEndereco*> doAmbiente;
        for (const SefazEndereco* e : rota.enderecos)
            if (e->ambiente == config_.ambiente)
                doAmbiente.push_back(e);
        if (!doAmbiente.empty())
            rota.enderecos = std::move(doAmbiente);
    }
    SefazServicoDef def;
    {
        // The definition is copied and the lock released before the service is called: Envelope,
        // Prefixar and Falha take mutex_ themselves, and a std::mutex must not be locked twice by
        // one thread.
        std::lock_guard<std::mutex> trava(mutex_);
        for (const SefazEndereco* e : rota.enderecos) {
            const auto it = servicos_.find(e->servico);
            if (it != servicos_.end()) {
                def = it->second;
                break;
            }
        }
    }
    // Still empty when no address at the path belongs to a service of this simulator, which
    // includes a path that is not published.
    if (!def.responder)
        return {404, "Servico nao encontrado: " + req.path + "\n", "text/plain; charset=utf-8"};
    req.servico = def.servico;
    // A path can be shared by several services. Dropping the others makes the environment, the
    // states and the accepted names come from the chosen one alone; the address it was found by
    // remains, so front() is valid from here on.
    rota.enderecos.erase(std::remove_if(rota.enderecos.begin(), rota.enderecos.end(),
                                        [&](const SefazEndereco* e) { return e->servico != def.servico; }),
                         rota.enderecos.end());
    rota.ambiente = rota.enderecos.front()->ambiente;
    // Joins the states of the remaining addresses, each once and in the order found. The first one
    // is what UfResposta falls back to.
    for (const SefazEndereco* e : rota.enderecos)
        for (int uf : publicados.Ufs(e->modelo, e->autorizador))
            if (std::find(rota.ufs.begin(), rota.ufs.end(), uf) == rota.ufs.end())
                rota.ufs.push_back(uf);

    if (req.metodoHttp == "GET")
        return Wsdl(req, rota);

    // The media type tells the binding the client meant (SOAP 1.2's may
    // carry the action); the envelope's name-space, read below, is what
    // decides it: clients send SOAP 1.2 envelopes as text/xml too.
    const std::string tipo = Minusculas(req.contentType);
    // Only the beginning is compared, because parameters such as the charset may follow the media
    // type.
    if (tipo.rfind("application/soap+xml", 0) == 0) {
        req.soap12 = true;
        const std::size_t acao = tipo.find("action=");
        if (req.soapAction.empty() && acao != std::string::npos) {
            // The 7 is the length of "action=". The position was found in the lower-case copy,
            // which has the same length, but the value is cut from the original to keep its case,
            // up to the next semicolon. A SOAPAction header, when present, wins over it.
            const std::string a = req.contentType.substr(acao + 7);
            req.soapAction = a.substr(0, a.find(';'));
        }
    } else if (tipo.rfind("text/xml", 0) == 0) {
        req.soap12 = false;
    } else {
        req.recusa = "Content-Type deve ser application/soap+xml (SOAP 1.2) ou text/xml (SOAP 1.1)";
        // Neither binding was recognised, so the fault is written as SOAP 1.2.
        return {415, Falha(true, true, req.recusa), kTipoSoap12};
    }
    // Looks at req.soap12 at the moment of the call: until the envelope is read that is the guess
    // from the media type, afterwards the envelope's own version.
    auto falhaCliente = [&](const std::string& texto) {
        req.recusa = texto;
        return Resposta{500, Falha(req.soap12, true, texto), req.soap12 ? kTipoSoap12 : kTipoSoap11};
    };

    DocPtr doc = Ler(corpo);
    if (!doc)
        return falhaCliente("XML mal formado");
    // Set when the text has a DOCTYPE, so no document with entity definitions of its own goes
    // further.
    if (doc->intSubset)
        return falhaCliente("DTD nao permitida");
    const xmlNode* env = xmlDocGetRootElement(doc.get());
    if (Nomeado(env, "Envelope", kSoap12))
        req.soap12 = true;
    else if (Nomeado(env, "Envelope", kSoap11))
        req.soap12 = false;
    else
        return falhaCliente("Envelope SOAP 1.2 ou SOAP 1.1 esperado");
    const char* const tipoResposta = req.soap12 ? kTipoSoap12 : kTipoSoap11;
    const xmlNode* body = Filho(env, "Body");
    // Null for a missing or empty Body, which ends in the nfeDadosMsg fault below.
    const xmlNode* dados = PrimeiroElemento(body);
    // The operation names of the service: those published at the path and
    // the other names the service is published under elsewhere.
    std::vector<std::string> operacoes;
    for (const SefazEndereco* e : rota.enderecos)
        operacoes.push_back(e->metodo);
    if (const auto it = OperacoesPublicadas().find(def.servico); it != OperacoesPublicadas().end())
        operacoes.insert(operacoes.end(), it->second.begin(), it->second.end());
    const auto operacaoConhecida = [&](const std::string& nome) {
        return std::any_of(operacoes.begin(), operacoes.end(),
                           [&](const std::string& o) { return IguaisSemCaixa(nome, o); });
    };
    // Decides the result element of the answer; a wrapper or a SOAPAction naming another known
    // operation replaces it below.
    req.metodo = rota.enderecos.front()->metodo;
    // Some authorisers' bindings wrap the message in an element named after
    // the operation (consultaCadastro > nfeDadosMsg).
    if (dados && !Nomeado(dados, "nfeDadosMsg", nullptr) && !Nomeado(dados, "nfeDadosMsgZip", nullptr)) {
        const std::string nome = reinterpret_cast<const char*>(dados->name);
        // Unwraps only under a known operation name. With another name dados stays on the outer
        // element and is refused just below.
        if (const xmlNode* dentro = PrimeiroElemento(dados);
            operacaoConhecida(nome) && Nomeado(dentro, "nfeDadosMsg", nullptr)) {
            dados = dentro;
            req.metodo = nome;
        }
    }
    const bool zip = Nomeado(dados, "nfeDadosMsgZip", nullptr);
    // An element without a name-space is refused here, because the next step reads it to find the
    // operation.
    if (!(zip || Nomeado(dados, "nfeDadosMsg", nullptr)) || !dados->ns)
        return falhaCliente("Elemento nfeDadosMsg esperado no Body");
    const std::string ns = reinterpret_cast<const char*>(dados->ns->href);
    // Matched without case, but the published spelling is what gets stored, and the answer is
    // written with that.
    for (const SefazEndereco* e : rota.enderecos)
        if (IguaisSemCaixa(ns, kWsdl + e->operacao))
            req.operacao = e->operacao;
    if (req.operacao.empty())
        return falhaCliente("Namespace de nfeDadosMsg nao pertence ao servico " + def.servico);
    // An empty action passes, since SOAP 1.2 makes it optional; one that is given has to name an
    // operation of this service.
    if (const std::string acao = SemAspas(req.soapAction); !acao.empty()) {
        // Keeps what follows the last slash. Without a slash rfind returns npos, and npos + 1
        // wraps to 0, so the whole text is taken as the name.
        const std::string metodo = acao.substr(acao.rfind('/') + 1);
        if (!operacaoConhecida(metodo))
            return falhaCliente("SOAPAction desconhecida para o servico " + def.servico);
        req.metodo = metodo;
    }
    // The document on its own, as the authoriser reads it: copied out of
    // the body, or unpacked from the compressed form (Base64 of gzip).
    DocPtr documento;
    // Points into documento, which owns the node and must outlive it.
    xmlNodePtr copia = nullptr;
    if (zip) {
        const std::optional<std::string> texto = Descompactar(Conteudo(dados));
        documento = texto ? Ler(*texto) : nullptr;
        // Tested again, because the check on the envelope could not see inside the compressed
        // text.
        if (!documento || documento->intSubset)
            return falhaCliente("Conteudo de nfeDadosMsgZip invalido");
        copia = xmlDocGetRootElement(documento.get());
    } else if (const xmlNode* raiz = PrimeiroElemento(dados)) {
        // Written out and read again: a node copied between documents has
        // its nested default name-spaces (the signature's xmldsig) renamed
        // to prefixes, which breaks every signature inside it.
        documento = Ler(Texto(raiz->doc, const_cast<xmlNode*>(raiz)));
        copia = documento ? xmlDocGetRootElement(documento.get()) : nullptr;
        // No name-space on the root shows that its declaration stood on an outer element and was
        // lost when the text was cut out.
        if (!copia || !copia->ns) {
            // The name-space declared above the document: copied instead.
            documento.reset(xmlNewDoc(BAD_CAST "1.0"));
            copia = xmlDocCopyNode(const_cast<xmlNode*>(raiz), documento.get(), 1);
            xmlDocSetRootElement(documento.get(), copia);
            // Declares on the copy the name-spaces its nodes still refer to, so that it stands
            // without the envelope.
            xmlReconciliateNs(documento.get(), copia);
        }
    }
    if (!copia)
        return falhaCliente("Documento ausente em nfeDadosMsg");
    // Records the document without its envelope, and unpacked if it came compressed.
    req.documento = Texto(documento.get(), copia);
    // A wrong root is no SOAP fault: the reason goes into erroSchema, validation is skipped and
    // the service still gets the call.
    if (!Nomeado(copia, def.raizRequisicao, NameSpaceNFe)) {
        req.erroSchema = "Elemento " + def.raizRequisicao + " esperado";
    } else {
        // The context holds the state of one validation and is made per request; the schema behind
        // it is the shared one.
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(Schema(ArquivoSchema(config_, def), def.schemaTexto));
        xmlSchemaSetValidErrors(vc, JuntarErro, JuntarErro, &req.erroSchema);
        // Only 0 means valid. Positive codes are errors in the document and negative ones internal
        // failures, and both count as invalid.
        req.schemaValido = xmlSchemaValidateDoc(vc, documento.get()) == 0;
        xmlSchemaFreeValidCtxt(vc);
    }
    std::string resposta;
    try {
        // SefazChamada holds references to req, rota and the parsed document, which end with this
        // call, so a service must not keep it.
        resposta = def.responder(SefazChamada(req, copia, rota, *this));
    } catch (const std::exception& e) {
        return {500, Falha(req.soap12, false, std::string("Erro interno: ") + e.what()), tipoResposta};
    }
    // A rejection by the authoriser also travels with HTTP 200, as its status is inside the
    // document. The prefixes go on before the wrapping, so the envelope's own tags are left alone.
    return {200, Envelope(req.soap12, req.operacao, req.metodo, Prefixar(resposta)), tipoResposta};
}

// Describes the first address at the path only, with one operation offered through a SOAP 1.1 and
// a SOAP 1.2 binding at the same location.
SefazSim::Resposta SefazSim::Wsdl(const SefazRequisicao& req, const SefazRota& rota) const {
    const SefazEndereco& e = *rota.enderecos.front();
    const std::string ns = EscaparXml(kWsdl + e.operacao);
    const std::string op = EscaparXml(e.operacao);
    const std::string m = EscaparXml(e.metodo);
    // Repeats the host the client asked for, so its next call comes back to this simulator, and
    // adds the real port unless that is 443.
    const std::string local = EscaparXml("https://" + (req.host.empty() ? e.host : req.host) +
                                         (port_ == 443 ? "" : ":" + std::to_string(port_)) + e.path);
    const ElementoResultado resultado = ResultadoDe(e.metodo);
    // The outermost element of the answer, as that is the one standing directly in the Body.
    const std::string saida = resultado.envoltorio.empty() ? resultado.nome : resultado.envoltorio;
    std::string elementos;
    for (const std::string& nome : {std::string("nfeDadosMsg"), saida})
        elementos += "<s:element name=\"" + nome +
                     "\"><s:complexType mixed=\"true\"><s:sequence><s:any/></s:sequence></s:complexType></s:element>";
    // p is the WSDL prefix of the binding, soap or soap12. Both bindings refer to the same port
    // type, named after the operation plus "Soap".
    auto binding = [&](const std::string& sufixo, const std::string& p) {
        return "<wsdl:binding name=\"" + op + sufixo + "\" type=\"tns:" + op + "Soap\"><" + p +
               ":binding transport=\"http://schemas.xmlsoap.org/soap/http\"/><wsdl:operation name=\"" + m + "\"><" + p +
               ":operation soapAction=\"" + ns + "/" + m + "\" style=\"document\"/><wsdl:input><" + p +
               ":body use=\"literal\"/></wsdl:input><wsdl:output><" + p +
               ":body use=\"literal\"/></wsdl:output></wsdl:operation></wsdl:binding>";
    };
    std::string w =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
        "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
        ns + "\" targetNamespace=\"" + ns +
        "\"><wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"" + ns + "\">" + elementos +
        "</s:schema></wsdl:types><wsdl:message name=\"" + m +
        "SoapIn\"><wsdl:part name=\"nfeDadosMsg\" element=\"tns:nfeDadosMsg\"/></wsdl:message><wsdl:message name=\"" +
        m + "SoapOut\"><wsdl:part name=\"" + m + "Result\" element=\"tns:" + saida +
        "\"/></wsdl:message><wsdl:portType name=\"" + op + "Soap\"><wsdl:operation name=\"" + m +
        "\"><wsdl:input message=\"tns:" + m + "SoapIn\"/><wsdl:output message=\"tns:" + m +
        "SoapOut\"/></wsdl:operation></wsdl:portType>" + binding("Soap", "soap") + binding("Soap12", "soap12") +
        "<wsdl:service name=\"" + op + "\"><wsdl:port name=\"" + op + "Soap\" binding=\"tns:" + op +
        "Soap\"><soap:address location=\"" + local + "\"/></wsdl:port><wsdl:port name=\"" + op +
        "Soap12\" binding=\"tns:" + op + "Soap12\"><soap12:address location=\"" + local +
        "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
    return {200, w, "text/xml; charset=utf-8"};
}

// documento goes in as ready XML and is not escaped, so it must be well formed and without a
// declaration.
std::string SefazSim::Envelope(bool soap12, const std::string& operacao, const std::string& metodo,
                               const std::string& documento) const {
    std::string p;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        p = prefixoEnvelope_;
    }
    const ElementoResultado r = ResultadoDe(metodo);
    // Declared on the outermost result element; when there is a wrapper, the inner element
    // inherits it.
    const std::string ns = std::string(" xmlns=\"") + kWsdl + operacao + "\"";
    std::string corpo = r.envoltorio.empty() ? "<" + r.nome + ns + ">" + documento + "</" + r.nome + ">"
                                             : "<" + r.envoltorio + ns + "><" + r.nome + ">" + documento + "</" +
                                                   r.nome + "></" + r.envoltorio + ">";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" +
           (soap12 ? kSoap12 : kSoap11) + "\"><" + p + ":Body>" + corpo + "</" + p + ":Body></" + p + ":Envelope>";
}

// The versions differ in structure as well as in name-space: SOAP 1.1 has faultcode and
// faultstring without a prefix, SOAP 1.2 has nested Code and Reason elements. doCliente chooses
// Client or Sender, otherwise Server or Receiver.
std::string SefazSim::Falha(bool soap12, bool doCliente, const std::string& texto) const {
    std::string p;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        p = prefixoEnvelope_;
    }
    const std::string abre = "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" +
                             (soap12 ? kSoap12 : kSoap11) + "\"><" + p + ":Body><" + p + ":Fault>";
    const std::string fecha = "</" + p + ":Fault></" + p + ":Body></" + p + ":Envelope>";
    if (!soap12)
        return abre + "<faultcode>" + p + ":" + (doCliente ? "Client" : "Server") + "</faultcode><faultstring>" +
               EscaparXml(texto) + "</faultstring>" + fecha;
    return abre + "<" + p + ":Code><" + p + ":Value>" + p + ":" + (doCliente ? "Sender" : "Receiver") + "</" + p +
           ":Value></" + p + ":Code><" + p + ":Reason><" + p + ":Text xml:lang=\"pt-BR\">" + EscaparXml(texto) + "</" +
           p + ":Text></" + p + ":Reason>" + fecha;
}

std::string SefazSim::Prefixar(const std::string& x) const {
    std::string prefixo;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        prefixo = prefixoDocumento_;
    }
    if (prefixo.empty())
        return x;
    // Every NF-e element under the prefix, as some servers write them. The
    // answers are built by the services with escaped text: every "<" starts
    // a tag.
    const std::string p = prefixo + ":";
    std::string r;
    r.reserve(x.size() * 2);
    // Adds the prefix after each opening bracket. For a closing tag the slash is copied first and
    // skipped, so with the prefix "nfe" the end of cStat becomes /nfe:cStat and not nfe:/cStat.
    for (std::size_t i = 0; i < x.size(); ++i) {
        r += x[i];
        if (x[i] == '<') {
            if (i + 1 < x.size() && x[i + 1] == '/') {
                r += '/';
                ++i;
            }
            r += p;
        }
    }
    // The first default declaration is bound to the prefix by replacing the 6 characters of xmlns=
    // with, for example, xmlns:nfe=. Without it the prefix added above would be undeclared.
    const std::size_t pos = r.find("xmlns=\"");
    if (pos != std::string::npos)
        r.replace(pos, 6, "xmlns:" + prefixo + "=");
    return r;
}

// The lock covers the file as well, so the lines of simultaneous requests do not mix. The request
// is kept in memory even when no log file is set.
void SefazSim::Registrar(const SefazRequisicao& req) {
    std::lock_guard<std::mutex> trava(mutex_);
    requisicoes_.push_back(req);
    if (config_.logFile.empty())
        return;
    // Opened in append mode and closed again for each request, so the line is written out when the
    // call returns and earlier runs are kept.
    std::ofstream log(config_.logFile, std::ios::app);
    log << DataHoraAgora() << " " << req.metodoHttp << " " << req.host << req.path << " servico=" << req.servico
        << " soap=" << (req.soap12 ? "1.2" : "1.1") << " acao=" << req.soapAction;
    // A request refused before its document was read is logged as refused,
    // with its reason; the schema check never ran for it.
    if (!req.recusa.empty())
        log << " RECUSADA " << req.recusa;
    else if (req.metodoHttp == "POST" && !req.servico.empty())
        log << " operacao=" << req.metodo << " schema=" << (req.schemaValido ? "ok" : "FALHA " + req.erroSchema);
    // http=0 stands for a connection that was cut on purpose.
    log << " http=" << req.status << "\n";
}

}  // namespace pdv::sim
