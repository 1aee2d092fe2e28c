/*
 * Turns the text of a number-voiding answer into a TRetInutNFe and decides whether that text
 * proves a granted voiding. LerXml fills the fields from Leitor.Arquivo; the two free functions
 * feed it and reduce anything short of a grant to cStat 0, so their callers can judge the result
 * by that field alone.
 */
#include "fiscal/sefaz/retinutnfe.h"

#include "platform/fileutils.h"

#include <exception>

namespace pdv {

TRetInutNFe InutilizacaoConcedida(const std::string& procInutNFe) {
    TRetInutNFe r;
    const std::size_t ret = procInutNFe.find("<retInutNFe");
    if (ret == std::string::npos)
        return r;
    // Cutting the text here drops a request that stands before the answer, so its Id and xJust are
    // not read into the result.
    r.Leitor.Arquivo = procInutNFe.substr(ret);
    try {
        // A status of 102 or 563 without a protocol number is refused too: the protocol is part of
        // the proof.
        if (!r.LerXml() || (r.cStat != 102 && r.cStat != 563) || r.nProt.empty())
            r.cStat = 0;
    } catch (const std::exception&) {
        // Fields read before a failure keep their values, so cStat has to be reset explicitly.
        r.cStat = 0;
    }
    return r;
}

TRetInutNFe InutilizacaoConcedidaNoArquivo(const std::string& arquivo) {
    return InutilizacaoConcedida(ReadFileText(arquivo).value_or(""));
}

bool TRetInutNFe::LerXml() {
    TLeitor& l = Leitor;
    try {
        if (!l.ExtraiGrupo(1, "inutNFe").empty())
            Id = l.LeAtributo("Id", "infInut");
        std::string grupo(l.ExtraiGrupo(1, "retInutNFe"));
        if (grupo.empty())
            grupo = l.ExtraiGrupo(1, "infInut");
        if (grupo.empty())
            return false;
        versao = l.LeAtributo("versao", "");
        bool ok = false;
        tpAmb = StrToTipoAmbiente(ok, l.LeCampo(tcStr, "tpAmb").AsString());
        verAplic = l.LeCampo(tcStr, "verAplic").AsString();
        cStat = l.LeCampo(tcInt, "cStat").AsInteger();
        xMotivo = l.LeCampo(tcStr, "xMotivo").AsString();
        cUF = l.LeCampo(tcInt, "cUF").AsInteger();
        ano = l.LeCampo(tcInt, "ano").AsInteger();
        // Mato Grosso also voids numbers of natural-person issuers (CPF).
        CNPJ = cUF == 51 ? l.LeCampoCNPJCPF() : l.LeCampo(tcStr, "CNPJ").AsString();
        modelo = l.LeCampo(tcInt, "mod").AsInteger();
        serie = l.LeCampo(tcInt, "serie").AsInteger();
        nNFIni = l.LeCampo(tcInt, "nNFIni").AsInteger();
        nNFFin = l.LeCampo(tcInt, "nNFFin").AsInteger();
        dhRecbto = l.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
        nProt = l.LeCampo(tcStr, "nProt").AsString();
        // The request's infInut (with its Id) when the text holds one.
        const bool comPedido = !l.ExtraiGrupo(1, "inutNFe").empty();
        // Inside a request infInut sits one level deeper, hence level 2; without a request it is
        // looked for at level 1.
        if (!(comPedido ? l.ExtraiGrupo(2, "infInut") : l.ExtraiGrupo(1, "infInut")).empty())
            xJust = l.LeCampo(tcStr, "xJust").AsString();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pdv
