#pragma once
// Settings of the simulated authorisation road (enviNFe, consReciNFe): the
// scenario switch, the CSC registered for each issuer (the NFC-e QR-code
// hash is checked against it) and the batches waiting for their receipt
// query (kept in the authoriser's memory, base.h). One per simulator,
// through ConfigAutorizacao(sim).
//
// Scenarios, by the names the command line (--cenario) and the control file
// (--cenario-arquivo, its text read at every request) take:
//   100        every document checked as the authoriser does; 100 when it passes
//   204        104 with 204 (duplicate) for every document
//   103        103 with a receipt; the receipt query answers 105 twice
//              (ConsultasEmProcessamento) and then 104 with the protocols
//   digval     authorised, but the protocol's digVal is not the document's
//   539        539, duplicate under another key, "[chNFe:…]" naming it
//   656        656 (consumo indevido) for the batch
//   704        704 for an NFC-e (issued too long ago)
//   999        999 (erro nao catalogado) for the batch
//   atraso:MS  answers only after MS milliseconds
//   cortar     closes the connection without an answer
//   http500    HTTP 500 with a SOAP fault

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::sim {

class SefazSim;

enum class CenarioAutorizacao : std::uint8_t {
    Normal,
    Duplicidade204,
    Assincrono,
    DigValErrado,
    Duplicidade539,
    ConsumoIndevido656,
    Atrasada704,
    Erro999,
    Atraso,
    CortarConexao,
    Http500,
};

// The scenario named by a text ("100", "atraso:5000" ...); false when unknown.
bool LerCenarioAutorizacao(std::string_view texto, CenarioAutorizacao& cenario, int& atrasoMs);

// The CSC of the test issuer, registered unless replaced.
inline constexpr const char* kCnpjEmissorTeste = "11222333000181";
inline constexpr const char* kIdCscTeste = "1";
inline constexpr const char* kCscTeste = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

class SefazAutorizacaoConfig {
public:
    explicit SefazAutorizacaoConfig(SefazSim& sim) : sim_(sim) {}

    void DefinirCenario(CenarioAutorizacao cenario, int atrasoMs = 0);
    // A file whose text names the scenario; while it exists and names one,
    // it wins over DefinirCenario.
    void DefinirArquivoCenario(const std::string& arquivo);
    CenarioAutorizacao Cenario(int& atrasoMs) const;

    // The CSC (id as written in the QR code, leading zeros ignored) of an
    // issuer's CNPJ, kept with the CNPJ root's codes (cscservico.h): the
    // code of that id replaced, or added.
    void RegistrarCsc(const std::string& cnpj, const std::string& idCsc, const std::string& csc);

    // Receipt queries answered 105 before the batch is processed (scenario 103).
    int ConsultasEmProcessamento = 2;

    // A batch received for later processing, kept in the authoriser's
    // memory (a receipt given before a restart is answered after it).
    struct Lote {
        std::string protocolos;  // protNFe elements, in batch order
        int consultasRestantes = 0;  // 105 answers still due
        int cUF = 0;
    };
    void GuardarLote(const std::string& nRec, Lote lote);
    // The batch of a receipt, counting this query; nullopt when unknown.
    std::optional<Lote> ConsultarLote(const std::string& nRec);

    // Whether the last scenario put a fault on the simulator (so that it
    // takes it away again when the scenario changes).
    bool falhaDoCenario = false;

private:
    SefazSim& sim_;
    mutable std::mutex mutex_;
    CenarioAutorizacao cenario_ = CenarioAutorizacao::Normal;
    int atrasoMs_ = 0;
    std::string arquivo_;
};

SefazAutorizacaoConfig& ConfigAutorizacao(SefazSim& sim);

}  // namespace pdv::sim
