/*
 * Gives the printed text of coded fields. Enumerated fields go straight through a macro to
 * EnumParaCodigo and come out empty when no row holds the value. Numbered vehicle fields pass
 * through NumeroOuNaoDefinido or TextoOuNaoDefinido, which both end in DescricaoOuNaoDefinido,
 * where an unknown code is printed as received with a fallback word behind it. The freight
 * modality first picks its table by layout version, and the VIN condition compares letters without
 * a table.
 */
#include "fiscal/codes/descricoesimpressao.h"

#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr EntradaCodigo kTipoOperacaoDescricao[] = {
    {"1-VENDA CONCESSIONÁRIA", toVendaConcessionaria},
    {"2-FAT. DIRETO CONS. FINAL", toFaturamentoDireto},
    {"3-VENDA DIRETA", toVendaDireta},
    {"0-OUTROS", toOutros},
};
constexpr EntradaCodigo kCondicaoVeiculoDescricao[] = {
    {"1-ACABADO", cvAcabado},
    {"2-INACABADO", cvInacabado},
    {"3-SEMI-ACABADO", cvSemiAcabado},
};
constexpr EntradaCodigo kTipoArmaDescricao[] = {
    {"0-USO PERMITIDO", taUsoPermitido},
    {"1-USO RESTRITO", taUsoRestrito},
};
constexpr EntradaCodigo kISSQNcSitTribDescricao[] = {
    {"N - Normal", ISSQNcSitTribNORMAL},
    {"R - Retida", ISSQNcSitTribRETIDA},
    {"S - Substituta", ISSQNcSitTribSUBSTITUTA},
    {"I - Isenta", ISSQNcSitTribISENTA},
};
constexpr EntradaCodigo kIndISSDescricao[] = {
    {"1 - Exigível", iiExigivel},
    {"2 - Não incidência", iiNaoIncidencia},
    {"3 - Isenção", iiIsencao},
    {"4 - Exportação", iiExportacao},
    {"5 - Imunidade", iiImunidade},
    {"6 - Exig. Susp. Dec. Jud.", iiExigSuspDecisaoJudicial},
    {"7 - Exig. Susp. Proc. Adm.", iiExigSuspProcessoAdm},
};
// Rows hold bare numbers, so the compiler does not notice a table read with another enumeration's
// value. Keep each table paired with its own type in the macro lines below.
constexpr EntradaCodigo kIndIncentivoDescricao[] = {
    {"1 - Sim", iiSim},
    {"2 - Não", iiNao},
};
// The number is part of the literal text and is not computed from the value, so a new reason needs
// a row here or it prints as nothing.
constexpr EntradaCodigo kMotivoDesoneracaoICMSDescricao[] = {
    {"1 – Táxi", mdiTaxi},
    {"2 – Deficiente Físico", mdiDeficienteFisico},
    {"3 – Produtor Agropecuário", mdiProdutorAgropecuario},
    {"4 – Frotista/Locadora", mdiFrotistaLocadora},
    {"5 – Diplomático/Consular", mdiDiplomaticoConsular},
    {"6 - Utilit./Motos da Am./Áreas Livre Com.", mdiAmazoniaLivreComercio},
    {"7 – SUFRAMA", mdiSuframa},
    {"8 – Venda a Orgãos Publicos", mdiVendaOrgaosPublicos},
    {"9 – Outros", mdiOutros},
    {"10 – Deficiente Condutor", mdiDeficienteCondutor},
    {"11 – Deficiente não Condutor", mdiDeficienteNaoCondutor},
    {"12 - Orgão Fomento", mdiOrgaoFomento},
    {"16 - Olimpiadas Rio 2016", mdiOlimpiadaRio2016},
    {"90 - Solicitado pelo Fisco", mdiSolicitadoFisco},
};

constexpr EntradaCodigo kModalidadeFreteAte310[] = {
    {"0 - EMITENTE", mfContaEmitente},        {"1 - DEST/REM", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete},
};
// Differs from kModalidadeFreteAte310 in the first two rows only; a change to any of the other
// four belongs in both tables.
constexpr EntradaCodigo kModalidadeFrete400[] = {
    {"0 - REMETENTE", mfContaEmitente},       {"1 - DESTINATARIO", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete},
};

// Vehicle fields: (description, code) by number.
constexpr EntradaCodigo kRestricaoVeiculoDescricao[] = {
    {"0-NÃO HÁ", 0},
    {"1-ALIENAÇÃO FIDUCIÁRIA", 1},
    {"2-RESERVA DE DOMICÍLIO", 2},
    {"3-RESERVA DE DOMÍNIO", 3},
    {"4-PENHOR DE VEÍCULOS", 4},
    {"9-OUTRAS", 9},
};
// The values are the numbers after parsing, without the leading zero: the text "02" is looked up
// as 2 and printed as "02-AZUL". No row may use 0, because a text that is no number is looked up
// as 0 and would then print that row.
constexpr EntradaCodigo kCorDENATRANDescricao[] = {
    {"01-AMARELO", 1}, {"02-AZUL", 2},    {"03-BEGE", 3},      {"04-BRANCA", 4},    {"05-CINZA", 5},  {"06-DOURADA", 6},
    {"07-GRENÁ", 7},   {"08-LARANJA", 8}, {"09-MARROM", 9},    {"10-PRATA", 10},    {"11-PRETA", 11}, {"12-ROSA", 12},
    {"13-ROXA", 13},   {"14-VERDE", 14},  {"15-VERMELHA", 15}, {"16-FANTASIA", 16},
};
constexpr EntradaCodigo kEspecieVeiculoDescricao[] = {
    {"01-PASSAGEIRO", 1}, {"02-CARGA", 2},    {"03-MISTO", 3},   {"04-CORRIDA", 4},
    {"05-TRAÇÃO", 5},     {"06-ESPECIAL", 6}, {"07-COLEÇÃO", 7},
};
constexpr EntradaCodigo kTipoVeiculoDescricao[] = {
    {"01-BICICLETA", 1},
    {"02-CICLOMOTOR", 2},
    {"03-MOTONETA", 3},
    {"04-MOTOCICLETA", 4},
    {"05-TRICICLO", 5},
    {"06-AUTOMÓVEL", 6},
    {"07-MICROONIBUS", 7},
    {"08-ONIBUS", 8},
    {"09-BONDE", 9},
    {"10-REBOQUE", 10},
    {"11-SEMI-REBOQUE", 11},
    {"12-CHARRETE", 12},
    {"13-CAMIONETA", 13},
    {"14-CAMINHÃO", 14},
    {"15-CARROÇA", 15},
    {"16-CARRO DE MÃO", 16},
    {"17-CAMINHÃO TRATOR", 17},
    {"18-TRATOR DE RODAS", 18},
    {"19-TRATOR DE ESTEIRAS", 19},
    {"20-TRATOR MISTO", 20},
    {"21-QUADRICICLO", 21},
    {"22-CHASSI/PLATAFORMA", 22},
    {"23-CAMINHONETE", 23},
    {"24-SIDE-CAR", 24},
    {"25-UTILITÁRIO", 25},
    {"26-MOTOR-CASA", 26},
};
// Read from text like the colours, so 0 must stay without a row here as well.
constexpr EntradaCodigo kCombustivelDescricao[] = {
    {"01-ÁLCOOL", 1},
    {"02-GASOLINA", 2},
    {"03-DIESEL", 3},
    {"04-GASOGÊNIO", 4},
    {"05-GÁS METANO", 5},
    {"06-ELETRICO/F INTERNA", 6},
    {"07-ELETRICO/F EXTERNA", 7},
    {"08-GASOLINA/GNC", 8},
    {"09-ÁLCOOL/GNC", 9},
    {"10-DIESEL / GNC", 10},
    {"11-VIDE CAMPO OBSERVAÇÃO", 11},
    {"12-ÁLCOOL/GNV", 12},
    {"13-GASOLINA/GNV", 13},
    {"14-DIESEL/GNV", 14},
    {"15-GÁS NATURAL VEICULAR", 15},
    {"16-ÁLCOOL/GASOLINA", 16},
    {"17-GASOLINA/ÁLCOOL/GNV", 17},
    {"18-GASOLINA/ELÉTRICO", 18},
};

// The form is fixed per field by the caller: restriction, vehicle type and fuel use this one;
// colour, species and VIN use the other.
constexpr std::string_view kNaoDefinido = "NÃO DEFINIDO";
constexpr std::string_view kNaoDefinida = "NÃO DEFINIDA";

// The description of a numbered code, or the input joined to the fallback word.
std::string DescricaoOuNaoDefinido(std::int64_t codigo, std::string_view entrada, TabelaCodigos tabela,
                                   std::string_view naoDefinido) {
    std::string descricao = EnumParaCodigo(codigo, tabela);
    // An empty text is the sign that no row matched, so every row of the tables used here needs a
    // text that is not empty.
    if (!descricao.empty())
        return descricao;
    return std::string(entrada) + std::string(naoDefinido);
}

std::string NumeroOuNaoDefinido(std::int32_t codigo, TabelaCodigos tabela, std::string_view naoDefinido) {
    // The temporary text from to_string lives until the call returns, and the result is a string
    // of its own, so the view passed on does not dangle.
    return DescricaoOuNaoDefinido(codigo, std::to_string(codigo), tabela, naoDefinido);
}

std::string TextoOuNaoDefinido(std::string_view texto, TabelaCodigos tabela, std::string_view naoDefinido) {
    // The text is parsed for the lookup but handed on unchanged for the fallback: colour "17" has
    // no row and gives "17NÃO DEFINIDA", and "AZUL" counts as 0 and gives "AZULNÃO DEFINIDA".
    return DescricaoOuNaoDefinido(StrToIntDef(texto, 0), texto, tabela, naoDefinido);
}

}  // namespace

PDV_DEFINE_TEXTO_DE_VALOR(TipoOperacaoToDescricao, TpcnTipoOperacao, kTipoOperacaoDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(CondicaoVeiculoToDescricao, TpcnCondicaoVeiculo, kCondicaoVeiculoDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(TipoArmaToDescricao, TpcnTipoArma, kTipoArmaDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(ISSQNcSitTribToDescricao, TpcnISSQNcSitTrib, kISSQNcSitTribDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(IndISSToDescricao, TpcnindISS, kIndISSDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(IndIncentivoToDescricao, TpcnindIncentivo, kIndIncentivoDescricao)
PDV_DEFINE_TEXTO_DE_VALOR(MotivoDesoneracaoICMSToDescricao, TpcnMotivoDesoneracaoICMS, kMotivoDesoneracaoICMSDescricao)

std::string ModalidadeFreteToDescricao(TpcnModalidadeFrete valor, TpcnVersaoDF versao) {
    // ve400 alone selects the second table; every other version value reads the first. Both arms
    // are made spans so that the tables may differ in length.
    return EnumParaCodigo(valor,
                          versao == ve400 ? TabelaCodigos(kModalidadeFrete400) : TabelaCodigos(kModalidadeFreteAte310));
}

std::string RestricaoVeiculoToDescricao(std::int32_t tpRest) {
    return NumeroOuNaoDefinido(tpRest, kRestricaoVeiculoDescricao, kNaoDefinido);
}

std::string CorDENATRANToDescricao(std::string_view cCorDENATRAN) {
    return TextoOuNaoDefinido(cCorDENATRAN, kCorDENATRANDescricao, kNaoDefinida);
}

std::string EspecieVeiculoToDescricao(std::int32_t espVeic) {
    return NumeroOuNaoDefinido(espVeic, kEspecieVeiculoDescricao, kNaoDefinida);
}

std::string TipoVeiculoToDescricao(std::int32_t tpVeic) {
    // For example, 23 gives "23-CAMINHONETE", while 27, one past the last row, gives "27NÃO
    // DEFINIDO".
    return NumeroOuNaoDefinido(tpVeic, kTipoVeiculoDescricao, kNaoDefinido);
}

std::string CombustivelToDescricao(std::string_view tpComb) {
    return TextoOuNaoDefinido(tpComb, kCombustivelDescricao, kNaoDefinido);
}

std::string VINToDescricao(std::string_view vin) {
    if (vin == "R")
        return "R-REMARCADO";
    if (vin == "N")
        return "N-NORMAL";
    // Unlike the numbered fields, the input is not put in front: "X" gives just the fallback word.
    return std::string(kNaoDefinida);
}

}  // namespace pdv
