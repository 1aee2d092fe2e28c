/*
 * Converts between the enum values and the short codes for payment, print format, emission,
 * environment, process, tax regime, item total and ECF model. Each table feeds the macro line
 * after it, which defines the functions declared in the header, so a new enumerator needs a row
 * here to have a code. Row order matters: a text that matches no row reads as the value in the
 * first row. CRTToRegTrib uses no table and sends crtSimplesExcessoReceita to RTRegimeNormal.
 */
#include "fiscal/codes/codigosemissao.h"

namespace pdv {

constexpr EntradaCodigo kIndicadorPagamento[] = {
    {"0", ipVista},
    {"1", ipPrazo},
    {"2", ipOutras},
    {"", ipNenhum},
};
PDV_DEFINE_PAR_CODIGOS(IndicadorPagamento, TpcnIndicadorPagamento, kIndicadorPagamento)

constexpr EntradaCodigo kTipoImpressao[] = {
    {"0", tiSemGeracao},   {"1", tiRetrato}, {"2", tiPaisagem},
    {"3", tiSimplificado}, {"4", tiNFCe},    {"5", tiMsgEletronica},
};
PDV_DEFINE_PAR_CODIGOS(TipoImpressao, TpcnTipoImpressao, kTipoImpressao)

constexpr EntradaCodigo kPercentualTributos[] = {
    {"0", ptValorProdutos},
    {"1", ptValorNF},
    {"2", ptPersonalizado},
};
PDV_DEFINE_PAR_CODIGOS(PercentualTributos, TpcnPercentualTributos, kPercentualTributos)

constexpr EntradaCodigo kTipoEmissao[] = {
    {"1", teNormal}, {"2", teContingencia}, {"3", teSCAN},  {"4", teDPEC},    {"5", teFSDA},
    {"6", teSVCAN},  {"7", teSVCRS},        {"8", teSVCSP}, {"9", teOffLine},
};
PDV_DEFINE_PAR_CODIGOS(TipoEmissao, TpcnTipoEmissao, kTipoEmissao)

constexpr EntradaCodigo kTipoAmbiente[] = {{"1", taProducao}, {"2", taHomologacao}};
PDV_DEFINE_PAR_CODIGOS(TipoAmbiente, TpcnTipoAmbiente, kTipoAmbiente)

constexpr EntradaCodigo kSituacaoEmissor[] = {{"0", seHomologacao}, {"1", seProducao}};
// The digits do not line up with TipoAmbiente: "1" means production in both, but homologation is
// "0" here and "2" there, so the two tables cannot be merged.
PDV_DEFINE_PAR_CODIGOS(SituacaoEmissor, TpcnSituacaoEmissor, kSituacaoEmissor)

constexpr EntradaCodigo kProcessoEmissao[] = {
    {"0", peAplicativoContribuinte},
    {"1", peAvulsaFisco},
    {"2", peAvulsaContribuinte},
    {"3", peContribuinteAplicativoFisco},
};
PDV_DEFINE_PAR_CODIGOS(ProcessoEmissao, TpcnProcessoEmissao, kProcessoEmissao)

constexpr EntradaCodigo kIndicadorProcesso[] = {
    {"0", ipSEFAZ},    {"1", ipJusticaFederal}, {"2", ipJusticaEstadual},
    {"3", ipSecexRFB}, {"4", ipCONFAZ},         {"9", ipOutros},
};
PDV_DEFINE_PAR_CODIGOS(IndicadorProcesso, TpcnIndicadorProcesso, kIndicadorProcesso)
constexpr EntradaCodigo kIndicadorProcessoDescricao[] = {
    {"SEFAZ", ipSEFAZ},
    {"JUSTIÇA FEDERAL", ipJusticaFederal},
    {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {"SECEX / RFB", ipSecexRFB},
    {"CONFAZ", ipCONFAZ},
    {"OUTROS", ipOutros},
};
PDV_DEFINE_TEXTO_DE_VALOR(IndicadorProcessoToDescricao, TpcnIndicadorProcesso, kIndicadorProcessoDescricao)

constexpr EntradaCodigo kCRT[] = {
    {"", crtRegimeNormal},
    {"1", crtSimplesNacional},
    {"2", crtSimplesExcessoReceita},
    {"3", crtRegimeNormal},
};
// Two rows hold crtRegimeNormal and the later one is written, so moving the "" row below "3" would
// make that regime write an empty code.
PDV_DEFINE_PAR_CODIGOS(CRT, TpcnCRT, kCRT)

constexpr EntradaCodigo kIndicadorTotal[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};
// The codes are the reverse of the ordinals: itSomaTotalNFe has ordinal 0 but writes "1", so a
// cast cannot replace this table.
PDV_DEFINE_PAR_CODIGOS(IndicadorTotal, TpcnIndicadorTotal, kIndicadorTotal)

constexpr EntradaCodigo kECFModRef[] = {
    {"", ECFModRefVazio},
    {"2B", ECFModRef2B},
    {"2C", ECFModRef2C},
    {"2D", ECFModRef2D},
};
PDV_DEFINE_PAR_CODIGOS(ECFModRef, TpcnECFModRef, kECFModRef)

TpcnRegTrib CRTToRegTrib(TpcnCRT valor) { return valor == crtSimplesNacional ? RTSimplesNacional : RTRegimeNormal; }

}  // namespace pdv
