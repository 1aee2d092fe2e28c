/*
 * Translates the ICMS codes of an item between enum values, tag texts, subgroup suffixes and
 * printed descriptions. Reading searches a table by text and writing searches by value, so most
 * enums use one table for both directions, while the CST needs two because several of its values
 * write the same code. Suffix and description tables go one way only, and a value without a row
 * there gives an empty text. In the tables used for reading, the first row is also the result for
 * an unlisted text, so rows cannot be reordered freely.
 */
#include "fiscal/codes/codigosicms.h"

namespace pdv {

// "0" comes first and "" last on purpose: an empty text matches its own row and gives oeVazio,
// while an unlisted text such as "X" falls back to the first row, oeNacional. Moving the "" row to
// the top would change that fallback to oeVazio.
constexpr EntradaCodigo kOrigemMercadoria[] = {
    {"0", oeNacional},
    {"1", oeEstrangeiraImportacaoDireta},
    {"2", oeEstrangeiraAdquiridaBrasil},
    {"3", oeNacionalConteudoImportacaoSuperior40},
    {"4", oeNacionalProcessosBasicos},
    {"5", oeNacionalConteudoImportacaoInferiorIgual40},
    {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8", oeNacionalConteudoImportacaoSuperior70},
    {"9", oeReservadoParaUsoFuturo},
    {"", oeVazio},
};
PDV_DEFINE_PAR_CODIGOS(OrigemMercadoria, TpcnOrigemMercadoria, kOrigemMercadoria)
constexpr EntradaCodigo kOrigemMercadoriaDescricao[] = {
    {"0 - Nacional, exceto as indicadas nos códigos 3, 4, 5 e 8. ", oeNacional},
    {"1 - Estrangeira - Importação direta, exceto a indicada no código 6.", oeEstrangeiraImportacaoDireta},
    {"2 - Estrangeira - Adquirida no mercado interno, exceto a indicada no código 7.", oeEstrangeiraAdquiridaBrasil},
    {"3 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 40% e inferior ou igual a 70%.",
     oeNacionalConteudoImportacaoSuperior40},
    {"4 - Nacional, cuja produção tenha sido feita em conformidade com os processos produtivos básicos de que tratam as legislações citadas nos Ajustes.",
     oeNacionalProcessosBasicos},
    {"5 - Nacional, mercadoria ou bem com Conteúdo de Importação inferior ou igual a 40%. ",
     oeNacionalConteudoImportacaoInferiorIgual40},
    {"6 - Estrangeira - Importação direta, sem similar nacional, constante em lista da CAMEX e gás natural. ",
     oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7 - Estrangeira - Adquirida no mercado interno, sem similar nacional, constante em lista da CAMEX e gás natural.",
     oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70%.",
     oeNacionalConteudoImportacaoSuperior70},
};
// These texts already begin with the origin digit, so a caller that also prints the result of
// OrigemMercadoriaToStr shows the digit twice.
PDV_DEFINE_TEXTO_DE_VALOR(OrigemMercadoriaToDescricao, TpcnOrigemMercadoria, kOrigemMercadoriaDescricao)

constexpr EntradaCodigo kCSTIcmsEscrita[] = {
    {"", cstVazio},         {"00", cst00},     {"10", cst10},     {"20", cst20},     {"30", cst30},
    {"40", cst40},          {"41", cst41},     {"45", cst45},     {"50", cst50},     {"51", cst51},
    {"60", cst60},          {"70", cst70},     {"80", cst80},     {"81", cst81},     {"90", cst90},
    {"90", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10", cstPart10}, {"90", cstPart90}, {"41", cstRep41},
    {"60", cstRep60},       {"02", cst02},     {"15", cst15},     {"53", cst53},     {"61", cst61},
};
// Reading needs every text to be unique, which the writing table cannot offer: there "90" stands
// for cst90, cstICMSOutraUF and cstPart90. Here the special values have texts of their own. For
// example, "10part" reads as cstPart10, which writes "10", and "10" reads back as cst10, so the
// partilha is lost unless the caller restores it from other data. A new CST normally needs a row
// in both tables, with the "" row kept first so that an unlisted text still gives cstVazio.
constexpr EntradaCodigo kCSTIcmsLeitura[] = {
    {"", cstVazio},         {"00", cst00},     {"10", cst10},         {"20", cst20},         {"30", cst30},
    {"40", cst40},          {"41", cst41},     {"45", cst45},         {"50", cst50},         {"51", cst51},
    {"60", cst60},          {"70", cst70},     {"80", cst80},         {"81", cst81},         {"90", cst90},
    {"91", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10part", cstPart10}, {"90part", cstPart90}, {"41rep", cstRep41},
    {"60rep", cstRep60},    {"02", cst02},     {"15", cst15},         {"53", cst53},         {"61", cst61},
};
// The suffix numbers the subgroup and is not the CST, though the two look alike: "02" belongs to
// cst00, while cst02 has "13", and "10" belongs to cst80, not cst10. Values in one subgroup repeat
// its suffix, as cst40, cst41 and cst50 do with "06", so a suffix cannot be turned back into a
// single CST. cst45, cstICMSOutraUF and cstICMSSN have no row and give an empty text.
constexpr EntradaCodigo kCSTIcmsIdGrupo[] = {
    {"02", cst00}, {"03", cst10},      {"04", cst20},      {"05", cst30},     {"06", cst40},     {"06", cst41},
    {"06", cst50}, {"07", cst51},      {"08", cst60},      {"09", cst70},     {"10", cst80},     {"11", cst81},
    {"12", cst90}, {"10a", cstPart10}, {"10a", cstPart90}, {"10b", cstRep41}, {"10b", cstRep60}, {"13", cst02},
    {"14", cst15}, {"15", cst53},      {"16", cst61},
};
// Unlike the written codes, these texts tell the special values apart: cst90 and cstPart90 both
// write "90" but have different descriptions. The leading number is not always the written code
// either, since cstICMSSN writes "SN" and is described with "90". cstVazio gives the word "VAZIO",
// not an empty text, so testing the description for emptiness does not detect it.
constexpr EntradaCodigo kCSTIcmsDescricao[] = {
    {"VAZIO", cstVazio},
    {"00 - TRIBUTAÇÃO NORMAL DO ICMS", cst00},
    {"10 - TRIBUTAÇÃO COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst10},
    {"20 - TRIBUTAÇÃO COM REDUÇÃO DE BC DO ICMS", cst20},
    {"30 - TRIBUTAÇÃO ISENTA E COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst30},
    {"40 - ICMS ISENÇÃO", cst40},
    {"41 - ICMS NÃO TRIBUTADO", cst41},
    {"45 - ICMS ISENTO, NÃO TRIBUTADO OU DIFERIDO", cst45},
    {"50 - ICMS SUSPENSÃO", cst50},
    {"51 - ICMS DIFERIDO", cst51},
    {"60 - ICMS COBRADO POR SUBSTITUIÇÃO TRIBUTÁRIA", cst60},
    {"70 - TRIBUTAÇÃO COM REDUÇÃO DE BC E COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst70},
    {"80 - RESPONSABILIDADE DO RECOLHIMENTO DO ICMS ATRIBUÍDO AO TOMADOR OU 3° POR ST", cst80},
    {"81 - ICMS DEVIDO À OUTRA UF", cst81},
    {"90 - ICMS OUTROS", cst90},
    {"90 - ICMS DEVIDO A UF DE ORIGEM DA PRESTACAO, QUANDO DIFERENTE DA UF DO EMITENTE", cstICMSOutraUF},
    {"90 - SIMPLES NACIONAL", cstICMSSN},
    {"10 - TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA - PARTILHA", cstPart10},
    {"90 - OUTROS - PARTILHA", cstPart90},
    {"41 - NÃO TRIBUTADO - REPASSE", cstRep41},
    {"60 - COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA - REPASSE", cstRep60},
    {"02 - Tributação monofásica própria sobre combustíveis", cst02},
    {"15 - Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis", cst15},
    {"53 - Tributação monofásica sobre combustíveis com recolhimento diferido", cst53},
    {"61 - Tributação monofásica sobre combustíveis cobrada anteriormente", cst61},
};

// Searches by value, so the repeated codes in the table do no harm: each value has a single row.
std::string CSTIcmsToStr(TpcnCSTIcms valor) { return EnumParaCodigo(valor, kCSTIcmsEscrita); }
TpcnCSTIcms StrToCSTIcms(bool& ok, std::string_view texto) {
    // Must use the reading table. With the writing table, "91" and "10part" would match no row and
    // come back as cstVazio.
    return CodigoParaEnum<TpcnCSTIcms>(ok, texto, kCSTIcmsLeitura);
}
PDV_DEFINE_TEXTO_DE_VALOR(CSTIcmsToIdGrupo, TpcnCSTIcms, kCSTIcmsIdGrupo)
PDV_DEFINE_TEXTO_DE_VALOR(CSTIcmsToDescricao, TpcnCSTIcms, kCSTIcmsDescricao)

constexpr EntradaCodigo kCSOSNIcms[] = {
    {"", csosnVazio},  {"101", csosn101}, {"102", csosn102}, {"103", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"203", csosn203}, {"300", csosn300}, {"400", csosn400}, {"500", csosn500}, {"900", csosn900},
};
// The "" row comes first here, unlike in the origin table, so an empty text and an unlisted one
// both end as csosnVazio and the returned value alone does not tell them apart.
PDV_DEFINE_PAR_CODIGOS(CSOSNIcms, TpcnCSOSNIcms, kCSOSNIcms)
constexpr EntradaCodigo kCSOSNIcmsDescricao[] = {
    {"VAZIO", csosnVazio},
    {"101 - Tributada pelo Simples Nacional com permissão de crédito", csosn101},
    {"102 - Tributada pelo Simples Nacional sem permissão de crédito ", csosn102},
    {"103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta", csosn103},
    {"201 - Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por substituição tributária",
     csosn201},
    {"202 - Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por substituição tributária",
     csosn202},
    {"203 - Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS por substituição tributária",
     csosn203},
    {"300 - Imune", csosn300},
    {"400 - Não tributada pelo Simples Nacional", csosn400},
    {"500 - ICMS cobrado anteriormente por substituição tributária (substituído) ou por antecipação", csosn500},
    {"900 - Outros", csosn900},
};
// csosnVazio is described as "VAZIO" although its code is empty and it has no subgroup.
PDV_DEFINE_TEXTO_DE_VALOR(CSOSNIcmsToDescricao, TpcnCSOSNIcms, kCSOSNIcmsDescricao)

constexpr EntradaCodigo kCSOSNIcmsGrupo[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"202", csosn203}, {"102", csosn300}, {"102", csosn400}, {"500", csosn500}, {"900", csosn900},
};
// Must group the values exactly as kCSOSNIcmsGrupo does, because both tables describe the same
// subgroup. For example, csosn300 gives "102" there and "10d" here, the same pair as csosn102. A
// value moved to another subgroup has to change in both tables, or the element name and the field
// ID would disagree.
constexpr EntradaCodigo kCSOSNIcmsIdGrupo[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10e", csosn201}, {"10f", csosn202},
    {"10f", csosn203}, {"10d", csosn300}, {"10d", csosn400}, {"10g", csosn500}, {"10h", csosn900},
};
PDV_DEFINE_TEXTO_DE_VALOR(CSOSNIcmsToGrupo, TpcnCSOSNIcms, kCSOSNIcmsGrupo)
PDV_DEFINE_TEXTO_DE_VALOR(CSOSNIcmsToIdGrupo, TpcnCSOSNIcms, kCSOSNIcmsIdGrupo)

constexpr EntradaCodigo kDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado}, {"3", dbiValorOperacao}, {"", dbiNenhum},
};
PDV_DEFINE_PAR_CODIGOS(DeterminacaoBaseIcms, TpcnDeterminacaoBaseIcms, kDeterminacaoBaseIcms)
constexpr EntradaCodigo kDeterminacaoBaseIcmsDescricao[] = {
    {"0 - Margem Valor Agregado (%)", dbiMargemValorAgregado},
    {"1 - Pauta (Valor)", dbiPauta},
    {"2 - Preço Tabelado Máx. (valor)", dbiPrecoTabelado},
    {"3 - Valor da operação", dbiValorOperacao},
};
// dbiNenhum has no row, so its description is empty, in contrast to the "VAZIO" of the CST and
// CSOSN tables.
PDV_DEFINE_TEXTO_DE_VALOR(DeterminacaoBaseIcmsToDescricao, TpcnDeterminacaoBaseIcms, kDeterminacaoBaseIcmsDescricao)

constexpr EntradaCodigo kDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado},       {"1", dbisListaNegativa}, {"2", dbisListaPositiva},   {"3", dbisListaNeutra},
    {"4", dbisMargemValorAgregado}, {"5", dbisPauta},         {"6", dbisValordaOperacao}, {"", kNaoInformado},
};
// kNaoInformado is not an enumerator of this type. It fits because the enum has a fixed 8-bit
// underlying type, which can hold 255. Code that switches over the enumerators or indexes an array
// by this value must handle 255 apart from the ordinals 0 to 6.
PDV_DEFINE_PAR_CODIGOS(DeterminacaoBaseIcmsST, TpcnDeterminacaoBaseIcmsST, kDeterminacaoBaseIcmsST)
constexpr EntradaCodigo kDeterminacaoBaseIcmsSTDescricao[] = {
    {"0 - Preço tabelado ou máximo sugerido", dbisPrecoTabelado},
    {"1 - Lista Negativa (valor)", dbisListaNegativa},
    {"2 - Lista Positiva (valor)", dbisListaPositiva},
    {"3 - Lista Neutra (valor)", dbisListaNeutra},
    {"4 - Margem Valor Agregado (%)", dbisMargemValorAgregado},
    {"5 - Pauta (valor)", dbisPauta},
    {"6 - Valor da Operação", dbisValordaOperacao},
};
PDV_DEFINE_TEXTO_DE_VALOR(DeterminacaoBaseIcmsSTToDescricao, TpcnDeterminacaoBaseIcmsST,
                          kDeterminacaoBaseIcmsSTDescricao)

constexpr EntradaCodigo kMotivoDesoneracaoICMS[] = {
    {"1", mdiTaxi},
    {"2", mdiDeficienteFisico},
    {"3", mdiProdutorAgropecuario},
    {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular},
    {"6", mdiAmazoniaLivreComercio},
    {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos},
    {"9", mdiOutros},
    {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor},
    {"12", mdiOrgaoFomento},
    {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco},
    {"", kNaoInformado},
};
// Codes and ordinals drift apart, so neither can be computed from the other: "12" is ordinal 11,
// "16" is 12 and "90" is 13. A code in a gap, such as "13", matches no row and gives the first
// one, mdiTaxi, while an empty text gives kNaoInformado.
PDV_DEFINE_PAR_CODIGOS(MotivoDesoneracaoICMS, TpcnMotivoDesoneracaoICMS, kMotivoDesoneracaoICMS)

}  // namespace pdv
