#pragma once
// The authorisation road's batch messages: the answer retEnviNFe to a
// submitted batch, the receipt query consReciNFe and its answer
// retConsReciNFe with one protNFe per document of the batch. Each protocol
// is kept as fields and as its raw text, which the nfeProc wrapper embeds
// unchanged.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"

#include <cstdint>
#include <string>

namespace pdv {

struct TInfREC {
    std::string nRec;
    DateTime dhRecbto;
    std::int32_t tMed = 0;
};

class TretEnvNFe {
public:
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::int32_t cStat = 0;
    TLeitor Leitor;
    std::int32_t cUF = 0;
    std::string verAplic;
    std::string xMotivo;
    TInfREC infRec;

    // Reads Leitor.Arquivo; false without a retEnviNFe group (fields kept)
    // or on a field that does not convert.
    bool LerXml();
};

class TConsReciDFe {
public:
    // nameSpace is the whole namespace attribute, written as given.
    TConsReciDFe(std::string versao, std::string nameSpace, std::string tipoDFe)
        : Versao(std::move(versao)), NameSpace(std::move(nameSpace)), TipoDFe(std::move(tipoDFe)) {}

    TGerador Gerador;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string nRec;
    std::string Versao, NameSpace, TipoDFe;

    // The request in Gerador.ArquivoFormatoXML; false when a field broke its
    // rule (the text is still written).
    bool GerarXML();
    std::string ObtemNomeArquivo() const;
};

struct TProtDFeCollectionItem {
    std::string Id;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::string chDFe;
    DateTime dhRecbto;
    std::string nProt;
    std::string digVal;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string XMLprotDFe;  // the protocol group exactly as in the answer
    std::int32_t cMsg = 0;
    std::string xMsg;
};
class TProtDFeCollection : public TVIRiObjectList<TProtDFeCollectionItem> {};

class TRetConsReciDFe {
public:
    explicit TRetConsReciDFe(std::string tipoDFe) : TipoDFe(std::move(tipoDFe)) {}

    TLeitor Leitor;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::string nRec;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::int32_t cUF = 0;
    std::int32_t cMsg = 0;
    std::string xMsg;
    TProtDFeCollection ProtDFe;
    std::string TipoDFe;

    // Reads Leitor.Arquivo. Each read replaces what an earlier one left: the
    // protocols are those of this answer only (none unless the batch was
    // processed, cStat 104).
    bool LerXml();
    // Holds copies of the given protocols.
    void DefinirProtDFe(const TProtDFeCollection& protocolos) { ProtDFe = protocolos; }
};

// Digits of a text, in order.
std::string SomenteDigitos(const std::string& texto);

}  // namespace pdv
