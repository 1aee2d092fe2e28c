/*
 * Writes the query for one access key and reads the answer in stages from a single TLeitor:
 * general fields, protocol, cancellation, then events. The status read in the first stage decides
 * whether the protocol and the cancellation are looked for, while events are read whatever it is.
 * Each stage selects its own group before reading, because tags such as tpAmb and cStat occur in
 * several of them. Each event is passed on to a TRetEventoNFe with its own reader.
 */
#include "fiscal/sefaz/conssitnfe.h"

#include "fiscal/sefaz/consrecidfe.h"

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

TpcnTipoAmbiente Ambiente(const std::string& texto) {
    bool ok = false;
    return StrToTipoAmbiente(ok, texto);
}

// For a status outside this list the protocol stays at its reset values, even if the answer holds
// a protNFe group. 101, 151 and 155 are listed here and also open the cancellation stage, so such
// an answer can fill both.
bool StatusComProtocolo(int c) {
    switch (c) {
        case 100:
        case 101:
        case 104:
        case 110:
        case 150:
        case 151:
        case 155:
        case 301:
        case 302:
        case 303:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TConsSitNFe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    // Alerts left from an earlier query would make this one return false.
    Gerador.ListaDeAlertas.clear();
    Gerador.GravaGrupo(std::string("consSitNFe xmlns=\"") + kNameSpaceNFe + "\" versao=\"" + Versao + "\"");
    const std::string amb = TipoAmbienteToStr(tpAmb);
    Gerador.GravaCampo(tcStr, "EP03", "tpAmb", 1, 1, 1, std::string_view(amb), "Identificação do Ambiente");
    // The fixed text has exactly nine characters, which fits the limits 9 and 9 given with it.
    Gerador.GravaCampo(tcStr, "EP04", "xServ", 9, 9, 1, std::string_view("CONSULTAR"), "");
    Gerador.GravaCampo(tcEsp, "EP05", "chNFe", 44, 44, 1, std::string_view(chNFe), "Chave da NFe");
    Gerador.GravaGrupo("/consSitNFe");
    return Gerador.ListaDeAlertas.empty();
}

// Only digits reach the file name, so a key written with the prefix "NFe" loses it here.
std::string TConsSitNFe::ObtemNomeArquivo() const { return SomenteDigitos(chNFe) + "-ped-sit.xml"; }

bool TRetConsSitNFe::LerXml() {
    TLeitor& l = Leitor;
    l.SetGrupo(l.Arquivo);
    try {
        if (l.ExtraiGrupo(1, "retConsSitNFe").empty())
            return false;
        // A new answer: the protocol, cancellation and events of an earlier
        // one do not stay.
        XMLprotNFe.clear();
        // protNFe is reset field by field, covering the fields read below. Another field read
        // there needs its reset here too, or an old value would survive an answer without a
        // protocol.
        protNFe.tpAmb = taHomologacao;
        protNFe.verAplic.clear();
        protNFe.chNFe.clear();
        protNFe.dhRecbto = DateTime();
        protNFe.nProt.clear();
        protNFe.digVal.clear();
        protNFe.cStat = 0;
        protNFe.xMotivo.clear();
        protNFe.cMsg = 0;
        protNFe.xMsg.clear();
        retCancNFe = TRetCancNFe{};
        // The former collection is destroyed with its items, so a reference to an event kept from
        // an earlier read is no longer valid.
        procEventoNFe = std::make_unique<TRetEventoNFeCollection>();

        // Reads from the group selected at the moment of the call, so S("tpAmb") gives the
        // answer's, the protocol's or the cancellation's value depending on the last extraction.
        auto S = [&l](const char* tag) { return l.LeCampo(tcStr, tag).AsString(); };
        versao = l.LeAtributo("versao", "retConsSitNFe");
        tpAmb = Ambiente(S("tpAmb"));
        verAplic = S("verAplic");
        nRec = S("nRec");
        cStat = l.LeCampo(tcInt, "cStat").AsInteger();
        xMotivo = S("xMotivo");
        cUF = l.LeCampo(tcInt, "cUF").AsInteger();
        dhRecbto = l.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
        chNFe = S("chNFe");

        if (StatusComProtocolo(cStat)) {
            const std::string grupo(l.ExtraiGrupo(1, "protNFe"));
            if (!grupo.empty()) {
                // Stored before infProt is looked for: the raw text is kept even when the fields
                // cannot be filled.
                XMLprotNFe = grupo;
                if (!l.ExtraiGrupo(2, "infProt").empty()) {
                    protNFe.tpAmb = Ambiente(S("tpAmb"));
                    protNFe.verAplic = S("verAplic");
                    protNFe.chNFe = S("chNFe");
                    protNFe.dhRecbto = l.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
                    protNFe.nProt = S("nProt");
                    protNFe.digVal = S("digVal");
                    protNFe.cStat = l.LeCampo(tcInt, "cStat").AsInteger();
                    protNFe.xMotivo = S("xMotivo");
                    protNFe.cMsg = l.LeCampo(tcInt, "cMsg").AsInteger();
                    protNFe.xMsg = S("xMsg");
                }
            }
        }

        // The status is tested first, so the reader moves to infCanc only for these three values.
        // Level 1 leaves the protocol group selected above.
        if ((cStat == 101 || cStat == 151 || cStat == 155) && !l.ExtraiGrupo(1, "infCanc").empty()) {
            retCancNFe.tpAmb = Ambiente(S("tpAmb"));
            retCancNFe.verAplic = S("verAplic");
            retCancNFe.cStat = l.LeCampo(tcInt, "cStat").AsInteger();
            retCancNFe.xMotivo = S("xMotivo");
            retCancNFe.cUF = l.LeCampo(tcInt, "cUF").AsInteger();
            retCancNFe.chNFe = S("chNFe");
            retCancNFe.dhRecbto = l.LeCampo(tcDatHor, "dhRecbto").AsDateTime();
            retCancNFe.nProt = S("nProt");
        }

        for (int i = 1;; ++i) {
            const std::string grupo(l.ExtraiGrupo(1, "procEventoNFe", "", i));
            if (grupo.empty())
                break;
            TRetEventoNFe& evento = procEventoNFe->NovoItem().RetEventoNFe;
            // The event parses its own copy of the group, which leaves this loop's reader
            // undisturbed. The event stays in the list with its raw text whatever its LerXml
            // returns.
            evento.Leitor.Arquivo = grupo;
            evento.XML = grupo;
            evento.LerXml();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pdv
