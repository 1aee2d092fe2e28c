#pragma once
// How a SEFAZ service joins the simulator. Each service lives in a source
// file of its own under simulators/sefaz/ and registers itself once, from a
// static initialiser, by the service key of the published address list
// ("NfeStatusServico", "NfeAutorizacao", "RecepcaoEvento", ...):
//
//   namespace {
//   std::string Responder(const pdv::sim::SefazChamada& c) { ... }
//   const bool registrado = pdv::sim::RegistrarServicoSefaz(
//       {"NfeStatusServico", "consStatServ", "consStatServ_v4.00.xsd", Responder});
//   }
//
// The core then serves the service at every published path of that key
// (compared without case, under any host: the authorisers' names may be
// pinned to 127.0.0.1), answers "?wsdl" with its WSDL, speaks SOAP 1.2
// and SOAP 1.1 (the version the envelope's name-space says, sent as
// application/soap+xml or text/xml with SOAPAction), refuses a message
// above 500 KB through the service (ConferirTamanho, 214), checks
// that the body's nfeDadosMsg (or nfeDadosMsgZip: the document gzipped, in
// Base64) is in the WSDL name-space of the path's service and that its document has the registered root in the NF-e
// name-space, validates the document against the registered schema and
// calls the handler with the parsed document. The handler returns the
// answer document (root element in the NF-e name-space, no XML
// declaration), which the core wraps in the envelope of the request's SOAP
// version. Answers are built from parsed values only, written through
// ElementoXml/EscaparXml, never by copying request text.
//
// What the handler has at hand (SefazChamada): the request as received, the
// parsed document, the service's environment and the states it serves (with
// the rejections 252 and 226 ready made), the simulator (its settings with
// the PKI files, the switched service status, per-simulator state of the
// service through SefazSim::Estado<T>()) and the client's certificate.

#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulators/sefaz/enderecos.h"

namespace pdv::sim {

class SefazSim;
struct SefazRequisicao;

// A refusal of the authoriser: status code and its text.
struct SefazRejeicao {
    int cStat = 0;
    std::string xMotivo;
};

// Where a request came in: the published addresses at its path (one or more
// authorisers may share a path), the environment of the service and the
// states they serve.
struct SefazRota {
    std::vector<const SefazEndereco*> enderecos;
    int ambiente = 2;
    std::vector<int> ufs;  // IBGE codes
};

class SefazChamada {
public:
    SefazChamada(const SefazRequisicao& requisicao, const xmlNode* documento, const SefazRota& rota, SefazSim& sim)
        : requisicao(requisicao), documento(documento), rota(rota), sim(sim) {}

    const SefazRequisicao& requisicao;  // as received; schemaValido/erroSchema tell the schema check's result
    const xmlNode* documento;  // root element of the request document (parsed); never null
    const SefazRota& rota;
    SefazSim& sim;

    // Text of the element reached from the document's root by local names
    // ({"infInut", "cUF"}), the first of each name; empty when missing.
    std::string Valor(std::initializer_list<std::string_view> caminho) const;
    // Value of an attribute of the document's root ("versao"), or of the
    // element reached by the path.
    std::string Atributo(std::string_view nome, std::initializer_list<std::string_view> caminho = {}) const;

    int Ambiente() const { return rota.ambiente; }
    bool AtendeUf(int cUF) const;
    // 252 when tpAmb is not the service's environment; 226 when cUF is not
    // a state the service serves. nullopt when accepted.
    std::optional<SefazRejeicao> ConferirAmbiente(std::string_view tpAmb) const;
    std::optional<SefazRejeicao> ConferirUf(std::string_view cUF) const;
    // 214 when the message (the SOAP request as received) is above the
    // authorisers' 500 KB; checked before anything else.
    std::optional<SefazRejeicao> ConferirTamanho() const;
    // cUF for an answer: the request's when the service serves it, else the
    // first state the service serves.
    int UfResposta(std::string_view cUF) const;
};

using SefazResponder = std::function<std::string(const SefazChamada&)>;

struct SefazServicoDef {
    std::string servico;  // service key of the address list: "NfeStatusServico"
    std::string raizRequisicao;  // root of the request document: "consStatServ"
    std::string schema;  // its schema file in the schemas folder: "consStatServ_v4.00.xsd"
    SefazResponder responder;
    // The schema itself, for a request whose official schema is not in the
    // NF-e package (then schema only names it).
    std::string schemaTexto = {};
};

// Adds the service to every simulator built afterwards (call it from a
// static initialiser; returns true so it can initialise a constant).
bool RegistrarServicoSefaz(SefazServicoDef def);
// The services registered so far.
std::vector<SefazServicoDef> ServicosSefazRegistrados();

// Text escaped for XML content or attribute values.
std::string EscaparXml(std::string_view texto);
// "<nome>valor</nome>" with the value escaped.
std::string ElementoXml(std::string_view nome, std::string_view valor);
// The bytes of a Base64 text (blanks ignored); empty when it is none.
std::string DecodificarBase64(std::string_view texto);

}  // namespace pdv::sim
