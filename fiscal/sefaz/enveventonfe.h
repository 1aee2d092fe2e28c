#pragma once
// The event request envEvento: a batch of NF-e events written in the
// national layout, each with its identifier, its detail by event type and,
// when it carries one, its signature; the name of the file a request is
// saved in; and events read back from a signed event document or from an
// INI text. The event service signs each evento on its infEvento.

#include "fiscal/nfe/eventonfe.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/signature.h"

#include <cstdint>
#include <string>

namespace pdv {

struct TInfEventoCollectionItem {
    TInfEvento InfEvento;
    TSignature Signature;
    TRetInfEvento RetInfEvento;
    std::string XML;
};

class TInfEventoCollection : public TVIRiObjectList<TInfEventoCollectionItem> {};

class TEventoNFe {
public:
    TGerador Gerador;
    std::int64_t idLote = 0;
    TInfEventoCollection Evento;
    std::string Versao;

    // Writes the request into Gerador.ArquivoFormatoXML and sets each
    // event's Id. True when no alert was recorded (the request is written
    // in full anyway).
    bool GerarXML();
    // The file name of a request holding events of that type; raises for
    // the types that have none.
    std::string ObterNomeArquivo(TpcnTpEvento tipo) const;
    bool LerXML(const std::string& arquivo);
    // Appends the event read from a signed event (alone or with its answer).
    bool LerXMLFromString(const std::string& texto);
    // Replaces the events with those of an INI text or file.
    bool LerFromIni(const std::string& iniOuArquivo, bool cartaCorrecao = false);

    // "ID" + event code + key digits + sequence with at least two digits.
    static std::string MontarId(const TInfEvento& evento);

private:
    void GerarDetalhe(const TInfEvento& evento);
    void GerarDestinatarioEPEC(const TInfEvento& evento);
};

}  // namespace pdv
