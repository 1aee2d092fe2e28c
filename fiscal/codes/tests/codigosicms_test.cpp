// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigosicms.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;
using teste::Descricoes;

// Five CST values share their written code with another value. cstPart10 is written "10", the same
// as cst10, while reading "10" gives cst10; cstPart10 is reached only through "10part". Writing
// and reading back therefore loses the distinction. These pairs stand in the two extra lists of
// CSTIcms: first what is written, then what is read.
std::vector<teste::ConversaoEsperada> Conversoes() {
    // The count is the number of enum values, not of entries. CSTIcms declares 33: twenty work
    // both ways and five have separate codes, which leaves the eight with ordinals 25 to 32, from
    // cst01 to cst74, without a code. The entries cast from 255 go the other way: they lie outside
    // the enum and are not counted, so MotivoDesoneracaoICMS says 14 but lists 15.
    return {
        PDV_CONVERSAO(OrigemMercadoria, 11, oeNacional,
                      {{oeNacional, "0"},
                       {oeEstrangeiraImportacaoDireta, "1"},
                       {oeEstrangeiraAdquiridaBrasil, "2"},
                       {oeNacionalConteudoImportacaoSuperior40, "3"},
                       {oeNacionalProcessosBasicos, "4"},
                       {oeNacionalConteudoImportacaoInferiorIgual40, "5"},
                       {oeEstrangeiraImportacaoDiretaSemSimilar, "6"},
                       {oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
                       {oeNacionalConteudoImportacaoSuperior70, "8"},
                       {oeReservadoParaUsoFuturo, "9"},
                       {oeVazio, ""}}),
        PDV_CONVERSAO(
            CSTIcms, 33, cstVazio, {{cstVazio, ""},    {cst00, "00"}, {cst10, "10"}, {cst20, "20"}, {cst30, "30"},
                                    {cst40, "40"},     {cst41, "41"}, {cst45, "45"}, {cst50, "50"}, {cst51, "51"},
                                    {cst60, "60"},     {cst70, "70"}, {cst80, "80"}, {cst81, "81"}, {cst90, "90"},
                                    {cstICMSSN, "SN"}, {cst02, "02"}, {cst15, "15"}, {cst53, "53"}, {cst61, "61"}},
            {{cstICMSOutraUF, "90"}, {cstPart10, "10"}, {cstPart90, "90"}, {cstRep41, "41"}, {cstRep60, "60"}},
            {{cstICMSOutraUF, "91"},
             {cstPart10, "10part"},
             {cstPart90, "90part"},
             {cstRep41, "41rep"},
             {cstRep60, "60rep"}}),
        PDV_CONVERSAO(CSOSNIcms, 11, csosnVazio,
                      {{csosnVazio, ""},
                       {csosn101, "101"},
                       {csosn102, "102"},
                       {csosn103, "103"},
                       {csosn201, "201"},
                       {csosn202, "202"},
                       {csosn203, "203"},
                       {csosn300, "300"},
                       {csosn400, "400"},
                       {csosn500, "500"},
                       {csosn900, "900"}}),
        PDV_CONVERSAO(DeterminacaoBaseIcms, 5, dbiMargemValorAgregado,
                      {{dbiMargemValorAgregado, "0"},
                       {dbiPauta, "1"},
                       {dbiPrecoTabelado, "2"},
                       {dbiValorOperacao, "3"},
                       {dbiNenhum, ""}}),
        PDV_CONVERSAO(DeterminacaoBaseIcmsST, 7, dbisPrecoTabelado,
                      {{dbisPrecoTabelado, "0"},
                       {dbisListaNegativa, "1"},
                       {dbisListaPositiva, "2"},
                       {dbisListaNeutra, "3"},
                       {dbisMargemValorAgregado, "4"},
                       {dbisPauta, "5"},
                       {dbisValordaOperacao, "6"},
                       {static_cast<TpcnDeterminacaoBaseIcmsST>(255), ""}}),
        PDV_CONVERSAO(MotivoDesoneracaoICMS, 14, mdiTaxi,
                      {{mdiTaxi, "1"},
                       {mdiDeficienteFisico, "2"},
                       {mdiProdutorAgropecuario, "3"},
                       {mdiFrotistaLocadora, "4"},
                       {mdiDiplomaticoConsular, "5"},
                       {mdiAmazoniaLivreComercio, "6"},
                       {mdiSuframa, "7"},
                       {mdiVendaOrgaosPublicos, "8"},
                       {mdiOutros, "9"},
                       {mdiDeficienteCondutor, "10"},
                       {mdiDeficienteNaoCondutor, "11"},
                       {mdiOrgaoFomento, "12"},
                       {mdiOlimpiadaRio2016, "16"},
                       {mdiSolicitadoFisco, "90"},
                       {static_cast<TpcnMotivoDesoneracaoICMS>(255), ""}}),
    };
}

// Shares the suite name with the tests written out below, so a new test there needs a name of its
// own.
PDV_TESTES_DE_CODIGOS(CodigosIcms, Conversoes());

// Each list is indexed by ordinal, so the position of a text matters as much as its wording.
// Inserting a value in the middle of an enum would shift every later text. Blanks at the end of
// some descriptions belong to the expected text and must not be trimmed.
std::vector<teste::DescricoesEsperadas> TodasDescricoes() {
    // In the CSTIcms list, index 14 is cstPart10, 17 is cstVazio with "VAZIO", and 21 to 24 are
    // the codes 02, 15, 53 and 61; the eight empty texts that close it belong to the values
    // without a code. The group lists map several values to one result. CSOSN 103, 300 and 400
    // fall into group 102 and, with 102 itself, into id 10d, while 203 joins 202 in 10f. Among the
    // CST ids, 40, 41 and 50 share 06, the two Part values share 10a and the two Rep values 10b;
    // cst45 has no id at all.
    return {
        Descricoes(
            "OrigemMercadoria", OrigemMercadoriaToDescricao,
            {"0 - Nacional, exceto as indicadas nos códigos 3, 4, 5 e 8. ",
             "1 - Estrangeira - Importação direta, exceto a indicada no código 6.",
             "2 - Estrangeira - Adquirida no mercado interno, exceto a indicada no código 7.",
             "3 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 40% e inferior ou igual a 70%.",
             "4 - Nacional, cuja produção tenha sido feita em conformidade com os processos produtivos básicos de que tratam as legislações citadas nos Ajustes.",
             "5 - Nacional, mercadoria ou bem com Conteúdo de Importação inferior ou igual a 40%. ",
             "6 - Estrangeira - Importação direta, sem similar nacional, constante em lista da CAMEX e gás natural. ",
             "7 - Estrangeira - Adquirida no mercado interno, sem similar nacional, constante em lista da CAMEX e gás natural.",
             "8 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70%.", "", ""}),
        Descricoes("CSTIcms", CSTIcmsToDescricao,
                   {"00 - TRIBUTAÇÃO NORMAL DO ICMS",
                    "10 - TRIBUTAÇÃO COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA",
                    "20 - TRIBUTAÇÃO COM REDUÇÃO DE BC DO ICMS",
                    "30 - TRIBUTAÇÃO ISENTA E COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA",
                    "40 - ICMS ISENÇÃO",
                    "41 - ICMS NÃO TRIBUTADO",
                    "45 - ICMS ISENTO, NÃO TRIBUTADO OU DIFERIDO",
                    "50 - ICMS SUSPENSÃO",
                    "51 - ICMS DIFERIDO",
                    "60 - ICMS COBRADO POR SUBSTITUIÇÃO TRIBUTÁRIA",
                    "70 - TRIBUTAÇÃO COM REDUÇÃO DE BC E COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA",
                    "80 - RESPONSABILIDADE DO RECOLHIMENTO DO ICMS ATRIBUÍDO AO TOMADOR OU 3° POR ST",
                    "81 - ICMS DEVIDO À OUTRA UF",
                    "90 - ICMS OUTROS",
                    "10 - TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA - PARTILHA",
                    "90 - OUTROS - PARTILHA",
                    "41 - NÃO TRIBUTADO - REPASSE",
                    "VAZIO",
                    "90 - ICMS DEVIDO A UF DE ORIGEM DA PRESTACAO, QUANDO DIFERENTE DA UF DO EMITENTE",
                    "90 - SIMPLES NACIONAL",
                    "60 - COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA - REPASSE",
                    "02 - Tributação monofásica própria sobre combustíveis",
                    "15 - Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis",
                    "53 - Tributação monofásica sobre combustíveis com recolhimento diferido",
                    "61 - Tributação monofásica sobre combustíveis cobrada anteriormente",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    ""}),
        Descricoes(
            "CSOSNIcms", CSOSNIcmsToDescricao,
            {"VAZIO", "101 - Tributada pelo Simples Nacional com permissão de crédito",
             "102 - Tributada pelo Simples Nacional sem permissão de crédito ",
             "103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta",
             "201 - Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por substituição tributária",
             "202 - Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por substituição tributária",
             "203 - Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS por substituição tributária",
             "300 - Imune", "400 - Não tributada pelo Simples Nacional",
             "500 - ICMS cobrado anteriormente por substituição tributária (substituído) ou por antecipação",
             "900 - Outros"}),
        Descricoes("CSOSNIcmsGrupo", CSOSNIcmsToGrupo,
                   {"", "101", "102", "102", "201", "202", "202", "102", "102", "500", "900"}),
        Descricoes("CSOSNIcmsIdGrupo", CSOSNIcmsToIdGrupo,
                   {"", "10c", "10d", "10d", "10e", "10f", "10f", "10d", "10d", "10g", "10h"}),
        Descricoes(
            "CSTIcmsIdGrupo", CSTIcmsToIdGrupo,
            {"02", "03", "04", "05",  "06", "06", "",   "06", "07", "08", "09", "10", "11", "12", "10a", "10a", "10b",
             "",   "",   "",   "10b", "13", "14", "15", "16", "",   "",   "",   "",   "",   "",   "",    ""}),
        Descricoes("DeterminacaoBaseIcms", DeterminacaoBaseIcmsToDescricao,
                   {"0 - Margem Valor Agregado (%)", "1 - Pauta (Valor)", "2 - Preço Tabelado Máx. (valor)",
                    "3 - Valor da operação", ""}),
        Descricoes("DeterminacaoBaseIcmsST", DeterminacaoBaseIcmsSTToDescricao,
                   {"0 - Preço tabelado ou máximo sugerido", "1 - Lista Negativa (valor)", "2 - Lista Positiva (valor)",
                    "3 - Lista Neutra (valor)", "4 - Margem Valor Agregado (%)", "5 - Pauta (valor)",
                    "6 - Valor da Operação"}),
    };
}

// MotivoDesoneracaoICMS has no description list here, so only its codes are checked. The list for
// DeterminacaoBaseIcmsST covers its seven real values; the marker for nothing informed is checked
// in a separate test below.
PDV_TESTES_DE_DESCRICOES(CodigosIcms, TodasDescricoes());

// Other subsystems store and compare these ordinals and test ranges of them.
static_assert(cst00 == 0 && cst90 == 13 && cstPart10 == 14 && cstVazio == 17 && cstICMSSN == 19 && cstRep60 == 20 &&
              cst02 == 21 && cst61 == 24 && cst01 == 25 && cst74 == 32);

// Covers the reading side of the shared codes: the bare number must give the ordinary value and
// the suffix the special one. If the lookup went through the written codes alone, "10" would fit
// both cst10 and cstPart10, and the result would depend on their order.
TEST(CodigosIcms, SharedCstCodesReadAsTheOrdinaryValue) {
    ConfereLeitura(StrToCSTIcms, "10", cst10, true);
    // The table lists "10part", so this also shows that letter case is ignored.
    ConfereLeitura(StrToCSTIcms, "10PART", cstPart10, true);
    ConfereLeitura(StrToCSTIcms, "90", cst90, true);
    ConfereLeitura(StrToCSTIcms, "sn", cstICMSSN, true);
    // cst01 exists in the enum but has no code, so its number is treated like an unlisted text.
    ConfereLeitura(StrToCSTIcms, "01", cstVazio, false);
    // A code is not padded before the comparison: "0" does not become "00".
    ConfereLeitura(StrToCSTIcms, "0", cstVazio, false);
}

// The marker is a number outside the enumerators, kept in the enum type by a cast. It stands for
// an absent value, so an empty text is read successfully as the marker, whereas an unknown text
// fails and gives the first entry.
TEST(CodigosIcms, NothingInformedMarker) {
    // The table above uses 255 for the same empty code, so both sets of checks can pass only while
    // kNaoInformado is 255.
    const auto nada = static_cast<TpcnDeterminacaoBaseIcmsST>(kNaoInformado);
    // The description lookup must check its range, because the marker lies far beyond the seven
    // texts.
    EXPECT_EQ(DeterminacaoBaseIcmsSTToDescricao(nada), "");
    ConfereLeitura(StrToDeterminacaoBaseIcmsST, "", nada, true);
    // "7" is one past the last code, "6". The value returned is a real one, so a caller that
    // ignores the flag would take it for table price.
    ConfereLeitura(StrToDeterminacaoBaseIcmsST, "7", dbisPrecoTabelado, false);
    ConfereLeitura(StrToMotivoDesoneracaoICMS, "", static_cast<TpcnMotivoDesoneracaoICMS>(kNaoInformado), true);
    // The codes jump from "12" to "16", so "13" is unlisted even though the enum has a value with
    // ordinal 13.
    ConfereLeitura(StrToMotivoDesoneracaoICMS, "13", mdiTaxi, false);
}

// For the first two types the fallback is a normal, meaningful value, not an empty one; callers
// have to look at the flag. For CSOSN the first entry is csosnVazio, so the value alone already
// shows that nothing was recognised.
TEST(CodigosIcms, UnlistedTextsGiveTheFirstEntry) {
    // dbiNenhum is the fifth entry but its code is the empty text, so "4" must not be taken for
    // it.
    ConfereLeitura(StrToDeterminacaoBaseIcms, "4", dbiMargemValorAgregado, false);
    ConfereLeitura(StrToOrigemMercadoria, "10", oeNacional, false);
    ConfereLeitura(StrToCSOSNIcms, "104", csosnVazio, false);
    // The eleven values have ordinals 0 to 10. Ordinal 11 is the first outside and gives an empty
    // group, the same result as csosnVazio.
    EXPECT_EQ(CSOSNIcmsToGrupo(static_cast<TpcnCSOSNIcms>(11)), "");
}

}  // namespace
}  // namespace pdv
