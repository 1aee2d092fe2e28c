#pragma once
// What the simulated authoriser keeps of the documents it authorised, per
// simulator and in its memory (base.h, kept across restarts): access key →
// protocol, digest and state, with the events registered for the key. The authorisation service (autorizacao.cpp) fills
// it, the protocol query (consultaprotocolo.cpp) answers from it, and the
// event service changes a key's state through Cancelar/RegistrarEvento, so
// a later query of a cancelled key answers 101 with its event.
//
//   SefazAutorizados& store = Autorizados(chamada.sim);
//   if (auto nota = store.Buscar(chNFe)) { ... nota->nProt, nota->cStat ... }
//   store.Cancelar(chNFe, procEventoNFeXml);          // 101
//   store.Cancelar(chNFe, procEventoNFeXml, 155);     // cancelled late
//
// Every operation runs under the base's lock: requests are served on
// several threads.

#include <optional>
#include <string>
#include <vector>

namespace pdv::sim {

class SefazSim;
class SefazBase;

struct SefazNotaAutorizada {
    std::string chave;  // 44 digits
    std::string nProt;  // 15 digits
    std::string digVal;  // the document's DigestValue as the protocol gave it
    std::string dhRecbto;  // "2024-03-05T14:07:20-03:00"
    std::string dhEmi;  // the document's issue time as written in it; empty when not known
    std::string protNFe;  // the protNFe element exactly as answered (no own name-space)
    std::string cnpj;  // issuer (CNPJ or CPF digits)
    int modelo = 0, serie = 0, nNF = 0;
    // 100 authorised; 101 cancelled, 151 or 155 cancelled late (or out of
    // time); set through Cancelar.
    int cStat = 100;
    // procEventoNFe elements registered for the key, in order (without an
    // XML declaration; they carry their own name-space or inherit the
    // answer's).
    std::vector<std::string> eventos;
    // Cancelled by substitution (110112): the off-line NFC-e that took its
    // place (under a number of its own: a used number is never given a
    // second key).
    std::string substituta;
    // What a cancellation by substitution compares between the two
    // documents: the recipient (CNPJ, CPF or foreign id, empty without
    // one), vNF, vICMS and every item in order (each its prod group's
    // cProd, cEAN, xProd, NCM, CFOP, uCom, qCom, vUnCom and vProd, joined
    // by "|"). A document kept by a simulator of before holds its first
    // item alone (todosOsItens false).
    std::string dest, vNF, vICMS;
    std::vector<std::string> itens;
    bool todosOsItens = true;
};

class SefazAutorizados {
public:
    explicit SefazAutorizados(SefazSim& sim);

    std::optional<SefazNotaAutorizada> Buscar(const std::string& chave) const;
    // The key authorised under the issuer, model, series and number, when
    // there is one (a second key for the same number is a duplicate).
    std::optional<std::string> ChaveDoNumero(const std::string& cnpj, int modelo, int serie, int nNF) const;
    // Keeps an authorised document; false (nothing changed) when its key
    // is kept already.
    bool Registrar(SefazNotaAutorizada nota);
    // A new protocol number of the state: 1 + state code + year + sequence
    // (15 digits); the sequence is on the disk before it returns, so no
    // number is given twice, across restarts too.
    std::string NovoProtocolo(int cUF);
    // The key becomes cancelled (cStat 101, or 151/155) and keeps the event;
    // false when the key was never authorised or is cancelled already.
    bool Cancelar(const std::string& chave, const std::string& procEventoNFe, int cStat = 101);
    // Cancelar, by substitution: substituta takes the document's place.
    bool CancelarPorSubstituicao(const std::string& chave, const std::string& procEventoNFe,
                                 const std::string& substituta);
    // Keeps an event that does not change the state (a correction letter);
    // false when the key is unknown.
    bool RegistrarEvento(const std::string& chave, const std::string& procEventoNFe);
    std::size_t Quantidade() const;

    // The protocol of an event registered for the key, type and sequence
    // (a second one is a duplicate, 573); empty when none.
    std::string ProtocoloDoEvento(const std::string& chave, const std::string& tpEvento, int nSeq) const;
    void GuardarEvento(const std::string& chave, const std::string& tpEvento, int nSeq, const std::string& nProt);

private:
    SefazBase& base_;
};

// The store of this simulator (made on first use).
SefazAutorizados& Autorizados(SefazSim& sim);

}  // namespace pdv::sim
