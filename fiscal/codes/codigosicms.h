#pragma once
// Codes of an item's ICMS group: origin of the goods, tax situation of the
// normal regime (CST) and of the Simples Nacional (CSOSN), how the ICMS and
// ICMS-ST calculation bases are determined and the reason for an ICMS relief,
// with the subgroup suffixes and the printed descriptions.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

// Origin of the goods, tag orig. An empty text reads as oeVazio; the
// descriptions of oeReservadoParaUsoFuturo and oeVazio are empty.
enum TpcnOrigemMercadoria : std::uint8_t {
    oeNacional,
    oeEstrangeiraImportacaoDireta,
    oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40,
    oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar,
    oeNacionalConteudoImportacaoSuperior70,
    oeReservadoParaUsoFuturo,
    oeVazio
};
std::string OrigemMercadoriaToStr(TpcnOrigemMercadoria valor);
TpcnOrigemMercadoria StrToOrigemMercadoria(bool& ok, std::string_view texto);
std::string OrigemMercadoriaToDescricao(TpcnOrigemMercadoria valor);

// ICMS tax situation (CST) of the normal regime, tag CST. The declaration
// order is fixed (ordinals are stored and compared elsewhere) and differs from
// the table order. The sharing (partilha) and transfer (repasse) values and
// cstICMSOutraUF write the plain code of an ordinary value ("10", "90", "41",
// "60"), so writing is not reversible for them; reading knows their distinct
// codes "10part", "90part", "41rep", "60rep" and "91". cst01, cst12, cst13,
// cst14, cst21, cst72, cst73 and cst74 stand in no table: they write an empty
// code and no text reads as them. An unlisted text gives cstVazio.
enum TpcnCSTIcms : std::uint8_t {
    cst00,
    cst10,
    cst20,
    cst30,
    cst40,
    cst41,
    cst45,
    cst50,
    cst51,
    cst60,
    cst70,
    cst80,
    cst81,
    cst90,
    cstPart10,
    cstPart90,
    cstRep41,
    cstVazio,
    cstICMSOutraUF,
    cstICMSSN,
    cstRep60,
    cst02,
    cst15,
    cst53,
    cst61,
    cst01,
    cst12,
    cst13,
    cst14,
    cst21,
    cst72,
    cst73,
    cst74
};
std::string CSTIcmsToStr(TpcnCSTIcms valor);
TpcnCSTIcms StrToCSTIcms(bool& ok, std::string_view texto);
// Field-ID suffix of the value's ICMS subgroup ("02" for CST 00, "10a" for the
// partilha groups); empty for a value without a subgroup of its own.
std::string CSTIcmsToIdGrupo(TpcnCSTIcms valor);
std::string CSTIcmsToDescricao(TpcnCSTIcms valor);

// Operation situation of the Simples Nacional regime (CSOSN), tag CSOSN.
// An empty text reads as csosnVazio; an unlisted text gives csosnVazio too.
enum TpcnCSOSNIcms : std::uint8_t {
    csosnVazio,
    csosn101,
    csosn102,
    csosn103,
    csosn201,
    csosn202,
    csosn203,
    csosn300,
    csosn400,
    csosn500,
    csosn900
};
std::string CSOSNIcmsToStr(TpcnCSOSNIcms valor);
TpcnCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view texto);
std::string CSOSNIcmsToDescricao(TpcnCSOSNIcms valor);
// Element-name suffix ("ICMSSN" + suffix) and field-ID suffix of the value's
// subgroup: 102, 103, 300 and 400 share the subgroup 102, 202 and 203 share
// 202; csosnVazio gives an empty text.
std::string CSOSNIcmsToGrupo(TpcnCSOSNIcms valor);
std::string CSOSNIcmsToIdGrupo(TpcnCSOSNIcms valor);

// How the ICMS base is determined, tag modBC. An empty text reads as dbiNenhum;
// an unlisted text gives dbiMargemValorAgregado.
enum TpcnDeterminacaoBaseIcms : std::uint8_t {
    dbiMargemValorAgregado,
    dbiPauta,
    dbiPrecoTabelado,
    dbiValorOperacao,
    dbiNenhum
};
std::string DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms valor);
TpcnDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(bool& ok, std::string_view texto);
std::string DeterminacaoBaseIcmsToDescricao(TpcnDeterminacaoBaseIcms valor);

// How the ICMS-ST base is determined, tag modBCST. A field holds
// kNaoInformado (255) when no base is informed: it writes an empty code and an
// empty description, and an empty text reads back as 255.
enum TpcnDeterminacaoBaseIcmsST : std::uint8_t {
    dbisPrecoTabelado,
    dbisListaNegativa,
    dbisListaPositiva,
    dbisListaNeutra,
    dbisMargemValorAgregado,
    dbisPauta,
    dbisValordaOperacao
};
std::string DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST valor);
TpcnDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(bool& ok, std::string_view texto);
std::string DeterminacaoBaseIcmsSTToDescricao(TpcnDeterminacaoBaseIcmsST valor);

// Reason for an ICMS relief, tags motDesICMS and motDesICMSST. The codes jump
// from "12" to "16" and to "90". kNaoInformado (255) writes an empty code and an
// empty text reads back as 255. The printed descriptions are with the print-out
// descriptions.
enum TpcnMotivoDesoneracaoICMS : std::uint8_t {
    mdiTaxi,
    mdiDeficienteFisico,
    mdiProdutorAgropecuario,
    mdiFrotistaLocadora,
    mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio,
    mdiSuframa,
    mdiVendaOrgaosPublicos,
    mdiOutros,
    mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor,
    mdiOrgaoFomento,
    mdiOlimpiadaRio2016,
    mdiSolicitadoFisco
};
std::string MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS valor);
TpcnMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(bool& ok, std::string_view texto);

}  // namespace pdv
