/*
 * Fills a TNFe model from the XML text of an electronic invoice. CarregarXML hands the text to a
 * TNFeR, whose LeXmlNFe refuses oversized documents and those with declarations or unknown
 * entities, then runs one Le method after another. They share one reader: ExtraiGrupo selects a
 * group at a level, and the Campos helpers read typed fields from whatever group is selected. The
 * order counts: the version decides which tags are looked for, header and issuer must be in place
 * before the key is checked, and items are read with the reader narrowed to one at a time.
 */
#include "fiscal/nfe/nfer.h"

#include <string.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosicms.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/codes/codigostransporte.h"
#include "fiscal/codes/codigostributos.h"
#include "platform/exceptions.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

constexpr std::size_t npos = std::string::npos;

// Typed reads of the current group of a reader.
// Tags are given as views: a literal's length is known where it is written,
// not measured at each read.
struct Campos {
    // Held by reference, so one Campos made at the top of a method follows every later
    // ExtraiGrupo: the same c.S("xNome") reads a different group once the selection moves.
    TLeitor& l;

    std::string S(std::string_view tag) const { return l.LeCampo(tcStr, tag).AsString(); }
    std::string E(std::string_view tag) const { return l.LeCampo(tcEsp, tag).AsString(); }
    std::int32_t I(std::string_view tag) const { return l.LeCampo(tcInt, tag).AsInteger(); }
    // Every decimal text is parsed in full; the model keeps four places.
    Money M(std::string_view tag) const {
        const double v = l.LeCampo(tcDe10, tag).AsFloat();
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused together with values of 1e14 and above in either sign.
        if (!(std::fabs(v) < 1e14)) {
            throw EVIRiException("Tag <" + std::string(tag) + "> com valor fora do limite");
        }
        // Comparing with 0 also catches negative zero, which becomes a plain empty Money.
        return v == 0 ? Money() : Money::FromDouble(v);
    }
    // Stays a double, without the limit check and the four places of M; meant for values whose
    // further decimals must survive, such as unit prices.
    double D(std::string_view tag) const { return l.LeCampo(tcDe10, tag).AsFloat(); }
    DateTime Dat(std::string_view tag) const { return l.LeCampo(tcDat, tag).AsDateTime(); }
    DateTime DH(std::string_view tag) const { return l.LeCampo(tcDatHor, tag).AsDateTime(); }
    // The UTC offset a date-time is written with ("-03:00"); empty without one.
    std::string Fuso(std::string_view tag) const { return FusoDaDataHora(l.LeCampo(tcEsp, tag).AsString()); }
    DateTime Hor(std::string_view tag) const { return l.LeCampo(tcHor, tag).AsDateTime(); }
    // A code read as text and converted; a code outside the list gives the
    // conversion's fallback value.
    template <class T>
    T C(std::string_view tag, T (*conversao)(bool&, std::string_view)) const {
        // The success flag is dropped on purpose of the signature: callers get the fallback value
        // and cannot tell it from a code that was really written.
        bool ok = false;
        return conversao(ok, S(tag));
    }
    // A code read as an integer and converted through its decimal text.
    template <class T>
    T CI(std::string_view tag, T (*conversao)(bool&, std::string_view)) const {
        // Going through the integer normalises the text, so a code written "07" reaches the
        // conversion as "7".
        bool ok = false;
        return conversao(ok, std::to_string(I(tag)));
    }
    std::string CNPJCPF() const { return l.LeCampoCNPJCPF(); }
};

// Every occurrence of a repeated group at a level, each into a new item of
// the emptied list.
template <class Lista, class F>
void Repetido(TLeitor& l, int nivel, const char* tag, Lista& lista, F le) {
    // Clearing first makes a second read replace the list instead of appending to it. Occurrences
    // are numbered from 1 and the loop ends at the first empty result. The occurrence is selected
    // before le runs, so le can read its fields directly. A list nested inside le uses a deeper
    // level than the outer one, as adi at level 4 does inside DI at level 3.
    lista.Clear();
    for (int n = 1; !l.ExtraiGrupo(nivel, tag, "", n).empty(); ++n) {
        le(lista.NovoItem());
    }
}

// One body for the issuer's and the recipient's address; the caller must already have selected the
// address group.
template <class Endereco>
void LeEndereco(const Campos& c, Endereco& e) {
    e.xLgr = c.S("xLgr");
    e.nro = c.S("nro");
    e.xCpl = c.S("xCpl");
    e.xBairro = c.S("xBairro");
    e.cMun = c.I("cMun");
    e.xMun = c.S("xMun");
    e.UF = c.S("UF");
    e.CEP = c.I("CEP");
    e.cPais = c.I("cPais");
    // A country code that is absent or 0 is taken as Brazil. The name below is defaulted on its
    // own test, not on this one.
    if (e.cPais == 0) {
        e.cPais = kCodigoPaisBrasil;
    }
    e.xPais = c.S("xPais");
    if (e.xPais.empty()) {
        e.xPais = "BRASIL";
    }
    e.fone = c.S("fone");
}

// Pickup and delivery places share this layout. Unlike LeEndereco, it keeps the country code and
// name as read, with no default for Brazil.
void LeLocal(const Campos& c, TLocalNFe& l) {
    l.CNPJCPF = c.CNPJCPF();
    l.xNome = c.S("xNome");
    l.xLgr = c.S("xLgr");
    l.nro = c.S("nro");
    l.xCpl = c.S("xCpl");
    l.xBairro = c.S("xBairro");
    l.cMun = c.I("cMun");
    l.xMun = c.S("xMun");
    l.UF = c.S("UF");
    l.CEP = c.I("CEP");
    l.cPais = c.I("cPais");
    l.xPais = c.S("xPais");
    l.fone = c.S("fone");
    l.email = c.S("email");
    l.IE = c.S("IE");
}

// Serves the towing vehicle and each trailer, whose item type is passed here as a TVeiculoNFe.
void LeVeiculo(const Campos& c, TVeiculoNFe& v) {
    v.placa = c.S("placa");
    v.UF = c.S("UF");
    v.RNTC = c.S("RNTC");
}

// The field name is an attribute of the group's opening tag while the text is an element inside
// it, so the caller passes the tag name and must have selected that group beforehand.
template <class Obs>
void LeObservacao(TLeitor& l, const char* grupo, Obs& o) {
    o.xCampo = l.LeAtributo("xCampo", grupo);
    o.xTexto = Campos{l}.S("xTexto");
}

// A whole number in decimal, nothing else.
std::int32_t InteiroEstrito(const std::string& texto) {
    std::int64_t v = 0;
    // Parsed in 64 bits and then checked against the 32-bit range, so 2147483648 raises the
    // exception instead of wrapping to a negative number in the cast.
    if (!TryStrToInt64(texto, v) || v < INT32_MIN || v > INT32_MAX) {
        throw EVIRiException("\"" + texto + "\" não é um número inteiro válido");
    }
    return static_cast<std::int32_t>(v);
}

// A decimal with either separator; nullopt when it does not parse.
std::optional<double> DecimalEstrito(std::string texto) {
    // The comma is turned into a point before parsing, so "4,00" gives 4.0. Thousands separators
    // are not supported: "1.234,5" becomes "1.234.5", parsing stops at the second point and the
    // result is nullopt.
    texto = Trim(texto);
    for (char& ch : texto) {
        if (ch == ',') {
            ch = '.';
        }
    }
    if (texto.empty()) {
        return std::nullopt;
    }
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    char* fim = nullptr;
    const double v = std::strtod(texto.c_str(), &fim);
    // The parse must end exactly at the end of the text, which refuses trailing letters, and the
    // finite test refuses "inf" and "nan", which strtod accepts as numbers.
    if (fim != texto.c_str() + texto.size() || errno != 0 || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// LeXmlNFe uses this to treat an Id without a single digit the same way as an absent one.
bool TemDigito(std::string_view s) {
    for (char ch : s) {
        if (ch >= '0' && ch <= '9') {
            return true;
        }
    }
    return false;
}

// Position of the needle in s from `de`, npos when absent (memmem: the
// text's searches of std::string stop at every occurrence of the first
// character, every "<" of a document).
std::size_t Procura(std::string_view s, std::string_view agulha, std::size_t de = 0) {
    // The start is compared with the size first because the subtraction after it is unsigned and
    // would wrap. An empty needle counts as absent.
    if (de > s.size() || s.size() - de < agulha.size() || agulha.empty()) {
        return npos;
    }
    const void* p = memmem(s.data() + de, s.size() - de, agulha.data(), agulha.size());
    // The result is counted from the start of s, not from `de`, so callers can use it directly as
    // an index.
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

// Position of a marker beginning with "<!" in the text, letters compared
// without case; npos when absent.
std::size_t BuscaSemCaixa(std::string_view s, std::string_view marca) {
    // Every marker looked for begins with "<!": found by its "!", rare in a
    // document (a search for "<!" stops at every "<").
    for (std::size_t b = s.find('!', 1); b != npos; b = s.find('!', b + 1)) {
        const std::size_t p = b - 1;
        // The remaining length is tested before strncasecmp, since the view need not end in a zero
        // byte and the comparison could otherwise run past it.
        if (s[p] == '<' && s.size() - p >= marca.size() && strncasecmp(s.data() + p, marca.data(), marca.size()) == 0) {
            return p;
        }
    }
    return npos;
}

// The text reader expands no entity: a document that declares any (a
// DOCTYPE, where entities are declared) or refers to one other than the five
// of XML would be read as something else than what it says.
void RecusaDeclaracoes(std::string_view xml) {
    // Both checks scan the raw text, so they have to run before any field is read from it.
    const std::string_view declaracao = DeclaracaoNoXml(xml);
    if (!declaracao.empty()) {
        throw EVIRiException("Documento com declaração " + std::string(declaracao) + " não é aceito");
    }
    const std::string nome = EntidadeNaoPredefinida(xml);
    if (!nome.empty()) {
        throw EVIRiException("Documento com referência à entidade não declarada &" + nome + ";");
    }
}

}  // namespace

// Gives the first marker of the list found in the text, without its two leading characters, for
// instance "DOCTYPE"; empty when there is none. DOCTYPE is tried first even if an ENTITY stands
// earlier. The view points into a literal and so outlives the call. The search knows nothing of
// XML structure: a marker inside a comment or a CDATA section counts too.
std::string_view DeclaracaoNoXml(std::string_view xml) {
    for (const std::string_view marca : {"<!DOCTYPE", "<!ENTITY"}) {
        if (BuscaSemCaixa(xml, marca) != npos) {
            return marca.substr(2);
        }
    }
    return {};
}

// Returns the name of the first entity reference outside the five of XML, or an empty string.
// "&nbsp;" gives "nbsp", while "&amp;" and "&#10;" pass. Names are compared with case, so "&AMP;"
// is reported.
std::string EntidadeNaoPredefinida(std::string_view xml) {
    for (std::size_t p = xml.find('&'); p != npos; p = xml.find('&', p + 1)) {
        std::size_t f = p + 1;
        // The cast to unsigned char is required: isalnum is undefined for negative values, which
        // bytes of accented letters can have where char is signed.
        while (f < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[f])) || xml[f] == '_' || xml[f] == '-' ||
                                  xml[f] == '.' || xml[f] == ':')) {
            ++f;
        }
        // Three cases are skipped: no name character after the "&" (as in "&#10;" or "A & B"), a
        // name running to the end of the text, and a name not closed by a semicolon.
        if (f == p + 1 || f >= xml.size() || xml[f] != ';') {
            continue;  // a character reference, or no reference at all
        }
        const std::string_view nome = xml.substr(p + 1, f - p - 1);
        if (nome != "amp" && nome != "lt" && nome != "gt" && nome != "quot" && nome != "apos") {
            return std::string(nome);
        }
    }
    return {};
}

// Works on a copy of the text owned by the reader. A document that is refused comes out as an
// exception, not as false, and what was read into the model before the exception stays there.
bool TNFe::CarregarXML(const std::string& xml) {
    TNFeR leitor(*this);
    leitor.Leitor.Arquivo = xml;
    return leitor.LeXmlNFe();
}

// The size is checked first so that the scans run on a bounded text. Id and version are mandatory
// and read before the groups, because ConfereChave needs the one and the version tests in the Le
// methods need the other. LeIde must also precede LeItens, as the default IPI code depends on the
// direction of the note.
bool TNFeR::LeXmlNFe() {
    TLeitor& l = Leitor;
    if (l.Arquivo.size() > TamanhoMaximo) {
        throw EVIRiException("Documento com " + std::to_string(l.Arquivo.size()) + " bytes, acima do limite de " +
                             std::to_string(TamanhoMaximo) + " bytes de uma NF-e");
    }
    RecusaDeclaracoes(l.Arquivo);
    l.SetGrupoVista(l.Arquivo);
    // Remembers which quote the document puts around its attributes, judged by the versao
    // attribute. LeItens uses it to find where an item number ends and to rebuild the item's
    // opening tag.
    aspas_ = l.Arquivo.find("versao=\"") != npos ? '"' : '\'';

    NFe.infNFe.ID = l.LeAtributo("Id=", "infNFe");
    if (!TemDigito(NFe.infNFe.ID)) {
        throw EVIRiException("Não encontrei o atributo: Id");
    }
    const auto versao = DecimalEstrito(l.LeAtributo("versao=", "infNFe"));
    // An attribute that is absent or not a number arrives as nullopt; -1 is treated as no version
    // as well.
    if (!versao || *versao == -1) {
        throw EVIRiException("Não encontrei o atributo: versao");
    }
    NFe.infNFe.Versao = *versao;

    LeIde();
    LeEmit();
    LeAvulsa();
    // Placed right after the three groups the key is made of: header, issuer and avulsa. A
    // mismatch therefore stops the reading before the recipient and the items.
    ConfereChave();
    LeDest();
    LeLocais();
    LeAutXML();
    LeItens();
    LeTotal();
    LeTransp();
    LeCobr();
    LePag();
    LeInfAdic();
    LeExportaCompraCana();
    LeFinais();
    return true;
}

// Rebuilds the access key from the header fields and compares it with the digits of Id, then
// compares the header's own check digit. Throws on the first difference found and changes nothing
// in the model.
void TNFeR::ConfereChave() {
    // The key is what was printed and stored: one that the header does not
    // give back (another emission type, a wrong check digit...) is reported,
    // never replaced by a new one when the document is written again.
    const std::string lida = OnlyNumber(NFe.infNFe.ID);
    const TIde& ide = NFe.ide;
    // When the avulsa group carries a CNPJ, that one takes the issuer's place in the key; a blank
    // one counts as absent. Both operands are members of the model, so the reference stays valid
    // and nothing is copied.
    const std::string& emissor = Trim(NFe.avulsa.CNPJ).empty() ? NFe.emit.CNPJCPF : NFe.avulsa.CNPJ;
    std::string esperada;
    // Header values from which no key can be built raise an exception of their own. It is wrapped
    // here so that the message also names the key that was read.
    try {
        esperada = MontarChaveAcesso(ide.cUF, ide.dEmi, emissor, ide.serie, ide.nNF,
                                     std::atoi(TipoEmissaoToStr(ide.tpEmis).c_str()), ide.cNF, ide.mod);
    } catch (const std::exception& e) {
        throw EVIRiException("A chave de acesso " + lida +
                             " do atributo Id não confere com o cabeçalho da nota: " + e.what());
    }
    const std::string naoConfere = "A chave de acesso " + lida + " do atributo Id não confere com o cabeçalho da nota";
    // The right digit comes from the rebuilt key. The test that follows applies when both keys
    // agree in their first 43 digits (positions 0 to 42) and differ in the 44th, at position 43.
    const int digitoCerto = ExtrairDigitoChave(esperada);
    // When only a check digit is wrong, that is the cause named: the keys
    // are otherwise the same.
    if (lida.size() == 44 && lida != esperada && lida.compare(0, 43, esperada, 0, 43) == 0)
        throw EVIRiException(naoConfere + ": dígito verificador " + lida.substr(43) + ", o certo é " +
                             std::to_string(digitoCerto));
    // Catches the remaining differences, including a key that does not have 44 digits, and shows
    // the expected key in full.
    if (lida != esperada)
        throw EVIRiException(naoConfere + ", que dá " + esperada);
    // The key in Id can be right while the cDV element is not: with a key ending in 7 and a cDV of
    // 3, the two tests above pass and this one throws.
    if (ide.cDV != digitoCerto)
        throw EVIRiException(naoConfere + ": cDV " + std::to_string(ide.cDV) + ", o dígito verificador da chave é " +
                             std::to_string(digitoCerto));
}

// An absent ide group leaves the header untouched. The version tests below keep tags of newer
// layouts from being looked for in older ones, where the fallback of the conversion would be
// stored as if it had been read.
void TNFeR::LeIde() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(1, "ide").empty()) {
        return;
    }
    const Campos c{l};
    const double v = NFe.infNFe.Versao;
    TIde& ide = NFe.ide;
    ide.cUF = c.I("cUF");
    // 0 keeps the key's code as eight zeros instead of drawing a new one.
    ide.cNF = c.I("cNF");
    if (ide.cNF == 0) {
        ide.cNF = -2;
    }
    ide.natOp = c.S("natOp");
    ide.indPag = c.C("indPag", StrToIndicadorPagamento);
    ide.mod = c.I("mod");
    ide.serie = c.I("serie");
    ide.nNF = c.I("nNF");
    // From 3.00 on, date and time come in one value and the emission's UTC offset is kept beside
    // it. Earlier layouts have plain dates, with the exit time in a field of its own.
    if (v >= 3.0) {
        ide.dEmi = c.DH("dhEmi");
        ide.dhEmiFuso = c.Fuso("dhEmi");
        ide.dSaiEnt = c.DH("dhSaiEnt");
    } else {
        ide.dEmi = c.Dat("dEmi");
        ide.dSaiEnt = c.Dat("dSaiEnt");
        ide.hSaiEnt = c.Hor("hSaiEnt");
    }
    ide.tpNF = c.C("tpNF", StrToTipoNFe);
    if (v >= 3.0) {
        ide.idDest = c.C("idDest", StrToDestinoOperacao);
    }
    ide.cMunFG = c.I("cMunFG");
    ide.tpImp = c.C("tpImp", StrToTipoImpressao);
    ide.tpEmis = c.C("tpEmis", StrToTipoEmissao);
    ide.cDV = c.I("cDV");
    ide.tpAmb = c.C("tpAmb", StrToTipoAmbiente);
    ide.finNFe = c.C("finNFe", StrToFinalidadeNFe);
    if (v >= 3.0) {
        ide.indFinal = c.C("indFinal", StrToConsumidorFinal);
        ide.indPres = c.C("indPres", StrToPresencaComprador);
    }
    // The intermediary indicator is read from 4.00 on, so a 3.10 document does not reach this.
    if (v >= 4.0) {
        ide.indIntermed = c.C("indIntermed", StrToIndIntermed);
    }
    ide.procEmi = c.C("procEmi", StrToProcessoEmissao);
    ide.verProc = c.S("verProc");
    ide.dhCont = c.DH("dhCont");
    ide.dhContFuso = c.Fuso("dhCont");
    ide.xJust = c.S("xJust");
    // Comes last because it moves the reader from ide to the NFref occurrences, after which c.S
    // would no longer read the header's fields.
    LeNFref();
}

void TNFeR::LeNFref() {
    const Campos c{Leitor};
    Repetido(Leitor, 2, "NFref", NFe.ide.NFref, [&](TNFrefCollectionItem& r) {
        // Keys are read as written, with E instead of S. An NFref normally holds one kind of
        // reference, so most of these fields stay empty for a given item.
        r.refNFe = c.E("refNFe");
        r.refNFeSig = c.E("refNFeSig");
        // The referenced-document groups are read from NFref itself (each
        // told present by its content as written: it holds elements, no text).
        if (!Trim(c.E("refNF")).empty()) {
            r.refNF.cUF = c.I("cUF");
            r.refNF.AAMM = c.S("AAMM");
            r.refNF.CNPJ = c.E("CNPJ");
            r.refNF.mod = c.I("mod");
            r.refNF.serie = c.I("serie");
            r.refNF.nNF = c.I("nNF");
        }
        if (!Trim(c.E("refNFP")).empty()) {
            r.refNFP.cUF = c.I("cUF");
            r.refNFP.AAMM = c.S("AAMM");
            r.refNFP.CNPJCPF = c.CNPJCPF();
            r.refNFP.IE = c.E("IE");
            // Kept as written: the model of a producer's note is a two-digit code.
            r.refNFP.mod = c.S("mod");
            r.refNFP.serie = c.I("serie");
            r.refNFP.nNF = c.I("nNF");
        }
        r.refCTe = c.E("refCTe");
        // The tag mod is looked up in NFref as a whole, so for an invoice reference this sees that
        // reference's model; codes outside the ECF list end in the conversion's fallback.
        r.refECF.mod = c.C("mod", StrToECFModRef);
        r.refECF.nECF = c.S("nECF");
        r.refECF.nCOO = c.S("nCOO");
    });
}

void TNFeR::LeEmit() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(1, "emit").empty()) {
        return;
    }
    const Campos c{l};
    TEmit& e = NFe.emit;
    e.CNPJCPF = c.CNPJCPF();
    e.xNome = c.S("xNome");
    e.xFant = c.S("xFant");
    e.IE = c.S("IE");
    e.IEST = c.S("IEST");
    e.IM = c.S("IM");
    e.CNAE = c.S("CNAE");
    e.CRT = c.C("CRT", StrToCRT);
    // The address is selected after the issuer's own fields have been read, since from here on c
    // reads inside enderEmit.
    if (!l.ExtraiGrupo(2, "enderEmit").empty()) {
        LeEndereco(c, e.enderEmit);
    }
}

// Read before the key is checked because its CNPJ, when filled, replaces the issuer's in
// ConfereChave.
void TNFeR::LeAvulsa() {
    if (Leitor.ExtraiGrupo(1, "avulsa").empty()) {
        return;
    }
    const Campos c{Leitor};
    TAvulsa& a = NFe.avulsa;
    a.CNPJ = c.S("CNPJ");
    a.xOrgao = c.S("xOrgao");
    a.matr = c.S("matr");
    a.xAgente = c.S("xAgente");
    a.fone = c.S("fone");
    a.UF = c.S("UF");
    a.nDAR = c.S("nDAR");
    a.dEmi = c.Dat("dEmi");
    a.vDAR = c.M("vDAR");
    a.repEmi = c.S("repEmi");
    a.dPag = c.Dat("dPag");
}

void TNFeR::LeDest() {
    TLeitor& l = Leitor;
    TDest& d = NFe.dest;
    if (l.ExtraiGrupo(1, "dest").empty()) {
        // A note without a recipient is recorded as made out to a non-contributor. For a document
        // below 3.00 that has a recipient, the indicator is left alone.
        d.indIEDest = inNaoContribuinte;
        return;
    }
    const Campos c{l};
    const double v = NFe.infNFe.Versao;
    d.CNPJCPF = c.CNPJCPF();
    if (v >= 3.0) {
        d.idEstrangeiro = c.S("idEstrangeiro");
    }
    d.xNome = c.S("xNome");
    if (v >= 3.0) {
        d.indIEDest = c.C("indIEDest", StrToIndIEDest);
    }
    d.IE = c.S("IE");
    d.ISUF = c.S("ISUF");
    if (v >= 3.0) {
        d.IM = c.S("IM");
    }
    d.email = c.S("email");
    // As with the issuer, the nested address is selected after the last field of dest itself.
    if (!l.ExtraiGrupo(2, "enderDest").empty()) {
        LeEndereco(c, d.enderDest);
    }
}

// The two places are independent: either may be absent, and the model's part for it is then not
// touched.
void TNFeR::LeLocais() {
    const Campos c{Leitor};
    if (!Leitor.ExtraiGrupo(1, "retirada").empty()) {
        LeLocal(c, NFe.retirada);
    }
    if (!Leitor.ExtraiGrupo(1, "entrega").empty()) {
        LeLocal(c, NFe.entrega);
    }
}

void TNFeR::LeAutXML() {
    const Campos c{Leitor};
    Repetido(Leitor, 1, "autXML", NFe.autXML, [&](TautXMLCollectionItem& a) { a.CNPJCPF = c.CNPJCPF(); });
}

void TNFeR::LeItens() {
    TLeitor& l = Leitor;
    // The items are found by hand and each read alone as the reader's whole
    // document, so that no search of an item runs over the others.
    std::string_view itens;
    {
        // The items span from the first det opening to the first total opening. If either is
        // absent, or they stand in the wrong order, the view stays empty and the loop below ends
        // at once with no items.
        const auto ini = Procura(l.Arquivo, "<det nItem=");
        const auto total = Procura(l.Arquivo, "<total");
        if (ini != npos && total != npos && total > ini) {
            itens = std::string_view(l.Arquivo).substr(ini, total - ini);
        }
    }
    // Line breaks written as CR LF inside the items are dropped; only then
    // are the items copied.
    std::string semQuebras;
    // Looked for by the "\r" alone, rare in a document (memmem is slow on
    // a needle of two bytes).
    bool crlf = false;
    // Steps over a lone "\r" and stops at the first one followed by "\n"; one such pair is enough
    // to require the copy.
    for (std::size_t r = itens.find('\r'); r != npos && !crlf; r = itens.find('\r', r + 1)) {
        crlf = r + 1 < itens.size() && itens[r + 1] == '\n';
    }
    // The copy lives in a variable of the method, not of this block, because itens becomes a view
    // of it and is used until the loop ends.
    if (crlf) {
        semQuebras = ReplaceAll(itens, "\r\n", "");
        itens = semQuebras;
    }
    NFe.det.Clear();

    const std::string_view abertura = "<det nItem=";
    // Position in itens where the next item is looked for; it moves to the end of each item read.
    std::size_t de = 0;
    for (;;) {
        // The next item most often opens where the last one closed.
        const auto a = itens.substr(de).starts_with(abertura) ? de : Procura(itens, abertura, de);
        if (a == npos) {
            break;
        }
        const auto f = Procura(itens, "</det>", a);
        // The 6 is the length of the closing det tag, so the item includes it. An item without one
        // takes the rest of the text, and the next turn then finds nothing and leaves the loop.
        de = f == npos ? itens.size() : f + 6;
        const std::string_view texto = itens.substr(a, de - a);
        // From here the reader sees this item alone, which also keeps equal tags of other items
        // from being picked up.
        l.LimitaDocumento(texto);

        // The number: after the opening quote, up to the document's quote.
        const std::size_t p = std::min(a + abertura.size() + 1, de);
        auto q = itens.find(aspas_, p);
        // Without a closing quote inside the item, everything up to its end is taken, and
        // InteiroEstrito then throws unless that text is a number.
        if (q == npos || q > de) {
            q = de;
        }
        // Converted before NovoItem is called, so an unreadable number does not add an empty item
        // to the list.
        const std::int32_t nItem = InteiroEstrito(std::string(itens.substr(p, q - p)));

        TDetCollectionItem& item = NFe.det.NovoItem();
        // The opening tag is rebuilt from the parsed number. An item written with nItem="01" is
        // thus looked for as nItem="1", which is not found, and the branch below takes over.
        const std::string abre = "det nItem=" + std::string(1, aspas_) + std::to_string(nItem) + aspas_;
        if (l.ExtraiGrupo(1, abre, "det").empty()) {
            // A number written with leading zeros: the item is its own text.
            l.Niveis[1] = texto;
            l.SetGrupoVista(texto);
        }
        item.prod.nItem = nItem;
        // Belongs to the item itself, so it is read before LeItem selects prod and the groups
        // after it.
        item.infAdProd = Campos{l}.S("infAdProd");
        LeItem(item);
    }
    // The reader gets out of the last item here, which the methods that follow need, as total and
    // the other groups lie outside the items. It must also happen before returning, since the
    // item's text may be a view of semQuebras, which ends with this method.
    l.LiberaDocumento();
}

// Expects the reader to be placed on the item at level 1. Product and taxes come first, then the
// optional groups, each at level 2 with its parts at level 3.
void TNFeR::LeItem(TDetCollectionItem& item) {
    TLeitor& l = Leitor;
    const Campos c{l};
    LeProd(item);
    LeImposto(item);
    if (!l.ExtraiGrupo(2, "impostoDevol").empty()) {
        item.pDevol = c.M("pDevol");
        // This is the IPI of returned goods, held inside impostoDevol; LeImposto reads the
        // ordinary one from imposto.
        if (!l.ExtraiGrupo(3, "IPI").empty()) {
            item.vIPIDevol = c.M("vIPIDevol");
        }
    }
    // An item has room for one observation of each kind, so they are read as single groups, not as
    // the lists that LeInfAdic fills.
    if (!l.ExtraiGrupo(2, "obsItem").empty()) {
        if (!l.ExtraiGrupo(3, "obsCont").empty()) {
            LeObservacao(l, "obsCont", item.obsCont);
        }
        if (!l.ExtraiGrupo(3, "obsFisco").empty()) {
            LeObservacao(l, "obsFisco", item.obsFisco);
        }
    }
}

void TNFeR::LeProd(TDetCollectionItem& item) {
    TLeitor& l = Leitor;
    const Campos c{l};
    TProd& p = item.prod;
    const double v = NFe.infNFe.Versao;
    // gCred is read at level 2, the same level as prod. It is done before prod is selected because
    // the fields below and the lists at level 3 rely on prod being the group chosen at level 2.
    if (v >= 4.0) {
        Repetido(l, 2, "gCred", p.gCred, [&](TCredPresumidoCollectionItem& g) {
            g.cCredPresumido = c.S("cCredPresumido");
            g.pCredPresumido = c.D("pCredPresumido");
            g.vCredPresumido = c.D("vCredPresumido");
        });
    }
    l.ExtraiGrupo(2, "prod");
    p.cProd = c.S("cProd");
    p.cEAN = c.S("cEAN");
    p.cBarra = c.S("cBarra");
    p.xProd = c.S("xProd");
    p.NCM = c.S("NCM");
    p.CEST = c.S("CEST");
    if (v >= 4.0) {
        p.indEscala = c.C("indEscala", StrToIndEscala);
        p.CNPJFab = c.S("CNPJFab");
        p.cBenef = c.S("cBenef");
    }
    p.EXTIPI = c.S("EXTIPI");
    p.DefinirCFOP(c.E("CFOP"));
    p.uCom = c.S("uCom");
    p.qCom = c.M("qCom");
    // The unit prices go through D and stay doubles: as Money, a price of 0.123456 would lose the
    // digits after the fourth place. Quantities and totals use M.
    p.vUnCom = c.D("vUnCom");
    p.vProd = c.M("vProd");
    p.cEANTrib = c.S("cEANTrib");
    p.cBarraTrib = c.S("cBarraTrib");
    p.uTrib = c.S("uTrib");
    p.qTrib = c.M("qTrib");
    p.vUnTrib = c.D("vUnTrib");
    p.vFrete = c.M("vFrete");
    p.vSeg = c.M("vSeg");
    p.vDesc = c.M("vDesc");
    p.vOutro = c.M("vOutro");
    {
        // Read as a number and converted through its text: absent is "0".
        const double indTot = c.D("indTot");
        bool ok = false;
        // A whole number below 1e9 in size is converted through its integer text, so "1" and
        // "1.00" both give "1". A fraction such as 1.5 gives "?", which leaves the result to the
        // conversion's fallback. The size limit also keeps the cast within range and turns away
        // infinities.
        p.indTot = StrToIndicadorTotal(ok, indTot == std::floor(indTot) && std::fabs(indTot) < 1e9
                                               ? std::to_string(static_cast<std::int64_t>(indTot))
                                               : std::string("?"));
    }
    p.xPed = c.S("xPed");
    p.nItemPed = c.S("nItemPed");
    p.nFCI = c.S("nFCI");
    p.nRECOPI = c.S("nRECOPI");

    Repetido(l, 3, "NVE", p.NVE, [&](TNVECollectionItem& n) { n.NVE = c.S("NVE"); });
    // The declaration's own fields are read before its additions, because the inner Repetido moves
    // the reader to adi. Both code fields are converted through their integer value.
    Repetido(l, 3, "DI", p.DI, [&](TDICollectionItem& d) {
        d.nDI = c.S("nDI");
        d.dDI = c.Dat("dDI");
        d.xLocDesemb = c.S("xLocDesemb");
        d.UFDesemb = c.S("UFDesemb");
        d.dDesemb = c.Dat("dDesemb");
        d.tpViaTransp = c.CI("tpViaTransp", StrToTipoViaTransp);
        d.vAFRMM = c.M("vAFRMM");
        d.tpIntermedio = c.CI("tpIntermedio", StrToTipoIntermedio);
        d.CNPJCPF = c.CNPJCPF();
        d.UFTerceiro = c.S("UFTerceiro");
        d.cExportador = c.S("cExportador");
        Repetido(l, 4, "adi", d.adi, [&](TAdiCollectionItem& a) {
            a.nAdicao = c.I("nAdicao");
            a.nSeqAdic = c.I("nSeqAdic");
            a.cFabricante = c.S("cFabricante");
            a.vDescDI = c.M("vDescDI");
            a.nDraw = c.S("nDraw");
        });
    });
    Repetido(l, 3, "detExport", p.detExport, [&](TdetExportCollectionItem& d) {
        d.nDraw = c.S("nDraw");
        // nDraw is taken from detExport before this selection; the three fields after it are read
        // once exportInd has been asked for.
        l.ExtraiGrupo(4, "exportInd");
        d.nRE = c.S("nRE");
        d.chNFe = c.S("chNFe");
        d.qExport = c.M("qExport");
    });
    Repetido(l, 3, "rastro", p.rastro, [&](TRastroCollectionItem& r) {
        r.nLote = c.S("nLote");
        r.qLote = c.M("qLote");
        r.dFab = c.Dat("dFab");
        r.dVal = c.Dat("dVal");
        r.cAgreg = c.S("cAgreg");
    });
    // At most one vehicle is read per product, so this is a plain group test where the
    // neighbouring groups are lists.
    if (!l.ExtraiGrupo(3, "veicProd").empty()) {
        TveicProd& vp = p.veicProd;
        vp.tpOp = c.C("tpOp", StrToTipoOperacao);
        vp.chassi = c.S("chassi");
        vp.cCor = c.S("cCor");
        vp.xCor = c.S("xCor");
        vp.pot = c.S("pot");
        // The layouts before 2.00 name the two fields CM3 and CMKG.
        vp.cilin = c.S("cilin");
        if (vp.cilin.empty()) {
            vp.cilin = c.S("CM3");
        }
        vp.pesoL = c.S("pesoL");
        vp.pesoB = c.S("pesoB");
        vp.nSerie = c.S("nSerie");
        vp.tpComb = c.S("tpComb");
        vp.nMotor = c.S("nMotor");
        vp.CMT = c.S("CMT");
        if (vp.CMT.empty()) {
            vp.CMT = c.S("CMKG");
        }
        vp.dist = c.S("dist");
        vp.anoMod = c.I("anoMod");
        vp.anoFab = c.I("anoFab");
        vp.tpPint = c.S("tpPint");
        vp.tpVeic = c.I("tpVeic");
        vp.espVeic = c.I("espVeic");
        vp.VIN = c.S("VIN");
        vp.condVeic = c.C("condVeic", StrToCondicaoVeiculo);
        vp.cMod = c.S("cMod");
        vp.cCorDENATRAN = c.S("cCorDENATRAN");
        vp.lota = c.I("lota");
        vp.tpRest = c.I("tpRest");
    }
    Repetido(l, 3, "med", p.med, [&](TmedCollectionItem& m) {
        m.cProdANVISA = c.S("cProdANVISA");
        m.xMotivoIsencao = c.S("xMotivoIsencao");
        m.nLote = c.S("nLote");
        m.qLote = c.M("qLote");
        m.dFab = c.Dat("dFab");
        m.dVal = c.Dat("dVal");
        m.vPMC = c.M("vPMC");
    });
    Repetido(l, 3, "arma", p.arma, [&](TarmaCollectionItem& a) {
        a.tpArma = c.C("tpArma", StrToTipoArma);
        a.nSerie = c.S("nSerie");
        a.nCano = c.S("nCano");
        a.descr = c.S("descr");
    });
    if (!l.ExtraiGrupo(3, "comb").empty()) {
        LeComb(p.comb);
    }
}

// The caller has selected comb at level 3; the fields of comb itself are read before the subgroups
// at level 4 move the reader.
void TNFeR::LeComb(TComb& comb) {
    TLeitor& l = Leitor;
    const Campos c{l};
    comb.cProdANP = c.I("cProdANP");
    comb.pMixGN = c.M("pMixGN");
    comb.descANP = c.S("descANP");
    comb.pGLP = c.M("pGLP");
    comb.pGNn = c.M("pGNn");
    comb.pGNi = c.M("pGNi");
    comb.vPart = c.M("vPart");
    comb.CODIF = c.E("CODIF");
    comb.qTemp = c.M("qTemp");
    comb.UFCons = c.S("UFCons");
    comb.pBio = c.M("pBio");
    // The layouts before 2.00 carry the consumer state in ICMSCons only.
    comb.ICMSCons.UFCons = comb.UFCons;
    Repetido(l, 4, "origComb", comb.origComb, [&](TorigCombCollectionItem& o) {
        o.indImport = c.C("indImport", StrToIndImport);
        o.cUFOrig = c.I("cUFOrig");
        o.pOrig = c.M("pOrig");
    });
    if (!l.ExtraiGrupo(4, "CIDE").empty()) {
        comb.CIDE.qBCProd = c.M("qBCProd");
        comb.CIDE.vAliqProd = c.M("vAliqProd");
        comb.CIDE.vCIDE = c.M("vCIDE");
    }
    if (!l.ExtraiGrupo(4, "encerrante").empty()) {
        comb.encerrante.nBico = c.I("nBico");
        comb.encerrante.nBomba = c.I("nBomba");
        comb.encerrante.nTanque = c.I("nTanque");
        comb.encerrante.vEncIni = c.M("vEncIni");
        comb.encerrante.vEncFin = c.M("vEncFin");
    }
    if (!l.ExtraiGrupo(4, "ICMSComb").empty()) {
        comb.ICMSComb.vBCICMS = c.M("vBCICMS");
        comb.ICMSComb.vICMS = c.M("vICMS");
        comb.ICMSComb.vBCICMSST = c.M("vBCICMSST");
        comb.ICMSComb.vICMSST = c.M("vICMSST");
    }
    if (!l.ExtraiGrupo(4, "ICMSInter").empty()) {
        comb.ICMSInter.vBCICMSSTDest = c.M("vBCICMSSTDest");
        comb.ICMSInter.vICMSSTDest = c.M("vICMSSTDest");
    }
    if (!l.ExtraiGrupo(4, "ICMSCons").empty()) {
        comb.ICMSCons.vBCICMSSTCons = c.M("vBCICMSSTCons");
        comb.ICMSCons.vICMSSTCons = c.M("vICMSSTCons");
        // When the ICMSCons group is present, its own state replaces the copy taken from comb
        // above.
        comb.ICMSCons.UFCons = c.S("UFCons");
    }
}

namespace {

// Pairs a tag with the TICMS member that receives it. LeICMS walks the table, so a further amount
// needs one more row and no change in the method. The rows are independent of each other, and
// their order does not affect the result.
struct CampoValorICMS {
    std::string_view tag;
    Money TICMS::*valor;
};

// The amounts and rates of every ICMS subgroup; each is read from the ICMS
// group as a whole.
constexpr CampoValorICMS kValoresICMS[] = {
    {"pRedBC", &TICMS::pRedBC},
    {"vBC", &TICMS::vBC},
    {"pICMS", &TICMS::pICMS},
    {"vICMSOp", &TICMS::vICMSOp},
    {"pDif", &TICMS::pDif},
    {"vICMSDif", &TICMS::vICMSDif},
    {"vICMS", &TICMS::vICMS},
    {"vBCFCP", &TICMS::vBCFCP},
    {"pFCP", &TICMS::pFCP},
    {"vFCP", &TICMS::vFCP},
    {"pFCPDif", &TICMS::pFCPDif},
    {"vFCPDif", &TICMS::vFCPDif},
    {"vFCPEfet", &TICMS::vFCPEfet},
    {"pMVAST", &TICMS::pMVAST},
    {"pRedBCST", &TICMS::pRedBCST},
    {"vBCST", &TICMS::vBCST},
    {"pICMSST", &TICMS::pICMSST},
    {"vICMSST", &TICMS::vICMSST},
    {"vBCFCPST", &TICMS::vBCFCPST},
    {"pFCPST", &TICMS::pFCPST},
    {"vFCPST", &TICMS::vFCPST},
    {"pBCOp", &TICMS::pBCOp},
    {"vBCSTRet", &TICMS::vBCSTRet},
    {"pST", &TICMS::pST},
    {"vICMSSubstituto", &TICMS::vICMSSubstituto},
    {"vICMSSTRet", &TICMS::vICMSSTRet},
    {"vBCFCPSTRet", &TICMS::vBCFCPSTRet},
    {"pFCPSTRet", &TICMS::pFCPSTRet},
    {"vFCPSTRet", &TICMS::vFCPSTRet},
    {"vICMSDeson", &TICMS::vICMSDeson},
    {"pCredSN", &TICMS::pCredSN},
    {"vCredICMSSN", &TICMS::vCredICMSSN},
    {"vBCSTDest", &TICMS::vBCSTDest},
    {"vICMSSTDest", &TICMS::vICMSSTDest},
    {"vICMSSTDeson", &TICMS::vICMSSTDeson},
    {"pRedBCEfet", &TICMS::pRedBCEfet},
    {"vBCEfet", &TICMS::vBCEfet},
    {"pICMSEfet", &TICMS::pICMSEfet},
    {"vICMSEfet", &TICMS::vICMSEfet},
    {"qBCMono", &TICMS::qBCMono},
    {"adRemICMS", &TICMS::adRemICMS},
    {"vICMSMono", &TICMS::vICMSMono},
    {"qBCMonoReten", &TICMS::qBCMonoReten},
    {"adRemICMSReten", &TICMS::adRemICMSReten},
    {"vICMSMonoReten", &TICMS::vICMSMonoReten},
    {"pRedAdRem", &TICMS::pRedAdRem},
    {"vICMSMonoOp", &TICMS::vICMSMonoOp},
    {"vICMSMonoDif", &TICMS::vICMSMonoDif},
    {"qBCMonoRet", &TICMS::qBCMonoRet},
    {"adRemICMSRet", &TICMS::adRemICMSRet},
    {"vICMSMonoRet", &TICMS::vICMSMonoRet},
};

}  // namespace

// Reads from the ICMS group without asking which subgroup holds the fields, so one method serves
// the different CST layouts. The subgroup matters at the end alone, where it refines the CST.
void TNFeR::LeICMS(TICMS& icms) {
    TLeitor& l = Leitor;
    const Campos c{l};
    icms.orig = c.C("orig", StrToOrigemMercadoria);
    icms.CST = c.C("CST", StrToCSTIcms);
    icms.CSOSN = c.CI("CSOSN", StrToCSOSNIcms);
    icms.modBC = c.C("modBC", StrToDeterminacaoBaseIcms);
    icms.cBenefRBC = c.S("cBenefRBC");
    icms.modBCST = c.C("modBCST", StrToDeterminacaoBaseIcmsST);
    icms.UFST = c.S("UFST");
    icms.motDesICMS = c.C("motDesICMS", StrToMotivoDesoneracaoICMS);
    icms.motDesICMSST = c.C("motDesICMSST", StrToMotivoDesoneracaoICMS);
    for (const CampoValorICMS& campo : kValoresICMS) {
        icms.*(campo.valor) = c.M(campo.tag);
    }
    // Three states are kept: "1" is yes, "0" is no, and anything else, an absent tag included, is
    // "none", so that not written stays distinct from no.
    const std::string deduz = c.S("indDeduzDeson");
    icms.indDeduzDeson = deduz == "1" ? tieSim : deduz == "0" ? tieNao : tieNenhum;
    // Depends on the loop above having filled pRedAdRem. Without a reduction there is no reason to
    // read, and the member keeps its value.
    if (!icms.pRedAdRem.IsZero()) {
        icms.motRedAdRem = c.C("motRedAdRem", StrToMotRedAdRem);
    }
    // The partition and the retained-ST repetition share their CST codes
    // with plain subgroups; the subgroup tells them apart.
    if (!l.ExtraiGrupo(4, "ICMSPart").empty()) {
        // CST 10 inside ICMSPart becomes cstPart10 and 90 becomes cstPart90; other codes stay as
        // read. Selecting the subgroup moves the reader, which is why this comes after the fields.
        if (icms.CST == cst10) {
            icms.CST = cstPart10;
        } else if (icms.CST == cst90) {
            icms.CST = cstPart90;
        }
    } else if (!l.ExtraiGrupo(4, "ICMSST").empty()) {
        // The same refinement for the subgroup ICMSST: 41 becomes cstRep41 and 60 becomes
        // cstRep60.
        if (icms.CST == cst41) {
            icms.CST = cstRep41;
        } else if (icms.CST == cst60) {
            icms.CST = cstRep60;
        }
    }
}

// The total of taxes is read while imposto is selected; after that each tax is selected at level 3
// by its own tag. The groups do not depend on one another, and an absent one leaves its part of
// the item untouched.
void TNFeR::LeImposto(TDetCollectionItem& item) {
    TLeitor& l = Leitor;
    const Campos c{l};
    TImposto& imp = item.imposto;
    l.ExtraiGrupo(2, "imposto");
    imp.vTotTrib = c.M("vTotTrib");
    if (!l.ExtraiGrupo(3, "ICMS").empty()) {
        LeICMS(imp.ICMS);
    }
    if (!l.ExtraiGrupo(3, "ICMSUFDest").empty()) {
        TICMSUFDest& u = imp.ICMSUFDest;
        u.vBCUFDest = c.M("vBCUFDest");
        u.vBCFCPUFDest = c.M("vBCFCPUFDest");
        u.pFCPUFDest = c.M("pFCPUFDest");
        u.pICMSUFDest = c.M("pICMSUFDest");
        u.pICMSInter = c.M("pICMSInter");
        u.pICMSInterPart = c.M("pICMSInterPart");
        u.vFCPUFDest = c.M("vFCPUFDest");
        u.vICMSUFDest = c.M("vICMSUFDest");
        u.vICMSUFRemet = c.M("vICMSUFRemet");
    }
    if (!l.ExtraiGrupo(3, "IPI").empty()) {
        TIPI& ipi = imp.IPI;
        ipi.clEnq = c.S("clEnq");
        ipi.CNPJProd = c.S("CNPJProd");
        ipi.cSelo = c.S("cSelo");
        ipi.qSelo = c.I("qSelo");
        ipi.cEnq = c.S("cEnq");
        ipi.vBC = c.M("vBC");
        ipi.qUnid = c.M("qUnid");
        ipi.vUnid = c.M("vUnid");
        ipi.pIPI = c.M("pIPI");
        ipi.vIPI = c.M("vIPI");
        // Starting value for an IPI group without a readable subgroup: 53 for an incoming note and
        // 03 otherwise. It relies on LeIde having read tpNF.
        ipi.CST = NFe.ide.tpNF == tnEntrada ? ipi53 : ipi03;
        // Both subgroups are selected at level 3, in place of IPI, so the amounts above had to be
        // read first. If both were present, the code of IPINT would stand, being read last.
        if (!l.ExtraiGrupo(3, "IPITrib").empty()) {
            ipi.CST = c.C("CST", StrToCstIpi);
        }
        if (!l.ExtraiGrupo(3, "IPINT").empty()) {
            ipi.CST = c.C("CST", StrToCstIpi);
        }
    }
    if (!l.ExtraiGrupo(3, "II").empty()) {
        imp.II.vBC = c.M("vBC");
        imp.II.vDespAdu = c.M("vDespAdu");
        imp.II.vII = c.M("vII");
        imp.II.vIOF = c.M("vIOF");
    }
    if (!l.ExtraiGrupo(3, "PIS").empty()) {
        TPIS& p = imp.PIS;
        // Code and amounts are looked up in PIS as a whole, whichever subgroup they are written
        // in, so rate-based and quantity-based taxation share these lines. COFINS below works
        // alike.
        p.CST = c.C("CST", StrToCstPis);
        p.vBC = c.M("vBC");
        p.pPIS = c.M("pPIS");
        p.vPIS = c.M("vPIS");
        p.qBCProd = c.M("qBCProd");
        p.vAliqProd = c.M("vAliqProd");
    }
    if (!l.ExtraiGrupo(3, "PISST").empty()) {
        TPISST& p = imp.PISST;
        p.vBC = c.M("vBC");
        p.pPIS = c.M("pPIS");
        p.qBCProd = c.M("qBCProd");
        p.vAliqProd = c.M("vAliqProd");
        p.vPIS = c.M("vPIS");
        p.indSomaPISST = c.C("indSomaPISST", StrToIndSomaPISST);
    }
    if (!l.ExtraiGrupo(3, "COFINS").empty()) {
        TCOFINS& p = imp.COFINS;
        p.CST = c.C("CST", StrToCstCofins);
        p.vBC = c.M("vBC");
        p.pCOFINS = c.M("pCOFINS");
        p.vCOFINS = c.M("vCOFINS");
        p.qBCProd = c.M("qBCProd");
        p.vAliqProd = c.M("vAliqProd");
    }
    if (!l.ExtraiGrupo(3, "COFINSST").empty()) {
        TCOFINSST& p = imp.COFINSST;
        p.vBC = c.M("vBC");
        p.pCOFINS = c.M("pCOFINS");
        p.qBCProd = c.M("qBCProd");
        p.vAliqProd = c.M("vAliqProd");
        p.vCOFINS = c.M("vCOFINS");
        p.indSomaCOFINSST = c.C("indSomaCOFINSST", StrToIndSomaCOFINSST);
    }
    if (!l.ExtraiGrupo(3, "ISSQN").empty()) {
        TISSQN& s = imp.ISSQN;
        s.vBC = c.M("vBC");
        s.vAliq = c.M("vAliq");
        s.vISSQN = c.M("vISSQN");
        s.cMunFG = c.I("cMunFG");
        s.cListServ = c.S("cListServ");
        s.cSitTrib = c.C("cSitTrib", StrToISSQNcSitTrib);
        s.vDeducao = c.M("vDeducao");
        s.vOutro = c.M("vOutro");
        s.vDescIncond = c.M("vDescIncond");
        s.vDescCond = c.M("vDescCond");
        s.vISSRet = c.M("vISSRet");
        s.indISS = c.C("indISS", StrToIndISS);
        s.cServico = c.S("cServico");
        s.cMun = c.I("cMun");
        s.cPais = c.I("cPais");
        s.nProcesso = c.S("nProcesso");
        s.indIncentivo = c.C("indIncentivo", StrToIndIncentivo);
    }
}

// The three blocks of totals are optional and read separately. The values are stored as written;
// nothing is summed from the items here.
void TNFeR::LeTotal() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(1, "total").empty()) {
        return;
    }
    const Campos c{l};
    if (!l.ExtraiGrupo(2, "ICMSTot").empty()) {
        TICMSTot& t = NFe.total.ICMSTot;
        t.vBC = c.M("vBC");
        t.vICMS = c.M("vICMS");
        t.vICMSDeson = c.M("vICMSDeson");
        t.vFCPUFDest = c.M("vFCPUFDest");
        t.vICMSUFDest = c.M("vICMSUFDest");
        t.vICMSUFRemet = c.M("vICMSUFRemet");
        t.vFCP = c.M("vFCP");
        t.vBCST = c.M("vBCST");
        t.vST = c.M("vST");
        t.vFCPST = c.M("vFCPST");
        t.vFCPSTRet = c.M("vFCPSTRet");
        t.qBCMono = c.M("qBCMono");
        t.vICMSMono = c.M("vICMSMono");
        t.qBCMonoReten = c.M("qBCMonoReten");
        t.vICMSMonoReten = c.M("vICMSMonoReten");
        t.qBCMonoRet = c.M("qBCMonoRet");
        t.vICMSMonoRet = c.M("vICMSMonoRet");
        t.vProd = c.M("vProd");
        t.vFrete = c.M("vFrete");
        t.vSeg = c.M("vSeg");
        t.vDesc = c.M("vDesc");
        t.vII = c.M("vII");
        t.vIPI = c.M("vIPI");
        t.vIPIDevol = c.M("vIPIDevol");
        t.vPIS = c.M("vPIS");
        t.vCOFINS = c.M("vCOFINS");
        t.vOutro = c.M("vOutro");
        t.vNF = c.M("vNF");
        t.vTotTrib = c.M("vTotTrib");
    }
    if (!l.ExtraiGrupo(2, "ISSQNtot").empty()) {
        TISSQNtot& t = NFe.total.ISSQNtot;
        t.vServ = c.M("vServ");
        t.vBC = c.M("vBC");
        t.vISS = c.M("vISS");
        t.vPIS = c.M("vPIS");
        t.vCOFINS = c.M("vCOFINS");
        // The fields inside this test are asked for from 3.00 on; in an older document they keep
        // the values the model already has.
        if (NFe.infNFe.Versao >= 3.0) {
            t.dCompet = c.Dat("dCompet");
            t.vDeducao = c.M("vDeducao");
            t.vOutro = c.M("vOutro");
            t.vDescIncond = c.M("vDescIncond");
            t.vDescCond = c.M("vDescCond");
            t.vISSRet = c.M("vISSRet");
            const std::string regime = c.S("cRegTrib");
            // An unwritten regime is stored as RTISSNenhum instead of being left to the
            // conversion's fallback.
            t.cRegTrib = regime.empty() ? RTISSNenhum : c.C("cRegTrib", StrToRegTribISSQN);
        }
    }
    if (!l.ExtraiGrupo(2, "retTrib").empty()) {
        TretTrib& r = NFe.total.retTrib;
        r.vRetPIS = c.M("vRetPIS");
        r.vRetCOFINS = c.M("vRetCOFINS");
        r.vRetCSLL = c.M("vRetCSLL");
        r.vBCIRRF = c.M("vBCIRRF");
        r.vIRRF = c.M("vIRRF");
        r.vBCRetPrev = c.M("vBCRetPrev");
        r.vRetPrev = c.M("vRetPrev");
    }
}

// The freight mode and the fields of transp itself come first, then the carrier, withheld tax,
// vehicle and lists, each selected at level 2.
void TNFeR::LeTransp() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(1, "transp").empty()) {
        return;
    }
    const Campos c{l};
    TTransp& t = NFe.transp;
    t.modFrete = c.C("modFrete", StrToModalidadeFrete);
    t.vagao = c.S("vagao");
    t.balsa = c.S("balsa");
    if (!l.ExtraiGrupo(2, "transporta").empty()) {
        t.transporta.CNPJCPF = c.CNPJCPF();
        t.transporta.xNome = c.S("xNome");
        t.transporta.IE = c.S("IE");
        t.transporta.xEnder = c.S("xEnder");
        t.transporta.xMun = c.S("xMun");
        t.transporta.UF = c.S("UF");
    }
    if (!l.ExtraiGrupo(2, "retTransp").empty()) {
        TretTransp& r = t.retTransp;
        r.vServ = c.M("vServ");
        r.vBCRet = c.M("vBCRet");
        r.pICMSRet = c.M("pICMSRet");
        r.vICMSRet = c.M("vICMSRet");
        r.CFOP = c.E("CFOP");
        // Read as text and converted with a default, so an empty or malformed municipality code
        // gives 0.
        r.cMunFG = StrToIntDef(c.S("cMunFG"), 0);
    }
    if (!l.ExtraiGrupo(2, "veicTransp").empty()) {
        LeVeiculo(c, t.veicTransp);
    }
    Repetido(l, 2, "reboque", t.reboque, [&](TreboqueCollectionItem& r) { LeVeiculo(c, r); });
    Repetido(l, 2, "vol", t.vol, [&](TVolCollectionItem& v) {
        v.qVol = c.I("qVol");
        v.esp = c.S("esp");
        v.marca = c.S("marca");
        v.nVol = c.S("nVol");
        v.pesoL = c.M("pesoL");
        v.pesoB = c.M("pesoB");
        // The seals hang below their volume, at level 3 inside level 2, and are read after the
        // volume's own fields because the inner loop moves the reader.
        Repetido(l, 3, "lacres", v.lacres, [&](TLacresCollectionItem& la) { la.nLacre = c.S("nLacre"); });
    });
}

void TNFeR::LeCobr() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(1, "cobr").empty()) {
        return;
    }
    const Campos c{l};
    // fat and dup are selected at level 1, the same as cobr. The cobr selection above serves as a
    // presence test, and no field is read from it.
    if (!l.ExtraiGrupo(1, "fat").empty()) {
        TFat& f = NFe.cobr.fat;
        f.nFat = c.S("nFat");
        f.vOrig = c.M("vOrig");
        f.vDesc = c.M("vDesc");
        f.vLiq = c.M("vLiq");
    }
    Repetido(l, 1, "dup", NFe.cobr.dup, [&](TDupCollectionItem& d) {
        d.nDup = c.S("nDup");
        d.dVenc = c.Dat("dVenc");
        d.vDup = c.M("vDup");
    });
}

void TNFeR::LePag() {
    TLeitor& l = Leitor;
    const double v = NFe.infNFe.Versao;
    // Layouts before 3.00 have no payment data to read; the list is not even cleared for them.
    if (v < 3.0) {
        return;
    }
    const Campos c{l};
    // In 4.00 pag is a single wrapper that holds the change given, vTroco, around the detPag
    // entries, so it is read before the list.
    if (v >= 4.0 && !l.ExtraiGrupo(1, "pag").empty()) {
        NFe.pag.vTroco = c.M("vTroco");
    }
    // The repeated tag depends on the version: a 4.00 document repeats detPag inside pag, while a
    // 3.10 document repeats pag itself. Both fill the same list through the same fields.
    Repetido(l, 1, v >= 4.0 ? "detPag" : "pag", NFe.pag, [&](TpagCollectionItem& p) {
        p.indPag = c.C("indPag", StrToIndicadorPagamento);
        p.tPag = c.C("tPag", StrToFormaPagamento);
        p.xPag = c.S("xPag");
        p.vPag = c.M("vPag");
        p.dPag = c.Dat("dPag");
        p.CNPJPag = c.S("CNPJPag");
        p.UFPag = c.S("UFPag");
        // Card data are optional for each payment; level 2 places the search inside the occurrence
        // just selected.
        if (!l.ExtraiGrupo(2, "card").empty()) {
            p.tpIntegra = c.C("tpIntegra", StrToTpIntegra);
            p.CNPJ = c.S("CNPJ");
            // No brand written is "no brand", not the first brand of the list.
            p.tBand = c.C("tBand", StrToBandeiraCartao);
            p.cAut = c.S("cAut");
            p.CNPJReceb = c.S("CNPJReceb");
            p.idTermPag = c.S("idTermPag");
        }
    });
}

void TNFeR::LeInfAdic() {
    TLeitor& l = Leitor;
    const Campos c{l};
    // Read before infAdic because an absent infAdic ends the method, and the intermediary would
    // then be skipped.
    if (!l.ExtraiGrupo(1, "infIntermed").empty()) {
        NFe.infIntermed.CNPJ = c.S("CNPJ");
        NFe.infIntermed.idCadIntTran = c.S("idCadIntTran");
    }
    if (l.ExtraiGrupo(1, "infAdic").empty()) {
        return;
    }
    TInfAdic& a = NFe.infAdic;
    a.infAdFisco = c.S("infAdFisco");
    a.infCpl = c.S("infCpl");
    // The tag name is given twice: once to find the occurrences, once to locate the xCampo
    // attribute on the opening tag.
    Repetido(l, 2, "obsCont", a.obsCont, [&](TobsContCollectionItem& o) { LeObservacao(l, "obsCont", o); });
    Repetido(l, 2, "obsFisco", a.obsFisco, [&](TobsFiscoCollectionItem& o) { LeObservacao(l, "obsFisco", o); });
    Repetido(l, 2, "procRef", a.procRef, [&](TprocRefCollectionItem& p) {
        p.nProc = c.S("nProc");
        p.indProc = c.C("indProc", StrToIndicadorProcesso);
        p.tpAto = c.C("tpAto", StrToTpAto);
    });
}

void TNFeR::LeExportaCompraCana() {
    TLeitor& l = Leitor;
    const Campos c{l};
    if (!l.ExtraiGrupo(1, "exporta").empty()) {
        TExporta& e = NFe.exporta;
        e.UFEmbarq = c.S("UFEmbarq");
        e.xLocEmbarq = c.S("xLocEmbarq");
        e.UFSaidaPais = c.S("UFSaidaPais");
        e.xLocExporta = c.S("xLocExporta");
        e.xLocDespacho = c.S("xLocDespacho");
    }
    if (!l.ExtraiGrupo(1, "compra").empty()) {
        NFe.compra.xNEmp = c.S("xNEmp");
        NFe.compra.xPed = c.S("xPed");
        NFe.compra.xCont = c.S("xCont");
    }
    // cana comes last since its absence returns from the method; exporta and compra have to be
    // handled by then.
    if (l.ExtraiGrupo(1, "cana").empty()) {
        return;
    }
    TCana& k = NFe.cana;
    k.safra = c.S("safra");
    k.ref = c.S("ref");
    // The three quantity totals are kept as doubles, without rounding to Money's four places. They
    // are read before the forDia and deduc lists move the reader away from cana.
    k.qTotMes = c.D("qTotMes");
    k.qTotAnt = c.D("qTotAnt");
    k.qTotGer = c.D("qTotGer");
    k.vFor = c.M("vFor");
    k.vTotDed = c.M("vTotDed");
    k.vLiqFor = c.M("vLiqFor");
    Repetido(l, 2, "forDia", k.forDia, [&](TForDiaCollectionItem& f) {
        // The day is an attribute of forDia, not an element; a text that is no number gives day 0.
        f.dia = StrToIntDef(l.LeAtributo("dia", "forDia"), 0);
        f.qtde = c.M("qtde");
    });
    Repetido(l, 2, "deduc", k.deduc, [&](TDeducCollectionItem& d) {
        d.xDed = c.S("xDed");
        d.vDed = c.M("vDed");
    });
}

void TNFeR::LeFinais() {
    TLeitor& l = Leitor;
    const Campos c{l};
    if (!l.ExtraiGrupo(1, "infRespTec").empty()) {
        TinfRespTec& r = NFe.infRespTec;
        r.CNPJ = c.S("CNPJ");
        r.xContato = c.S("xContato");
        r.email = c.S("email");
        r.fone = c.S("fone");
        r.idCSRT = c.I("idCSRT");
        r.hashCSRT = c.S("hashCSRT");
    }

    // The first signature of the document is the document's own.
    if (l.ExtraiGrupo(1, "Signature").empty()) {
        // With no Signature group to select, the view goes back to the whole document, so that the
        // reads below search there and not in whatever group was chosen before.
        l.SetGrupoVista(l.Arquivo);
    }
    TSignature& s = NFe.Signature;
    // The attribute is searched for together with its element name, in the current selection, with
    // no group given.
    s.URI = l.LeAtributo("Reference URI=", "");
    s.DigestValue = c.S("DigestValue");
    s.SignatureValue = c.S("SignatureValue");
    s.X509Certificate = c.S("X509Certificate");

    if (!l.ExtraiGrupo(1, "infNFeSupl").empty()) {
        std::string qr = c.S("qrCode");
        // The address may arrive inside a CDATA section. The first opening marker (9 characters)
        // and the first closing one (3 characters) are cut out, and the text between them stays as
        // it is. An address without markers passes unchanged.
        for (const char* marca : {"<![CDATA[", "]]>"}) {
            const auto p = qr.find(marca);
            if (p != npos) {
                qr.erase(p, std::string_view(marca).size());
            }
        }
        NFe.infNFeSupl.qrCode = qr;
        NFe.infNFeSupl.urlChave = c.S("urlChave");
    }

    // The protocol accompanies a document that has been processed by the tax authority. Without
    // it, procNFe is left as it was and the reading still succeeds.
    if (!l.ExtraiGrupo(1, "protNFe").empty()) {
        TProcNFe& p = NFe.procNFe;
        p.tpAmb = c.C("tpAmb", StrToTipoAmbiente);
        p.verAplic = c.S("verAplic");
        p.chNFe = c.S("chNFe");
        p.dhRecbto = c.DH("dhRecbto");
        p.nProt = c.S("nProt");
        p.digVal = c.S("digVal");
        p.cStat = c.I("cStat");
        p.xMotivo = c.S("xMotivo");
        p.cMsg = c.I("cMsg");
        p.xMsg = c.S("xMsg");
    }
}

}  // namespace pdv
