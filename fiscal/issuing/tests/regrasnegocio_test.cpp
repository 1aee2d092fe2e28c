// The local business-rule check: one table row per rule (broken → its code,
// kept → silence), the set-wide properties, and every document the writer's
// own tests build passing all rules.

#include "fiscal/issuing/regrasnegocio.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "fiscal/issuing/tests/regrasteste.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/nfe/tests/nfeteste_documentos.h"

namespace pdv {
namespace {

using teste::ChaveDe;
using teste::NovoItem;

// The writer's fixtures carry two placeholders an authoriser refuses: an
// ascending run as the numeric code (897) and an IE whose check digits are
// wrong (209). The documents here take valid ones, then the key their fields
// give, as the writer sets it.
TNFe ComChave(TNFe nfe) {
    // Just the fixture's own value is replaced, so a row that sets another numeric code, such as
    // the 100 of the 897 row, keeps it.
    if (nfe.ide.cNF == 12345678) {
        nfe.ide.cNF = 35127406;
    }
    // The ninth and twelfth digits are São Paulo's check digits. For 11122233 the first weighted
    // sum is 98, remainder 10 by 11, digit 0; the second is 104, remainder 5, digit 5. An IE set
    // by a row, empty or wrong, is left as it is.
    if (nfe.emit.IE == "111.222.333.444") {
        nfe.emit.IE = "111.222.330.045";
    }
    // This must come last: the key is made from the document's fields, the numeric code among
    // them, and a later change to one of them makes key and document disagree (502).
    nfe.infNFe.ID = "NFe" + ChaveDe(nfe);
    return nfe;
}

TNFe NFCe() { return ComChave(teste::NFCeBase()); }
TNFe NFe() { return ComChave(teste::NFeBase()); }

// The context under which the base documents pass: São Paulo, production, normal emission. Rows
// that need other conditions change their own copy.
TContextoRegrasNegocio Contexto() {
    TContextoRegrasNegocio c;
    c.ufCodigo = 35;
    c.ambiente = taProducao;
    c.formaEmissao = teNormal;
    // The clock stands at the moment of issue, so the rules on future and old documents stay
    // silent whatever the real date of the run.
    c.agora = teste::DataEmissao();
    return c;
}

// The rejection codes of the messages, in order.
std::vector<int> Codigos(const std::string& erros) {
    // Relies on each message being one line that starts with a three-digit code. A line without
    // digits in front makes stoi throw, which fails the test, and an empty text gives no codes.
    std::vector<int> codigos;
    std::istringstream in(erros);
    std::string linha;
    while (std::getline(in, linha)) {
        codigos.push_back(std::stoi(linha.substr(0, 3)));
    }
    return codigos;
}

// Shortcut for tests that compare codes and not texts.
std::vector<int> Confere(const TNFe& nfe, const TContextoRegrasNegocio& c = Contexto()) {
    return Codigos(ConferirRegrasNegocio(nfe, c));
}

TEST(RegrasNegocio, BaseDocumentsPassEveryRule) {
    EXPECT_EQ(ConferirRegrasNegocio(NFCe(), Contexto()), "");
    EXPECT_EQ(ConferirRegrasNegocio(NFe(), Contexto()), "");
    // With no failures the text stays empty: the heading with the document number must not appear
    // alone, or a caller that tests for an empty text would see an error.
    EXPECT_EQ(TextoErroRegras(NFCe(), ""), "");
}

TEST(RegrasNegocio, ErrorTextCarriesTheNumberAndOneLinePerFailure) {
    TNFe nfe = NFCe();
    // Two unrelated failures, to show that the check goes on after the first one and keeps the
    // order of its rules.
    nfe.ide.tpNF = tnEntrada;
    nfe.emit.IEST = "123";
    std::string erros = ConferirRegrasNegocio(nfe, Contexto());
    EXPECT_EQ(erros,
              "706-Rejeição: NFC-e para operação de entrada\n"
              "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário\n");
    // The 100 in the heading is the number of the base document, ide.nNF.
    EXPECT_EQ(TextoErroRegras(nfe, erros), "Erro(s) nas Regras de negócios da nota: 100\n" + erros);
}

// One row of the tables: how to build the document, the context to check it in and the codes that
// must come out.
struct CasoRegra {
    // Becomes part of the test's name in GoogleTest, so it may hold just letters, digits and
    // underscores and must not repeat within a group. The codes in it are a label; what is
    // compared is the list below.
    const char* nome;
    // A function and not a ready document, so the document is built when the row runs and rows
    // share nothing.
    std::function<TNFe()> monta;
    // Compared whole: order and repetitions count, and an empty list means that the document must
    // pass.
    std::vector<int> codigos;  // the failures expected, in order
    // When left null the row runs in the context of Contexto().
    std::function<void(TContextoRegrasNegocio&)> ajustaContexto = nullptr;
};

// GoogleTest finds this by the type's namespace and prints the row's name in place of its raw
// bytes, so it must stay in the same namespace as CasoRegra.
void PrintTo(const CasoRegra& c, std::ostream* os) { *os << c.nome; }

// Applies the change to a fresh base NFC-e and makes the key afterwards, so a changed number or
// CNPJ is also in the key and the row does not trip 502 by accident. The change is captured by
// value because the function outlives this call.
template <typename F>
std::function<TNFe()> NFCeCom(F muda) {
    return [muda] {
        TNFe nfe = teste::NFCeBase();
        muda(nfe);
        return ComChave(std::move(nfe));
    };
}
// The same for the model 55 document, which as a base is an interstate sale to a recipient in
// another state.
template <typename F>
std::function<TNFe()> NFeCom(F muda) {
    return [muda] {
        TNFe nfe = teste::NFeBase();
        muda(nfe);
        return ComChave(std::move(nfe));
    };
}

// The result of Encode is dereferenced without a test, so the date given must exist in the
// calendar.
DateTime Dia(int ano, int mes, int dia) { return *DateTime::Encode(ano, mes, dia, 0, 0, 0); }

// Rows on identification, dates, key, issuer and places. Most change one thing in a passing
// document; where one change trips several rules, the codes are listed in the order in which the
// check reports them.
std::vector<CasoRegra> CasosGrupoA() {
    // Where a municipality code is wrong on purpose, the last digit decides what is being tested:
    // 3304557 is a valid code of Rio de Janeiro, so it trips just the state rule, while 3304558
    // also has a wrong check digit (270 and 271). The date rows move the clock and not the
    // document: six minutes before the issue gives 703, and 31 days after it gives 228 and 704.
    return {
        {"701_versao_e_767", NFCeCom([](TNFe& n) { n.infNFe.Versao = 3.0; }), {701, 767}},
        {"502_chave_outro_numero",
         [] {
             // Starts from a finished document, so the key still says number 100 while the field
             // says 101. Its check digit remains right, which is why 253 does not appear.
             TNFe n = NFCe();
             n.ide.nNF = 101;
             n.ide.cNF = 12345677;
             return n;
         },
         {502}},
        {"897_codigo_numerico_igual_ao_numero", NFCeCom([](TNFe& n) { n.ide.cNF = 100; }), {897}},
        {"226_uf_autorizadora", NFCeCom([](TNFe&) {}), {226}, [](TContextoRegrasNegocio& c) { c.ufCodigo = 33; }},
        {"703_emissao_futura",
         NFCeCom([](TNFe&) {}),
         {703},
         [](TContextoRegrasNegocio& c) { c.agora = teste::DataEmissao().AddSeconds(-6 * 60); }},
        {"228_e_704_emissao_antiga",
         NFCeCom([](TNFe&) {}),
         {228, 704},
         [](TContextoRegrasNegocio& c) { c.agora = teste::DataEmissao().AddDays(31); }},
        {"253_digito_da_chave",
         [] {
             // Changes just the key's check digit, after the key is made. The 43 digits before it
             // still match the fields, so 502 stays silent.
             TNFe n = NFCe();
             char& dv = n.infNFe.ID.back();
             // A 9 wraps to 0, so the character remains a digit and the key is wrong in value but
             // not in form.
             dv = dv == '9' ? '0' : static_cast<char>(dv + 1);
             return n;
         },
         {253}},
        {"270_271_municipio_fato_gerador", NFCeCom([](TNFe& n) { n.ide.cMunFG = 3304558; }), {270, 271}},
        {"271_municipio_de_outra_uf", NFCeCom([](TNFe& n) { n.ide.cMunFG = 3304557; }), {271}},
        {"570_svc_em_emissao_normal",
         NFeCom([](TNFe& n) {
             // The document says SVC-AN while the context is in normal emission. Justification and
             // entry date are filled in so that the contingency rules on them do not add 557.
             n.ide.tpEmis = teSVCAN;
             n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
             n.ide.dhCont = teste::DataEmissao();
         }),
         {570}},
        {"571_scan_configurado",
         NFeCom([](TNFe&) {}),
         {571},
         [](TContextoRegrasNegocio& c) { c.formaEmissao = teSCAN; }},
        {"713_svc_configurada",
         NFeCom([](TNFe&) {}),
         {713},
         [](TContextoRegrasNegocio& c) { c.formaEmissao = teSVCRS; }},
        {"252_ambiente", NFCeCom([](TNFe&) {}), {252}, [](TContextoRegrasNegocio& c) { c.ambiente = taHomologacao; }},
        {"370_avulsa_em_contingencia",
         NFeCom([](TNFe& n) {
             n.ide.procEmi = peAvulsaFisco;
             n.ide.tpEmis = teContingencia;
             n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
             n.ide.dhCont = teste::DataEmissao();
         }),
         {370}},
        {"556_uma_mensagem_para_xjust_e_dhcont",
         NFCeCom([](TNFe& n) {
             // Both fields are filled in a document of normal emission, yet one message is
             // expected; the next row shows that the date alone is enough for it.
             n.ide.xJust = "JUSTIFICATIVA QUALQUER";
             n.ide.dhCont = teste::DataEmissao();
         }),
         {556}},
        {"556_so_dhcont", NFCeCom([](TNFe& n) { n.ide.dhCont = teste::DataEmissao(); }), {556}},
        {"557_sem_justificativa",
         NFCeCom([](TNFe& n) {
             n.emit.enderEmit.UF = "SP";
             // Contingency without justification or entry date: the counterpart of 556, again with
             // a single message.
             n.ide.tpEmis = teContingencia;
         }),
         {557}},
        {"558_entrada_futura",
         NFeCom([](TNFe& n) {
             n.ide.tpEmis = teFSDA;
             n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
             // The entry into contingency is compared with the issue of the document: one day
             // after it is refused here, and 31 days before it in the next row.
             n.ide.dhCont = teste::DataEmissao().AddDays(1);
         }),
         {558}},
        {"569_entrada_antiga",
         NFeCom([](TNFe& n) {
             n.ide.tpEmis = teFSDA;
             n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
             n.ide.dhCont = teste::DataEmissao().AddDays(-31);
         }),
         {569}},
        {"207_cnpj_emitente_e_chave", NFCeCom([](TNFe& n) { n.emit.CNPJCPF = "11222333000182"; }), {253, 207}},
        {"272_273_municipio_emitente", NFCeCom([](TNFe& n) { n.emit.enderEmit.cMun = 3304558; }), {226, 272, 273}},
        {"229_209_ie_vazia", NFCeCom([](TNFe& n) { n.emit.IE = ""; }), {229, 209}},
        {"209_ie_invalida", NFCeCom([](TNFe& n) { n.emit.IE = "111222333445"; }), {209}},
        {"208_cnpj_destinatario",
         NFCeCom([](TNFe& n) {
             // One above the valid CNPJ ending in 61 used in other rows, so nothing but the check
             // digit is wrong.
             n.dest.CNPJCPF = "11444777000162";
             // A recipient marked as a contributor would bring in rules of its own on an NFC-e, as
             // the 789 row shows.
             n.dest.indIEDest = inNaoContribuinte;
         }),
         {208}},
        {"513_retirada_exterior",
         NFeCom([](TNFe& n) {
             // With state EX the municipality has to be 9999999. A São Paulo code there trips the
             // rule on the foreign place (513) and the one on municipality and state (277).
             n.retirada.UF = "EX";
             n.retirada.cMun = 3550308;
         }),
         {513, 277}},
        {"276_retirada_digito",
         NFeCom([](TNFe& n) {
             n.retirada.UF = "SP";
             n.retirada.xMun = "SAO PAULO";
             // The code begins with 35, which agrees with SP, so just the check digit (3550308 is
             // the right code) is reported.
             n.retirada.cMun = 3550309;
         }),
         {276}},
        {"277_retirada_outra_uf",
         NFeCom([](TNFe& n) {
             n.retirada.UF = "RJ";
             // The reverse of the row above: a valid code, but of São Paulo, under the state RJ.
             n.retirada.cMun = 3550308;
         }),
         {277}},
        {"515_entrega_exterior",
         NFeCom([](TNFe& n) {
             n.entrega.UF = "EX";
             n.entrega.cMun = 3550308;
         }),
         {515, 279}},
        {"278_entrega_digito",
         NFeCom([](TNFe& n) {
             n.entrega.UF = "SP";
             n.entrega.xMun = "SAO PAULO";
             n.entrega.cMun = 3550309;
         }),
         {278}},
        {"279_entrega_exterior_com_99",
         NFeCom([](TNFe& n) {
             n.entrega.UF = "EX";
             // The accepted form of a foreign delivery place. In spite of the number in its name,
             // this row must pass.
             n.entrega.cMun = 9999999;
         }),
         {}},
        {"542_cnpj_transportador", NFeCom([](TNFe& n) { n.transp.transporta.CNPJCPF = "11444777000162"; }), {542}},
        {"543_cpf_transportador", NFeCom([](TNFe& n) { n.transp.transporta.CNPJCPF = "12345678901"; }), {543}},
        {"559_544_ie_sem_uf", NFeCom([](TNFe& n) { n.transp.transporta.IE = "111222333444"; }), {559, 544}},
    };
}

// Rows on the rules of the model 55 document: exit date, references, recipient, payment and
// invoice. The base is interstate, so rows that make the operation internal also move the CFOP
// from an interstate code to 5102.
std::vector<CasoRegra> CasosGrupoB() {
    return {
        {"504_saida_muito_depois", NFeCom([](TNFe& n) { n.ide.dSaiEnt = teste::DataEmissao().AddDays(31); }), {504}},
        {"505_506_saida_antes", NFeCom([](TNFe& n) { n.ide.dSaiEnt = teste::DataEmissao().AddDays(-31); }), {505, 506}},
        {"710_formato", NFeCom([](TNFe& n) { n.ide.tpImp = tiNFCe; }), {710}},
        {"711_offline",
         NFeCom([](TNFe& n) {
             // The contingency fields are complete, so the refusal is for the off-line type
             // itself, which belongs to the NFC-e.
             n.ide.tpEmis = teOffLine;
             n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
             n.ide.dhCont = teste::DataEmissao();
         }),
         {711}},
        {"254_complementar_sem_referencia", NFeCom([](TNFe& n) { n.ide.finNFe = fnComplementar; }), {254}},
        {"255_complementar_duas_referencias",
         NFeCom([](TNFe& n) {
             n.ide.finNFe = fnComplementar;
             // The references hold no real key: what the row tests is that there are two of them
             // where a complementary document takes one.
             n.ide.NFref.NovoItem().refNFe = "x";
             n.ide.NFref.NovoItem().refNFe = "y";
         }),
         {255}},
        {"269_678_referencia_de_outro_emitente",
         NFeCom([](TNFe& n) {
             n.ide.finNFe = fnComplementar;
             TNFrefCollectionItem& r = n.ide.NFref.NovoItem();
             // The referenced document has another CNPJ and another state than the issuer, and
             // each difference has its own code.
             r.refNF.CNPJ = "11444777000161";
             r.refNF.cUF = 33;
             r.refNF.nNF = 5;
         }),
         {269, 678}},
        {"321_devolucao_sem_referencia",
         NFeCom([](TNFe& n) {
             n.ide.finNFe = fnDevolucao;
             // A return must not carry a payment (871), so the base document's payment is turned
             // into "no payment" with value zero and just the absent reference is left to report.
             n.pag[0].tPag = fpSemPagamento;
             n.pag[0].vPag = Money();
         }),
         {321}},
        {"794_entrega_domicilio", NFeCom([](TNFe& n) { n.ide.indPres = pcEntregaDomicilio; }), {794}},
        {"237_cpf_destinatario", NFeCom([](TNFe& n) { n.dest.CNPJCPF = "12345678901"; }), {237}},
        {"721_interestadual_sem_documento", NFeCom([](TNFe& n) { n.dest.CNPJCPF = ""; }), {721}},
        {"723_estrangeiro_interno",
         NFeCom([](TNFe& n) {
             n.ide.idDest = doInterna;
             n.dest.CNPJCPF = "";
             n.dest.idEstrangeiro = "AB123";
             // The address is moved to São Paulo so that state and operation agree, and the
             // foreign identification is what remains to be refused.
             n.dest.enderDest.UF = "SP";
             n.dest.enderDest.cMun = 3550308;
             n.det[0].prod.DefinirCFOP("5102");
         }),
         {723}},
        {"773_interna_para_outra_uf_nao_presencial",
         NFeCom([](TNFe& n) {
             // The recipient stays in the other state, so an internal operation no longer fits.
             n.ide.idDest = doInterna;
             n.det[0].prod.DefinirCFOP("5102");
         }),
         {773}},
        {"724_726_destinatario_sem_nome_e_endereco",
         NFeCom([](TNFe& n) {
             n.dest.xNome = " ";
             n.dest.enderDest.xLgr = "";
         }),
         {724, 726}},
        {"509_727_exterior",
         NFeCom([](TNFe& n) {
             n.ide.idDest = doExterior;
             // The recipient is abroad but keeps the municipality of the base document, and that
             // is what 509 reports. No 727 is expected, although the name mentions it.
             n.dest.enderDest.UF = "EX";
             n.dest.indIEDest = inNaoContribuinte;
             n.dest.IE = "";
         }),
         {509}},
        {"727_exterior_com_uf",
         NFeCom([](TNFe& n) {
             n.ide.idDest = doExterior;
             // The state of the recipient stays a Brazilian one, which an operation abroad does
             // not accept.
             n.dest.indIEDest = inNaoContribuinte;
         }),
         {727}},
        {"771_interestadual_ex",
         NFeCom([](TNFe& n) {
             n.dest.enderDest.UF = "EX";
             n.dest.enderDest.cMun = 9999999;
         }),
         {771}},
        {"790_exterior_contribuinte",
         NFeCom([](TNFe& n) {
             // Unlike the two rows on operations abroad above, the recipient is left as the base
             // has it, a contributor, so 790 is what remains.
             n.ide.idDest = doExterior;
             n.dest.enderDest.UF = "EX";
             n.dest.enderDest.cMun = 9999999;
         }),
         {790}},
        {"769_sem_pagamento", NFeCom([](TNFe& n) { n.pag.Clear(); }), {769}},
        {"768_pagamento_antes_da_40", NFeCom([](TNFe& n) { n.infNFe.Versao = 3.10; }), {768}},
        {"864_fora_do_estabelecimento",
         NFeCom([](TNFe& n) { n.ide.indPres = pcPresencialForaEstabelecimento; }),
         {864}},
        {"868_interestadual_com_reboque",
         NFeCom([](TNFe& n) { n.transp.reboque.NovoItem().placa = "ABC1234"; }),
         {868}},
        {"895_896_fatura",
         NFeCom([](TNFe& n) {
             // The discount of 6 is larger than the original 5, and the net value, left at zero,
             // is not the difference of −1: two codes from two fields.
             n.cobr.fat.vOrig = Money::FromInt(5);
             n.cobr.fat.vDesc = Money::FromInt(6);
         }),
         {895, 896}},
        {"857_894_867_parcelas",
         NFeCom([](TNFe& n) {
             TDupCollectionItem& a = n.cobr.dup.NovoItem();
             a.nDup = "001";
             a.dVenc = Dia(2024, 4, 5);
             TDupCollectionItem& b = n.cobr.dup.NovoItem();
             // The second instalment has no number (857), and falls due on 1 March, before the
             // issue on 5 March (894) and before the first instalment of 5 April (867).
             b.dVenc = Dia(2024, 3, 1);
         }),
         {857, 894, 867}},
        {"872_soma_abaixo_do_liquido",
         NFeCom([](TNFe& n) {
             n.cobr.fat.vOrig = Money::FromInt(9);
             n.cobr.fat.vLiq = Money::FromInt(9);
             TDupCollectionItem& a = n.cobr.dup.NovoItem();
             a.nDup = "001";
             a.dVenc = Dia(2024, 4, 5);
             // One instalment of 4 against a net value of 9. The next row has 12 against 9 and
             // passes: the rule refuses a sum below the net value, not one above it.
             a.vDup = Money::FromInt(4);
         }),
         {872}},
        {"872_soma_acima_do_liquido_passa",
         NFeCom([](TNFe& n) {
             n.cobr.fat.vOrig = Money::FromInt(9);
             n.cobr.fat.vLiq = Money::FromInt(9);
             TDupCollectionItem& a = n.cobr.dup.NovoItem();
             a.nDup = "001";
             a.dVenc = Dia(2024, 4, 5);
             a.vDup = Money::FromInt(12);
         }),
         {}},
    };
}

// Rows on the rules of the NFC-e alone. The two functions below build complete, accepted
// situations, from which rows take one piece away.
std::vector<CasoRegra> CasosGrupoC() {
    auto offline = [](TNFe& n) {
        n.ide.tpEmis = teOffLine;
        n.ide.xJust = "SEFAZ FORA DO AR HA MAIS DE UMA HORA";
        n.ide.dhCont = teste::DataEmissao();
    };
    // A complete home delivery. Freight and carrier would be refused on a counter sale (753 and
    // 754); with this presence indicator they are required, so they must be set together.
    auto entrega = [](TNFe& n) {
        n.ide.indPres = pcEntregaDomicilio;
        n.transp.modFrete = mfContaEmitente;
        n.transp.transporta.CNPJCPF = "11444777000161";
        n.transp.transporta.xNome = "TRANSPORTES LTDA";
        n.entrega.xLgr = "RUA DO CLIENTE";
    };
    // The SCAN and SVC rows expect 570 as well, because the context stays in normal emission.
    // Without payments the NFC-e also trips 865 and 869, since nothing covers the total and the
    // change is still there.
    return {
        {"705_saida", NFCeCom([](TNFe& n) { n.ide.dSaiEnt = teste::DataEmissao(); }), {705}},
        {"706_entrada", NFCeCom([](TNFe& n) { n.ide.tpNF = tnEntrada; }), {706}},
        {"718_iest", NFCeCom([](TNFe& n) { n.emit.IEST = "123"; }), {718}},
        {"707_interestadual", NFCeCom([](TNFe& n) { n.ide.idDest = doInterestadual; }), {707}},
        {"709_formato", NFCeCom([](TNFe& n) { n.ide.tpImp = tiRetrato; }), {709}},
        // São Paulo takes the off-line NFC-e, by the states' table the
        // issuing reads too; a state the table would put out refuses it.
        {"712_offline_em_sp_passa", NFCeCom(offline), {}},
        {"712_uf_sem_offline",
         NFCeCom(offline),
         {712},
         [](TContextoRegrasNegocio& c) { c.ufsSemContingenciaOffLine = {"SP"}; }},
        {"712_offline_fora_de_sp_passa",
         NFCeCom([offline](TNFe& n) {
             offline(n);
             // Moving the issuer to RJ leaves its São Paulo municipality and IE behind, hence 271,
             // 273 and 209. What the row proves is that 712 is not among them.
             n.emit.enderEmit.UF = "RJ";
         }),
         {271, 273, 209}},
        {"782_scan", NFCeCom([](TNFe& n) { n.ide.tpEmis = teSCAN; }), {570, 782}},
        {"783_svc", NFCeCom([](TNFe& n) { n.ide.tpEmis = teSVCRS; }), {570, 783}},
        {"715_finalidade", NFCeCom([](TNFe& n) { n.ide.finNFe = fnAjuste; }), {715}},
        {"716_nao_consumidor_final", NFCeCom([](TNFe& n) { n.ide.indFinal = cfNao; }), {716}},
        {"717_nao_presencial", NFCeCom([](TNFe& n) { n.ide.indPres = pcInternet; }), {717}},
        {"785_sem_lista_passa", NFCeCom(entrega), {}},
        {"785_uf_na_lista",
         NFCeCom(entrega),
         {785},
         [](TContextoRegrasNegocio& c) { c.ufsSemEntregaDomicilio = {"SP"}; }},
        {"708_referencia", NFCeCom([](TNFe& n) { n.ide.NFref.NovoItem().refNFe = "x"; }), {708}},
        {"787_entrega_sem_endereco",
         NFCeCom([entrega](TNFe& n) {
             entrega(n);
             // Empties the street that the function just set, so the delivery is complete but for
             // its address.
             n.entrega.xLgr = "";
         }),
         {787}},
        {"789_729_destinatario_contribuinte",
         NFCeCom([](TNFe& n) {
             n.dest.CNPJCPF = "11444777000161";
             n.dest.indIEDest = inContribuinte;
             n.dest.IE = "111222333444";
         }),
         {789, 729}},
        {"730_suframa",
         NFCeCom([](TNFe& n) {
             n.dest.CNPJCPF = "12345678909";
             n.dest.indIEDest = inNaoContribuinte;
             n.dest.ISUF = "123456789";
         }),
         {730}},
        {"789_729_730_sem_destinatario_escrito",
         NFCeCom([](TNFe& n) {
             // No CNPJ or CPF is given, so there is no recipient to write, and the two fields that
             // break 729 and 730 in the rows above are not checked.
             n.dest.IE = "111222333444";
             n.dest.ISUF = "123456789";
         }),
         {}},
        {"753_frete", NFCeCom([](TNFe& n) { n.transp.modFrete = mfContaEmitente; }), {753}},
        {"754_transportador", NFCeCom([](TNFe& n) { n.transp.transporta.xNome = "TRANSPORTES"; }), {754}},
        {"786_entrega_sem_transportador",
         NFCeCom([entrega](TNFe& n) {
             entrega(n);
             // The carrier keeps its CNPJ; the empty name is enough for 786.
             n.transp.transporta.xNome = "";
         }),
         {786}},
        {"755_retencao", NFCeCom([](TNFe& n) { n.transp.retTransp.CFOP = "5353"; }), {755}},
        {"756_veiculo", NFCeCom([](TNFe& n) { n.transp.veicTransp.placa = "ABC1234"; }), {756}},
        {"757_reboque", NFCeCom([](TNFe& n) { n.transp.reboque.NovoItem(); }), {757}},
        {"758_759_vagao_balsa",
         NFCeCom([](TNFe& n) {
             n.transp.vagao = "V1";
             n.transp.balsa = "B1";
         }),
         {758, 759}},
        {"760_cobranca", NFCeCom([](TNFe& n) { n.cobr.fat.nFat = "1"; }), {760}},
        {"769_sem_pagamento", NFCeCom([](TNFe& n) { n.pag.Clear(); }), {769, 865, 869}},
        {"762_compra", NFCeCom([](TNFe& n) { n.compra.xPed = "P1"; }), {762}},
        {"763_cana", NFCeCom([](TNFe& n) { n.cana.safra = "2024"; }), {763}},
    };
}

// A single row on the documents allowed to download the XML.
std::vector<CasoRegra> CasosGrupoD() {
    return {
        {"325_323_autxml",
         NFeCom([](TNFe& n) {
             // Three entries: a CPF with wrong digits (325), a CNPJ with wrong digits (323) and a
             // valid CNPJ, which must add nothing.
             n.autXML.NovoItem().CNPJCPF = "12345678901";
             n.autXML.NovoItem().CNPJCPF = "11444777000162";
             n.autXML.NovoItem().CNPJCPF = "11444777000161";
         }),
         {325, 323}},
    };
}

// Rows on the rules applied item by item. Changes to an item's amounts are repeated in the totals
// where needed, so that the totals' rules do not join in.
std::vector<CasoRegra> CasosItens() {
    // A complete and valid LPG item: the percentages 60 and 40 add up to 100, the starting value
    // is given and the taxable unit is kg. Rows spoil one of these at a time or use it as it is.
    auto glp = [](TNFe& n) {
        TComb& c = n.det[0].prod.comb;
        c.cProdANP = 210203001;
        c.descANP = "GLP";
        c.pGLP = Money::FromInt(60);
        c.pGNn = Money::FromInt(40);
        c.vPart = Money::FromInt(5);
        c.UFCons = "SP";
        n.det[0].prod.uTrib = "kg";
    };
    // The CFOP rows pin down how the list is searched: "5405 " with a blank at the end passes,
    // while "510", which is the beginning of the listed 5102, is refused, as is an empty code. An
    // item left out of the total trips 774 and also 531, 532, 564 and 610, because its amounts are
    // still in the document's totals.
    return {
        {"777_ncm_incompleto", NFCeCom([](TNFe& n) { n.det[0].prod.NCM = "2202"; }), {777}},
        {"777_servico_nao_confere_ncm",
         NFeCom([](TNFe& n) {
             n.emit.IM = "12345";
             // NCM "00" marks a service, which has no eight-digit code to check. A service does
             // not count in the goods totals either, so products, PIS, COFINS and the payment are
             // set to zero.
             n.det[0].prod.NCM = "00";
             n.total.ICMSTot.vProd = Money();
             n.total.ICMSTot.vNF = Money();
             n.pag[0].vPag = Money();
             n.total.ICMSTot.vPIS = Money();
             n.total.ICMSTot.vCOFINS = Money();
             n.total.ISSQNtot.vPIS = n.det[0].imposto.PIS.vPIS;
             n.total.ISSQNtot.vCOFINS = n.det[0].imposto.COFINS.vCOFINS;
         }),
         {}},
        {"856_glp_sem_partida_e_854",
         NFeCom([glp](TNFe& n) {
             glp(n);
             n.det[0].prod.comb.vPart = Money();
             // The unit must be kg for LPG, so "UN" gives 854 beside the 856 of the absent
             // starting value.
             n.det[0].prod.uTrib = "UN";
         }),
         {856, 854}},
        {"383_csosn_e_766_cst",
         NFCeCom([](TNFe& n) {
             n.det[0].imposto.ICMS.CSOSN = csosn101;
             n.det[0].imposto.ICMS.CST = cst10;
         }),
         {383, 766}},
        {"725_cfop", NFCeCom([](TNFe& n) { n.det[0].prod.DefinirCFOP("5405 "); }), {}},
        {"725_cfop_fora_da_lista", NFCeCom([](TNFe& n) { n.det[0].prod.DefinirCFOP("5401"); }), {725}},
        {"725_cfop_parte_de_um_codigo", NFCeCom([](TNFe& n) { n.det[0].prod.DefinirCFOP("510"); }), {725}},
        {"725_cfop_vazio", NFCeCom([](TNFe& n) { n.det[0].prod.DefinirCFOP(""); }), {725}},
        {"774_fora_do_total",
         NFCeCom([](TNFe& n) { n.det[0].prod.indTot = itNaoSomaTotalNFe; }),
         {774, 531, 532, 564, 610}},
        {"736_veiculo", NFCeCom([](TNFe& n) { n.det[0].prod.veicProd.chassi = "9BWZZZ377VT004251"; }), {736}},
        {"737_med_873",
         NFCeCom([](TNFe& n) { n.det[0].prod.med.NovoItem().cProdANVISA = "1234567890123"; }),
         {737, 873}},
        {"873_med_com_rastro_passa",
         NFeCom([](TNFe& n) {
             // The same medicine that gives 873 in the row above passes once the item has a batch
             // with its dates.
             n.det[0].prod.med.NovoItem().cProdANVISA = "1234567890123";
             TRastroCollectionItem& r = n.det[0].prod.rastro.NovoItem();
             r.nLote = "L1";
             r.dFab = Dia(2024, 1, 1);
             r.dVal = Dia(2025, 1, 1);
         }),
         {}},
        {"738_arma", NFCeCom([](TNFe& n) { n.det[0].prod.arma.NovoItem(); }), {738}},
        {"348_recopi", NFCeCom([](TNFe& n) { n.det[0].prod.nRECOPI = "1"; }), {348}},
        {"740_766_cst51", NFCeCom([](TNFe& n) { n.det[0].imposto.ICMS.CST = cst51; }), {766, 740}},
        {"741_partilha", NFCeCom([](TNFe& n) { n.det[0].imposto.ICMS.CST = cstPart90; }), {741}},
        {"742_ipi", NFCeCom([](TNFe& n) { n.det[0].imposto.IPI.cEnq = "999"; }), {742}},
        {"743_ii_por_cfop", NFCeCom([](TNFe& n) { n.det[0].prod.DefinirCFOP("3102"); }), {725, 743}},
        {"746_749_pis_cofins_st",
         NFCeCom([](TNFe& n) {
             n.det[0].imposto.PISST.vPIS = Money::FromInt(1);
             n.det[0].imposto.COFINSST.vCOFINS = Money::FromInt(1);
         }),
         {746, 749}},
        {"629_630_valor_do_produto",
         NFCeCom([](TNFe& n) {
             // Commercial and taxable unit prices are checked apart, against the same product
             // value, so one price change in both gives 629 and 630. At 4.505 in the next row the
             // difference falls within the tolerance.
             n.det[0].prod.vUnCom = 4.52;
             n.det[0].prod.vUnTrib = 4.52;
         }),
         {629, 630}},
        {"629_dentro_da_tolerancia",
         NFCeCom([](TNFe& n) {
             n.det[0].prod.vUnCom = 4.505;
             n.det[0].prod.vUnTrib = 4.505;
         }),
         {}},
        {"528_icms",
         NFCeCom([](TNFe& n) {
             // The base item has 1.62 of ICMS; 1.64 no longer agrees with its base and rate. The
             // total gets the same value, so 532 stays silent and the item's own rule is tested.
             n.det[0].imposto.ICMS.vICMS = Money::FromRaw(16400);
             n.total.ICMSTot.vICMS = Money::FromRaw(16400);
         }),
         {528}},
        {"625_suframa", NFeCom([](TNFe& n) { n.det[0].imposto.ICMS.motDesICMS = mdiSuframa; }), {625}},
        {"530_287_issqn", NFeCom([](TNFe& n) { n.det[0].imposto.ISSQN.cMunFG = 3550309; }), {530, 287}},
        {"611_882_885_gtin",
         NFCeCom([](TNFe& n) {
             // Three codes come from this pair: two for the commercial code itself and one for the
             // taxable field that says there is none while the commercial one is filled. The next
             // row is its mirror image.
             n.det[0].prod.cEAN = "2001234567890";
             n.det[0].prod.cEANTrib = "SEM GTIN";
         }),
         {611, 882, 885}},
        {"612_884_886_gtin_tributavel",
         NFCeCom([](TNFe& n) {
             n.det[0].prod.cEAN = "SEM GTIN";
             n.det[0].prod.cEANTrib = "2001234567890";
         }),
         {612, 884, 886}},
        {"sem_gtin_nos_dois_passa",
         NFCeCom([](TNFe& n) {
             n.det[0].prod.cEAN = "SEM GTIN";
             n.det[0].prod.cEANTrib = "SEM GTIN";
         }),
         {}},
        {"sem_gtin_com_espaco_e_um_gtin",
         NFCeCom([](TNFe& n) {
             // The text "SEM GTIN" is compared exactly: with a blank in front it counts as a wrong
             // GTIN and gets the same codes as the number above.
             n.det[0].prod.cEAN = " SEM GTIN";
             n.det[0].prod.cEANTrib = "SEM GTIN";
         }),
         {611, 882, 885}},
        {"889_sem_cean", NFCeCom([](TNFe& n) { n.det[0].prod.cEAN = ""; }), {886, 889}},
        {"879_escala", NFCeCom([](TNFe& n) { n.det[0].prod.indEscala = ieNaoRelevante; }), {879}},
        {"489_cnpj_fabricante", NFCeCom([](TNFe& n) { n.det[0].prod.CNPJFab = "11444777000162"; }), {489}},
        {"877_870_rastro",
         NFeCom([](TNFe& n) {
             TRastroCollectionItem& r = n.det[0].prod.rastro.NovoItem();
             // The batch is made a day after the issue (877) and expires on 1 January, before it
             // was made (870).
             r.dFab = teste::DataEmissao().AddDays(1);
             r.dVal = Dia(2024, 1, 1);
         }),
         {877, 870}},
        {"461_percentuais_sem_glp", NFeCom([](TNFe& n) { n.det[0].prod.comb.pGLP = Money::FromInt(1); }), {461}},
        {"855_glp_soma_diferente_de_100",
         NFeCom([glp](TNFe& n) {
             glp(n);
             // 60 and 30 add up to 90 and not 100.
             n.det[0].prod.comb.pGNn = Money::FromInt(30);
         }),
         {855}},
        {"glp_correto_passa", NFeCom(glp), {}},
    };
}

// Rows that change a declared total and leave the items alone. The sum behind 610 is taken from
// the items: a declared freight, insurance or IPI of 1 that no item has trips its own rule and not
// 610.
std::vector<CasoRegra> CasosTotais() {
    return {
        {"772_interestadual_para_a_propria_uf",
         NFeCom([](TNFe& n) {
             n.dest.enderDest.UF = "SP";
             n.dest.enderDest.cMun = 3550308;
             // The delivery place moves to São Paulo together with the recipient, so nothing in
             // the document leaves the state.
             n.entrega.UF = "SP";
             n.entrega.cMun = 3550308;
         }),
         {772}},
        {"772_pulada_com_combustivel_de_outra_uf",
         NFeCom([](TNFe& n) {
             n.dest.enderDest.UF = "SP";
             n.dest.enderDest.cMun = 3550308;
             n.entrega.UF = "SP";
             n.entrega.cMun = 3550308;
             n.det[0].prod.comb.cProdANP = 320102001;
             // The same document as above, but with fuel consumed in RJ, which is enough to make
             // an interstate operation within São Paulo acceptable.
             n.det[0].prod.comb.UFCons = "RJ";
         }),
         {}},
        {"531_532_bc_e_icms",
         NFCeCom([](TNFe& n) {
             // Base and tax are compared with the items one by one, so each wrong total has its
             // own code.
             n.total.ICMSTot.vBC = Money::FromInt(8);
             n.total.ICMSTot.vICMS = Money::FromInt(1);
         }),
         {531, 532}},
        {"795_desonerado", NFCeCom([](TNFe& n) { n.total.ICMSTot.vICMSDeson = Money::FromInt(1); }), {795}},
        {"533_534_st",
         NFCeCom([](TNFe& n) {
             n.total.ICMSTot.vBCST = Money::FromInt(1);
             n.total.ICMSTot.vST = Money::FromInt(1);
         }),
         {533, 534}},
        {"564_produtos_fora_da_tolerancia",
         NFCeCom([](TNFe& n) { n.total.ICMSTot.vProd = Money::FromRaw(90100); }),
         {564}},
        {"564_produtos_dentro_da_tolerancia",
         NFCeCom([](TNFe& n) { n.total.ICMSTot.vProd = Money::FromRaw(90090); }),
         {}},
        {"535_536_537_604_frete_seguro_desconto_outros",
         NFeCom([](TNFe& n) {
             // The discount counts the other way from the three other amounts, but here each field
             // is simply compared with the items, which have none of them.
             n.total.ICMSTot.vFrete = Money::FromInt(1);
             n.total.ICMSTot.vSeg = Money::FromInt(1);
             n.total.ICMSTot.vDesc = Money::FromInt(1);
             n.total.ICMSTot.vOutro = Money::FromInt(1);
         }),
         {535, 536, 537, 604}},
        {"601_538_ii_ipi",
         NFeCom([](TNFe& n) {
             n.total.ICMSTot.vII = Money::FromInt(1);
             n.total.ICMSTot.vIPI = Money::FromInt(1);
         }),
         {601, 538}},
        {"602_603_pis_cofins",
         NFCeCom([](TNFe& n) {
             n.total.ICMSTot.vPIS = Money();
             n.total.ICMSTot.vCOFINS = Money();
         }),
         {602, 603}},
        {"608_609_pis_cofins_servico",
         NFeCom([](TNFe& n) {
             // The base document has goods alone, so any PIS or COFINS declared for services has
             // no item behind it.
             n.total.ISSQNtot.vPIS = Money::FromInt(1);
             n.total.ISSQNtot.vCOFINS = Money::FromInt(1);
         }),
         {608, 609}},
        {"861_862_859_863_fcp_e_devolvido",
         NFeCom([](TNFe& n) {
             n.total.ICMSTot.vFCP = Money::FromInt(1);
             n.total.ICMSTot.vFCPST = Money::FromInt(1);
             n.total.ICMSTot.vFCPSTRet = Money::FromInt(1);
             n.total.ICMSTot.vIPIDevol = Money::FromInt(1);
         }),
         {861, 862, 859, 863}},
        {"862_859_863_so_no_modelo_55",
         NFCeCom([](TNFe& n) {
             // The same three totals that are refused in the row above are not checked on an
             // NFC-e.
             n.total.ICMSTot.vFCPST = Money::FromInt(1);
             n.total.ICMSTot.vFCPSTRet = Money::FromInt(1);
             n.total.ICMSTot.vIPIDevol = Money::FromInt(1);
         }),
         {}},
        {"610_total", NFCeCom([](TNFe& n) { n.total.ICMSTot.vNF = Money::FromInt(8); }), {610, 869}},
        {"610_total_com_desonerado",
         NFCeCom([](TNFe& n) {
             // Item and total agree on the relief, so 795 is silent, and a total of 9 is accepted
             // with 1 of relief declared.
             n.det[0].imposto.ICMS.vICMSDeson = Money::FromInt(1);
             n.total.ICMSTot.vICMSDeson = Money::FromInt(1);
             n.total.ICMSTot.vNF = Money::FromInt(9);
         }),
         {}},
        {"610_pulada_em_importacao",
         NFeCom([](TNFe& n) {
             // CFOP 3102 is an import, for which the sum of 610 is skipped: 8 is accepted for
             // goods of 9. The payment follows so that it matches the declared total.
             n.det[0].prod.DefinirCFOP("3102");
             n.total.ICMSTot.vNF = Money::FromInt(8);
             n.pag[0].vPag = Money::FromInt(8);
         }),
         {}},
        {"685_tributos_aproximados", NFCeCom([](TNFe& n) { n.total.ICMSTot.vTotTrib = Money::FromInt(1); }), {685}},
    };
}

// Rows on payments. The base NFC-e pays more than its total of 9 and gives change, so rows that
// alter the payment often have to deal with the change too.
std::vector<CasoRegra> CasosPagamentos() {
    return {
        {"767_nfce_antiga",
         NFCeCom([](TNFe& n) {
             n.infNFe.Versao = 3.10;
             // Before layout 4.00 the payments must equal the total, so exactly 9 passes; the next
             // row leaves the base's larger payment and gets 767.
             n.pag[0].vPag = Money::FromInt(9);
         }),
         {}},
        {"767_nfce_antiga_soma_diferente", NFCeCom([](TNFe& n) { n.infNFe.Versao = 3.10; }), {767}},
        {"899_sem_pagamento_na_nfce", NFCeCom([](TNFe& n) { n.pag[0].tPag = fpSemPagamento; }), {899}},
        {"865_pagamento_menor",
         NFCeCom([](TNFe& n) {
             n.pag[0].vPag = Money::FromInt(8);
             // The change is removed so that 869 does not join the 865 of a payment of 8 for a
             // total of 9.
             n.pag.vTroco = Money();
         }),
         {865}},
        {"866_sem_troco", NFCeCom([](TNFe& n) { n.pag.vTroco = Money(); }), {866}},
        {"869_troco_errado", NFCeCom([](TNFe& n) { n.pag.vTroco = Money::FromInt(2); }), {869}},
        {"871_devolucao_com_pagamento",
         NFeCom([](TNFe& n) {
             n.ide.finNFe = fnDevolucao;
             n.ide.NFref.NovoItem().refNFe = "35240311222333000181550010000000991123456780";
             // A second payment beside the base document's own: 871 is reported once for each of
             // them.
             n.pag.NovoItem().tPag = fpDinheiro;
         }),
         {871, 871}},
        {"ajuste_sem_regra_de_pagamento",
         NFeCom([](TNFe& n) {
             n.ide.finNFe = fnAjuste;
             // The payment of 1 is far from the total, and must not matter in an adjustment.
             n.pag[0].vPag = Money::FromInt(1);
         }),
         {}},
    };
}

class RegraTabela : public ::testing::TestWithParam<CasoRegra> {};

TEST_P(RegraTabela, FailsWithItsCodesOnly) {
    const CasoRegra& caso = GetParam();
    TContextoRegrasNegocio contexto = Contexto();
    // An empty std::function throws when called, and most rows leave it empty.
    if (caso.ajustaContexto) {
        caso.ajustaContexto(contexto);
    }
    TNFe nfe = caso.monta();
    std::string erros = ConferirRegrasNegocio(nfe, contexto);
    // An exact comparison: a code too many fails as much as a missing one, so a new rule that
    // fires on these documents shows up here.
    EXPECT_EQ(Codigos(erros), caso.codigos) << erros;
}

// Gives each test its row's name in place of a number, so a failure can be found and run by name.
std::string NomeCaso(const ::testing::TestParamInfo<CasoRegra>& info) { return info.param.nome; }

// The letter goes in front of the test name and keeps the groups apart, so the same row name may
// be used in two of them, as 769_sem_pagamento is.
INSTANTIATE_TEST_SUITE_P(A, RegraTabela, ::testing::ValuesIn(CasosGrupoA()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(B, RegraTabela, ::testing::ValuesIn(CasosGrupoB()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(C, RegraTabela, ::testing::ValuesIn(CasosGrupoC()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(D, RegraTabela, ::testing::ValuesIn(CasosGrupoD()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(E, RegraTabela, ::testing::ValuesIn(CasosItens()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(F, RegraTabela, ::testing::ValuesIn(CasosTotais()), NomeCaso);
INSTANTIATE_TEST_SUITE_P(G, RegraTabela, ::testing::ValuesIn(CasosPagamentos()), NomeCaso);

// Every rule of the tables is exercised by some row above.
TEST(RegrasNegocio, EveryRuleHasARowThatBreaksIt) {
    std::set<int> cobertos;
    for (auto casos :
         {CasosGrupoA(), CasosGrupoB(), CasosGrupoC(), CasosGrupoD(), CasosItens(), CasosTotais(), CasosPagamentos()}) {
        for (const CasoRegra& c : casos) {
            // Counts the codes the rows expect, not those the check returns. RegraTabela proves
            // that the expected codes really come out, so the two tests belong together. A table
            // added later has to be listed in this loop as well as instantiated above.
            cobertos.insert(c.codigos.begin(), c.codigos.end());
        }
    }
    for (const TDescricaoRegra& r : RegrasNegocio()) {
        EXPECT_TRUE(cobertos.count(r.codigo)) << r.codigo << " " << r.mensagem;
        // Codigos cuts the first three characters of a line, so the text has to begin with the
        // rule's own code.
        EXPECT_EQ(r.mensagem.substr(0, 3), std::to_string(r.codigo));
    }
}

// SEFAZ's texts: "NNN-Rejeição: ..." once (the two justification rules of
// the contingency carry their texts without it).
TEST(RegrasNegocio, MessagesCarryRejeicaoOnce) {
    for (const TDescricaoRegra& r : RegrasNegocio()) {
        const std::string prefixo = std::to_string(r.codigo) + "-Rejeição: ";
        if (r.codigo != 556 && r.codigo != 557) {
            EXPECT_EQ(r.mensagem.rfind(prefixo, 0), 0u) << r.mensagem;
        }
        // The two exceptions are tested here too: a text that brings its own "Rejeição: " must not
        // get a second one.
        EXPECT_EQ(r.mensagem.find("Rejeição: Rejeição"), std::string::npos) << r.mensagem;
    }
}

TEST(RegrasNegocio, ItemMessagesCarryEachItemNumber) {
    TNFe nfe = teste::NFCeBase();
    NovoItem(nfe, 2);
    nfe.det[0].imposto.ICMS.CSOSN = csosn101;
    nfe.det[1].imposto.ICMS.CSOSN = csosn101;
    // Two items of 9.00 with 1.62 of ICMS make 18.00 and 3.24, and the other totals double in the
    // same way. Without this the totals' rules would add their codes to the text compared below.
    nfe.total.ICMSTot.vBC = Money::FromInt(18);
    nfe.total.ICMSTot.vICMS = Money::FromRaw(32400);
    nfe.total.ICMSTot.vProd = Money::FromInt(18);
    nfe.total.ICMSTot.vPIS = Money::FromRaw(3000);
    nfe.total.ICMSTot.vCOFINS = Money::FromRaw(13600);
    nfe.total.ICMSTot.vNF = Money::FromInt(18);
    nfe.pag[0].vPag = Money::FromInt(18);
    // The payment is exactly 18.00, so the base document's change has to go.
    nfe.pag.vTroco = Money();
    EXPECT_EQ(ConferirRegrasNegocio(ComChave(std::move(nfe)), Contexto()),
              "383-Rejeição: NFC-e Item com CSOSN indevido [nItem: 1]\n"
              "383-Rejeição: NFC-e Item com CSOSN indevido [nItem: 2]\n");
}

TEST(RegrasNegocio, OtherModelsGetOnlyTheCommonGroups) {
    TNFe nfe = teste::NFCeBase();
    // A model that is neither 55 nor 65. It is set before the key is made, because the model is
    // part of the key.
    nfe.ide.mod = 99;
    nfe.ide.tpNF = tnEntrada;  // an NFC-e rule (706): not applied
    nfe.det[0].imposto.ICMS.CSOSN = csosn101;  // an NFC-e item rule (383): not applied
    nfe.det[0].prod.NCM = "22";  // a rule of every model (777)
    nfe.autXML.NovoItem().CNPJCPF = "12345678901";
    nfe.total.ICMSTot.vTotTrib = Money::FromInt(1);
    // The payment still exceeds the total, so removing the change trips 866, a rule that does not
    // depend on the model.
    nfe.pag.vTroco = Money();
    // The codes come in the order in which the groups are checked (access list, items, totals,
    // payments) and not in numeric order.
    EXPECT_EQ(Confere(ComChave(std::move(nfe))), (std::vector<int>{325, 777, 685, 866}));
}

// The tax-group cases of the writer's table change an item's taxes and keep
// the base document's totals; the totals are summed again from the items here,
// as the program's own documents carry them.
void SomaTotaisDosItens(TNFe& nfe) {
    TICMSTot& t = nfe.total.ICMSTot;
    t.vBC = t.vICMS = t.vICMSDeson = t.vBCST = t.vST = t.vFCP = t.vFCPST = t.vFCPSTRet = Money();
    t.vPIS = t.vCOFINS = Money();
    // Kept so that the total and the payment can be moved by the difference. Rebuilding the total
    // from nothing would lose parts of it that are not summed here, such as freight.
    const Money vProdAntes = t.vProd;
    t.vProd = Money();
    for (int i = 0; i < nfe.det.Count(); ++i) {
        const TImposto& imp = nfe.det[i].imposto;
        // Relief, PIS and COFINS are added for every item; the amounts in the block below count
        // just for items marked as part of the total.
        t.vICMSDeson += imp.ICMS.vICMSDeson;
        t.vPIS += imp.PIS.vPIS;
        t.vCOFINS += imp.COFINS.vCOFINS;
        if (nfe.det[i].prod.indTot == itSomaTotalNFe) {
            t.vBC += imp.ICMS.vBC;
            t.vICMS += imp.ICMS.vICMS;
            t.vBCST += imp.ICMS.vBCST;
            t.vST += imp.ICMS.vICMSST;
            t.vFCP += imp.ICMS.vFCP;
            t.vFCPST += imp.ICMS.vFCPST;
            t.vFCPSTRet += imp.ICMS.vFCPSTRet;
            t.vProd += nfe.det[i].prod.vProd;
        }
    }
    // More items than the base document: the total and its payment follow.
    t.vNF += t.vProd - vProdAntes;
    // A document without payments has no first entry to adjust. Otherwise the first payment takes
    // the whole difference and the change stays right: with a second item of 9.00, total and
    // payment both rise by 9.00.
    if (!nfe.pag.empty()) {
        nfe.pag[0].vPag += t.vProd - vProdAntes;
    }
}

// A document the program's own writer tests build trips no rule.
TEST(RegrasNegocio, WriterTestDocumentsPassEveryRule) {
    for (const teste::CasoDocumento& caso : teste::CasosDocumentos()) {
        // Cases that the writer refuses or gives alerts for are left out, since nothing is
        // promised about the rules for them.
        if (!caso.valido || caso.alertas != 0) {
            continue;  // built to be refused by the writer
        }
        TNFe nfe = ComChave(caso.monta());
        // May run after the key is made, because totals are not part of it.
        SomaTotaisDosItens(nfe);
        teste::ResultadoEscrita escrita = teste::Escreve(nfe);
        // Makes sure that the document is still writable with its new totals before its rules are
        // judged.
        ASSERT_TRUE(escrita.ok) << caso.nome;
        TContextoRegrasNegocio contexto = Contexto();
        // State, environment and clock follow the document, as they would for the shop that issued
        // it; otherwise 226, 252 or the date rules would fire on cases from other states or dates.
        contexto.ufCodigo = nfe.ide.cUF;
        contexto.ambiente = nfe.ide.tpAmb;
        contexto.agora = nfe.ide.dEmi;
        // For these three services the configuration has to name the same one as the document, or
        // 570, 571 or 713 would result. Other kinds of emission, off-line for one, are accepted
        // with the context left at normal.
        if (nfe.ide.tpEmis == teSVCAN || nfe.ide.tpEmis == teSVCRS || nfe.ide.tpEmis == teSCAN) {
            contexto.formaEmissao = nfe.ide.tpEmis;
        }
        EXPECT_TRUE(testes::PassaEmTodasAsRegras(nfe, contexto)) << caso.nome;
    }
}

}  // namespace
}  // namespace pdv
