#pragma once
// The NFC-e security code (CSC) administration request admCscNFCe and the
// reader of its answer retAdmCscNFCe. The code is a secret: MascararCodigoCsc
// hides it in any text that is logged or saved.

#include <cstdint>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/listaobjetos.h"

namespace pdv {

class TAdmCSCNFCe {
public:
    TGerador Gerador;
    std::string Versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    std::string raizCNPJ;  // the first eight digits of the issuer's CNPJ
    std::int64_t idCsc = 0;  // the code to revoke
    std::string codigoCsc;

    // True when the request was written without alerts; the text is in
    // Gerador.ArquivoFormatoXML.
    bool GerarXML();
    std::string ObtemNomeArquivo() const;
};

struct TRetdadosCscCollectionItem : TGrupoNFe<TRetdadosCscCollectionItem> {
    std::int32_t idCsc = 0;
    std::string codigoCsc;
};
class TRetdadosCscCollection : public TVIRiObjectList<TRetdadosCscCollectionItem> {};

class TRetAdmCSCNFCe {
public:
    TLeitor Leitor;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    std::int32_t cStat = 0;
    std::string xMotivo;
    TRetdadosCscCollection dadosCsc;

    // Reads Leitor.Arquivo; the code list is replaced by each read. False
    // when the answer has no retAdmCscNFCe or cannot be read.
    bool LerXml();
};

// The text with the content of every codigoCsc element replaced by "***",
// also where the element stands escaped (an answer sent as its result's
// text, kept whole in the SOAP copy and in error texts).
std::string MascararCodigoCsc(const std::string& xml);

}  // namespace pdv
