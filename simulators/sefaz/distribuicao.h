#pragma once
// The documents the national distribution hands each interested party (by
// CNPJ or CPF), numbered by an NSU of the party's own and kept in the
// authoriser's memory (base.h) across restarts. An authorised document
// is handed to the parties it names: its recipient (dest) gets the summary
// (resNFe), a party authorised to read the XML (autXML) the document with
// its protocol (procNFe); the events later registered for the key follow
// it to the same parties, as resEvento or procEventoNFe alike.
//
//   SefazDistribuicao& dist = Distribuicao(sim);
//   dist.DocumentoAutorizado(chave, {{"12345678909", false}, {"11222333000181", true}}, procNFe, resNFe);
//   dist.EventoRegistrado(chave, procEventoNFe, resEvento);
//   for (const auto& d : dist.Documentos("11222333000181")) ... d.nsu, d.schema, d.xml ...

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pdv::sim {

class SefazSim;
class SefazBase;

class SefazDistribuicao {
public:
    explicit SefazDistribuicao(SefazSim& sim);

    struct Documento {
        std::int64_t nsu = 0;
        std::string schema;  // "resNFe_v1.01.xsd", "procNFe_v4.00.xsd", ...
        std::string chave;  // the access key it concerns
        std::string xml;
    };
    // A party interested in a key: its CNPJ or CPF digits, and whether it
    // reads the whole document (autXML) or its summary (the recipient).
    struct Interessado {
        std::string documento;
        bool completo = false;
    };

    // Adds a document for the party and returns its NSU.
    std::int64_t Adicionar(const std::string& cnpjCpf, const std::string& schema, const std::string& chave,
                           const std::string& xml);
    // The party's documents in NSU order.
    std::vector<Documento> Documentos(const std::string& cnpjCpf) const;

    // The authorised document handed to its interested parties (procNFe
    // to those reading it whole, resNFe to the others), who also get its
    // later events.
    void DocumentoAutorizado(const std::string& chave, const std::vector<Interessado>& interessados,
                             const std::string& procNFe, const std::string& resNFe);
    // An event registered for the key handed to the key's parties.
    void EventoRegistrado(const std::string& chave, const std::string& procEventoNFe, const std::string& resEvento);

private:
    // The key's parties handed their form of a document: the whole
    // (schema, xml) or its summary.
    void Entregar(const std::string& chave, const std::pair<std::string, std::string>& completo,
                  const std::pair<std::string, std::string>& resumo);

    SefazBase& base_;
};

SefazDistribuicao& Distribuicao(SefazSim& sim);

}  // namespace pdv::sim
