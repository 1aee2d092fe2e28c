/*
 * Writes the receipt query with TGerador and reads both batch answers with TLeitor. Each reader
 * loads Leitor.Arquivo as the starting group and narrows it with ExtraiGrupo; the field reads that
 * follow depend on the group selected last, so their order matters. Conversion errors arrive as
 * exceptions and become false.
 */
#include "fiscal/sefaz/consrecidfe.h"

#include <cctype>

namespace pdv {

namespace {

// The success flag is dropped, so an unrecognised text is not reported: the caller gets whatever
// value StrToTipoAmbiente returns for it.
TpcnTipoAmbiente Ambiente(const std::string& texto) {
    bool ok = false;
    return StrToTipoAmbiente(ok, texto);
}

}  // namespace

std::string SomenteDigitos(const std::string& texto) {
    std::string d;
    // isdigit needs a value in the unsigned char range; without the cast an accented byte could be
    // negative and the call undefined. "12.345-6" gives "123456".
    for (char c : texto)
        if (std::isdigit(static_cast<unsigned char>(c)))
            d += c;
    return d;
}

bool TretEnvNFe::LerXml() {
    Leitor.SetGrupo(Leitor.Arquivo);
    try {
        // Tested before the first assignment, which is what keeps the old fields when the group is
        // missing. A failure further down leaves the fields before it replaced.
        if (Leitor.ExtraiGrupo(1, "retEnviNFe").empty())
            return false;
        versao = Leitor.LeAtributo("versao", "retEnviNFe");
        tpAmb = Ambiente(Leitor.LeCampo(tcStr, "tpAmb").AsString());
        verAplic = Leitor.LeCampo(tcStr, "verAplic").AsString();
        cStat = Leitor.LeCampo(tcInt, "cStat").AsInteger();
        xMotivo = Leitor.LeCampo(tcStr, "xMotivo").AsString();
        cUF = Leitor.LeCampo(tcInt, "cUF").AsInteger();
        // The receipt's three fields are read straight from the retEnviNFe group, without
        // extracting a group of their own.
        infRec.nRec = Leitor.LeCampo(tcStr, "nRec").AsString();
        infRec.dhRecbto = Leitor.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
        infRec.tMed = Leitor.LeCampo(tcInt, "tMed").AsInteger();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TConsReciDFe::GerarXML() {
    // The generator may hold an earlier request. The alerts must go as well as the text, since the
    // result is simply whether that list is empty at the end.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.GravaGrupo("consReci" + TipoDFe + " " + NameSpace + " versao=\"" + Versao + "\"");
    // Kept in a named string because the call below receives only a view of its characters.
    const std::string amb = TipoAmbienteToStr(tpAmb);
    Gerador.GravaCampo(tcStr, "BP03", "tpAmb", 1, 1, 1, std::string_view(amb), "Identificação do Ambiente");
    Gerador.GravaCampo(tcEsp, "BP04", "nRec", 15, 15, 1, std::string_view(nRec), "Numero do recibo");
    Gerador.GravaGrupo("/consReci" + TipoDFe);
    return Gerador.ListaDeAlertas.empty();
}

// With an empty nRec the name is just "-ped-rec.xml".
std::string TConsReciDFe::ObtemNomeArquivo() const { return SomenteDigitos(nRec) + "-ped-rec.xml"; }

bool TRetConsReciDFe::LerXml() {
    Leitor.SetGrupo(Leitor.Arquivo);
    try {
        // TipoDFe shapes every name that varies: "NFe" gives the root retConsReciNFe, the groups
        // protNFe and the key field chNFe. It must match the answer, or the root is not found.
        const std::string raiz = "retConsReci" + TipoDFe;
        if (Leitor.ExtraiGrupo(1, raiz).empty())
            return false;
        // A new answer: nothing of an earlier one stays.
        ProtDFe.Clear();
        versao = Leitor.LeAtributo("versao", raiz);
        tpAmb = Ambiente(Leitor.LeCampo(tcStr, "tpAmb").AsString());
        verAplic = Leitor.LeCampo(tcStr, "verAplic").AsString();
        nRec = Leitor.LeCampo(tcStr, "nRec").AsString();
        cStat = Leitor.LeCampo(tcInt, "cStat").AsInteger();
        xMotivo = Leitor.LeCampo(tcStr, "xMotivo").AsString();
        cUF = Leitor.LeCampo(tcInt, "cUF").AsInteger();
        cMsg = Leitor.LeCampo(tcInt, "cMsg").AsInteger();
        xMsg = Leitor.LeCampo(tcStr, "xMsg").AsString();
        if (cStat != 104)
            return true;
        // Occurrences count from 1 and the first empty result ends the loop, so two protocols take
        // three extractions.
        for (int i = 1;; ++i) {
            const std::string grupo(Leitor.ExtraiGrupo(1, "prot" + TipoDFe, "", i));
            if (grupo.empty())
                break;
            TProtDFeCollectionItem& p = ProtDFe.NovoItem();
            p.XMLprotDFe = grupo;
            // A protocol without infProt still keeps its place in the list and its raw text; its
            // other fields stay as created.
            if (Leitor.ExtraiGrupo(2, "infProt").empty())
                continue;
            p.Id = Leitor.LeAtributo("Id", "infProt");
            p.tpAmb = Ambiente(Leitor.LeCampo(tcStr, "tpAmb").AsString());
            p.verAplic = Leitor.LeCampo(tcStr, "verAplic").AsString();
            p.chDFe = Leitor.LeCampo(tcStr, "ch" + TipoDFe).AsString();
            p.dhRecbto = Leitor.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
            p.nProt = Leitor.LeCampo(tcStr, "nProt").AsString();
            p.digVal = Leitor.LeCampo(tcStr, "digVal").AsString();
            p.cStat = Leitor.LeCampo(tcInt, "cStat").AsInteger();
            p.xMotivo = Leitor.LeCampo(tcStr, "xMotivo").AsString();
            p.cMsg = Leitor.LeCampo(tcInt, "cMsg").AsInteger();
            p.xMsg = Leitor.LeCampo(tcStr, "xMsg").AsString();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pdv
