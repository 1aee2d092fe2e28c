#pragma once
// Reader of NF-e events as SEFAZ and the stored files hold them: the answer
// retEnvEvento of the event service (one retEvento per event sent), a
// single retEvento, and the processed event procEventoNFe (the signed
// evento followed by its answer).

#include "fiscal/nfe/eventonfe.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/signature.h"

#include <cstdint>
#include <string>

namespace pdv {

struct TRetInfEventoCollectionItem {
    TRetInfEvento RetInfEvento;
};

class TRetInfEventoCollection : public TVIRiObjectList<TRetInfEventoCollectionItem> {
public:
    TRetInfEventoCollectionItem& GetItem(int index) { return ObterItem(index); }
};

class TRetEventoNFe {
public:
    std::int64_t idLote = 0;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    TLeitor Leitor;
    std::int32_t cStat = 0;
    std::int32_t cOrgao = 0;
    std::string xMotivo;
    TRetInfEventoCollection retEvento;
    TInfEvento InfEvento;
    TSignature Signature;
    std::string XML;

    // Reads Leitor.Arquivo: the event (with its signature) when the text
    // holds one, then the answer with one retEvento item per infEvento.
    // Each read starts from an empty answer list. False when the text holds
    // neither, or when a value cannot be read (what was read stays).
    bool LerXml();

private:
    void LerEvento();
    void LerResposta();
};

}  // namespace pdv
