/*
 * Joins a signed NFe and its authorisation protocol into one nfeProc text. GerarXML is the entry
 * point: it works from XML_NFe and XML_Prot, and when both are empty it first has MontarDeArquivos
 * fill them from the document's file plus a saved receipt answer, a saved status answer or the
 * protocol fields. ExtrairElementoNFe then cuts the bare NFe out of the document text before the
 * generator writes the wrapper around both parts. Problems are collected in
 * Gerador.ListaDeAlertas, which is emptied at the start of GerarXML and decides whether the call
 * goes on.
 */
#include "fiscal/nfe/procnfe.h"

#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/xmlescape.h"
#include "fiscal/nfe/leitor.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/timezone.h"

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The text between the first `abre` and the following `fecha` of texto.
std::string Entre(const std::string& texto, const std::string& abre, const std::string& fecha) {
    const std::size_t a = texto.find(abre);
    if (a == std::string::npos)
        return {};
    // The end is searched from here, so a closing text that stands before the opening one is
    // ignored. For "[7]" between "[" and "]", a is 0, inicio is 1 and f is 2, which gives "7".
    const std::size_t inicio = a + abre.size();
    const std::size_t f = texto.find(fecha, inicio);
    return f == std::string::npos ? std::string() : texto.substr(inicio, f - inicio);
}

// The element's content as written in `fonte`, between its first tags.
std::string Elemento(const std::string& tag, const std::string& fonte) {
    // The content keeps the entities it already has, so nothing is escaped twice. A tag missing
    // from fonte would come out as an empty element, so the caller tests for the tag first.
    return "<" + tag + ">" + Entre(fonte, "<" + tag + ">", "</" + tag + ">") + "</" + tag + ">";
}

// For plain field values, which unlike text cut from an XML answer still need their markup
// characters escaped.
std::string ElementoEscapado(const std::string& tag, const std::string& valor) {
    std::string e = "<" + tag + ">";
    EscapaXML(e, valor);
    return e + "</" + tag + ">";
}

}  // namespace

std::string ExtrairElementoNFe(const std::string& xml) {
    std::size_t a = 0;
    while ((a = xml.find("<NFe", a)) != std::string::npos) {
        // The character after the match must end the tag name, otherwise a longer name beginning
        // with NFe would be taken for the element. At the end of the text the zero character
        // matches none of the cases and the search runs out.
        const char c = a + 4 < xml.size() ? xml[a + 4] : '\0';
        if (c == ' ' || c == '>' || c == '\t' || c == '\r' || c == '\n')
            break;
        a += 4;
    }
    if (a == std::string::npos)
        return {};
    const std::size_t f = xml.find("</NFe>", a);
    const std::size_t fimTag = xml.find('>', a);
    if (f == std::string::npos || fimTag == std::string::npos || fimTag > f)
        return {};
    std::string nfe = xml.substr(a, f + 6 - a);
    // The namespace is looked for in the opening tag alone, because a declaration on an inner
    // element such as the signature does not apply to NFe itself. The insertion at position 4
    // falls right after the tag name.
    const std::string abertura = nfe.substr(0, fimTag - a);
    if (abertura.find("xmlns=") == std::string::npos)
        nfe.insert(4, std::string(" xmlns=\"") + kNameSpaceNFe + "\"");
    return nfe;
}

void TProcNFe::Assign(const TProcNFe& origem) {
    // The whole-object copy below overwrites the generator too, so it is set aside and moved back,
    // which keeps this object's own options, output and alerts.
    TGerador gerador = std::move(Gerador);
    *this = origem;
    Gerador = std::move(gerador);
}

void TProcNFe::CopiarProtocolo(const TProcNFe& origem) {
    tpAmb = origem.tpAmb;
    verAplic = origem.verAplic;
    chNFe = origem.chNFe;
    dhRecbto = origem.dhRecbto;
    nProt = origem.nProt;
    digVal = origem.digVal;
    cStat = origem.cStat;
    xMotivo = origem.xMotivo;
    cMsg = origem.cMsg;
    xMsg = origem.xMsg;
}

void TProcNFe::LimparProtocolo(bool manterAmbiente) {
    // Saved first because copying from a fresh object also puts tpAmb back to taProducao.
    const TpcnTipoAmbiente ambiente = tpAmb;
    CopiarProtocolo(TProcNFe{});
    if (manterAmbiente)
        tpAmb = ambiente;
}

void TProcNFe::MontarDeArquivos() {
    std::string documento;
    if (FileExists(PathNFe)) {
        // A file that exists but cannot be read counts as an empty document; the key is then empty
        // too and raises the XR01 alert below.
        auto texto = ReadFileText(PathNFe);
        documento = texto ? *texto : std::string();
    } else {
        Gerador.GravaAlerta("XR04", "NFE", "NFE", "Arquivo não encontrado");
    }
    // The key in the document replaces whatever chNFe held, and this has to happen before
    // dosCampos is worked out, since that test looks at chNFe.
    chNFe = Entre(documento, "Id=\"NFe", "\"");
    if (Trim(chNFe).empty())
        Gerador.GravaAlerta("XR01", "ID/NFE", "Numero da chave da NFe", kMsgVazio);

    std::string protocolo;
    const bool dosCampos =
        PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty() && (!chNFe.empty() || !nProt.empty());
    if (PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty() && !dosCampos)
        Gerador.GravaAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", "Arquivo não encontrado");

    if (!dosCampos && !PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty()) {
        if (FileExists(PathRetConsReciNFe)) {
            TLeitor leitor;
            leitor.CarregaArquivo(PathRetConsReciNFe);
            for (int i = 1;; ++i) {
                // Occurrences count from 1 and the first empty group ends the loop. The group is
                // copied into a string because it has to outlive the reader, which is local to
                // this block.
                const std::string grupo(leitor.ExtraiGrupo(1, "protNFe", "", i));
                if (grupo.empty())
                    break;
                if (leitor.LeCampo(tcStr, "chNFe").AsString() == chNFe)
                    nProt = leitor.LeCampo(tcStr, "nProt").AsString();
                if (!Trim(nProt).empty()) {
                    protocolo = grupo;
                    Gerador.ListaDeAlertas.clear();
                    break;
                }
                Gerador.GravaAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kMsgVazio);
            }
        } else {
            Gerador.GravaAlerta("XR06", "PROTOCOLO", "PROTOCOLO", "Arquivo não encontrado");
        }
    }

    if (!dosCampos && !PathRetConsSitNFe.empty() && PathRetConsReciNFe.empty()) {
        if (FileExists(PathRetConsSitNFe)) {
            auto lido = ReadFileText(PathRetConsSitNFe);
            const std::string resposta = lido ? *lido : std::string();
            // The authorisation protocol is always the infProt group: a
            // cancelled document keeps its authorisation as protNFe, never
            // the cancellation's values.
            const std::string infProt = Entre(resposta, "<infProt", "</infProt>");
            const std::string numero = Entre(infProt, "<nProt>", "</nProt>");
            if (Trim(numero).empty()) {
                Gerador.GravaAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kMsgVazio);
            } else {
                nProt = numero;
                protocolo = "<protNFe versao=\"" + Versao + "\"><infProt Id=\"ID" + numero + "\">";
                // Elements the protocol does not carry are left out, so the
                // result stays valid.
                for (const char* tag :
                     {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo", "cMsg", "xMsg"})
                    if (infProt.find(std::string("<") + tag + ">") != std::string::npos)
                        protocolo += Elemento(tag, infProt);
                protocolo += "</infProt></protNFe>";
            }
        } else {
            Gerador.GravaAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", "Arquivo não encontrado");
        }
    }

    if (dosCampos) {
        // The first two characters of verAplic are taken as the state that selects the UTC offset.
        // When they are "SV" they name no state, so the first two digits of the key are used
        // instead: a key starting with 35 looks up code 35.
        std::string uf = verAplic.substr(0, std::min<std::size_t>(2, verAplic.size()));
        if (uf == "SV")
            uf = CodigoUFparaUF(StrToIntDef(chNFe.substr(0, std::min<std::size_t>(2, chNFe.size())), 0));
        std::string recebido = dhRecbto.Format("yyyy-mm-dd\"T\"hh:nn:ss");
        if (Versao >= "3.10")
            recebido += GetUTC(uf, dhRecbto);
        // An XML identifier may not begin with a digit, so a bare protocol number gets the prefix:
        // "135" becomes "ID135".
        const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
        std::string idEscapado;
        EscapaXML(idEscapado, id);
        std::string versaoEscapada;
        EscapaXML(versaoEscapada, Versao);
        protocolo = "<protNFe versao=\"" + versaoEscapada + "\"><infProt Id=\"" + idEscapado + "\">";
        protocolo += ElementoEscapado("tpAmb", TipoAmbienteToStr(tpAmb));
        protocolo += ElementoEscapado("verAplic", verAplic);
        protocolo += ElementoEscapado("chNFe", chNFe);
        protocolo += ElementoEscapado("dhRecbto", recebido);
        protocolo += ElementoEscapado("nProt", nProt);
        protocolo += ElementoEscapado("digVal", digVal);
        protocolo += ElementoEscapado("cStat", std::to_string(cStat));
        protocolo += ElementoEscapado("xMotivo", xMotivo);
        protocolo += ElementoEscapado("cMsg", std::to_string(cMsg));
        protocolo += ElementoEscapado("xMsg", xMsg);
        protocolo += "</infProt></protNFe>";
    }

    // Both texts stay in the object, even when one of them is empty. A later GerarXML call reads
    // the files or fields again only if both texts are empty by then.
    XML_NFe = documento;
    XML_Prot = protocolo;
}

bool TProcNFe::GerarXML() {
    Gerador.ListaDeAlertas.clear();
    if (XML_NFe.empty() && XML_Prot.empty()) {
        MontarDeArquivos();
    } else if (XML_NFe.empty()) {
        Gerador.GravaAlerta("XR04", "NFE", "NFE", kMsgVazio);
    } else if (XML_Prot.empty()) {
        Gerador.GravaAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kMsgVazio);
    }
    if (!Gerador.ListaDeAlertas.empty() || XML_NFe.empty() || XML_Prot.empty())
        return false;
    const std::string nfe = ExtrairElementoNFe(XML_NFe);
    if (nfe.empty()) {
        Gerador.GravaAlerta("XR04", "NFE", "NFE", kMsgInvalido);
        return false;
    }
    // The output is emptied only now that both texts are usable; the early returns above do not
    // reach this step.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.GravaGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    Gerador.GravaGrupo("nfeProc versao=\"" + Versao + "\" xmlns=\"" + kNameSpaceNFe + "\"");
    Gerador.GravaTexto(nfe);
    Gerador.GravaTexto(XML_Prot);
    Gerador.GravaGrupo("/nfeProc");
    // Alerts raised while writing also make the call fail, although the text has been written by
    // then.
    return Gerador.ListaDeAlertas.empty();
}

}  // namespace pdv
