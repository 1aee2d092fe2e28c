#pragma once
// The protocol query consSitNFe of one access key and the reader of its
// answer retConsSitNFe: the document's status, its authorisation protocol
// (as fields and as the raw protNFe text), its cancellation group and
// every registered event. The synchronous batch answer is read by the same
// reader once its root is renamed.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/procnfe.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "platform/datetime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pdv {

class TConsSitNFe {
public:
    TGerador Gerador;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string chNFe;
    std::string Versao;

    // The query in Gerador.ArquivoFormatoXML; false when a field broke its
    // rule (a key that is not 44 digits; the text is still written).
    bool GerarXML();
    std::string ObtemNomeArquivo() const;
};

struct TRetCancNFe {
    TpcnTipoAmbiente tpAmb = taHomologacao;
    DateTime dhRecbto;
    std::int32_t cStat = 0;
    std::int32_t cUF = 0;
    std::string chNFe;
    std::string verAplic;
    std::string nProt;
    std::string xMotivo;
};

struct TRetEventoNFeCollectionItem {
    TRetEventoNFe RetEventoNFe;
};
class TRetEventoNFeCollection : public TVIRiObjectList<TRetEventoNFeCollectionItem> {};

class TRetConsSitNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::int32_t cUF = 0;
    DateTime dhRecbto;
    std::string chNFe;
    TProcNFe protNFe;
    TRetCancNFe retCancNFe;
    std::unique_ptr<TRetEventoNFeCollection> procEventoNFe;  // made by the first read
    std::string nRec;
    std::string XMLprotNFe;  // the protNFe group exactly as in the answer

    // Reads Leitor.Arquivo; false without a retConsSitNFe root (fields kept)
    // or on a value that does not convert. Each read replaces the protocol,
    // cancellation and events of an earlier one.
    bool LerXml();
};

}  // namespace pdv
