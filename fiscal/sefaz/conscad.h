#pragma once
// The taxpayer-register query ConsCad and the reader of its answer
// retConsCad: one entry per registration found.

#include <cstdint>
#include <string>

#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"

namespace pdv {

class TVIRiXmlDocument;

class TConsCad {
public:
    std::string UF, IE, CNPJ, CPF, Versao;

    // One line, no declaration. Exactly one identifier is written: IE when
    // given, else CNPJ when given, else CPF (even empty). Values are escaped.
    std::string GerarXML() const;
};

struct TInfCadCollectionItem : TGrupoNFe<TInfCadCollectionItem> {
    std::string IE, CNPJ, CPF, UF;
    std::int32_t cSit = 0, indCredNFe = 0, indCredCTe = 0;
    std::string xNome, xFant, xRegApur;
    std::int32_t CNAE = 0;
    DateTime dIniAtiv, dUltSit, dBaixa;
    std::string IEUnica, IEAtual;
    // ender
    std::string xLgr, nro, xCpl, xBairro;
    std::int32_t cMun = 0;
    std::string xMun;
    std::int32_t CEP = 0;
};
class TInfCadCollection : public TVIRiObjectList<TInfCadCollectionItem> {};

class TRetConsCad {
public:
    std::string versao, verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo, UF, IE, CNPJ, CPF;
    DateTime dhCons;
    std::int32_t cUF = 0;
    TInfCadCollection InfCad;
    std::string XmlRetorno;

    // False for an empty or unreadable answer (what was read before stays).
    bool LerXml();
    // The same, from the answer's tree read already (the service's check
    // read it).
    bool LerXml(const TVIRiXmlDocument& documento);
};

}  // namespace pdv
