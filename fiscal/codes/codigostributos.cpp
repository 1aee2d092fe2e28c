/*
 * Turns the tax situations of IPI, PIS, COFINS and ISSQN, and three small code sets, into layout
 * codes and back. The macros only forward to EnumParaCodigo and CodigoParaEnum, so the tables
 * carry all the behaviour. No code or value repeats within a table, so row order decides just one
 * thing: the first row's value is what an unlisted text gives back, with ok false. The PIS and
 * COFINS functions read the same two tables. A value left without a row still compiles and is
 * written as an empty text.
 */
#include "fiscal/codes/codigostributos.h"

namespace pdv {

// Rows pair a code with an ordinal, and the two differ: "49" stands for ordinal 1 and "01" for
// ordinal 4. Never compute one from the other.
constexpr EntradaCodigo kCstIpi[] = {
    {"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01}, {"02", ipi02}, {"03", ipi03},
    {"04", ipi04}, {"05", ipi05}, {"51", ipi51}, {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55},
};
// An unlisted text such as "1" gives ipi00 with ok false, the same value that "00" gives with ok
// true, so callers must look at ok before using the result.
PDV_DEFINE_PAR_CODIGOS(CstIpi, TpcnCstIpi, kCstIpi)

constexpr EntradaCodigo kCstPis[] = {
    {"01", pis01}, {"02", pis02}, {"03", pis03}, {"04", pis04}, {"05", pis05}, {"06", pis06}, {"07", pis07},
    {"08", pis08}, {"09", pis09}, {"49", pis49}, {"50", pis50}, {"51", pis51}, {"52", pis52}, {"53", pis53},
    {"54", pis54}, {"55", pis55}, {"56", pis56}, {"60", pis60}, {"61", pis61}, {"62", pis62}, {"63", pis63},
    {"64", pis64}, {"65", pis65}, {"66", pis66}, {"67", pis67}, {"70", pis70}, {"71", pis71}, {"72", pis72},
    {"73", pis73}, {"74", pis74}, {"75", pis75}, {"98", pis98}, {"99", pis99},
};
// The first row makes pis01 the result for an unlisted text. The codes have gaps, for example from
// "09" to "49", so a text such as "10" ends there too, with ok false.
PDV_DEFINE_PAR_CODIGOS(CstPis, TpcnCstPis, kCstPis)
constexpr EntradaCodigo kCstPisDescricao[] = {
    {"01 - Operação Tributável com Alíquota Básica", pis01},
    {"02 - Operação Tributável com Alíquota Diferenciada", pis02},
    {"03 - Operação Tributável com Alíquota por Unidade de Medida de Produto", pis03},
    {"04 - Operação Tributável Monofásica - Revenda a Alíquota Zero", pis04},
    {"05 - Operação Tributável por Substituição Tributária", pis05},
    {"06 - Operação Tributável a Alíquota Zero", pis06},
    {"07 - Operação Isenta da Contribuição", pis07},
    {"08 - Operação sem Incidência da Contribuição", pis08},
    {"09 - Operação com Suspensão da Contribuição", pis09},
    {"49 - Outras Operações de Saída", pis49},
    {"50 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno", pis50},
    {"51 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno",
     pis51},
    {"52 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação", pis52},
    {"53 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
     pis53},
    {"54 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação", pis54},
    {"55 - Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
     pis55},
    {"56 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
     pis56},
    {"60 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
     pis60},
    {"61 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno",
     pis61},
    {"62 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação", pis62},
    {"63 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
     pis63},
    {"64 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação",
     pis64},
    {"65 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
     pis65},
    {"66 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
     pis66},
    {"67 - Crédito Presumido - Outras Operações", pis67},
    {"70 - Operação de Aquisição sem Direito a Crédito", pis70},
    {"71 - Operação de Aquisição com Isenção", pis71},
    {"72 - Operação de Aquisição com Suspensão", pis72},
    {"73 - Operação de Aquisição a Alíquota Zero", pis73},
    {"74 - Operação de Aquisição sem Incidência da Contribuição", pis74},
    {"75 - Operação de Aquisição por Substituição Tributária", pis75},
    {"98 - Outras Operações de Entrada", pis98},
    {"99 - Outras Operações", pis99},
};
// One-way lookup: the code is part of each printed text, so a new situation needs a row both here
// and in kCstPis, or it gets a code with no description.
PDV_DEFINE_TEXTO_DE_VALOR(CstPisToDescricao, TpcnCstPis, kCstPisDescricao)

// The COFINS situations share the PIS tables: the tables hold ordinals, and
// each COFINS value has the ordinal of the PIS value with the same code.
static_assert(+cof01 == +pis01 && +cof49 == +pis49 && +cof67 == +pis67 && +cof99 == +pis99);
// The cast goes through the ordinal: "49" finds pis49, ordinal 9, which becomes cof49. A value
// added to one enumeration alone shifts the last ordinal and stops the build at the assertion
// above; the order between the four compared points must be kept equal by hand.
PDV_DEFINE_PAR_CODIGOS(CstCofins, TpcnCstCofins, kCstPis)
PDV_DEFINE_TEXTO_DE_VALOR(CstCofinsToDescricao, TpcnCstCofins, kCstPisDescricao)

constexpr EntradaCodigo kISSQNcSitTrib[] = {
    {"", ISSQNcSitTribVazio},       {"N", ISSQNcSitTribNORMAL}, {"R", ISSQNcSitTribRETIDA},
    {"S", ISSQNcSitTribSUBSTITUTA}, {"I", ISSQNcSitTribISENTA},
};
// Letters match in either case, so "r" gives ISSQNcSitTribRETIDA. An unlisted letter gives
// ISSQNcSitTribVazio with ok false.
PDV_DEFINE_PAR_CODIGOS(ISSQNcSitTrib, TpcnISSQNcSitTrib, kISSQNcSitTrib)

constexpr EntradaCodigo kTipoRodado[] = {
    {"00", trNaoAplicavel}, {"01", trTruck},      {"02", trToco},   {"03", trCavaloMecanico},
    {"04", trVAN},          {"05", trUtilitario}, {"06", trOutros},
};
// An unlisted code such as "07" gives trNaoAplicavel, just as "00" does; only ok tells them apart.
PDV_DEFINE_PAR_CODIGOS(TipoRodado, TpcteTipoRodado, kTipoRodado)

constexpr EntradaCodigo kTipoCarroceria[] = {
    {"00", tcNaoAplicavel}, {"01", tcAberta},         {"02", tcFechada},
    {"03", tcGraneleira},   {"04", tcPortaContainer}, {"05", tcSider},
};
PDV_DEFINE_PAR_CODIGOS(TipoCarroceria, TpcteTipoCarroceria, kTipoCarroceria)

constexpr EntradaCodigo kModeloNF[] = {{"01", moNF011AAvulsa}, {"04", moNFProdutor}};
// Here the code is not the ordinal: "04" is ordinal 1. Any other text gives moNF011AAvulsa with ok
// false.
PDV_DEFINE_PAR_CODIGOS(ModeloNF, TpcteModeloNF, kModeloNF)

}  // namespace pdv
