/*
 * Builds the XML query for fiscal documents, by NSU or by access key, and turns the answer into
 * typed records. Reading runs in two stages: LerXml takes the answer's header and walks its docZip
 * entries, then LeEntrada decodes and unpacks each one and LeDocumento picks the routine by the
 * root element it finds. These routines share a TLeitor whose current group decides where a field
 * is looked for, so the order of ExtraiGrupo calls and field reads matters. An entry that cannot
 * be decoded or unpacked ends the reading with an exception, while an answer without its root
 * element only gives false.
 */
#include "fiscal/sefaz/distdfeint.h"

#include <cctype>
#include <stdexcept>

#include "fiscal/codes/assinatura.h"
#include "fiscal/codes/chaveacesso.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/gzip.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// An NSU as fifteen digits; a text that is not a whole number counts as 0.
std::string NSUQuinzeDigitos(const std::string& texto) {
    std::string t = Trim(texto);
    // The limit of 15 characters also protects the padding below: 15 - t.size() is unsigned and
    // would wrap for a longer text. "1234" gets eleven zeros in front, while "12a", a blank text
    // or sixteen digits become fifteen zeros.
    bool numero = !t.empty() && t.size() <= 15 && t.find_first_not_of("0123456789") == std::string::npos;
    if (!numero) {
        t = "0";
    }
    return std::string(15 - t.size(), '0') + t;
}

// A group cut out of a larger document normally has no XML declaration, so one is put in front to
// let the stored text stand as a document of its own. A declaration already present is kept, since
// a second one would make the XML malformed.
std::string ComDeclaracao(std::string_view grupo) {
    if (!ObtemDeclaracaoXML(grupo).empty()) {
        return std::string(grupo);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + std::string(grupo);
}

// These helpers read from the reader's current group, so what they find depends on the last
// ExtraiGrupo or SetGrupo before the call.
std::string Texto(TLeitor& l, const std::string& tag) { return l.LeCampo(tcStr, tag).AsString(); }
std::int32_t Inteiro(TLeitor& l, const char* tag) { return l.LeCampo(tcInt, tag).AsInteger(); }
DateTime DataHora(TLeitor& l, const char* tag) { return l.LeCampo(tcDatHor, tag).AsDateTime(); }

// CNPJ has precedence; CPF is read only when CNPJ comes back empty.
std::string CNPJouCPF(TLeitor& l) {
    std::string v = Texto(l, "CNPJ");
    return v.empty() ? Texto(l, "CPF") : v;
}

TpcnTpEvento TipoEvento(TLeitor& l, const std::string& familia) {
    // The flag is not looked at afterwards: whatever value the converter returns for an
    // unrecognised code is stored as it is.
    bool ok = false;
    return StrToTpEventoDFe(ok, Texto(l, "tpEvento"), familia);
}

TpcnTipoAmbiente Ambiente(TLeitor& l) {
    bool ok = false;
    return StrToTipoAmbiente(ok, Texto(l, "tpAmb"));
}

// The 44 characters after the first Id attribute that starts with the family.
std::string ChaveDoId(std::string_view grupo, const std::string& familia) {
    // With family "NFe", an attribute Id="NFe3524..." gives the 44 characters from "3524" on. An
    // Id with another prefix is passed over and the search goes on. The result is shorter than 44
    // when the text ends early, and empty when no Id matches; the characters are not checked to be
    // digits.
    std::size_t pos = 0;
    while ((pos = grupo.find("Id=\"", pos)) != std::string::npos) {
        pos += 4;
        if (grupo.compare(pos, familia.size(), familia) == 0) {
            return std::string(grupo.substr(pos + familia.size(), 44));
        }
    }
    return {};
}

void LeResumoDocumento(TLeitor& l, TdocZipCollectionItem& item, const std::string& tipo) {
    item.XML = ComDeclaracao(l.Grupo());
    TresDFe& r = item.resDFe;
    bool ok = false;
    // The key's tag carries the document family: "NFe" reads chNFe, "CTe" reads chCTe.
    r.chDFe = Texto(l, "ch" + tipo);
    r.CNPJCPF = CNPJouCPF(l);
    r.xNome = Texto(l, "xNome");
    r.IE = Texto(l, "IE");
    r.dhEmi = DataHora(l, "dhEmi");
    r.tpNF = StrToTipoNFe(ok, Texto(l, "tpNF"));
    r.vNF = Money::FromDouble(l.LeCampo(tcDe2, "vNF").AsFloat());
    r.digVal = Texto(l, "digVal");
    r.dhRecbto = DataHora(l, "dhRecbto");
    r.nProt = Texto(l, "nProt");
    r.cSitDFe = StrToSituacaoDFe(ok, Texto(l, "cSitNFe"));
}

void LeResumoEvento(TLeitor& l, TdocZipCollectionItem& item, const std::string& tipo) {
    item.XML = ComDeclaracao(l.Grupo());
    TresEvento& r = item.resEvento;
    r.cOrgao = Inteiro(l, "cOrgao");
    r.CNPJCPF = CNPJouCPF(l);
    r.chDFe = Texto(l, "ch" + tipo);
    r.dhEvento = DataHora(l, "dhEvento");
    r.tpEvento = TipoEvento(l, tipo);
    r.nSeqEvento = Inteiro(l, "nSeqEvento");
    r.xEvento = Texto(l, "xEvento");
    r.dhRecbto = DataHora(l, "dhRecbto");
    r.nProt = Texto(l, "nProt");
}

// Level 1 holds the processed document; its inf group is level 2 and the
// groups inside it level 3, so each search starts from the right parent.
void LeDocumentoProcessado(TLeitor& l, TdocZipCollectionItem& item, const std::string& tipo) {
    item.XML = ComDeclaracao(l.Grupo());
    TresDFe& r = item.resDFe;
    // The CTe group is spelled with a lower-case "te", so it cannot be made by joining "inf" and
    // the family as for the others ("NFe" gives "infNFe"). XML names are case-sensitive.
    const std::string inf = tipo == "CTe" ? "infCte" : "inf" + tipo;
    if (!l.ExtraiGrupo(2, inf).empty()) {
        // Must run while the inf group is still the current one, because the Id is taken from it;
        // the level 3 extractions below move the reader on to narrower groups.
        r.chDFe = ChaveDoId(l.Grupo(), tipo);
        if (!l.ExtraiGrupo(3, "emit").empty()) {
            r.CNPJCPF = CNPJouCPF(l);
            r.xNome = Texto(l, "xNome");
            r.IE = Texto(l, "IE");
        }
        if (!l.ExtraiGrupo(3, "ide").empty()) {
            bool ok = false;
            r.dhEmi = DataHora(l, "dhEmi");
            // Falls back to dEmi, a date without a time, when the group has no usable dhEmi.
            if (r.dhEmi.IsZero()) {
                r.dhEmi = l.LeCampo(tcDat, "dEmi").AsDateTime();
            }
            r.tpNF = StrToTipoNFe(ok, Texto(l, "tpNF"));
        }
        if (!l.ExtraiGrupo(3, "total").empty()) {
            r.vNF = Money::FromDouble(l.LeCampo(tcDe2, "vNF").AsFloat());
            if (r.vNF.IsZero() && !l.ExtraiGrupo(4, "vPrest").empty()) {
                r.vNF = Money::FromDouble(l.LeCampo(tcDe2, "vTPrest").AsFloat());
            }
        }
    }
    // Back at level 2, the search starts again from the processed document, since the protocol
    // stands outside the inf group. Without a protocol the digest, receipt time, number and
    // situation keep the values the item already had.
    if (!l.ExtraiGrupo(2, "infProt").empty()) {
        r.digVal = Texto(l, "digVal");
        r.dhRecbto = DataHora(l, "dhRecbto");
        r.nProt = Texto(l, "nProt");
        switch (Inteiro(l, "cStat")) {
            case 100:
                r.cSitDFe = snAutorizado;
                break;
            case 101:
                r.cSitDFe = snCancelado;
                break;
            case 110:
                r.cSitDFe = snDenegado;
                break;
            case 132:
                r.cSitDFe = snEncerrado;
                break;
            // Any other status leaves cSitDFe untouched.
            default:
                break;
        }
    }
}

void LeEventoProcessado(TLeitor& l, TdocZipCollectionItem& item, const std::string& tipo) {
    item.XML = ComDeclaracao(l.Grupo());
    TprocEvento& e = item.procEvento;
    // The event's own fields are read before any level 2 group is extracted; after that the reader
    // would look only inside detEvento or retEvento.
    e.Id = l.LeAtributo("Id", "infEvento");
    e.cOrgao = Inteiro(l, "cOrgao");
    e.tpAmb = Ambiente(l);
    e.CNPJ = Texto(l, "CNPJ");
    e.chDFe = Texto(l, "ch" + tipo);
    e.dhEvento = DataHora(l, "dhEvento");
    e.tpEvento = TipoEvento(l, tipo);
    e.nSeqEvento = Inteiro(l, "nSeqEvento");
    e.verEvento = Texto(l, "verEvento");
    if (!l.ExtraiGrupo(2, "detEvento").empty()) {
        TprocEvento_DetEvento& d = e.detEvento;
        d.versao = l.LeAtributo("versao", "detEvento");
        // Read ahead of the level 3 groups because the CTe group has an nProt of its own, kept
        // separately in d.CTe.
        d.nProt = Texto(l, "nProt");
        d.xJust = Texto(l, "xJust");
        d.xCorrecao = Texto(l, "xCorrecao");
        d.descEvento = Texto(l, "descEvento");
        d.tpAutor = Inteiro(l, "tpAutor");
        d.verAplic = Texto(l, "verAplic");
        if (!l.ExtraiGrupo(3, "CTe").empty()) {
            bool ok = false;
            d.CTe.chCTe = Texto(l, "chCTe");
            d.CTe.modal = StrToModal(ok, Texto(l, "modal"));
            d.CTe.dhEmi = DataHora(l, "dhEmi");
            d.CTe.nProt = Texto(l, "nProt");
            d.CTe.dhRecbto = DataHora(l, "dhRecbto");
        }
        if (!l.ExtraiGrupo(3, "emit").empty()) {
            d.emit.CNPJ = Texto(l, "CNPJ");
            d.emit.IE = Texto(l, "IE");
            d.emit.xNome = Texto(l, "xNome");
        }
        d.itensAverbados.Clear();
        // The index counts from 1 and selects the occurrence of the group; the first one not found
        // ends the loop.
        for (int i = 1; !l.ExtraiGrupo(3, "itensAverbados", "", i).empty(); ++i) {
            TitensAverbadosCollectionItem& it = d.itensAverbados.NovoItem();
            it.dhEmbarque = DataHora(l, "dhEmbarque");
            it.dhAverbacao = DataHora(l, "dhAverbacao");
            it.nDue = Texto(l, "nDue");
            it.nItem = Inteiro(l, "nItem");
            it.nItemDue = Inteiro(l, "nItemDue");
            it.qItem = Inteiro(l, "qItem");
            it.motAlteracao = Inteiro(l, "motAlteracao");
        }
    }
    // The plain name is tried first and the one with the family ("retEventoCTe") only if it is
    // missing. Whichever is found stays the current group for the reads below.
    if (!l.ExtraiGrupo(2, "retEvento").empty() || !l.ExtraiGrupo(2, "retEvento" + tipo).empty()) {
        TprocEvento_RetInfEvento& r = e.RetInfEvento;
        r.Id = l.LeAtributo("Id", "infEvento");
        r.tpAmb = Ambiente(l);
        r.verAplic = Texto(l, "verAplic");
        r.cOrgao = Inteiro(l, "cOrgao");
        r.cStat = Inteiro(l, "cStat");
        r.xMotivo = Texto(l, "xMotivo");
        r.chDFe = Texto(l, "ch" + tipo);
        r.tpEvento = TipoEvento(l, tipo);
        r.xEvento = Texto(l, "xEvento");
        r.nSeqEvento = Inteiro(l, "nSeqEvento");
        r.CNPJDest = Texto(l, "CNPJDest");
        r.dhRegEvento = DataHora(l, "dhRegEvento");
        r.nProt = Texto(l, "nProt");
    }
}

void LeDocumento(const std::string& documento, TdocZipCollectionItem& item, const std::string& tipo) {
    // A reader of its own for the unpacked document: the caller's reader stays on its place in the
    // answer, which LerXml needs to go on to the next docZip.
    TLeitor l;
    l.Arquivo = documento;
    std::string minusculo = tipo;
    for (char& c : minusculo) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto extrai = [&l](const std::string& tag) {
        // Each attempt starts again from the whole document, whatever group the previous attempt
        // or routine left current.
        l.SetGrupo(l.Arquivo);
        return !l.ExtraiGrupo(1, tag).empty();
    };
    // The roots are tried one after another, not as exclusive branches. A document matching none
    // raises no error: the item then keeps just its NSU, schema and encoded text, and its XML is
    // not filled in.
    if (extrai("res" + tipo)) {
        LeResumoDocumento(l, item, tipo);
    }
    if (extrai("resEvento")) {
        LeResumoEvento(l, item, tipo);
    }
    if (extrai(minusculo + "Proc") || extrai(minusculo + "OSProc") || extrai("GTVeProc")) {
        LeDocumentoProcessado(l, item, tipo);
    }
    if (extrai("procEvento" + tipo)) {
        LeEventoProcessado(l, item, tipo);
    }
}

void LeEntrada(TLeitor& leitor, TdocZipCollectionItem& item, const std::string& tipo) {
    const std::string grupo(leitor.Grupo());
    item.NSU = leitor.LeAtributo("NSU", "docZip");
    item.schema = StrToSchemaDFe(leitor.LeAtributo("schema", "docZip"));
    // The content lies between the end of the opening tag and the closing tag. In
    // "<docZip>QUJD</docZip>" inicio is 7 and fim is 12, so 12 - 7 - 1 = 4 characters are taken
    // from position 8. Without a closing tag substr stops at the end of the group.
    std::size_t inicio = grupo.find('>');
    std::size_t fim = grupo.find("</docZip", inicio);
    item.docZip = inicio == std::string::npos ? std::string() : grupo.substr(inicio + 1, fim - inicio - 1);
    std::string compactado;
    if (!Base64Decode(Trim(item.docZip), compactado)) {
        throw std::runtime_error("docZip do NSU " + item.NSU + ": conteúdo Base64 inválido");
    }
    std::string documento;
    try {
        // The size limit bounds the memory a small compressed entry can claim once unpacked.
        documento = GunzipLimited(compactado, TRetDistDFeInt::kTamanhoMaximoDocumento);
    } catch (const GzipError& e) {
        // zlib's (English) words are the log's.
        GravaLog("docZip do NSU " + item.NSU + ": " + e.what());
        throw std::runtime_error("docZip do NSU " + item.NSU + ": conteúdo compactado inválido ou grande demais");
    }
    LeDocumento(documento, item, tipo);
}

}  // namespace

bool TDistDFeInt::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    if (!TagGrupoMsg.empty()) {
        Gerador.GravaGrupo(TagGrupoMsg);
    }
    Gerador.GravaGrupo("distDFeInt " + NameSpace + " versao=\"" + Versao + "\"");
    const std::string ambiente = TipoAmbienteToStr(tpAmb);
    Gerador.GravaCampo(tcStr, "A03", "tpAmb", 1, 1, 1, ambiente, "Identificação do Ambiente");
    if (GerarcUFAutor) {
        Gerador.GravaCampo(tcInt, "A04", "cUFAutor", 2, 2, 0, std::int64_t{cUFAutor}, "Sigla da UF");
    }
    Gerador.GravaCampoCNPJCPF("A05", "A06", CNPJCPF);
    const std::string nsu = Trim(NSU);
    const std::string chave = Trim(chDFe);
    // Exactly one query group is written: a given NSU wins over the key, and the key over ultNSU.
    // With all three blank the request carries ultNSU as fifteen zeros.
    if (!nsu.empty()) {
        const std::string valor = NSUQuinzeDigitos(nsu);
        Gerador.GravaGrupo("consNSU");
        Gerador.GravaCampo(tcStr, "A10", "NSU", 1, 15, 1, valor, "NSU específico");
        Gerador.GravaGrupo("/consNSU");
    } else if (!chave.empty()) {
        Gerador.GravaGrupo(TagConsChDFe);
        Gerador.GravaCampo(tcStr, "A12", TagChDFe, 44, 44, 1, chave, "Chave do DFe");
        // A bad key does not stop the generation: the XML is still completed, but the alert makes
        // GerarXML return false.
        if (!ChaveAcessoValida(chave)) {
            Gerador.GravaAlerta("A12", TagChDFe, "Chave do DFe", "Chave do DFe inválida");
        }
        Gerador.GravaGrupo("/" + TagConsChDFe);
    } else {
        const std::string valor = NSUQuinzeDigitos(ultNSU);
        Gerador.GravaGrupo("distNSU");
        Gerador.GravaCampo(tcStr, "A08", "ultNSU", 1, 15, 1, valor, "Último NSU recebido pela Empresa");
        Gerador.GravaGrupo("/distNSU");
    }
    Gerador.GravaGrupo("/distDFeInt");
    if (!TagGrupoMsg.empty()) {
        Gerador.GravaGrupo("/" + TagGrupoMsg);
    }
    return Gerador.ListaDeAlertas.empty();
}

std::string TDistDFeInt::ObtemNomeArquivo() const {
    // The name is precise to the second, so two calls within the same second give the same one.
    return DateTime::Now().Format("yyyymmddhhnnss") + "-con-dist-dfe.xml";
}

bool TRetDistDFeInt::LerXml() {
    XML = Leitor.Arquivo;
    docZip.Clear();
    // The reader may arrive with a group already extracted, as LerResposta leaves it, so the
    // search is set back to the whole answer. If the root is missing, XML and docZip are already
    // replaced but the header fields keep their earlier values.
    Leitor.SetGrupo(Leitor.Arquivo);
    if (Leitor.ExtraiGrupo(1, "retDistDFeInt").empty()) {
        return false;
    }
    bool ok = false;
    // The header is read before the loop below, which narrows the current group to single docZip
    // entries.
    versao = Leitor.LeAtributo("versao", "retDistDFeInt");
    tpAmb = StrToTipoAmbiente(ok, Texto(Leitor, "tpAmb"));
    verAplic = Texto(Leitor, "verAplic");
    cStat = Inteiro(Leitor, "cStat");
    xMotivo = Texto(Leitor, "xMotivo");
    dhResp = DataHora(Leitor, "dhResp");
    ultNSU = Texto(Leitor, "ultNSU");
    maxNSU = Texto(Leitor, "maxNSU");
    for (int i = 1; !Leitor.ExtraiGrupo(2, "docZip", "", i).empty(); ++i) {
        TdocZipCollectionItem& item = docZip.NovoItem();
        try {
            LeEntrada(Leitor, item, TipoDFe);
        } catch (const std::exception& e) {
            // Only whole entries stay in the list.
            docZip.Delete(docZip.Count() - 1);
            throw std::runtime_error(e.what());
        }
    }
    return true;
}

bool TRetDistDFeInt::LerXMLFromFile(const std::string& arquivo) {
    Leitor.CarregaArquivo(arquivo);
    return LerXml();
}

}  // namespace pdv
