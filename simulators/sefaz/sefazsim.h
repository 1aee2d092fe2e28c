#pragma once
// A stand-in for the SEFAZ web services on 127.0.0.1: SOAP 1.2 over HTTPS
// that demands a client certificate of the test CA, validates every request
// document against the official NF-e schema of its service, and answers as
// switched. Services are found by the WSDL name-space of the body's
// nfeDadosMsg element; each has an answer builder, so further services
// (authorisation, receipt, query, voiding, events) join by registration.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pdv::sim {

struct SefazSimConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::string certFile, keyFile;  // server certificate and key (PEM)
    std::string clientCaFile;  // client certificates must chain to it
    std::string schemasDir;  // the official NF-e schema package
    std::string logFile;  // request log; empty: memory only
};

// Ways to misbehave, as real servers do.
enum class SefazFalha : std::uint8_t {
    Nenhuma,
    Atraso,  // answers only after the delay
    Http500,  // HTTP 500 with a SOAP fault
    CortarConexao,  // closes the connection without an answer
    XmlMalformado,  // a body that is not well-formed
};

// One request as received.
struct SefazRequisicao {
    std::string path;
    std::string contentType;
    std::string soapAction;  // from the SOAPAction header or the content type's action
    std::string servico;  // WSDL service name ("NFeStatusServico4"), empty when not found
    std::string documento;  // the request document inside nfeDadosMsg
    bool schemaValido = false;
    std::string erroSchema;
    std::string resposta;  // the body sent back
    int status = 0;
};

// What an answer builder gets and gives: the request document, whether it
// passed its schema, and the answer document (without envelope).
struct SefazChamada {
    const SefazRequisicao& requisicao;
    std::string prefixoDocumento;  // "" or e.g. "ns2": prefix of the answer's NF-e elements
};
using SefazServico = std::function<std::string(const SefazChamada& chamada)>;

struct SefazServicoInfo {
    std::string raizRequisicao;  // "consStatServ"
    std::string schema;  // "consStatServ_v4.00.xsd"
    SefazServico responder;
};

class SefazSim {
public:
    explicit SefazSim(SefazSimConfig config);
    ~SefazSim();
    SefazSim(const SefazSim&) = delete;
    SefazSim& operator=(const SefazSim&) = delete;

    // Starts listening; false with Error() when it cannot.
    bool Start();
    void Stop();
    int Port() const { return port_; }
    const std::string& Error() const { return error_; }

    // Answers of the status service: 107 (in operation), 108 or 109.
    void SetStatusServico(int cStat) { statusServico_ = cStat; }
    void SetFalha(SefazFalha falha, int atrasoMs = 0) {
        falha_ = falha;
        atrasoMs_ = atrasoMs;
    }
    // Prefix of the answer envelope ("soap", "env", "soap12") and of the NF-e
    // answer document ("" or "ns2").
    void SetPrefixos(const std::string& envelope, const std::string& documento);

    // Adds or replaces the service answering under the WSDL name.
    void RegistrarServico(const std::string& nomeWsdl, SefazServicoInfo info);

    std::vector<SefazRequisicao> Requisicoes() const;
    void LimparRequisicoes();

    // The NF-e name-space and the SEFAZ date-time text of now (-03:00).
    static const char* const NameSpaceNFe;
    static std::string DataHoraAgora();

private:
    struct Servidor;
    std::string Atender(const std::string& path, const std::string& contentType, const std::string& soapAction,
                        const std::string& corpo, int& status, SefazRequisicao& req);
    bool ValidarSchema(const std::string& schema, const std::string& documento, std::string& erro);
    std::string Envelope(const std::string& nomeWsdl, const std::string& documento) const;
    std::string Falha(const std::string& codigo, const std::string& texto) const;
    void Registrar(const SefazRequisicao& req);
    std::string StatusServico(const SefazChamada& chamada) const;

    SefazSimConfig config_;
    std::unique_ptr<Servidor> servidor_;
    int port_ = 0;
    std::string error_;
    std::atomic<int> statusServico_{107};
    std::atomic<SefazFalha> falha_{SefazFalha::Nenhuma};
    std::atomic<int> atrasoMs_{0};
    mutable std::mutex mutex_;
    std::string prefixoEnvelope_ = "soap";
    std::string prefixoDocumento_;
    std::map<std::string, SefazServicoInfo> servicos_;
    std::vector<SefazRequisicao> requisicoes_;
    std::map<std::string, void*> schemas_;  // parsed schemas by file name
};

}  // namespace pdv::sim
