/*
 * Writes the status request as one string and reads its answer either from text or from a tree
 * already parsed. The text form only checks and parses, then calls the tree form, which fills the
 * fields. Both reset Erro and tpAmbLido first, so these describe the latest read, while the other
 * fields may still hold values from an earlier one.
 */
#include "fiscal/sefaz/consstatserv.h"

#include "fiscal/nfe/virixmldocument.h"

namespace pdv {

std::string TConsStatServ::GerarXML() const {
    // Nothing here is escaped, so the three texts must already be valid XML. Sufixo also goes into
    // the closing tag, which has to match.
    std::string x = "<consStatServ" + Sufixo + " " + NameSpace + " versao=\"" + Versao + "\">";
    x += "<tpAmb>" + TipoAmbienteToStr(tpAmb) + "</tpAmb>";
    if (GerarcUF)
        x += "<cUF>" + std::to_string(cUF) + "</cUF>";
    x += "<xServ>STATUS</xServ>";
    x += "</consStatServ" + Sufixo + ">";
    return x;
}

std::string TConsStatServ::ObtemNomeArquivo() const {
    // The name is as fine as one second: two requests within the same second get the same name.
    return DateTime::Now().Format("yyyymmddhhnnss") + "-ped-sta.xml";
}

bool TRetConsStatServ::LerXml() {
    Erro.clear();
    tpAmbLido = false;
    if (XmlRetorno.empty()) {
        Erro = "resposta vazia";
        return false;
    }
    try {
        TVIRiXmlDocument doc;
        doc.CarregaXml(XmlRetorno);
        return LerXml(doc);
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

bool TRetConsStatServ::LerXml(const TVIRiXmlDocument& documento) {
    Erro.clear();
    tpAmbLido = false;
    try {
        const TVIRiXmlNode* raiz = documento.Raiz();
        // Without a root the read succeeds with Erro empty, tpAmbLido false and the other fields
        // untouched.
        if (raiz) {
            versao = LeConteudoNo(raiz->Atributos.BuscaPorNome("versao"));
            auto filho = [raiz](const char* nome) { return raiz->Filhos.BuscaPorNomeLocal(nome); };
            // The conversion reports through tpAmbLido; its value waits in a local so that an
            // unreadable text cannot overwrite tpAmb.
            const TVIRiTipoAmbiente lido =
                StrParaTipoAmbiente(tpAmbLido, LeCampoNo(filho("tpAmb"), TVIRiTipoCampo::tcStr).AsString());
            if (tpAmbLido)
                tpAmb = lido;
            verAplic = LeCampoNo(filho("verAplic"), TVIRiTipoCampo::tcStr).AsString();
            cStat = LeCampoNo(filho("cStat"), TVIRiTipoCampo::tcInt).AsInteger();
            xMotivo = LeCampoNo(filho("xMotivo"), TVIRiTipoCampo::tcStr).AsString();
            cUF = LeCampoNo(filho("cUF"), TVIRiTipoCampo::tcInt).AsInteger();
            dhRecbto = LeCampoNo(filho("dhRecbto"), TVIRiTipoCampo::tcDatHor).AsDateTime();
            tMed = LeCampoNo(filho("tMed"), TVIRiTipoCampo::tcInt).AsInteger();
            dhRetorno = LeCampoNo(filho("dhRetorno"), TVIRiTipoCampo::tcDatHor).AsDateTime();
            xObs = LeCampoNo(filho("xObs"), TVIRiTipoCampo::tcStr).AsString();
        }
        return true;
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

}  // namespace pdv
