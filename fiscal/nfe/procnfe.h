#pragma once
// Authorisation protocol of a document as SEFAZ returned it (protNFe/infProt)
// and the writer of the distribution form nfeProc: the signed NFe followed
// by its protNFe, from the two texts, or from the document's file and a
// saved receipt or status answer, or from the protocol fields.

#include <cstdint>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"

namespace pdv {

struct TProcNFe : TGrupoNFe<TProcNFe> {
    TGerador Gerador;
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

    // Every field but the generator.
    void Assign(const TProcNFe& origem);

    // The nfeProc text in Gerador.ArquivoFormatoXML. With both texts empty
    // they are first assembled from PathNFe and a saved answer or the
    // fields. False, with the reasons in Gerador.ListaDeAlertas and nothing
    // written, when a text is missing or a file way fails. The document's
    // NFe element is taken alone (a declaration or an earlier nfeProc
    // around it is dropped); the protocol text is embedded as given.
    bool GerarXML();

private:
    void MontarDeArquivos();
};

// The NFe element of a document text (a bare NFe, an nfeProc, a text with
// a declaration), with the NF-e namespace declared on it; empty when there
// is none.
std::string ExtrairElementoNFe(const std::string& xml);

}  // namespace pdv
