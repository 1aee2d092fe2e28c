#pragma once
// Authorisation protocol of a document as SEFAZ returned it (protNFe/infProt),
// with the texts that its wrapper into the distribution form nfeProc uses.

#include <cstdint>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"

namespace pdv {

struct TProcNFe : TGrupoNFe<TProcNFe> {
    std::string PathNFe;
    std::string PathRetConsReciNFe;
    std::string PathRetConsSitNFe;
    TpcnTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    std::string chNFe;
    DateTime dhRecbto;
    std::string nProt;
    std::string digVal;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string Versao;
    std::int32_t cMsg = 0;
    std::string xMsg;
    std::string XML_NFe;
    std::string XML_Prot;

    void Assign(const TProcNFe& origem) { CopiaDe(origem); }
};

}  // namespace pdv
