#pragma once
// A stand-in for the SEFAZ web services on 127.0.0.1: HTTPS that demands a
// client certificate of the configured CA, serving the paths the
// authorisers publish (see sefazservico.h for how services join and what
// they get), in SOAP 1.2 and SOAP 1.1, with a WSDL per service, every
// request document validated against its official NF-e schema, and answers
// as switched.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "simulators/sefaz/base.h"
#include "simulators/sefaz/sefazservico.h"

namespace pdv::sim {

struct SefazSimConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::string certFile, keyFile;  // server certificate and key (PEM)
    std::string clientCaFile;  // client certificates must chain to it
    std::string schemasDir;  // the official NF-e schema package (required)
    std::string logFile;  // request log; empty: memory only
    // Environment of the services reached under a host that is not one of
    // the published ones (127.0.0.1, localhost): 2 homologation, 1 production.
    int ambiente = 2;
    // The SQLite file of the authoriser's memory (authorised documents,
    // events, voided ranges, CSCs, protocol sequence), kept across
    // restarts; empty: a fresh state in memory that ends with the simulator.
    std::string estadoArquivo;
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
    std::string metodoHttp;  // "POST", "GET"
    std::string host;  // Host header without port
    std::string path;
    std::string contentType;
    std::string soapAction;  // the SOAPAction header or the content type's action, as sent
    std::string metodo;  // the operation answered ("nfeRecepcaoEventoNF"), from the action, the body or the path
    bool soap12 = true;  // false: SOAP 1.1
    std::string servico;  // service key ("NfeStatusServico"), empty when the path is not served
    std::string operacao;  // WSDL service name of the body's nfeDadosMsg ("NFeStatusServico4")
    std::string documento;  // the request document inside nfeDadosMsg, as parsed and written again
    std::string certificadoCliente;  // the client's certificate (PEM)
    std::size_t tamanho = 0;  // bytes of the message (the HTTP body)
    bool schemaValido = false;
    std::string erroSchema;
    std::string recusa;  // why the request was refused before its document was read (SOAP fault)
    std::string resposta;  // the body sent back
    int status = 0;
};

class SefazSim {
public:
    explicit SefazSim(SefazSimConfig config);
    ~SefazSim();
    SefazSim(const SefazSim&) = delete;
    SefazSim& operator=(const SefazSim&) = delete;

    // Starts listening; false with Error() when it cannot: no schemas
    // folder, a registered service's schema missing, bad certificates or a
    // port in use.
    bool Start();
    void Stop();
    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    const SefazSimConfig& Config() const { return config_; }

    // Status of the services: 107 (in operation), 108 or 109.
    void SetStatusServico(int cStat) { statusServico_ = cStat; }
    int StatusServico() const { return statusServico_; }
    void SetFalha(SefazFalha falha, int atrasoMs = 0) {
        falha_ = falha;
        atrasoMs_ = atrasoMs;
        falhaUmaVez_ = false;
    }
    // The failure for the request being answered only.
    void SetFalhaUmaVez(SefazFalha falha) {
        falha_ = falha;
        falhaUmaVez_ = true;
    }
    // Prefix of the answer envelope ("soap", "env", "soap12") and of the NF-e
    // answer document ("" or "ns2").
    void SetPrefixos(const std::string& envelope, const std::string& documento);

    // Adds or replaces a service of this simulator only (tests).
    void RegistrarServico(SefazServicoDef def);

    // State of a service kept per simulator, made on first use (T is made
    // from the simulator when it takes one, else default-constructed; its
    // constructor must not ask for another state, and T guards itself
    // against concurrent requests). T is made outside the lock (its
    // constructor may wait for the authoriser's memory, whose holder may
    // ask for a state meanwhile): two threads may both make one, the
    // first kept.
    template <class T>
    T& Estado() {
        const std::type_index tipo(typeid(T));
        {
            std::lock_guard<std::mutex> trava(mutex_);
            if (auto it = estados_.find(tipo); it != estados_.end())
                return *std::static_pointer_cast<T>(it->second);
        }
        std::shared_ptr<void> novo;
        if constexpr (std::is_constructible_v<T, SefazSim&>)
            novo = std::make_shared<T>(*this);
        else
            novo = std::make_shared<T>();
        std::lock_guard<std::mutex> trava(mutex_);
        auto& p = estados_[tipo];
        if (!p)
            p = std::move(novo);
        return *std::static_pointer_cast<T>(p);
    }

    // The authoriser's memory (see base.h), opened when the simulator is made.
    SefazBase& Base() { return base_; }

    std::vector<SefazRequisicao> Requisicoes() const;
    void LimparRequisicoes();

    // The NF-e name-space and the SEFAZ date-time text of now (-03:00).
    static const char* const NameSpaceNFe;
    static std::string DataHoraAgora();
    // An instant as the authoriser writes it (Brasília time, with its offset).
    static std::string DataHora(std::time_t instante);

private:
    struct Servidor;
    struct Resposta {
        int status = 200;
        std::string corpo;
        std::string tipo;
    };
    Resposta Atender(SefazRequisicao& req, const std::string& corpo);
    Resposta Wsdl(const SefazRequisicao& req, const SefazRota& rota) const;
    std::string Envelope(bool soap12, const std::string& operacao, const std::string& metodo,
                         const std::string& documento) const;
    std::string Falha(bool soap12, bool doCliente, const std::string& texto) const;
    std::string Prefixar(const std::string& documento) const;
    void Registrar(const SefazRequisicao& req);

    SefazSimConfig config_;
    SefazBase base_;
    std::unique_ptr<Servidor> servidor_;
    int port_ = 0;
    std::string error_;
    std::atomic<int> statusServico_{107};
    std::atomic<SefazFalha> falha_{SefazFalha::Nenhuma};
    std::atomic<bool> falhaUmaVez_{false};
    std::atomic<int> atrasoMs_{0};
    mutable std::mutex mutex_;
    std::string prefixoEnvelope_ = "soap";
    std::string prefixoDocumento_;
    std::map<std::string, SefazServicoDef> servicos_;  // by service key
    std::vector<SefazRequisicao> requisicoes_;
    std::map<std::type_index, std::shared_ptr<void>> estados_;
};

}  // namespace pdv::sim
