/*
 * Builds the register query as a single string and copies the answer's tree into plain fields. The
 * text form of LerXml parses XmlRetorno and passes the tree to the other form, which takes the
 * version from the root, the general fields from infCons and then the registrations through
 * LerInfCad and LerEndereco. An exception raised on the way becomes false. Fields are assigned one
 * after another, so a failure midway leaves those before it already replaced.
 */
#include "fiscal/sefaz/conscad.h"

#include "fiscal/codes/xmlescape.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/nfe/virixmldocument.h"

namespace pdv {

namespace {

constexpr const char* kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

std::string Esc(const std::string& texto) {
    std::string r;
    EscapaXML(r, texto);
    return r;
}

// A registration number the authority lost its leading zeros from.
std::string Completa(std::string valor, std::size_t tamanho) {
    // An empty value stays empty, so an absent number does not turn into a row of zeros. With
    // tamanho 14, "191" gets 11 zeros in front and becomes "00000000000191"; a value of 14
    // characters or more passes unchanged.
    if (!valor.empty() && valor.size() < tamanho) {
        valor.insert(0, tamanho - valor.size(), '0');
    }
    return valor;
}

// Only valor is escaped. nome goes into both tags as given, so it must be a valid element name.
std::string Elemento(const char* nome, const std::string& valor) {
    return std::string("<") + nome + ">" + Esc(valor) + "</" + nome + ">";
}

// Reads typed children of one node. It does not own the node and does not test it for null: the
// caller checks first, and the tree must outlive the reader.
class LeitorNo {
public:
    explicit LeitorNo(const TVIRiXmlNode* no) : no_(no) {}
    TVIRiXmlNode* Filho(const char* nome) const { return no_->Filhos.BuscaPorNomeLocal(nome); }
    std::string Texto(const char* nome) const { return LeCampoNo(Filho(nome), TVIRiTipoCampo::tcStr).AsString(); }
    std::int32_t Inteiro(const char* nome) const { return LeCampoNo(Filho(nome), TVIRiTipoCampo::tcInt).AsInteger(); }
    DateTime Data(const char* nome) const { return LeCampoNo(Filho(nome), TVIRiTipoCampo::tcDat).AsDateTime(); }
    DateTime DataHora(const char* nome) const { return LeCampoNo(Filho(nome), TVIRiTipoCampo::tcDatHor).AsDateTime(); }

private:
    const TVIRiXmlNode* no_;
};

void LerEndereco(const TVIRiXmlNode* cadastro, TInfCadCollectionItem& item) {
    const TVIRiXmlNode* ender = cadastro->Filhos.BuscaPorNomeLocal("ender");
    // The address group is optional; without it the item keeps the address values it was created
    // with.
    if (ender == nullptr) {
        return;
    }
    LeitorNo e(ender);
    item.xLgr = e.Texto("xLgr");
    item.nro = e.Texto("nro");
    item.xCpl = e.Texto("xCpl");
    item.xBairro = e.Texto("xBairro");
    item.cMun = e.Inteiro("cMun");
    item.xMun = e.Texto("xMun");
    // The postal code is held as a number, so "01310100" is kept as 1310100. Text made from it has
    // to be padded to eight digits again.
    item.CEP = e.Inteiro("CEP");
}

void LerInfCad(const TVIRiXmlNode* infCons, TInfCadCollection& lista) {
    // Without this a second read would add to the earlier registrations. It runs only once infCons
    // has been found, so an answer without that group leaves the old list in place.
    lista.Clear();
    for (const TVIRiXmlNode* no : infCons->Filhos.BuscaTodosPorNomeLocal("infCad")) {
        // The item belongs to the list before it is filled; an exception below leaves it there
        // partly filled.
        TInfCadCollectionItem& item = lista.NovoItem();
        LeitorNo c(no);
        item.CNPJ = Completa(c.Texto("CNPJ"), 14);
        item.CPF = Completa(c.Texto("CPF"), 11);
        item.IE = c.Texto("IE");
        item.UF = c.Texto("UF");
        item.cSit = c.Inteiro("cSit");
        item.indCredNFe = c.Inteiro("indCredNFe");
        item.indCredCTe = c.Inteiro("indCredCTe");
        item.xNome = c.Texto("xNome");
        item.xFant = c.Texto("xFant");
        item.xRegApur = c.Texto("xRegApur");
        item.CNAE = c.Inteiro("CNAE");
        item.dIniAtiv = c.Data("dIniAtiv");
        item.dUltSit = c.Data("dUltSit");
        item.dBaixa = c.Data("dBaixa");
        item.IEUnica = c.Texto("IEUnica");
        item.IEAtual = c.Texto("IEAtual");
        LerEndereco(no, item);
    }
}

}  // namespace

std::string TConsCad::GerarXML() const {
    // Versao lands inside a quoted attribute, so it is escaped like the element values.
    std::string x = std::string("<ConsCad xmlns=\"") + kNameSpaceNFe + "\" versao=\"" + Esc(Versao) + "\">";
    x += "<infCons><xServ>CONS-CAD</xServ>";
    x += Elemento("UF", UF);
    if (!IE.empty()) {
        x += Elemento("IE", IE);
    } else if (!CNPJ.empty()) {
        x += Elemento("CNPJ", CNPJ);
    } else {
        x += Elemento("CPF", CPF);
    }
    x += "</infCons></ConsCad>";
    return x;
}

bool TRetConsCad::LerXml() {
    if (XmlRetorno.empty()) {
        return false;
    }
    try {
        // The tree lives only until this call returns, which is enough because the fields hold
        // their own strings, numbers and dates.
        TVIRiXmlDocument doc;
        doc.CarregaXml(XmlRetorno);
        return LerXml(doc);
    } catch (const std::exception&) {
        return false;
    }
}

bool TRetConsCad::LerXml(const TVIRiXmlDocument& documento) {
    try {
        const TVIRiXmlNode* raiz = documento.Raiz();
        // A tree with no root, or below with no infCons, counts as read. True therefore means that
        // nothing failed, not that cStat and the other fields came from this answer.
        if (raiz == nullptr) {
            return true;
        }
        versao = LeConteudoNo(raiz->Atributos.BuscaPorNome("versao"));
        const TVIRiXmlNode* infCons = raiz->Filhos.BuscaPorNomeLocal("infCons");
        if (infCons == nullptr) {
            return true;
        }
        LeitorNo i(infCons);
        CNPJ = Completa(i.Texto("CNPJ"), 14);
        CPF = Completa(i.Texto("CPF"), 11);
        verAplic = i.Texto("verAplic");
        cStat = i.Inteiro("cStat");
        xMotivo = i.Texto("xMotivo");
        UF = i.Texto("UF");
        IE = i.Texto("IE");
        dhCons = i.DataHora("dhCons");
        cUF = i.Inteiro("cUF");
        LerInfCad(infCons, InfCad);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pdv
