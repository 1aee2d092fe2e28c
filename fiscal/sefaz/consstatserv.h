#pragma once
// The service-status request consStatServ and the reader of its answer
// retConsStatServ.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/nfe/virixmlbase.h"
#include "platform/datetime.h"

#include <cstdint>
#include <string>

namespace pdv {

class TConsStatServ {
public:
    // nameSpace is the whole namespace attribute, written as given.
    TConsStatServ(std::string versao, std::string nameSpace, std::string sufixo, bool gerarcUF)
        : Versao(std::move(versao)), NameSpace(std::move(nameSpace)), Sufixo(std::move(sufixo)), GerarcUF(gerarcUF) {}

    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::int32_t cUF = 0;
    std::string Versao, NameSpace, Sufixo;
    bool GerarcUF = true;

    // One line: no declaration, no line breaks.
    std::string GerarXML() const;
    std::string ObtemNomeArquivo() const;
};

class TRetConsStatServ {
public:
    explicit TRetConsStatServ(std::string nomeElemento = "") : nomeElemento_(std::move(nomeElemento)) {}

    std::string versao;
    TVIRiTipoAmbiente tpAmb = TVIRiTipoAmbiente::taProducao;
    DateTime dhRecbto;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::int32_t cUF = 0;
    std::string verAplic;
    std::int32_t tMed = 0;
    DateTime dhRetorno;
    std::string xObs;
    std::string XmlRetorno;

    // False for an empty or broken answer (keeping what was read); Erro
    // then tells why.
    bool LerXml();
    // The same, from the answer's tree read already (the service's check
    // read it).
    bool LerXml(const TVIRiXmlDocument& documento);
    // Whether the answer held a readable tpAmb (tpAmb is left as it was
    // otherwise).
    bool tpAmbLido = false;
    std::string Erro;

private:
    std::string nomeElemento_;
};

}  // namespace pdv
