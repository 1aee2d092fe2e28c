#pragma once
// Reader of the number-voiding answer retInutNFe, of a processed voiding
// (the request inutNFe followed by the answer) and of a bare infInut.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/leitor.h"
#include "platform/datetime.h"

#include <cstdint>
#include <string>

namespace pdv {

class TRetInutNFe {
public:
    std::string versao;
    std::string Id;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    TLeitor Leitor;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string xJust;
    std::int32_t cUF = 0;
    std::int32_t ano = 0;
    std::string CNPJ;
    std::int32_t modelo = 0;
    std::int32_t serie = 0;
    std::int32_t nNFIni = 0;
    std::int32_t nNFFin = 0;
    DateTime dhRecbto;
    std::string nProt;

    // Reads Leitor.Arquivo. False when it holds neither an answer nor an
    // infInut, or when a value cannot be read (what was read stays).
    bool LerXml();
};

// The granted voiding a ProcInutNFe text holds (cStat 102 with its
// protocol, or SEFAZ's 563 with the first one): the proof of a voiding.
// cStat 0 when it holds no such answer.
TRetInutNFe InutilizacaoConcedida(const std::string& procInutNFe);
// The same of a stored ProcInutNFe file; cStat 0 when it is missing or
// cannot be read too.
TRetInutNFe InutilizacaoConcedidaNoArquivo(const std::string& arquivo);

}  // namespace pdv
