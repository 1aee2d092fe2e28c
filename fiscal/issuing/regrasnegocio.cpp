/*
 * Runs the authority's rejection rules over one document model and returns the messages of those
 * that fail. The rules are rows in tables, each with a code, a condition that is true when the
 * rule fails, and a message; Conferencia applies a table to the shared Estado. The driver walks
 * the document, pointing Estado at the current instalment, downloader, item, batch or medicine, so
 * tables that read such a pointer may run only while it is set. Items must be walked before the
 * totals, because they build the sums and flags the total rules compare. RegrasNegocio lists the
 * same tables without evaluating them.
 */
#include "fiscal/issuing/regrasnegocio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/validadoresdfe.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

using pcnAuxiliar::UFparaCodigoUF;

// Dates are compared in days, so a minute is 1/1440 of a day, about 0.000694. Rule 704 multiplies
// it by ten.
constexpr double kMinutoEmDias = 1.0 / (24 * 60);
// The cProdANP value that marks an item as GLP in rules 461, 854, 855 and 856.
constexpr int kCodigoGLP = 210203001;
// The text an item carries when the product has no barcode. It counts as filled in for rule 889,
// yet not as a GTIN for the rules that check digits and prefixes.
const char* const kSemGTIN = "SEM GTIN";

// Everything one run reads and builds: the document, the settings, the
// working dates, the item sums and flags, and the entry the current rule
// looks at (an item, an instalment, a batch, a medicine or a downloader).
struct Estado {
    // Keeps references, not copies: document and context must outlive the state. A new Estado is
    // needed for each run, since the sums start at zero here and are not reset later.
    Estado(const TNFe& documento, const TContextoRegrasNegocio& ctx) : nfe(documento), contexto(ctx) {}

    const TNFe& nfe;
    const TContextoRegrasNegocio& contexto;
    DateTime agora;
    // The current time plus five minutes, set once at the start. The date rules measure against
    // it, so a clock slightly ahead of the authority's does not fail a document.
    DateTime limite;
    bool versao4 = false;

    // Null outside the item loop. Conferencia::Falha also looks at it to decide whether a message
    // gets an item number, so it must be cleared before the totals are checked.
    const TDetCollectionItem* item = nullptr;
    // Worked out by ConfereItem for the current item and read again by SomaItem.
    bool servicoItem = false;
    const TDupCollectionItem* dup = nullptr;
    // Null for the first instalment, in which case rule 867 compares with the emission date
    // instead.
    const TDupCollectionItem* dupAnterior = nullptr;
    const TRastroCollectionItem* rastro = nullptr;
    const TmedCollectionItem* med = nullptr;
    const TautXMLCollectionItem* autXML = nullptr;
    // Grows while the instalments are walked, so it is complete only after the last one; rule 872
    // has to wait until then.
    Money somaDup;

    // Summed over the items whether or not they count towards the document's total.
    Money somaTotTrib, somaFrete, somaSeg, somaOutro, somaDesc, somaII, somaIPI, somaIPIDevol, somaICMSDeson;
    // The same PIS and COFINS fields of an item feed one pair or the other, depending on whether
    // the item is a service.
    Money somaPISServ, somaCOFINSServ, somaPIS, somaCOFINS;
    // Summed only for items whose indTot says they count towards the total.
    Money somaBC, somaICMS, somaBCST, somaICMSST, somaFCP, somaFCPST, somaFCPSTRet, somaPISST, somaCOFINSST;
    // Stricter than the sums above: a service item stays out too, unless the document is an
    // adjustment.
    Money somaProd;
    // These flags are raised by a single item and stay up for the rest of the run. This one makes
    // TotalCalculado leave out the tax substitution amounts.
    bool flagVeiculoFaturamento = false;
    // Raised by a CFOP starting with 3; it switches off the check of the document's total, rule
    // 610.
    bool flagImportacao = false;
    // Raised by fuel consumed outside the issuer's state; it switches off rule 772.
    bool flagCombustivelOutraUF = false;
    // Valid only after the last item, once TotalCalculado has run over the finished sums.
    Money totalCalculado;
    Money somaPag;

    const TIde& ide() const { return nfe.ide; }
    // This and imposto() dereference item, so they may be used only in rules applied inside the
    // item loop.
    const TProd& prod() const { return item->prod; }
    const TImposto& imposto() const { return item->imposto; }
};

using Condicao = bool (*)(const Estado&);

// One rule. The condition is a plain function pointer, so the lambdas in the tables cannot capture
// and see nothing but Estado. Running a rule uses only the condition and the message; the code is
// there for RegrasNegocio. A code may appear in more than one table, as 769 does for both models.
struct Regra {
    int codigo;
    Condicao falha;
    const char* mensagem;
};

// ---- helpers of the conditions -------------------------------------------------

bool EmBranco(const std::string& s) { return Trim(s).empty(); }
// Counts digits without the punctuation: "00.000.000/0000-00" gives 14. The rules use the count to
// tell a CNPJ from a CPF.
std::size_t Digitos(const std::string& s) { return OnlyNumber(s).size(); }

// Documents and registrations are judged as the writer puts them in the XML:
// CNPJ and CPF as their digits, the IE as its digits or "ISENTO".
std::string Doc(const std::string& s) { return OnlyNumber(s); }
// Only the upper-case word is recognised, with blanks around it tolerated. "isento" has no digits
// and becomes an empty text, which then goes to the check as such.
std::string IE(const std::string& s) { return Trim(s) == "ISENTO" ? std::string("ISENTO") : OnlyNumber(s); }

// The writer leaves the consumer group out of an NFC-e without an identified
// consumer; the rules on that group then have nothing to judge.
bool DestinatarioEscrito(const TNFe& nfe) {
    // One identifying field is enough: a document number, a foreign identifier or a foreign
    // address. For a model other than 65 the answer is true in any case.
    return !nfe.dest.CNPJCPF.empty() || !nfe.dest.idEstrangeiro.empty() || nfe.dest.enderDest.UF == "EX" ||
           nfe.ide.mod != 65;
}

bool Em(TpcnTipoEmissao v, std::initializer_list<TpcnTipoEmissao> lista) {
    return std::find(lista.begin(), lista.end(), v) != lista.end();
}
bool Em(const std::string& v, const std::vector<std::string>& lista) {
    return std::find(lista.begin(), lista.end(), v) != lista.end();
}

// |a - b| rounded to nine decimals (halves away from zero) above the tolerance.
bool DifereMaisQue(double a, double b, double tolerancia) {
    // Rounding removes the noise of binary fractions before comparing. In doubles, 1.01 - 1.00 is
    // slightly more than 0.01 and would exceed a tolerance of 0.01; rounded, it equals the
    // tolerance and passes, because the comparison is strict.
    double d = std::round(std::fabs(a - b) * 1e9) / 1e9;
    return d > tolerancia;
}
bool DifereMaisQue(Money a, Money b, double tolerancia) {
    return DifereMaisQue(a.ToDouble(), b.ToDouble(), tolerancia);
}

// The first two characters of a code's decimal text, read back as a number.
int DoisPrimeirosDigitos(std::int64_t codigo) {
    // Takes 3550308 to 35. A code of one digit gives 0, and so does a negative one, whose first
    // character is the sign.
    std::string texto = std::to_string(codigo);
    if (texto.size() < 2) {
        return 0;
    }
    int valor = 0;
    for (int i = 0; i < 2; ++i) {
        if (texto[static_cast<std::size_t>(i)] < '0' || texto[static_cast<std::size_t>(i)] > '9') {
            return 0;
        }
        valor = valor * 10 + (texto[static_cast<std::size_t>(i)] - '0');
    }
    return valor;
}

// Pads with zeros on the left: Com(7, 3) is "007". The width is a minimum, so a longer number is
// not cut and then cannot match its field in the key.
std::string Com(int valor, int largura) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", largura, valor);
    return buf;
}

// Rule 502: the key's fields against the document, stopping at the first
// mismatch. The check digit is rule 253's business.
bool ChaveCorresponde(const TNFe& nfe) {
    // Leaves only digits, so the letters the Id has before the key do not shift the positions
    // below.
    const std::string chave = OnlyNumber(nfe.infNFe.ID);
    const TIde& ide = nfe.ide;
    DateTime::Parts emissao = ide.dEmi.ToParts();
    std::string cnpj = OnlyNumber(nfe.emit.CNPJCPF);
    // The key reserves 14 places for the issuer, so an 11-digit CPF is preceded by three zeros.
    if (cnpj.size() < 14) {
        cnpj.insert(0, 14 - cnpj.size(), '0');
    }
    // Start position and expected text of the key's fields: state, two-digit year, month, issuer,
    // model, series, number, emission type and numeric code. For March 2024 the pieces at 2 and 4
    // are "24" and "03". Together they cover positions 0 to 42, leaving the check digit at 43
    // aside.
    const std::pair<std::size_t, std::string> campos[] = {
        {0, Com(ide.cUF, 2)},       {2, Com(emissao.year, 4).substr(2)},
        {4, Com(emissao.month, 2)}, {6, cnpj},
        {20, Com(ide.mod, 2)},      {22, Com(ide.serie, 3)},
        {25, Com(ide.nNF, 9)},      {34, TipoEmissaoToStr(ide.tpEmis)},
        {35, Com(ide.cNF, 8)},
    };
    for (const auto& [posicao, esperado] : campos) {
        // The length is tested first because compare throws when the position lies beyond the end
        // of the text. An empty or truncated key thus counts as a mismatch.
        if (chave.size() < posicao + esperado.size() || chave.compare(posicao, esperado.size(), esperado) != 0) {
            return false;
        }
    }
    return true;
}

// Rules 277/279: the place's city code against its state ("EX": 99).
bool MunicipioDifereDaUF(const TLocalNFe& local) {
    // Without a state or a city code there is nothing to compare, so an absent pickup or delivery
    // place does not fail.
    if (local.UF.empty() || local.cMun < 1) {
        return false;
    }
    // The foreign city code 9999999 begins with 99, which is what the next line expects for "EX".
    int esperado = local.UF == "EX" ? 99 : UFparaCodigoUF(local.UF);
    return DoisPrimeirosDigitos(local.cMun) != esperado;
}

// Looks at the towing vehicle's three fields only, and one filled field is enough. The trailers
// are a separate collection, so rules 868 and 757 test it themselves.
bool TemVeiculoOuReboque(const TTransp& t) {
    return !EmBranco(t.veicTransp.placa) || !EmBranco(t.veicTransp.UF) || !EmBranco(t.veicTransp.RNTC);
}

// Decides whether the bill of an NF-e and the general payment rules are checked; returns and
// adjustments take other paths.
bool FinalidadeNormalOuComplementar(const TIde& ide) { return ide.finNFe == fnNormal || ide.finNFe == fnComplementar; }

// The CFOPs an NFC-e item may carry.
bool CFOPPermitidoNFCe(const std::string& cfop) {
    static const std::vector<std::string> permitidos = {"5101", "5102", "5103", "5104", "5115",
                                                        "5405", "5656", "5667", "5933", "5949"};
    // Compared by digits, so "5.102" is accepted like "5102".
    return Em(OnlyNumber(cfop), permitidos);
}

// A blank text and "SEM GTIN" both mean that no barcode was given. Rules 885 and 886 use this and
// the next function to require that the commercial and the taxable unit have a barcode together or
// not at all.
bool GTINInformado(const std::string& gtin) { return !EmBranco(gtin) && gtin != kSemGTIN; }
bool SemGTIN(const std::string& gtin) { return EmBranco(gtin) || Trim(gtin) == kSemGTIN; }

// ---- group A: every document ---------------------------------------------------

const Regra kGrupoA[] = {
    {701, [](const Estado& e) { return e.nfe.infNFe.Versao < 3.10 - 1e-9; }, "701-Rejeição: Versão inválida"},
    {502, [](const Estado& e) { return !ChaveCorresponde(e.nfe); },
     "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"},
    {897, [](const Estado& e) { return !CodigoNumericoValido(e.ide().cNF, e.ide().nNF, 8); },
     "897-Rejeição: Código numérico em formato inválido "},
    {226,
     [](const Estado& e) {
         // Compares the first two characters of both codes as text: city 3550308 gives "35", which
         // must equal the component's state code 35.
         return std::to_string(e.nfe.emit.enderEmit.cMun).substr(0, 2) !=
                std::to_string(e.contexto.ufCodigo).substr(0, 2);
     },
     "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
    {703, [](const Estado& e) { return e.ide().dEmi > e.limite; },
     "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"},
    {228, [](const Estado& e) { return e.limite.ToDays() - e.ide().dEmi.ToDays() > 30; },
     "228-Rejeição: Data de Emissão muito atrasada"},
    {253, [](const Estado& e) { return !ChaveAcessoValida(e.nfe.infNFe.ID); },
     "253-Rejeição: Digito Verificador da chave de acesso composta inválida"},
    {270, [](const Estado& e) { return !CodigoMunicipioValido(e.ide().cMunFG); },
     "270-Rejeição: Código Município do Fato Gerador: dígito inválido"},
    {271,
     [](const Estado& e) { return DoisPrimeirosDigitos(e.ide().cMunFG) != UFparaCodigoUF(e.nfe.emit.enderEmit.UF); },
     "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"},
    {570,
     [](const Estado& e) {
         // The document claims a contingency environment while the component is sending in normal
         // mode.
         return Em(e.ide().tpEmis, {teSCAN, teSVCAN, teSVCRS}) && e.contexto.formaEmissao == teNormal;
     },
     "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"},
    {571, [](const Estado& e) { return e.ide().tpEmis != teSCAN && e.contexto.formaEmissao == teSCAN; },
     "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"},
    {713,
     [](const Estado& e) {
         // Either SVC type is accepted while the component is set to either SVC; the two are not
         // matched against each other here.
         return Em(e.contexto.formaEmissao, {teSVCAN, teSVCRS}) && !Em(e.ide().tpEmis, {teSVCAN, teSVCRS});
     },
     "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"},
    {252, [](const Estado& e) { return e.ide().tpAmb != e.contexto.ambiente; },
     "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
     "ambiente do Web Service)"},
    {370,
     [](const Estado& e) {
         // Both single-issue origins, by the tax office and by the taxpayer, allow only normal
         // emission.
         return (e.ide().procEmi == peAvulsaFisco || e.ide().procEmi == peAvulsaContribuinte) &&
                e.ide().tpEmis != teNormal;
     },
     "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"},
    {556,
     [](const Estado& e) { return e.ide().tpEmis == teNormal && (!e.ide().xJust.empty() || !e.ide().dhCont.IsZero()); },
     "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"},
    {557,
     [](const Estado& e) {
         // Counterpart of rule 556: normal emission must not carry a justification, and these
         // three types must. The remaining contingency types are not asked for one here.
         return Em(e.ide().tpEmis, {teContingencia, teFSDA, teOffLine}) && e.ide().xJust.empty();
     },
     "557-A Justificativa de entrada em contingência deve ser informada"},
    {558, [](const Estado& e) { return e.ide().dhCont > e.limite; },
     "558-Rejeição: Data de entrada em contingência posterior a data de recebimento"},
    {569,
     [](const Estado& e) { return e.ide().dhCont.ToDays() > 0 && e.limite.ToDays() - e.ide().dhCont.ToDays() > 30; },
     "569-Rejeição: Data de entrada em contingência muito atrasada"},
    {207, [](const Estado& e) { return !CNPJouCPFValido(Doc(e.nfe.emit.CNPJCPF)); },
     "207-Rejeição: CNPJ do emitente inválido"},
    {272, [](const Estado& e) { return !CodigoMunicipioValido(e.nfe.emit.enderEmit.cMun); },
     "272-Rejeição: Código Município do Emitente: dígito inválido"},
    {273,
     [](const Estado& e) {
         return DoisPrimeirosDigitos(e.nfe.emit.enderEmit.cMun) != UFparaCodigoUF(e.nfe.emit.enderEmit.UF);
     },
     "273-Rejeição: Código Município do Emitente: difere da UF do emitente"},
    {229, [](const Estado& e) { return e.nfe.emit.IE.empty(); }, "229-Rejeição: IE do emitente não informada"},
    {209, [](const Estado& e) { return !IEValida(IE(e.nfe.emit.IE), e.nfe.emit.enderEmit.UF); },
     "209-Rejeição: IE do emitente inválida "},
    {208, [](const Estado& e) { return Digitos(e.nfe.dest.CNPJCPF) >= 14 && !CNPJValido(Doc(e.nfe.dest.CNPJCPF)); },
     "208-Rejeição: CNPJ do destinatário inválido"},
    {513, [](const Estado& e) { return e.nfe.retirada.UF == "EX" && e.nfe.retirada.cMun != 9999999; },
     "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\""},
    {276,
     [](const Estado& e) {
         // Judged only for a domestic place whose city name is filled in. The foreign place has
         // its own rule, 513, which wants 9999999.
         const TRetirada& r = e.nfe.retirada;
         return r.UF != "EX" && !r.xMun.empty() && !CodigoMunicipioValido(r.cMun);
     },
     "276-Rejeição: Código Município do Local de Retirada: dígito inválido"},
    {277, [](const Estado& e) { return MunicipioDifereDaUF(e.nfe.retirada); },
     "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"},
    {515, [](const Estado& e) { return e.nfe.entrega.UF == "EX" && e.nfe.entrega.cMun != 9999999; },
     "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\""},
    {278,
     [](const Estado& e) {
         // Same conditions as rule 276, applied to the delivery place; the foreign case is rule
         // 515.
         const TEntrega& r = e.nfe.entrega;
         return r.UF != "EX" && !r.xMun.empty() && !CodigoMunicipioValido(r.cMun);
     },
     "278-Rejeição: Código Município do Local de Entrega: dígito inválido"},
    {279, [](const Estado& e) { return MunicipioDifereDaUF(e.nfe.entrega); },
     "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"},
    {542,
     [](const Estado& e) {
         // The digit count chooses the check: 14 or more are judged here as a CNPJ, 11 or fewer in
         // rule 543 as a CPF, so one carrier fails at most one of the two. A blank document is
         // accepted by both.
         const std::string& doc = e.nfe.transp.transporta.CNPJCPF;
         return !EmBranco(doc) && Digitos(doc) >= 14 && !CNPJValido(Doc(doc));
     },
     "542-Rejeição: CNPJ do Transportador inválido"},
    {543,
     [](const Estado& e) {
         const std::string& doc = e.nfe.transp.transporta.CNPJCPF;
         return !EmBranco(doc) && Digitos(doc) <= 11 && !CPFValido(Doc(doc));
     },
     "543-Rejeição: CPF do Transportador inválido"},
    {559, [](const Estado& e) { return !EmBranco(e.nfe.transp.transporta.IE) && EmBranco(e.nfe.transp.transporta.UF); },
     "559-Rejeição: UF do Transportador não informada"},
    {544,
     [](const Estado& e) {
         // The registration is checked by the rules of the carrier's own state, which is why rule
         // 559 demands that state whenever a registration is given.
         const TTransporta& t = e.nfe.transp.transporta;
         return !EmBranco(t.IE) && !IEValida(IE(t.IE), t.UF);
     },
     "544-Rejeição: IE do Transportador inválida"},
};

// ---- group B: model 55 -----------------------------------------------------------

// Rules 269 and 678 look at the one referenced document of a complementary
// NF-e: first its NF reference, then (when that passed) its producer's note.
const TNFrefCollectionItem* ReferenciaUnicaComplementar(const Estado& e) {
    // The other counts are reported elsewhere, no reference by rule 254 and two or more by rule
    // 255. Null makes rules 269 and 678 pass instead of reporting the same document again.
    if (e.ide().finNFe != fnComplementar || e.ide().NFref.Count() != 1) {
        return nullptr;
    }
    return &e.ide().NFref[0];
}

// Applied to model 55 in every layout version. Rows 769 and 768 look at versao4 themselves, as the
// payment group is required from 4.00 on and refused before it.
const Regra kGrupoB[] = {
    {504, [](const Estado& e) { return e.ide().dSaiEnt.ToDays() - e.limite.ToDays() > 30; },
     "504-Rejeição: Data de Entrada/Saída posterior ao permitido"},
    {505,
     [](const Estado& e) { return !e.ide().dSaiEnt.IsZero() && e.limite.ToDays() - e.ide().dSaiEnt.ToDays() > 30; },
     "505-Rejeição: Data de Entrada/Saída anterior ao permitido"},
    {506, [](const Estado& e) { return !e.ide().dSaiEnt.IsZero() && e.ide().dSaiEnt < e.ide().dEmi; },
     "506-Rejeição: Data de Saída menor que a Data de Emissão"},
    {710, [](const Estado& e) { return e.ide().tpImp == tiNFCe || e.ide().tpImp == tiMsgEletronica; },
     "710-Rejeição: NF-e com formato de DANFE inválido"},
    {711, [](const Estado& e) { return e.ide().tpEmis == teOffLine; }, "711-Rejeição: NF-e com contingência off-line"},
    {254, [](const Estado& e) { return e.ide().finNFe == fnComplementar && e.ide().NFref.empty(); },
     "254-Rejeição: NF-e complementar não possui NF referenciada"},
    {255, [](const Estado& e) { return e.ide().finNFe == fnComplementar && e.ide().NFref.Count() >= 2; },
     "255-Rejeição: NF-e complementar possui mais de uma NF referenciada"},
    {269,
     [](const Estado& e) {
         const TNFrefCollectionItem* ref = ReferenciaUnicaComplementar(e);
         if (ref == nullptr) {
             return false;
         }
         // Compared by digits, so punctuation makes no difference. A reference kind without a
         // document number is passed over.
         const std::string emitente = Doc(e.nfe.emit.CNPJCPF);
         return (!ref->refNF.CNPJ.empty() && Doc(ref->refNF.CNPJ) != emitente) ||
                (!ref->refNFP.CNPJCPF.empty() && Doc(ref->refNFP.CNPJCPF) != emitente);
     },
     "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"},
    {678,
     [](const Estado& e) {
         const TNFrefCollectionItem* ref = ReferenciaUnicaComplementar(e);
         if (ref == nullptr) {
             return false;
         }
         // A number of 1 or more tells which kind of reference was filled in; only that one has
         // its state compared with the issuer's.
         int uf = UFparaCodigoUF(e.nfe.emit.enderEmit.UF);
         return (ref->refNF.nNF >= 1 && ref->refNF.cUF != uf) || (ref->refNFP.nNF >= 1 && ref->refNFP.cUF != uf);
     },
     "678-Rejeição: NF referenciada com UF diferente da NF-e complementar"},
    {321, [](const Estado& e) { return e.ide().finNFe == fnDevolucao && e.ide().NFref.empty(); },
     "321-Rejeição: NF-e devolução não possui NF referenciada"},
    {794, [](const Estado& e) { return e.ide().indPres == pcEntregaDomicilio; },
     "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"},
    {237,
     [](const Estado& e) {
         // From 1 to 11 digits are judged as a CPF. With none, as for a foreign recipient, this
         // rule has nothing to say, and a CNPJ is left to rule 208.
         std::size_t n = Digitos(e.nfe.dest.CNPJCPF);
         return n > 0 && n <= 11 && !CPFValido(Doc(e.nfe.dest.CNPJCPF));
     },
     "237-Rejeição: CPF do destinatário inválido"},
    {721, [](const Estado& e) { return e.ide().idDest == doInterestadual && EmBranco(e.nfe.dest.CNPJCPF); },
     "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"},
    {723,
     [](const Estado& e) {
         // A foreign identifier in a domestic operation is tolerated only when the buyer is the
         // final consumer.
         return e.ide().idDest == doInterna && !EmBranco(e.nfe.dest.idEstrangeiro) &&
                e.ide().indFinal != cfConsumidorFinal;
     },
     "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final"},
    {724, [](const Estado& e) { return EmBranco(e.nfe.dest.xNome); }, "724-Rejeição: NF-e sem o nome do destinatário"},
    {726, [](const Estado& e) { return EmBranco(e.nfe.dest.enderDest.xLgr); },
     "726-Rejeição: NF-e sem a informação de endereço do destinatário"},
    {509, [](const Estado& e) { return e.nfe.dest.enderDest.UF == "EX" && e.nfe.dest.enderDest.cMun != 9999999; },
     "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior"},
    {727, [](const Estado& e) { return e.ide().idDest == doExterior && e.nfe.dest.enderDest.UF != "EX"; },
     "727-Rejeição: Operação com Exterior e UF diferente de EX"},
    {771, [](const Estado& e) { return e.ide().idDest == doInterestadual && e.nfe.dest.enderDest.UF == "EX"; },
     "771-Rejeição: Operação Interestadual e UF de destino com EX"},
    {773,
     [](const Estado& e) {
         // A sale made in person is exempt: a customer from another state may buy at the counter
         // in what remains a domestic operation.
         return e.ide().idDest == doInterna && e.nfe.dest.enderDest.UF != e.nfe.emit.enderEmit.UF &&
                e.ide().indPres != pcPresencial;
     },
     "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial"},
    {790, [](const Estado& e) { return e.ide().idDest == doExterior && e.nfe.dest.indIEDest != inNaoContribuinte; },
     "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"},
    {769, [](const Estado& e) { return e.versao4 && e.nfe.pag.empty(); },
     "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"},
    {768, [](const Estado& e) { return !e.versao4 && !e.nfe.pag.empty(); },
     "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"},
};

// Group B, version 4.00 or above.
const Regra kGrupoBVersao4[] = {
    {864, [](const Estado& e) { return e.ide().indPres == pcPresencialForaEstabelecimento && e.ide().NFref.empty(); },
     "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF "
     "referenciada"},
    {868,
     [](const Estado& e) {
         // The helper covers the towing vehicle only, hence the separate look at the trailers.
         return e.ide().idDest == doInterestadual &&
                (TemVeiculoOuReboque(e.nfe.transp) || !e.nfe.transp.reboque.empty());
     },
     "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"},
};

// Group B, version 4.00 or above, normal or complementary documents: the bill.
const Regra kGrupoBFatura[] = {
    {895, [](const Estado& e) { return e.nfe.cobr.fat.vOrig < e.nfe.cobr.fat.vDesc; },
     "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura"},
    {896,
     [](const Estado& e) {
         const TFat& f = e.nfe.cobr.fat;
         // An exact comparison without tolerance: 100.00 with a discount of 10.00 must show 90.00.
         // A document without a bill has zeros in the three fields and passes.
         return f.vOrig - f.vDesc != f.vLiq;
     },
     "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"},
};

// Per instalment, in this order.
const Regra kGrupoBParcela[] = {
    {857, [](const Estado& e) { return e.dup->nDup.empty(); },
     "857-Rejeição: Número da parcela inválido ou não informado"},
    {894, [](const Estado& e) { return e.dup->dVenc < e.ide().dEmi.DatePart(); },
     "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão"},
    {867,
     [](const Estado& e) {
         // The first instalment is measured against the emission date without its time, so one due
         // on the day of issue passes even when the document was issued in the afternoon. Equal
         // dates in a row also pass.
         DateTime anterior = e.dupAnterior != nullptr ? e.dupAnterior->dVenc : e.ide().dEmi.DatePart();
         return e.dup->dVenc < anterior;
     },
     "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
     "anterior"},
};

// A table of its own because it needs the complete somaDup, while the instalment rules run in the
// middle of the summing.
const Regra kGrupoBSomaParcelas[] = {
    {872,
     [](const Estado& e) {
         const TFat& f = e.nfe.cobr.fat;
         // Only a shortfall fails. With a net value of 90.00, instalments of 45.00 and 40.00 add
         // up to 85.00 and are reported, while 45.00 and 50.00 pass. Without instalments or with a
         // net value of zero, nothing is checked.
         return !e.nfe.cobr.dup.empty() && f.vLiq > Money() && (e.somaDup < f.vLiq || e.somaDup < f.vOrig - f.vDesc);
     },
     "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"},
};

// ---- group C: model 65 -----------------------------------------------------------

const Regra kGrupoC[] = {
    {704,
     [](const Estado& e) {
         // limite is already five minutes ahead, so taking ten off leaves five minutes before now.
         // At 12:00 the threshold is 11:55, and a document issued at 11:54 fails. Types outside
         // the list, offline among them, are sent later by nature and are not held to this.
         return e.ide().dEmi.ToDays() < e.limite.ToDays() - 10 * kMinutoEmDias &&
                Em(e.ide().tpEmis, {teNormal, teSCAN, teSVCAN, teSVCRS});
     },
     "704-Rejeição: NFC-e com Data-Hora de emissão atrasada"},
    {705, [](const Estado& e) { return !e.ide().dSaiEnt.IsZero(); }, "705-Rejeição: NFC-e com data de entrada/saída"},
    {706, [](const Estado& e) { return e.ide().tpNF == tnEntrada; }, "706-Rejeição: NFC-e para operação de entrada"},
    {707, [](const Estado& e) { return e.ide().idDest != doInterna; },
     "707-Rejeição: NFC-e para operação interestadual ou com o exterior"},
    {709, [](const Estado& e) { return e.ide().tpImp != tiNFCe && e.ide().tpImp != tiMsgEletronica; },
     "709-Rejeição: NFC-e com formato de DANFE inválido"},
    {712,
     [](const Estado& e) {
         // Offline emission is refused only in the states the context lists; in the others an
         // NFC-e may use it, while for an NF-e rule 711 refuses it outright.
         return e.ide().tpEmis == teOffLine && Em(e.nfe.emit.enderEmit.UF, e.contexto.ufsSemContingenciaOffLine);
     },
     "712-Rejeição: NF-e com contingência off-line"},
    {782, [](const Estado& e) { return e.ide().tpEmis == teSCAN; }, "782-Rejeição: NFC-e não é autorizada pelo SCAN"},
    {783,
     [](const Estado& e) {
         return Em(e.ide().tpEmis, {teSVCAN, teSVCRS});
     },
     "783-Rejeição: NFC-e não é autorizada pela SVC"},
    {715, [](const Estado& e) { return e.ide().finNFe != fnNormal; }, "715-Rejeição: NFC-e com finalidade inválida"},
    {716, [](const Estado& e) { return e.ide().indFinal == cfNao; },
     "716-Rejeição: NFC-e em operação não destinada a consumidor final"},
    {717, [](const Estado& e) { return e.ide().indPres != pcPresencial && e.ide().indPres != pcEntregaDomicilio; },
     "717-Rejeição: NFC-e em operação não presencial"},
    {785,
     [](const Estado& e) {
         // Home delivery passes rule 717 for this model, but the states listed in the context do
         // not allow it.
         return e.ide().indPres == pcEntregaDomicilio && Em(e.nfe.emit.enderEmit.UF, e.contexto.ufsSemEntregaDomicilio);
     },
     "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"},
    {708, [](const Estado& e) { return !e.ide().NFref.empty(); },
     "708-Rejeição: NFC-e não pode referenciar documento fiscal"},
    {718, [](const Estado& e) { return !EmBranco(e.nfe.emit.IEST); },
     "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"},
    {787,
     [](const Estado& e) {
         // A street in either the delivery place or the recipient's address is enough to know
         // where the goods go.
         return e.ide().indPres == pcEntregaDomicilio && EmBranco(e.nfe.entrega.xLgr) &&
                EmBranco(e.nfe.dest.enderDest.xLgr);
     },
     "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário"},
    {789, [](const Estado& e) { return DestinatarioEscrito(e.nfe) && e.nfe.dest.indIEDest != inNaoContribuinte; },
     "789-Rejeição: NFC-e para destinatário contribuinte de ICMS"},
    {729, [](const Estado& e) { return DestinatarioEscrito(e.nfe) && !EmBranco(e.nfe.dest.IE); },
     "729-Rejeição: NFC-e com informação da IE do destinatário"},
    {730, [](const Estado& e) { return DestinatarioEscrito(e.nfe) && !EmBranco(e.nfe.dest.ISUF); },
     "730-Rejeição: NFC-e com Inscrição Suframa"},
    {753, [](const Estado& e) { return e.nfe.transp.modFrete != mfSemFrete && e.ide().indPres != pcEntregaDomicilio; },
     "753-Rejeição: NFC-e com Frete"},
    {754,
     [](const Estado& e) {
         // Together with rule 786 this splits the cases by indPres: without home delivery no
         // carrier field may be filled, and with it the carrier's document and name become
         // mandatory.
         const TTransporta& t = e.nfe.transp.transporta;
         return e.ide().indPres != pcEntregaDomicilio &&
                (!EmBranco(t.CNPJCPF) || !EmBranco(t.xNome) || !EmBranco(t.IE) || !EmBranco(t.xEnder) ||
                 !EmBranco(t.xMun) || !EmBranco(t.UF));
     },
     "754-Rejeição: NFC-e com dados do Transportador"},
    {786,
     [](const Estado& e) {
         const TTransporta& t = e.nfe.transp.transporta;
         return e.ide().indPres == pcEntregaDomicilio && (EmBranco(t.CNPJCPF) || EmBranco(t.xNome));
     },
     "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"},
    {755,
     [](const Estado& e) {
         // One filled field is enough to consider the group present, since the model holds it even
         // when the document does not use it. Rules 760, 742 and 743 detect their groups in the
         // same way.
         const TretTransp& r = e.nfe.transp.retTransp;
         return r.vServ > Money() || r.vBCRet > Money() || r.pICMSRet > Money() || r.vICMSRet > Money() ||
                !EmBranco(r.CFOP) || r.cMunFG >= 1;
     },
     "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"},
    {756, [](const Estado& e) { return TemVeiculoOuReboque(e.nfe.transp); },
     "756-Rejeição: NFC-e com dados do veículo de Transporte"},
    {757, [](const Estado& e) { return !e.nfe.transp.reboque.empty(); },
     "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"},
    {758, [](const Estado& e) { return !EmBranco(e.nfe.transp.vagao); },
     "758-Rejeição: NFC-e com dados do Vagão de Transporte"},
    {759, [](const Estado& e) { return !EmBranco(e.nfe.transp.balsa); },
     "759-Rejeição: NFC-e com dados da Balsa de Transporte"},
    {760,
     [](const Estado& e) {
         const TFat& f = e.nfe.cobr.fat;
         return !EmBranco(f.nFat) || f.vOrig > Money() || f.vDesc > Money() || f.vLiq > Money() ||
                !e.nfe.cobr.dup.empty();
     },
     "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"},
    {769, [](const Estado& e) { return e.nfe.pag.empty(); },
     "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento"},
    {762,
     [](const Estado& e) {
         const TCompra& c = e.nfe.compra;
         // The three trimmed texts are joined so that one test tells whether something is filled
         // in.
         return !(Trim(c.xNEmp) + Trim(c.xPed) + Trim(c.xCont)).empty();
     },
     "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"},
    {763,
     [](const Estado& e) {
         const TCana& c = e.nfe.cana;
         return !EmBranco(c.safra) || !EmBranco(c.ref) || !c.forDia.empty() || !c.deduc.empty();
     },
     "763-Rejeição: NFC-e com dados de aquisição de Cana"},
};

// ---- group D: authorised downloaders ---------------------------------------------

const Regra kGrupoD[] = {
    {325, [](const Estado& e) { return Digitos(e.autXML->CNPJCPF) <= 11 && !CPFValido(Doc(e.autXML->CNPJCPF)); },
     "325-Rejeição: CPF autorizado para download inválido"},
    {323, [](const Estado& e) { return Digitos(e.autXML->CNPJCPF) >= 12 && !CNPJValido(Doc(e.autXML->CNPJCPF)); },
     "323-Rejeição: CNPJ autorizado para download inválido"},
};

// ---- group E: items ------------------------------------------------------------------

const Regra kItemNaoServico[] = {
    {777, [](const Estado& e) { return Trim(e.prod().NCM).size() < 8; },
     "777-Rejeição: Obrigatória a informação do NCM completo [nItem: "},
};

// For model 55 in version 4.00 or above only. A starting value of zero counts as not filled in.
const Regra kItemNFeVersao4[] = {
    {856, [](const Estado& e) { return e.prod().comb.cProdANP == kCodigoGLP && e.prod().comb.vPart <= Money(); },
     "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: "},
};

// For model 65 in every version. The messages of the item tables end in an open "[nItem: ", which
// Conferencia::Falha completes with the number and the bracket.
const Regra kItemNFCe[] = {
    {383,
     [](const Estado& e) {
         TpcnCSOSNIcms c = e.imposto().ICMS.CSOSN;
         // These simplified-regime codes grant credit or involve tax substitution, which do not
         // belong in a sale to the final consumer.
         return c == csosn101 || c == csosn201 || c == csosn202 || c == csosn203;
     },
     "383-Rejeição: NFC-e Item com CSOSN indevido [nItem: "},
    {766,
     [](const Estado& e) {
         TpcnCSTIcms c = e.imposto().ICMS.CST;
         // Code 51 is also rule 740's subject, so an item that carries it produces both messages.
         return c == cst10 || c == cst30 || c == cst50 || c == cst51 || c == cst70;
     },
     "766-Rejeição: NFC-e Item com CST indevido [nItem: "},
    {725, [](const Estado& e) { return !CFOPPermitidoNFCe(e.prod().CFOP); },
     "725-Rejeição: NFC-e com CFOP inválido [nItem: "},
    {774, [](const Estado& e) { return e.prod().indTot == itNaoSomaTotalNFe; },
     "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: "},
    {736, [](const Estado& e) { return !e.prod().veicProd.chassi.empty(); },
     "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: "},
    {737, [](const Estado& e) { return !e.prod().med.empty(); },
     "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: "},
    {738, [](const Estado& e) { return !e.prod().arma.empty(); },
     "738-Rejeição: NFC-e com grupo de Armamentos [nItem: "},
    {348, [](const Estado& e) { return !e.prod().nRECOPI.empty(); }, "348-Rejeição: NFC-e com grupo RECOPI [nItem: "},
    {740, [](const Estado& e) { return e.imposto().ICMS.CST == cst51; },
     "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: "},
    {741, [](const Estado& e) { return e.imposto().ICMS.CST == cstPart10 || e.imposto().ICMS.CST == cstPart90; },
     "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: "},
    {742,
     [](const Estado& e) {
         const TIPI& i = e.imposto().IPI;
         // Here a value different from zero, not only a positive one, marks the group as present.
         return !i.cEnq.empty() || !i.vBC.IsZero() || !i.qUnid.IsZero() || !i.vUnid.IsZero() || !i.pIPI.IsZero() ||
                !i.vIPI.IsZero();
     },
     "742-Rejeição: NFC-e com grupo do IPI [nItem: "},
    {743,
     [](const Estado& e) {
         const TII& i = e.imposto().II;
         // An import CFOP, one starting with 3, fails the item even when the import tax fields are
         // all zero.
         return i.vBC > Money() || i.vDespAdu > Money() || i.vII > Money() || i.vIOF > Money() ||
                StartsWith(e.prod().CFOP, "3");
     },
     "743-Rejeição: NFC-e com grupo do II [nItem: "},
    {746,
     [](const Estado& e) {
         const TPISST& p = e.imposto().PISST;
         return p.vBC > Money() || p.pPIS > Money() || p.qBCProd > Money() || p.vAliqProd > Money() || p.vPIS > Money();
     },
     "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: "},
    {749,
     [](const Estado& e) {
         const TCOFINSST& c = e.imposto().COFINSST;
         return c.vBC > Money() || c.pCOFINS > Money() || c.qBCProd > Money() || c.vAliqProd > Money() ||
                c.vCOFINS > Money();
     },
     "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: "},
};

// Run for every item, whatever the model, the version or the kind of item.
const Regra kItemTodos[] = {
    {629,
     [](const Estado& e) {
         // The product is calculated in double because the unit price may have more decimals than
         // money. Three units at 3.333 make 9.999: a stated 10.00 is 0.001 away and passes, while
         // 9.98 is 0.019 away and fails. Only documents of normal purpose are judged, as the
         // others may carry a value without a matching quantity.
         return e.ide().finNFe == fnNormal &&
                DifereMaisQue(e.prod().vProd.ToDouble(), e.prod().vUnCom * e.prod().qCom.ToDouble(), 0.01);
     },
     "629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial "
     "[nItem: "},
    {630,
     [](const Estado& e) {
         return e.ide().finNFe == fnNormal &&
                DifereMaisQue(e.prod().vProd.ToDouble(), e.prod().vUnTrib * e.prod().qTrib.ToDouble(), 0.01);
     },
     "630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade Tributável [nItem: "},
    {528,
     [](const Estado& e) {
         const TICMS& i = e.imposto().ICMS;
         // Only the codes with ICMS charged on the item's own base are recalculated. A base of
         // 200.00 at 18% gives 36.00; 36.01 is within the tolerance and 36.02 fails.
         return (i.CST == cst00 || i.CST == cst10 || i.CST == cst20 || i.CST == cst70) && e.ide().finNFe == fnNormal &&
                DifereMaisQue(i.vICMS.ToDouble(), i.vBC.ToDouble() * i.pICMS.ToDouble() / 100, 0.01);
     },
     "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: "},
    {625, [](const Estado& e) { return e.imposto().ICMS.motDesICMS == mdiSuframa && e.nfe.dest.ISUF.empty(); },
     "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: "},
    {530,
     [](const Estado& e) {
         const TISSQN& i = e.imposto().ISSQN;
         // One filled service-tax field shows that the item is taxed by the municipality, which
         // requires the issuer's municipal registration. The registration is tested first, so an
         // issuer that has one skips the rest.
         return e.nfe.emit.IM.empty() &&
                (i.vBC > Money() || i.vAliq > Money() || i.vISSQN > Money() || i.cMunFG >= 1 || !i.cListServ.empty());
     },
     "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: "},
    {287,
     [](const Estado& e) { return e.imposto().ISSQN.cMunFG >= 1 && !CodigoMunicipioValido(e.imposto().ISSQN.cMunFG); },
     "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: "},
};

// For both models from version 4.00 on. Rule 889 refuses a blank barcode field, so an item without
// a barcode has to say "SEM GTIN", which the other GTIN rules treat as not given.
const Regra kItemVersao4[] = {
    {611, [](const Estado& e) { return GTINInformado(e.prod().cEAN) && !GTINValido(e.prod().cEAN); },
     "611-Rejeição: GTIN (cEAN) inválido [nItem: "},
    {882, [](const Estado& e) { return GTINInformado(e.prod().cEAN) && !PrefixoGTINValido(e.prod().cEAN); },
     "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: "},
    {885, [](const Estado& e) { return GTINInformado(e.prod().cEAN) && SemGTIN(e.prod().cEANTrib); },
     "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: "},
    {612, [](const Estado& e) { return GTINInformado(e.prod().cEANTrib) && !GTINValido(e.prod().cEANTrib); },
     "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: "},
    {884, [](const Estado& e) { return GTINInformado(e.prod().cEANTrib) && !PrefixoGTINValido(e.prod().cEANTrib); },
     "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: "},
    {886, [](const Estado& e) { return GTINInformado(e.prod().cEANTrib) && SemGTIN(e.prod().cEAN); },
     "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: "},
    {889, [](const Estado& e) { return EmBranco(e.prod().cEAN); },
     "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: "},
    {879, [](const Estado& e) { return e.prod().indEscala == ieNaoRelevante && e.prod().CNPJFab.empty(); },
     "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: "},
    {489, [](const Estado& e) { return !e.prod().CNPJFab.empty() && !CNPJValido(Doc(e.prod().CNPJFab)); },
     "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: "},
    {854, [](const Estado& e) { return e.prod().comb.cProdANP == kCodigoGLP && UpperCase(e.prod().uTrib) != "KG"; },
     "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: "},
};

// Reads e.rastro, so it may be applied only inside the batch loop of ConfereItem. A batch that
// expires on its day of manufacture passes, because equal dates are not refused.
const Regra kItemRastro[] = {
    {877, [](const Estado& e) { return e.rastro->dFab > e.ide().dEmi; },
     "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: "},
    {870, [](const Estado& e) { return e.rastro->dVal < e.rastro->dFab; },
     "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: "},
};

// Reads e.med and is applied once per medicine, so an item with two medicines and no batch reports
// the rule twice.
const Regra kItemMed[] = {
    {873,
     [](const Estado& e) {
         static const std::vector<std::string> cfops = {"5922", "6922", "5118", "6118", "5119", "6119", "5120", "6120"};
         // The failure needs all of these together: a medicine with an ANVISA code, an item
         // without batches, and a normal outgoing document. Internet and telephone sales and the
         // listed CFOPs are let through. The CFOP is compared as it is written, without reducing
         // it to digits.
         return !e.med->cProdANVISA.empty() && e.prod().rastro.empty() && e.ide().finNFe == fnNormal &&
                e.ide().indPres != pcInternet && e.ide().indPres != pcTeleatendimento && !Em(e.prod().CFOP, cfops) &&
                e.ide().tpNF == tnSaida;
     },
     "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: "},
};

// Needs only the current item. It runs for items that are not fuel as well; their percentages are
// zero, so they pass.
const Regra kItemCombustivel[] = {
    {461,
     [](const Estado& e) {
         const TComb& c = e.prod().comb;
         return c.cProdANP != kCodigoGLP && (c.pGLP > Money() || c.pGNn > Money() || c.pGNi > Money());
     },
     "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP "
     "[nItem: "},
    {855,
     [](const Estado& e) {
         const TComb& c = e.prod().comb;
         // The sum must be exact: 60, 30 and 10 pass, while 60, 30 and 9.99 fail. For other
         // products rule 461 demands that the three stay at zero.
         return c.cProdANP == kCodigoGLP && c.pGLP + c.pGNn + c.pGNi != Money::FromInt(100);
     },
     "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: "},
};

// ---- group F: totals -------------------------------------------------------------------

const Regra kTotaisInicio[] = {
    {772,
     [](const Estado& e) {
         const std::string& ufEmit = e.nfe.emit.enderEmit.UF;
         // Let through are documents with fuel consumed in another state and those whose recipient
         // is the issuer itself. The delivery place must also name the issuer's state for the rule
         // to fail, so a document without one passes. It depends on a flag the items raise, hence
         // its place after them.
         return !e.flagCombustivelOutraUF && e.ide().idDest == doInterestadual && e.nfe.dest.enderDest.UF == ufEmit &&
                Doc(e.nfe.dest.CNPJCPF) != Doc(e.nfe.emit.CNPJCPF) && e.nfe.entrega.UF == ufEmit;
     },
     "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"},
};

const TICMSTot& Tot(const Estado& e) { return e.nfe.total.ICMSTot; }

// Compares the sums built by SomaItem with the totals written in the document, so it is meaningful
// only after the item loop. The comparisons are exact in Money except 564 and 610, which allow
// less than a cent.
const Regra kTotais[] = {
    {531, [](const Estado& e) { return e.somaBC != Tot(e).vBC; },
     "531-Rejeição: Total da BC ICMS difere do somatório dos itens"},
    {532, [](const Estado& e) { return e.somaICMS != Tot(e).vICMS; },
     "532-Rejeição: Total do ICMS difere do somatório dos itens"},
    {795, [](const Estado& e) { return e.somaICMSDeson != Tot(e).vICMSDeson; },
     "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens"},
    {533, [](const Estado& e) { return e.somaBCST != Tot(e).vBCST; },
     "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens"},
    {534, [](const Estado& e) { return e.somaICMSST != Tot(e).vST; },
     "534-Rejeição: Total do ICMS-ST difere do somatório dos itens"},
    {564, [](const Estado& e) { return DifereMaisQue(Tot(e).vProd, e.somaProd, 0.009); },
     "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
    {535, [](const Estado& e) { return e.somaFrete != Tot(e).vFrete; },
     "535-Rejeição: Total do Frete difere do somatório dos itens"},
    {536, [](const Estado& e) { return e.somaSeg != Tot(e).vSeg; },
     "536-Rejeição: Total do Seguro difere do somatório dos itens"},
    {537, [](const Estado& e) { return e.somaDesc != Tot(e).vDesc; },
     "537-Rejeição: Total do Desconto difere do somatório dos itens"},
    {601, [](const Estado& e) { return e.somaII != Tot(e).vII; },
     "601-Rejeição: Total do II difere do somatório dos itens"},
    {538, [](const Estado& e) { return e.somaIPI != Tot(e).vIPI; },
     "538-Rejeição: Total do IPI difere do somatório dos itens"},
    {602, [](const Estado& e) { return e.somaPIS != Tot(e).vPIS; },
     "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"},
    {603, [](const Estado& e) { return e.somaCOFINS != Tot(e).vCOFINS; },
     "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS"},
    {604, [](const Estado& e) { return e.somaOutro != Tot(e).vOutro; },
     "604-Rejeição: Total do vOutro difere do somatório dos itens"},
    {608, [](const Estado& e) { return e.somaPISServ != e.nfe.total.ISSQNtot.vPIS; },
     "608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN"},
    {609, [](const Estado& e) { return e.somaCOFINSServ != e.nfe.total.ISSQNtot.vCOFINS; },
     "609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN"},
    {861, [](const Estado& e) { return e.somaFCP != Tot(e).vFCP; },
     "861-Rejeição: Total do FCP difere do somatório dos itens"},
    {862, [](const Estado& e) { return e.ide().mod == 55 && e.somaFCPST != Tot(e).vFCPST; },
     "862-Rejeição: Total do FCP ST difere do somatório dos itens"},
    {859, [](const Estado& e) { return e.ide().mod == 55 && e.somaFCPSTRet != Tot(e).vFCPSTRet; },
     "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens"},
    {863, [](const Estado& e) { return e.ide().mod == 55 && e.somaIPIDevol != Tot(e).vIPIDevol; },
     "863-Rejeição: Total do IPI devolvido difere do somatório dos itens"},
    {610,
     [](const Estado& e) {
         // The total may be stated with the relieved ICMS deducted or not. With a calculated total
         // of 90.00 and 10.00 of relieved ICMS, both 90.00 and 100.00 pass and 95.00 fails.
         // Documents with an import item are not checked.
         Money vNF = Tot(e).vNF;
         return !e.flagImportacao && e.totalCalculado != vNF && DifereMaisQue(vNF, e.totalCalculado, 0.009) &&
                DifereMaisQue(vNF, e.totalCalculado + e.somaICMSDeson, 0.009);
     },
     "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."},
    {685, [](const Estado& e) { return e.somaTotTrib != Tot(e).vTotTrib; },
     "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"},
};

// ---- group G: payments ------------------------------------------------------------------

const Regra kPagamentosNFCeAntigo[] = {
    {767, [](const Estado& e) { return e.somaPag != Tot(e).vNF; },
     "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"},
};

// True as soon as one payment is of the "no payment" kind, which rule 899 does not accept in an
// NFC-e.
bool TemSemPagamento(const TNFe& nfe) {
    for (int i = 0; i < nfe.pag.Count(); ++i) {
        if (nfe.pag[i].tPag == fpSemPagamento) {
            return true;
        }
    }
    return false;
}

// Take a total of 90.00 and payments of 100.00. Without change, rule 866 fails; with change of
// 8.00, rule 869 fails because 92.00 is left; with 10.00, both pass. Paying too little is refused
// only for model 65, by rule 865.
const Regra kPagamentos[] = {
    {899, [](const Estado& e) { return e.ide().mod == 65 && TemSemPagamento(e.nfe); },
     "899-Rejeição: Informado incorretamente o campo meio de pagamento"},
    {865, [](const Estado& e) { return e.ide().mod == 65 && e.somaPag < Tot(e).vNF; },
     "865-Rejeição: Total dos pagamentos menor que o total da nota"},
    {866, [](const Estado& e) { return e.nfe.pag.vTroco.IsZero() && e.somaPag > Tot(e).vNF; },
     "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"},
    {869, [](const Estado& e) { return e.nfe.pag.vTroco > Money() && e.somaPag - e.nfe.pag.vTroco != Tot(e).vNF; },
     "869-Rejeição: Valor do troco incorreto"},
};

// Kept outside the tables because the check is made payment by payment in ConferePagamentos.
// RegrasNegocio uses the same constant, so the listed text and the reported one stay equal.
const char* const kMensagem871 =
    "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento";

// ---- the engine --------------------------------------------------------------------------

class Conferencia {
public:
    // Holds a reference, so what the driver changes in Estado between two calls is what the next
    // rules see.
    explicit Conferencia(Estado& estado) : e_(estado) {}

    // Does not stop at the first failure: the messages pile up in table order. A rule therefore
    // cannot count on an earlier one having passed and has to protect itself against missing data.
    void Aplica(std::span<const Regra> regras) {
        for (const Regra& regra : regras) {
            if (regra.falha(e_)) {
                Falha(regra.mensagem);
            }
        }
    }

    void Falha(const char* mensagem) {
        erros_ += mensagem;
        // Closes the bracket the item messages leave open: "[nItem: " becomes "[nItem: 3]". With
        // item null the message is kept as it is, as for the totals.
        if (e_.item != nullptr) {
            erros_ += std::to_string(e_.item->prod.nItem) + "]";
        }
        erros_ += '\n';
    }

    // Moves the text out, so it is meant to be called once, after the last table.
    std::string Resultado() { return std::move(erros_); }

private:
    Estado& e_;
    std::string erros_;
};

// Adds the current item to the running sums and raises the flags. It expects e.item and
// e.servicoItem to be set and must run exactly once per item, or the totals would be compared with
// doubled sums.
void SomaItem(Estado& e) {
    const TDetCollectionItem& d = *e.item;
    const TProd& p = d.prod;
    const TImposto& i = d.imposto;
    const TIde& ide = e.ide();
    e.somaTotTrib += i.vTotTrib;
    e.somaFrete += p.vFrete;
    e.somaSeg += p.vSeg;
    e.somaOutro += p.vOutro;
    e.somaDesc += p.vDesc;
    e.somaII += i.II.vII;
    e.somaIPI += i.IPI.vIPI;
    e.somaIPIDevol += d.vIPIDevol;
    e.somaICMSDeson += i.ICMS.vICMSDeson;
    // Service items are held against the PIS and COFINS of the ISSQN totals (rules 608 and 609),
    // the others against those of the ICMS totals (602 and 603).
    if (e.servicoItem) {
        e.somaPISServ += i.PIS.vPIS;
        e.somaCOFINSServ += i.COFINS.vCOFINS;
    } else {
        e.somaPIS += i.PIS.vPIS;
        e.somaCOFINS += i.COFINS.vCOFINS;
    }
    // An item marked as not part of the total leaves bases, ICMS and product value alone, although
    // its freight, discount and the other amounts above were already added.
    if (p.indTot == itSomaTotalNFe) {
        e.somaBC += i.ICMS.vBC;
        e.somaICMS += i.ICMS.vICMS;
        e.somaBCST += i.ICMS.vBCST;
        e.somaICMSST += i.ICMS.vICMSST;
        e.somaFCP += i.ICMS.vFCP;
        e.somaFCPST += i.ICMS.vFCPST;
        e.somaFCPSTRet += i.ICMS.vFCPSTRet;
        // Counts only when the item says that this amount is part of the document's value. The sum
        // goes into TotalCalculado and has no total rule of its own; the COFINS counterpart works
        // the same way.
        if (i.PISST.indSomaPISST == ispPISSTCompoe) {
            e.somaPISST += i.PISST.vPIS;
        }
        if (i.COFINSST.indSomaCOFINSST == iscCOFINSSTCompoe) {
            e.somaCOFINSST += i.COFINSST.vCOFINS;
        }
        // The value of services enters TotalCalculado through ISSQNtot.vServ, so adding it here as
        // well would count it twice. In an adjustment document the item value is kept regardless.
        if (!e.servicoItem || ide.finNFe == fnAjuste) {
            e.somaProd += p.vProd;
        }
    }
    if (p.veicProd.tpOp == toFaturamentoDireto) {
        e.flagVeiculoFaturamento = true;
    }
    if (StartsWith(p.CFOP, "3")) {
        e.flagImportacao = true;
    }
}

// Checks the item e.item points to and then adds it to the sums. The tables are chosen by model,
// version and kind of item, and their order is the order of the messages.
void ConfereItem(Estado& e, Conferencia& c) {
    const TProd& p = e.prod();
    const int mod = e.ide().mod;
    // Either sign makes the item a service: the NCM "00" or a filled service list code. It must be
    // decided before the first table and before SomaItem, otherwise the previous item's answer
    // would be used.
    e.servicoItem = Trim(p.NCM) == "00" || !Trim(e.imposto().ISSQN.cListServ).empty();
    if (!e.servicoItem) {
        c.Aplica(kItemNaoServico);
    }
    if (mod == 55 && e.versao4) {
        c.Aplica(kItemNFeVersao4);
    }
    if (mod == 65) {
        c.Aplica(kItemNFCe);
    }
    c.Aplica(kItemTodos);
    if (e.versao4) {
        c.Aplica(kItemVersao4);
        // Compares the state of consumption with the issuer's. One such item is enough, and later
        // items cannot lower the flag again.
        if (!e.flagCombustivelOutraUF && !p.comb.UFCons.empty() && p.comb.UFCons != e.nfe.emit.enderEmit.UF) {
            e.flagCombustivelOutraUF = true;
        }
        for (int r = 0; r < p.rastro.Count(); ++r) {
            e.rastro = &p.rastro[r];
            c.Aplica(kItemRastro);
        }
        // The pointer is cleared after its loop so that it does not keep naming the last batch;
        // med is handled the same way.
        e.rastro = nullptr;
        for (int m = 0; m < p.med.Count(); ++m) {
            e.med = &p.med[m];
            c.Aplica(kItemMed);
        }
        e.med = nullptr;
        c.Aplica(kItemCombustivel);
    }
    SomaItem(e);
}

// Checks the bill, then each instalment, then their sum. The caller limits it to model 55 from
// version 4.00 on with a normal or complementary purpose.
void ConfereFatura(Estado& e, Conferencia& c) {
    c.Aplica(kGrupoBFatura);
    const TDupCollection& dups = e.nfe.cobr.dup;
    for (int i = 0; i < dups.Count(); ++i) {
        e.dup = &dups[i];
        // Set anew for each instalment; reading the previous entry from the collection relies on
        // the instalments being stored in due order.
        e.dupAnterior = i > 0 ? &dups[i - 1] : nullptr;
        // With instalments of 30.00, 30.00 and 40.00 the sum reaches 100.00 after the loop, which
        // is the figure rule 872 compares.
        e.somaDup += e.dup->vDup;
        c.Aplica(kGrupoBParcela);
    }
    e.dup = e.dupAnterior = nullptr;
    c.Aplica(kGrupoBSomaParcelas);
}

// Sums the payments first and then picks the rules by model, version and purpose.
void ConferePagamentos(Estado& e, Conferencia& c) {
    for (int i = 0; i < e.nfe.pag.Count(); ++i) {
        e.somaPag += e.nfe.pag[i].vPag;
    }
    // Before 4.00 an NFC-e has no change to declare, so the payments must equal the total exactly.
    // The newer rules would contradict this, hence the return.
    if (e.ide().mod == 65 && !e.versao4) {
        c.Aplica(kPagamentosNFCeAntigo);
        return;
    }
    // An older NF-e has no payment rules here; rule 768 already refuses the group itself.
    if (!e.versao4) {
        return;
    }
    if (FinalidadeNormalOuComplementar(e.ide())) {
        c.Aplica(kPagamentos);
    } else if (e.ide().finNFe == fnDevolucao) {
        // A return must not state a real means of payment. The message is added once per offending
        // payment, so two of them give two equal messages. Other purposes, such as adjustment,
        // have no payment check.
        for (int i = 0; i < e.nfe.pag.Count(); ++i) {
            if (e.nfe.pag[i].tPag != fpSemPagamento) {
                c.Falha(kMensagem871);
            }
        }
    }
}

// What the document should total according to its items. Products of 100.00, freight of 10.00, IPI
// of 5.00 and a discount of 15.00 give 100.00; tax substitution of 8.00 raises it to 108.00,
// unless a vehicle is invoiced directly. It needs the sums of the whole item loop.
Money TotalCalculado(const Estado& e) {
    Money comum = e.somaProd + e.somaFrete + e.somaSeg + e.somaOutro + e.somaII + e.somaIPI +
                  e.nfe.total.ISSQNtot.vServ + e.somaPISST + e.somaCOFINSST - (e.somaICMSDeson + e.somaDesc);
    // One item with direct invoicing is enough to leave substitution tax, its FCP and the returned
    // IPI out of the whole document's total.
    if (e.flagVeiculoFaturamento) {
        return comum;
    }
    return comum + e.somaICMSST + e.somaFCPST + e.somaIPIDevol;
}

}  // namespace

// Runs the tables in a fixed order: common rules, those of the model, downloaders, items, totals
// and payments. Returns one message per line, or an empty text when no rule failed; the document
// is only read.
std::string ConferirRegrasNegocio(const TNFe& nfe, const TContextoRegrasNegocio& contexto) {
    Estado e(nfe, contexto);
    e.agora = contexto.agora;
    // 300 seconds of tolerance for clocks that disagree. At 12:00 the limit is 12:05, so a
    // document dated 12:04 is accepted and one dated 12:06 fails rule 703.
    e.limite = contexto.agora.AddSeconds(5 * 60);
    // The version is a double, and the small margin keeps a 4.00 that is stored a hair below from
    // being read as older.
    e.versao4 = nfe.infNFe.Versao >= 4.0 - 1e-9;
    Conferencia c(e);

    c.Aplica(kGrupoA);
    if (nfe.ide.mod == 55) {
        c.Aplica(kGrupoB);
        if (e.versao4) {
            c.Aplica(kGrupoBVersao4);
            if (FinalidadeNormalOuComplementar(nfe.ide)) {
                ConfereFatura(e, c);
            }
        }
    } else if (nfe.ide.mod == 65) {
        c.Aplica(kGrupoC);
    }
    for (int i = 0; i < nfe.autXML.Count(); ++i) {
        e.autXML = &nfe.autXML[i];
        // The two rules split at 11 and 12 digits, so each downloader is judged by exactly one of
        // them: as a CPF up to 11, as a CNPJ above.
        c.Aplica(kGrupoD);
    }
    e.autXML = nullptr;
    for (int i = 0; i < nfe.det.Count(); ++i) {
        e.item = &nfe.det[i];
        ConfereItem(e, c);
    }
    // Must be cleared before the totals, otherwise Falha would add the last item's number to their
    // messages.
    e.item = nullptr;
    c.Aplica(kTotaisInicio);
    // Has to stand between the item loop, which completes the sums, and the totals table, where
    // rule 610 reads the result.
    e.totalCalculado = TotalCalculado(e);
    c.Aplica(kTotais);
    ConferePagamentos(e, c);
    return c.Resultado();
}

// Puts a heading with the document number over the messages, such as "da nota: 123". An empty list
// stays empty, with no heading, so callers can test the text alone for failure. The number also
// tells apart two documents of a set that fail the same rules.
std::string TextoErroRegras(const TNFe& nfe, const std::string& erros) {
    if (erros.empty()) {
        return {};
    }
    return "Erro(s) nas Regras de negócios da nota: " + std::to_string(nfe.ide.nNF) + "\n" + erros;
}

// Describes the rules without evaluating them, so no document is needed. A table added to the
// checks must be added here as well, because nothing links the two lists. Code 769 comes out
// twice, once for each model.
std::vector<TDescricaoRegra> RegrasNegocio() {
    std::vector<TDescricaoRegra> lista;
    // Takes arrays of different lengths through the span and copies code, group and message; the
    // conditions are not exposed.
    auto junta = [&lista](std::span<const Regra> regras, TGrupoRegra grupo) {
        for (const Regra& r : regras) {
            lista.push_back({r.codigo, grupo, r.mensagem});
        }
    };
    junta(kGrupoA, TGrupoRegra::Todos);
    junta(kGrupoB, TGrupoRegra::NFe);
    junta(kGrupoBVersao4, TGrupoRegra::NFe);
    junta(kGrupoBFatura, TGrupoRegra::NFe);
    junta(kGrupoBParcela, TGrupoRegra::NFe);
    junta(kGrupoBSomaParcelas, TGrupoRegra::NFe);
    junta(kGrupoC, TGrupoRegra::NFCe);
    junta(kGrupoD, TGrupoRegra::AutXML);
    junta(kItemNaoServico, TGrupoRegra::Item);
    junta(kItemNFeVersao4, TGrupoRegra::Item);
    junta(kItemNFCe, TGrupoRegra::Item);
    junta(kItemTodos, TGrupoRegra::Item);
    junta(kItemVersao4, TGrupoRegra::Item);
    junta(kItemRastro, TGrupoRegra::Item);
    junta(kItemMed, TGrupoRegra::Item);
    junta(kItemCombustivel, TGrupoRegra::Item);
    junta(kTotaisInicio, TGrupoRegra::Totais);
    junta(kTotais, TGrupoRegra::Totais);
    junta(kPagamentosNFCeAntigo, TGrupoRegra::Pagamentos);
    junta(kPagamentos, TGrupoRegra::Pagamentos);
    // Rule 871 has no row in a table, so it is added by hand with the constant ConferePagamentos
    // reports.
    lista.push_back({871, TGrupoRegra::Pagamentos, kMensagem871});
    return lista;
}

}  // namespace pdv
