/*
 * Builds the texts and amounts a fiscal print-out places on its page from a TNFe record, and keeps
 * the two-way link to the fiscal component. SetVIRiNFe and the destructor keep both ends of that
 * link in step, and MontarPathPDF reads the first document and the file settings through it. The
 * print entries end in NaoImplementado until a derived class overrides them. Builders that take an
 * item index give an empty text or 0 when it is outside the list. The option fields are read at
 * each call, so a layout sets them before it asks for texts.
 */
#include "printouts/danfereport.h"

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/nfew.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Guards the list access of the item builders: the index starts at 0, so both -1 and Count() are
// refused.
bool ItemValido(const TNFe& nfe, int item) { return item >= 0 && item < nfe.det.Count(); }

// "campo: texto" of each observation, ";" between them and "; " at the end.
template <typename Lista>
std::string TextoObservacoes(const Lista& lista) {
    std::string texto;
    for (int i = 0; i < lista.Count(); ++i) {
        texto += lista[i].xCampo + ": " + lista[i].xTexto;
        // No separator after the last entry, because the return line closes the list itself: A/x
        // and B/y give "A: x;B: y; ".
        if (i < lista.Count() - 1)
            texto += ";";
    }
    // An empty list stays an empty text, so a caller can append the result without getting a lone
    // separator.
    return texto.empty() ? texto : texto + "; ";
}

}  // namespace

std::string FormatarCNPJouCPF(const std::string& documento) {
    // The length is tested on the text OnlyNumber returns, while the fallback at the end gives
    // back the argument as it came, not the reduced text.
    const std::string d = OnlyNumber(documento);
    if (d.size() == 14)
        return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
               d.substr(12, 2);
    if (d.size() == 11)
        return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
    return documento;
}

// The field is emptied before the component is told, so a nested SetVIRiNFe(nullptr) would return
// at once. A component that already names another report is left as it is.
TVIRiDFeDANFeReport::~TVIRiDFeDANFeReport() {
    TVIRiNFe* componente = viriNFe_;
    viriNFe_ = nullptr;
    if (componente && componente->DANFE() == this)
        componente->SetDANFE(nullptr);
}

void TVIRiDFeDANFeReport::SetVIRiNFe(TVIRiDFe* componente) {
    // Ends the mutual calls between the two setters: when the component answers SetDANFE by
    // calling back with itself, the link is already there and nothing more happens.
    if (componente == viriNFe_)
        return;
    // The type is checked before any field changes, so the exception leaves the old link whole.
    TVIRiNFe* novo = nullptr;
    if (componente) {
        novo = dynamic_cast<TVIRiNFe*>(componente);
        if (!novo)
            throw EVIRiNFeException("VIRiDANFE.NFE deve ser do tipo TVIRiNFe");
    }
    // The field takes the new component before either side is told, so that a nested call with the
    // same component stops at the first check.
    TVIRiNFe* antigo = viriNFe_;
    viriNFe_ = novo;
    if (antigo && antigo->DANFE() == this)
        antigo->SetDANFE(nullptr);
    if (novo && novo->DANFE() != this)
        novo->SetDANFE(this);
}

// NomeClasse is virtual, so the message names the concrete print-out when that class overrides it.
void TVIRiDFeDANFeReport::NaoImplementado(const std::string& operacao) const {
    throw EVIRiNFeException(operacao + " não implementado em: " + NomeClasse());
}

void TVIRiDFeDANFeReport::ImprimirDANFE(const TNFe*) { NaoImplementado("ImprimirDANFE"); }

// Goes through the virtual ImprimirDANFE, so a layout that overrides that entry gets the cancelled
// form too, provided it reads DocumentoCancelado. Afterwards the flag is false whatever it was
// before the call.
void TVIRiDFeDANFeReport::ImprimirDANFECancelado(const TNFe* nfe) {
    DocumentoCancelado = true;
    try {
        ImprimirDANFE(nfe);
    } catch (...) {
        // Without this reset a failed print would leave the next ordinary one marked as cancelled.
        DocumentoCancelado = false;
        throw;
    }
    DocumentoCancelado = false;
}

void TVIRiDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) { NaoImplementado("ImprimirDANFEResumido"); }
void TVIRiDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) { NaoImplementado("ImprimirDANFEPDF"); }
void TVIRiDFeDANFeReport::ImprimirDANFEPDF(std::string&, const TNFe*) { NaoImplementado("ImprimirDANFEPDF"); }
void TVIRiDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) { NaoImplementado("ImprimirDANFEResumidoPDF"); }
void TVIRiDFeDANFeReport::ImprimirDANFEResumidoPDF(std::string&, const TNFe*) {
    NaoImplementado("ImprimirDANFEResumidoPDF");
}
void TVIRiDFeDANFeReport::ImprimirEVENTO(const TNFe*) { NaoImplementado("ImprimirEVENTO"); }
void TVIRiDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) { NaoImplementado("ImprimirEVENTOPDF"); }
void TVIRiDFeDANFeReport::ImprimirEVENTOPDF(std::string&, const TNFe*) { NaoImplementado("ImprimirEVENTOPDF"); }
void TVIRiDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) { NaoImplementado("ImprimirINUTILIZACAO"); }
void TVIRiDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) { NaoImplementado("ImprimirINUTILIZACAOPDF"); }
void TVIRiDFeDANFeReport::ImprimirINUTILIZACAOPDF(std::string&, const TNFe*) {
    NaoImplementado("ImprimirINUTILIZACAOPDF");
}

std::string TVIRiDFeDANFeReport::MontarPathPDF(const std::string& pasta) {
    // Without a component or a loaded document there is no issuer, model or date to build from.
    if (!viriNFe_ || viriNFe_->NotasFiscais().Count() == 0)
        return pasta;
    const TNFe& nfe = viriNFe_->NotasFiscais().GetItem(0).NFe();
    TArquivosConfNFe& arquivos = viriNFe_->Configuracoes().Arquivos();
    // With EmissaoPathNFe off the date is that of the call, so it follows the day of printing and
    // not the document.
    const DateTime data = arquivos.EmissaoPathNFe ? nfe.ide.dEmi : DateTime::Now();
    std::string modelo;
    // A model still at 0 takes the name configured in the component; a number other than 0, 55 and
    // 65 leaves the name empty.
    if (nfe.ide.mod == 55)
        modelo = "NFe";
    else if (nfe.ide.mod == 65)
        modelo = "NFCe";
    else if (nfe.ide.mod == 0)
        modelo = viriNFe_->NomeModeloDFe();
    const std::string literal = arquivos.AdicionarLiteral ? modelo : std::string();
    return arquivos.MontaPath(pasta, literal, nfe.emit.CNPJCPF, nfe.emit.IE, data, modelo);
}

// ---- text builders ----

std::string TVIRiDFeDANFeReport::TextoSeparador() const { return QuebraLinhaEmDetalhamentos ? "\n" : " - "; }

// The product's own code stands in when the option is off, the GTIN is blank or it is the literal
// "SEM GTIN": with that literal and "15 " the result is "15".
std::string TVIRiDFeDANFeReport::TextoCodigoProduto(const std::string& gtin, const std::string& codigo) const {
    const std::string g = Trim(gtin);
    if (ImprimeCodigoEan && !g.empty() && g != "SEM GTIN")
        return g;
    return Trim(codigo);
}

std::string TVIRiDFeDANFeReport::TextoNomeEmitente(const std::string& razaoSocial, const std::string& fantasia) const {
    return ImprimeNomeFantasia && !fantasia.empty() ? fantasia : razaoSocial;
}

// A blank second text adds no line break, so the cell stays one line high.
std::string TVIRiDFeDANFeReport::TextoDuasLinhas(const std::string& primeiro, const std::string& segundo) const {
    const std::string b = Trim(segundo);
    return Trim(primeiro) + (b.empty() ? "" : "\n" + b);
}

// Decimals are forced, so with the default formats 3 and 1.5 give "3,00" and "1,50" on two lines.
// A second quantity of 0 or less is left out.
std::string TVIRiDFeDANFeReport::TextoQuantidades(double quantidade, double segunda) {
    std::string texto = FormatarQuantidade(quantidade, true);
    if (segunda > 0)
        texto += "\n" + FormatarQuantidade(segunda, true);
    return texto;
}

std::string TVIRiDFeDANFeReport::TextoValoresUnitarios(double valor, double segundo) {
    std::string texto = FormatarValorUnitario(valor);
    if (segundo > 0)
        texto += "\n" + FormatarValorUnitario(segundo);
    return texto;
}

// The separator is added only when infCpl has text to follow and the fiscal text does not already
// end in ";": "X" becomes "X; " and "X;" stays.
std::string TVIRiDFeDANFeReport::TextoInfAdFisco(const TNFe& nfe) const {
    const std::string& fisco = nfe.infAdic.infAdFisco;
    if (fisco.empty())
        return {};
    if (!nfe.infAdic.infCpl.empty() && !EndsWith(fisco, ";"))
        return fisco + "; ";
    return fisco;
}

std::string TVIRiDFeDANFeReport::TextoDocumento(const std::string& cnpjCpf) const {
    if (cnpjCpf.empty())
        return {};
    // The label is chosen by the raw length, so the document must come as bare digits: 14
    // characters read CNPJ, other lengths CPF.
    return (cnpjCpf.size() == 14 ? " CNPJ: " : " CPF: ") + FormatarCNPJouCPF(cnpjCpf);
}

// Only infDescricao puts this text in the description; the other two settings give an empty text
// here.
std::string TVIRiDFeDANFeReport::TextoInfAdProd(const TNFe& nfe, int item) const {
    if (ExibeInforAdicProduto != infDescricao || !ItemValido(nfe, item))
        return {};
    const std::string texto = ReplaceAll(Trim(TextoDoXml(nfe.det[item].infAdProd)), ";", TextoSeparador());
    // The text opens with a separator because it is appended to the product name: "a;b" gives " -
    // a - b" when line breaks are off.
    return texto.empty() ? texto : TextoSeparador() + texto;
}

std::string TVIRiDFeDANFeReport::TextoPedidoItem(const TNFe& nfe, int item) const {
    if (!ImprimeXPedNItemPed || !ItemValido(nfe, item))
        return {};
    const TProd& prod = nfe.det[item].prod;
    if (prod.xPed.empty() && prod.nItemPed.empty())
        return {};
    // The leading ";" becomes the separator from the text before it. One filled field is enough to
    // print both labels: order 45 without an item ends in "N.Item = ".
    return ReplaceAll(";N.Pedido = " + prod.xPed + "  N.Item = " + prod.nItemPed, ";", TextoSeparador());
}

std::string TVIRiDFeDANFeReport::TextoInfCpl(const TNFe& nfe) const { return nfe.infAdic.infCpl; }

std::string TVIRiDFeDANFeReport::TextoObsContribuinte(const TNFe& nfe) const {
    return ImprimeInfContr ? TextoObservacoes(nfe.infAdic.obsCont) : std::string();
}

// No option gates these, unlike the contributor's observations.
std::string TVIRiDFeDANFeReport::TextoObsFisco(const TNFe& nfe) const { return TextoObservacoes(nfe.infAdic.obsFisco); }

std::string TVIRiDFeDANFeReport::TextoProcessosReferenciados(const TNFe& nfe) const {
    const TprocRefCollection& lista = nfe.infAdic.procRef;
    std::string texto;
    for (int i = 0; i < lista.Count(); ++i) {
        texto += "PROCESSO OU ATO CONCESSÓRIO Nº: " + lista[i].nProc +
                 " - ORIGEM: " + IndicadorProcessoToDescricao(lista[i].indProc);
        if (i < lista.Count() - 1)
            texto += ";";
    }
    return texto.empty() ? texto : texto + "; ";
}

std::string TVIRiDFeDANFeReport::TextoValorTotalItem(double total, double desconto) const {
    return FormatFloatBr(ImprimeTotalLiquido ? total - desconto : total, FloatMask(2));
}

std::string TVIRiDFeDANFeReport::TextoCstCsosn(bool regimeNormal, TpcnCSOSNIcms csosn, TpcnCSTIcms cst) const {
    // Outside the normal regime the CSOSN is printed, except for these four CST codes, which are
    // shown as they are in either regime.
    if (regimeNormal || cst == cst02 || cst == cst15 || cst == cst53 || cst == cst61)
        return CSTIcmsToStr(cst);
    return CSOSNIcmsToStr(csosn);
}

// With the option off the result is "0,00" and not an empty text.
std::string TVIRiDFeDANFeReport::TextoTributosItem(double valor) const {
    return FormatFloatBr(ExibeTotalTributosItem ? valor : 0.0, FloatMask(2));
}

std::string TVIRiDFeDANFeReport::TextoDescricaoProduto(const TNFe& nfe, int item) const {
    if (!ItemValido(nfe, item))
        return {};
    // The two additions bring their own leading separator or are empty, so they are joined without
    // a check.
    return TextoDoXml(std::string(XProdDoXml(nfe, nfe.det[item].prod))) + TextoInfAdProd(nfe, item) +
           TextoPedidoItem(nfe, item);
}

// ---- value builders ----

double TVIRiDFeDANFeReport::ValorDescontoItem(const TNFe& nfe, int item) const {
    if (!ItemValido(nfe, item))
        return 0;
    Money desconto = nfe.det[item].prod.vDesc;
    // With a discount of 5 and a relieved ICMS of 2 the item shows 7. ValorItem subtracts this
    // same sum.
    if (ExibeICMSDesoneradoComoDesconto)
        desconto += nfe.det[item].imposto.ICMS.vICMSDeson;
    return desconto.ToDouble();
}

// Read from the document's totals block, not summed over the items.
double TVIRiDFeDANFeReport::ValorDescontoTotal(const TNFe& nfe) const {
    Money desconto = nfe.total.ICMSTot.vDesc;
    if (ExibeICMSDesoneradoComoDesconto)
        desconto += nfe.total.ICMSTot.vICMSDeson;
    return desconto.ToDouble();
}

double TVIRiDFeDANFeReport::ValorItem(const TNFe& nfe, int item, unsigned partes) const {
    if (!ItemValido(nfe, item))
        return 0;
    const TProd& prod = nfe.det[item].prod;
    Money valor = prod.vProd;
    if (partes & pviDesconto)
        valor -= Money::FromDouble(ValorDescontoItem(nfe, item));
    if (partes & pviOutros)
        valor += prod.vOutro;
    // Either freight bit adds the pair, and both together add it once. With pviTodas, a product of
    // 100, discount 10, other expenses 4, freight 5 and insurance 2 give 101.
    if (partes & (pviFreteSeguro | pviFreteSeguro2))
        valor += prod.vFrete + prod.vSeg;
    return valor.ToDouble();
}

double TVIRiDFeDANFeReport::ValorLiquidoItem(const TNFe& nfe, int item) const { return ValorItem(nfe, item, pviTodas); }

}  // namespace pdv
