#pragma once
// The number-voiding request inutNFe: the taxpayer asks SEFAZ to void a
// range of numbers of one model and series that will never be used. Written
// field by field with the layout's alerts and read back, alone or inside a
// processed voiding. The voiding service signs infInut.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/signature.h"
#include "fiscal/sefaz/retinutnfe.h"

#include <cstdint>
#include <string>

namespace pdv {

class TinutNFe {
public:
    TGerador Gerador;
    TLeitor Leitor;
    TpcnTipoAmbiente tpAmb = taProducao;
    std::int32_t cUF = 0;
    std::int32_t ano = 0;  // two digits once written; four are accepted
    std::string CNPJ;  // punctuation allowed; Mato Grosso also takes a CPF
    std::int32_t mod = 0;
    std::int32_t serie = 0;
    std::int32_t nNFIni = 0;
    std::int32_t nNFFin = 0;
    std::string xJust;
    std::string ID;
    std::string versao;
    TRetInutNFe RetInutNFe;
    TSignature Signature;
    std::string XML;

    // Writes the document into Gerador.ArquivoFormatoXML and builds ID; a
    // year of more than two digits is reduced to its last two. True when no
    // alert was recorded (the document is written in full anyway).
    bool GerarXML();
    bool LerXML(const std::string& arquivo);
    bool LerXMLFromString(const std::string& texto);
    // The digits of ID followed by "-ped-inu.xml".
    std::string ObterNomeArquivo() const;
};

}  // namespace pdv
