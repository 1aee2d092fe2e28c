#include "simulators/sefaz/sefazsim.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <thread>

namespace pdv::sim {

namespace {

const char* const kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";

// Schema errors gathered while validating.
void JuntarErro(void* ctx, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    static_cast<std::string*>(ctx)->append(buf);
}

void Silencio(void*, const char*, ...) {}

xmlDocPtr Ler(const std::string& texto) {
    return xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "req.xml", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

bool Nomeado(xmlNodePtr no, const char* local, const char* ns) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST local) &&
           (!ns || (no->ns && xmlStrEqual(no->ns->href, BAD_CAST ns)));
}

xmlNodePtr PrimeiroElemento(xmlNodePtr pai) {
    for (xmlNodePtr c = pai ? pai->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

std::string Texto(xmlDocPtr doc, xmlNodePtr no) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, doc, no, 0, 0);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

std::string Campo(const std::string& doc, const std::string& tag) {
    const std::size_t a = doc.find("<" + tag + ">");
    if (a == std::string::npos)
        return {};
    const std::size_t inicio = a + tag.size() + 2;
    const std::size_t b = doc.find("</" + tag + ">", inicio);
    return b == std::string::npos ? std::string() : doc.substr(inicio, b - inicio);
}

// The default name-space declaration turned into one for the prefix.
std::string ReplaceXmlns(std::string s, const std::string& prefixo) {
    const std::size_t pos = s.find("xmlns=\"");
    if (pos != std::string::npos)
        s.replace(pos, 6, "xmlns:" + prefixo + "=");
    return s;
}

}  // namespace

const char* const SefazSim::NameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

struct SefazSim::Servidor {
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable parar;
    bool parando = false;
};

SefazSim::SefazSim(SefazSimConfig config) : config_(std::move(config)) {
    xmlInitParser();
    RegistrarServico("NFeStatusServico4", {"consStatServ", "consStatServ_v4.00.xsd",
                                           [this](const SefazChamada& c) { return StatusServico(c); }});
}

SefazSim::~SefazSim() {
    Stop();
    for (auto& [nome, schema] : schemas_)
        xmlSchemaFree(static_cast<xmlSchemaPtr>(schema));
}

void SefazSim::SetPrefixos(const std::string& envelope, const std::string& documento) {
    std::lock_guard<std::mutex> trava(mutex_);
    prefixoEnvelope_ = envelope.empty() ? "soap" : envelope;
    prefixoDocumento_ = documento;
}

void SefazSim::RegistrarServico(const std::string& nomeWsdl, SefazServicoInfo info) {
    std::lock_guard<std::mutex> trava(mutex_);
    servicos_[nomeWsdl] = std::move(info);
}

std::vector<SefazRequisicao> SefazSim::Requisicoes() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return requisicoes_;
}

void SefazSim::LimparRequisicoes() {
    std::lock_guard<std::mutex> trava(mutex_);
    requisicoes_.clear();
}

std::string SefazSim::DataHoraAgora() {
    // The SEFAZ clock: Brasília time, written with its offset.
    const std::time_t agora = std::time(nullptr) - 3 * 3600;
    std::tm tm{};
    gmtime_r(&agora, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
    return buf;
}

bool SefazSim::Start() {
    servidor_ = std::make_unique<Servidor>();
    servidor_->http = std::make_unique<httplib::SSLServer>(config_.certFile.c_str(), config_.keyFile.c_str(),
                                                           config_.clientCaFile.c_str());
    if (!servidor_->http->is_valid()) {
        error_ = "invalid server certificate, key or client CA";
        return false;
    }
    servidor_->http->set_read_timeout(30, 0);
    servidor_->http->set_write_timeout(30, 0);
    servidor_->http->Post(".*", [this](const httplib::Request& rq, httplib::Response& res) {
        SefazRequisicao req;
        int status = 200;
        const std::string corpo = Atender(rq.path, rq.get_header_value("Content-Type"),
                                          rq.get_header_value("SOAPAction"), rq.body, status, req);
        const SefazFalha falha = falha_;
        if (falha == SefazFalha::Atraso) {
            std::unique_lock<std::mutex> trava(servidor_->mutex);
            servidor_->parar.wait_for(trava, std::chrono::milliseconds(atrasoMs_.load()),
                                      [this] { return servidor_->parando; });
        }
        if (falha == SefazFalha::CortarConexao) {
            req.status = 0;
            Registrar(req);
            // Announces a body and closes the connection without it.
            res.set_content_provider(1000, "application/soap+xml; charset=utf-8",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        std::string enviado = corpo;
        if (falha == SefazFalha::Http500) {
            status = 500;
            enviado = Falha("Receiver", "Erro interno do servidor");
        } else if (falha == SefazFalha::XmlMalformado) {
            enviado = corpo.substr(0, corpo.size() / 2);
        }
        req.status = status;
        req.resposta = enviado;
        Registrar(req);
        res.status = status;
        res.set_content(enviado, "application/soap+xml; charset=utf-8");
    });
    const int wanted = config_.port;
    int bound = -1;
    if (wanted == 0)
        bound = servidor_->http->bind_to_any_port(config_.host);
    else
        bound = servidor_->http->bind_to_port(config_.host, wanted) ? wanted : -1;
    if (bound <= 0) {
        error_ = "cannot listen on " + config_.host + ":" + std::to_string(wanted);
        return false;
    }
    port_ = bound;
    httplib::SSLServer* http = servidor_->http.get();
    servidor_->thread = std::thread([http] { http->listen_after_bind(); });
    return true;
}

void SefazSim::Stop() {
    if (!servidor_)
        return;
    {
        std::lock_guard<std::mutex> trava(servidor_->mutex);
        servidor_->parando = true;
    }
    servidor_->parar.notify_all();
    servidor_->http->stop();
    if (servidor_->thread.joinable())
        servidor_->thread.join();
    servidor_.reset();
}

std::string SefazSim::Atender(const std::string& path, const std::string& contentType, const std::string& soapAction,
                              const std::string& corpo, int& status, SefazRequisicao& req) {
    req.path = path;
    req.contentType = contentType;
    req.soapAction = soapAction;
    // SOAP 1.2 only: its media type carries the optional action parameter.
    if (contentType.rfind("application/soap+xml", 0) != 0) {
        status = 415;
        return Falha("Sender", "Content-Type deve ser application/soap+xml (SOAP 1.2)");
    }
    const std::size_t acao = contentType.find("action=");
    if (req.soapAction.empty() && acao != std::string::npos)
        req.soapAction = contentType.substr(acao + 7);
    xmlDocPtr doc = Ler(corpo);
    xmlNodePtr env = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!Nomeado(env, "Envelope", kSoap12)) {
        if (doc)
            xmlFreeDoc(doc);
        status = 500;
        return Falha("Sender", doc ? "Envelope SOAP 1.2 esperado" : "XML mal formado");
    }
    xmlNodePtr body = nullptr;
    for (xmlNodePtr c = env->children; c; c = c->next)
        if (Nomeado(c, "Body", kSoap12))
            body = c;
    xmlNodePtr dados = PrimeiroElemento(body);
    std::string nomeWsdl;
    if (Nomeado(dados, "nfeDadosMsg", nullptr) && dados->ns) {
        const std::string ns = reinterpret_cast<const char*>(dados->ns->href);
        if (ns.rfind(kWsdl, 0) == 0)
            nomeWsdl = ns.substr(std::string(kWsdl).size());
    }
    xmlNodePtr documento = PrimeiroElemento(dados);
    std::string raiz;
    if (documento) {
        req.documento = Texto(doc, documento);
        if (documento->ns && xmlStrEqual(documento->ns->href, BAD_CAST NameSpaceNFe))
            raiz = reinterpret_cast<const char*>(documento->name);
    }
    xmlFreeDoc(doc);
    req.servico = nomeWsdl;

    SefazServicoInfo info;
    std::string prefixo;
    bool conhecido = false;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        const auto it = servicos_.find(nomeWsdl);
        if (it != servicos_.end()) {
            conhecido = true;
            info = it->second;
        }
        prefixo = prefixoDocumento_;
    }
    if (!conhecido) {
        status = 500;
        return Falha("Sender", "Servico nao encontrado: " + nomeWsdl);
    }
    if (raiz != info.raizRequisicao) {
        req.erroSchema = "Elemento " + info.raizRequisicao + " esperado";
    } else {
        req.schemaValido = ValidarSchema(info.schema, req.documento, req.erroSchema);
    }
    const std::string resposta = info.responder(SefazChamada{req, prefixo});
    return Envelope(nomeWsdl, resposta);
}

bool SefazSim::ValidarSchema(const std::string& schema, const std::string& documento, std::string& erro) {
    xmlSchemaPtr s = nullptr;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        auto it = schemas_.find(schema);
        if (it == schemas_.end()) {
            const std::string arquivo = config_.schemasDir + "/" + schema;
            xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arquivo.c_str());
            xmlSchemaSetParserErrors(pc, Silencio, Silencio, nullptr);
            s = pc ? xmlSchemaParse(pc) : nullptr;
            xmlSchemaFreeParserCtxt(pc);
            it = schemas_.emplace(schema, s).first;
        }
        s = static_cast<xmlSchemaPtr>(it->second);
    }
    if (!s) {
        erro = "Schema nao encontrado: " + schema;
        return false;
    }
    xmlDocPtr doc = Ler(documento);
    if (!doc) {
        erro = "XML mal formado";
        return false;
    }
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidErrors(vc, JuntarErro, JuntarErro, &erro);
    const int r = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    return r == 0;
}

std::string SefazSim::Envelope(const std::string& nomeWsdl, const std::string& documento) const {
    std::string p;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        p = prefixoEnvelope_;
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" + kSoap12 + "\"><" + p +
           ":Body><nfeResultMsg xmlns=\"" + kWsdl + nomeWsdl + "\">" + documento + "</nfeResultMsg></" + p +
           ":Body></" + p + ":Envelope>";
}

std::string SefazSim::Falha(const std::string& codigo, const std::string& texto) const {
    std::string p;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        p = prefixoEnvelope_;
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" + kSoap12 + "\"><" + p +
           ":Body><" + p + ":Fault><" + p + ":Code><" + p + ":Value>" + p + ":" + codigo + "</" + p + ":Value></" + p +
           ":Code><" + p + ":Reason><" + p + ":Text xml:lang=\"pt-BR\">" + texto + "</" + p + ":Text></" + p +
           ":Reason></" + p + ":Fault></" + p + ":Body></" + p + ":Envelope>";
}

void SefazSim::Registrar(const SefazRequisicao& req) {
    std::lock_guard<std::mutex> trava(mutex_);
    requisicoes_.push_back(req);
    if (config_.logFile.empty())
        return;
    std::ofstream log(config_.logFile, std::ios::app);
    log << DataHoraAgora() << " " << req.path << " servico=" << req.servico << " acao=" << req.soapAction
        << " schema=" << (req.schemaValido ? "ok" : "FALHA " + req.erroSchema) << " http=" << req.status << "\n";
}

std::string SefazSim::StatusServico(const SefazChamada& c) const {
    const std::string& doc = c.requisicao.documento;
    const std::string tpAmb = Campo(doc, "tpAmb").empty() ? "2" : Campo(doc, "tpAmb");
    const std::string cUF = Campo(doc, "cUF").empty() ? "35" : Campo(doc, "cUF");
    int cStat = statusServico_;
    std::string xMotivo;
    std::string extra;
    if (!c.requisicao.schemaValido) {
        cStat = 215;
        xMotivo = "Rejeicao: Falha no schema XML";
    } else if (cStat == 107) {
        xMotivo = "Servico em Operacao";
    } else if (cStat == 108) {
        xMotivo = "Servico Paralisado Momentaneamente (curto prazo)";
        extra = "<dhRetorno>" + DataHoraAgora() + "</dhRetorno><xObs>Manutencao programada</xObs>";
    } else {
        cStat = 109;
        xMotivo = "Servico Paralisado sem Previsao";
        extra = "<xObs>Sem previsao de retorno</xObs>";
    }
    std::string x = "<retConsStatServ xmlns=\"" + std::string(NameSpaceNFe) + "\" versao=\"4.00\"><tpAmb>" + tpAmb +
                    "</tpAmb><verAplic>SIMSEFAZ-1.0</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
                    xMotivo + "</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" + DataHoraAgora() +
                    "</dhRecbto><tMed>1</tMed>" + extra + "</retConsStatServ>";
    if (c.prefixoDocumento.empty())
        return x;
    // Every NF-e element under the prefix, as some servers write them.
    const std::string p = c.prefixoDocumento + ":";
    std::string r;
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
    return ReplaceXmlns(r, c.prefixoDocumento);
}

}  // namespace pdv::sim
