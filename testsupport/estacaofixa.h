#pragma once
// A station of the tests: the values the parts read through IEstacao, set
// by the test as it goes.
#include "records/iestacao.h"

namespace pdv {

struct TEstacaoFixa : IEstacao {
    TRetagLogin login;
    std::string idAbertura;
    DateTime dataAbertura;
    std::int64_t idValeDesconto = 0;
    std::int32_t numPdv = 0;
    std::string impressora;
    DateTime dataMovimento;
    std::int32_t versaoMajor = 0, versaoMinor = 0, versaoBuild = 0;

    const TRetagLogin& Login() const override { return login; }
    std::string IdAbertura() const override { return idAbertura; }
    DateTime DataAbertura() const override { return dataAbertura; }
    std::int64_t IdValeDesconto() const override { return idValeDesconto; }
    std::int32_t NumPdv() const override { return numPdv; }
    std::string Impressora() const override { return impressora; }
    DateTime DataMovimento() const override { return dataMovimento; }
    std::int32_t VersaoMajor() const override { return versaoMajor; }
    std::int32_t VersaoMinor() const override { return versaoMinor; }
    std::int32_t VersaoBuild() const override { return versaoBuild; }
};

}  // namespace pdv
