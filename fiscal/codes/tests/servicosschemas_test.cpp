/*
 * Checks how service layouts, schemas, models and versions convert to text, to numbers and back,
 * and that the published arrays agree with those conversions. Readers of enumerations report
 * unlisted input through ok and still return a default value, whereas the schema readers throw.
 * The last test walks each array by ordinal through ConfereArray, so an array must keep the order
 * of its enumeration; deliberate departures are passed as a map.
 */
#include "fiscal/codes/servicosschemas.h"

#include "fiscal/codes/descricoesimpressao.h"
#include "fiscal/codes/dfeexception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace pdv {
namespace {

TEST(ServicosTest, LayoutNamesAndSchemas) {
    bool ok = false;
    EXPECT_EQ(StrToLayOut(ok, "nferecepcao"), LayNfeRecepcao);
    EXPECT_TRUE(ok);
    // LayNFeCCe and LayNFeEventoAN share this name, so a round trip is not exact: LayNFeCCe writes
    // "RecepcaoEvento", which reads back as LayNFeEventoAN.
    EXPECT_EQ(StrToLayOut(ok, "RecepcaoEvento"), LayNFeEventoAN);
    EXPECT_TRUE(ok);
    // The array kTextosLayOut holds this text, but the reader does not know it and falls back to
    // LayNfeRecepcao with ok false.
    EXPECT_EQ(StrToLayOut(ok, "URL-QRCode"), LayNfeRecepcao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LayOutToStr(LayNFeCCe), "RecepcaoEvento");
    EXPECT_EQ(LayOutToStr(LayNfeConsulta), "NfeConsultaProtocolo");
    EXPECT_EQ(LayOutToStr(LayDistDFeInt), "NFeDistribuicaoDFe");
    EXPECT_EQ(LayOutToStr(LayURLConsultaNFCe), "");
    EXPECT_EQ(LayOutToSchemaNFe(LayNfeAutorizacao), schNfe);
    EXPECT_EQ(LayOutToSchemaNFe(LayNfeRetAutorizacao), schretEnviNFe);
    // A layout without a schema gives schErro.
    EXPECT_EQ(LayOutToSchemaNFe(LayNFeURLQRCode), schErro);
    EXPECT_EQ(SchemaNFeToStr(LayOutToSchemaNFe(LayNfeStatusServico)), "consStatServ");
    EXPECT_EQ(SchemaNFeToStr(schCancInsucessoEntregaNFe), "CancInsucessoEntregaNFe");
}

// The schema readers drop the part from "_v" on, put "sch" in front where it is missing and then
// look the name up without regard to letter case. So "procEventoNFe_v1.00.xsd" becomes
// "schprocEventoNFe", and "resnfe" finds schresNFe.
TEST(ServicosTest, SchemaNamesReadBack) {
    EXPECT_EQ(SchemaEventoToStr(schcancNFe), "e110111");
    EXPECT_EQ(SchemaEventoToStr(schCancInsucessoEntregaNFe), "e110193");
    // Only schemas that stand for an event have an "e" code; the others give an empty text.
    EXPECT_EQ(SchemaEventoToStr(schEnvEventoCancNFe), "");
    EXPECT_EQ(SchemaEventoToStr(schNfe), "");
    EXPECT_EQ(SchemaDFeToStr(schprocGTVe), "procGTVe");

    EXPECT_EQ(StrToSchemaDFe("procEventoNFe_v1.00.xsd"), schprocEventoNFe);
    EXPECT_EQ(StrToSchemaDFe("resnfe"), schresNFe);
    EXPECT_EQ(StrToSchemaDFe("schresEvento"), schresEvento);
    EXPECT_EQ(StrToSchemaNFe("consStatServ_v4.00.xsd"), schconsStatServ);

    struct Erro {
        const char* texto;
        const char* mensagem;
        bool nfe;
    };
    // The messages quote the name after its preparation, not the input. The test for the prefix
    // respects letter case, so "SCHresNFe" gets a second one and is reported as "schSCHresNFe".
    const Erro erros[] = {
        {"SCHresNFe", "\"schSCHresNFe\" não é um valor TSchemaDFe válido.", false},
        {"", "\"sch\" não é um valor TSchemaDFe válido.", false},
        {"procNFe_v4.00.xsd", "\"schprocNFe\" não é um valor TSchemaNFe válido.", true},
    };
    for (const Erro& e : erros) {
        // Catching the base class lets an exception of the wrong type reach the typeid check,
        // where it is named in the failure.
        try {
            if (e.nfe)
                StrToSchemaNFe(e.texto);
            else
                StrToSchemaDFe(e.texto);
            // Reached only if the reader returned without throwing.
            ADD_FAILURE() << e.texto;
        } catch (const std::exception& ex) {
            // The general exception itself: callers that handle the fiscal stack's
            // EVIRiDFeException (or any EVIRiException) must not take this one.
            EXPECT_EQ(typeid(ex), typeid(std::runtime_error)) << typeid(ex).name();
            EXPECT_STREQ(ex.what(), e.mensagem);
        }
    }
}

TEST(ServicosTest, ModelsAndVersions) {
    bool ok = false;
    EXPECT_EQ(StrToModeloDF(ok, "65"), moNFCe);
    EXPECT_TRUE(ok);
    // An unlisted model still yields moNFe, so a caller must look at ok before using the value.
    EXPECT_EQ(StrToModeloDF(ok, "99"), moNFe);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ModeloDFToPrefixo(moNFe), "NFe");
    EXPECT_EQ(ModeloDFToPrefixo(moNFCe), "NFCe");

    struct Caso {
        double numero;
        TpcnVersaoDF versao;
    };
    // A number takes the highest version that does not exceed it: 3.05 gives ve300 and 4.5 gives
    // ve400. Anything below the lowest, such as 1, gives ve200, and ok stays true.
    for (const Caso& c :
         {Caso{3.1, ve310}, Caso{3.05, ve300}, Caso{1, ve200}, Caso{4.5, ve400}, Caso{3.0, ve300}, Caso{4.0, ve400}}) {
        EXPECT_EQ(DblToVersaoDF(ok, c.numero), c.versao) << c.numero;
        EXPECT_TRUE(ok);
    }
    // NaN compares false with every number, so no range takes it; this is the one input here that
    // clears ok, and its default is ve310.
    EXPECT_EQ(DblToVersaoDF(ok, std::nan("")), ve310);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
    EXPECT_EQ(VersaoDFToStr(ve310), "3.10");
    // Texts must match a code exactly, unlike numbers: "3.1" is not "3.10", and the default for
    // text is ve200.
    EXPECT_EQ(StrToVersaoDF(ok, "3.1"), ve200);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToVersaoDF(ok, "4.00"), ve400);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
    EXPECT_EQ(VersaoQrCodeToStr(veqr200), "2");
    EXPECT_EQ(StrToVersaoQrCode(ok, "1"), veqr100);
}

// Every entry of a published array, walked by ordinal, equals what the
// conversion of that value gives, except the entries listed as differences.
template <typename Enum, typename Valor, std::size_t N, typename Conversao>
void ConfereArray(const char* nome, const Valor (&tabela)[N], Enum ultimo, Conversao conversao,
                  const std::map<int, Valor>& diferencas = {}) {
    // Ties the array's length to the last enumerator, so an entry too many or too few fails before
    // the walk. ASSERT leaves only this function, and the caller goes on to the next array.
    ASSERT_EQ(N, static_cast<std::size_t>(ultimo) + 1) << nome;
    for (std::size_t i = 0; i < N; ++i) {
        const auto convertido = conversao(static_cast<Enum>(i));
        auto diferente = diferencas.find(static_cast<int>(i));
        if (diferente == diferencas.end()) {
            EXPECT_EQ(tabela[i], convertido) << nome << "[" << i << "]";
        } else {
            EXPECT_EQ(tabela[i], diferente->second) << nome << "[" << i << "]";
            // Keeps the map of differences current: an entry that has come to equal the conversion
            // fails until it is removed from the map. A key beyond the array is never visited.
            EXPECT_NE(tabela[i], convertido) << nome << "[" << i << "] is no difference";
        }
    }
}

TEST(ServicosTest, PublishedArraysFollowTheEnumerations) {
    // The array names the three URL entries, while LayOutToStr gives an empty text for them.
    ConfereArray("kTextosLayOut", kTextosLayOut, LayURLConsultaNFCe, LayOutToStr,
                 {{LayNFeURLQRCode, "URL-QRCode"},
                  {LayURLConsultaNFe, "URL-ConsultaNFe"},
                  {LayURLConsultaNFCe, "URL-ConsultaNFCe"}});
    ConfereArray("kSchemasLayOut", kSchemasLayOut, LayURLConsultaNFCe, LayOutToSchemaNFe);
    // The array leaves off the ending "NFe" of these two names; SchemaNFeToStr keeps it.
    ConfereArray("kTextosSchemaNFe", kTextosSchemaNFe, schCancInsucessoEntregaNFe, SchemaNFeToStr,
                 {{schInsucessoEntregaNFe, "InsucessoEntrega"}, {schCancInsucessoEntregaNFe, "CancInsucessoEntrega"}});
    ConfereArray("kTextosSchemaEvento", kTextosSchemaEvento, schCancInsucessoEntregaNFe, SchemaEventoToStr);
    ConfereArray("kTextosSchemaDFe", kTextosSchemaDFe, schprocGTVe, SchemaDFeToStr);
    ConfereArray("kTextosModeloDF", kTextosModeloDF, moNFCe, ModeloDFToStr);
    ConfereArray("kTextosVersaoDF", kTextosVersaoDF, ve400, VersaoDFToStr);
    // Numbers are compared with plain equality, without tolerance, so array and conversion must
    // hold the very same double.
    ConfereArray("kNumerosVersaoDF", kNumerosVersaoDF, ve400, VersaoDFToDbl);
    ConfereArray("kTextosVersaoQrCode", kTextosVersaoQrCode, veqr200, VersaoQrCodeToStr);
    ConfereArray("kNumerosVersaoQrCode", kNumerosVersaoQrCode, veqr200, VersaoQrCodeToDbl);

    // The third argument must be the last enumerator. It also fixes the enumeration used for the
    // casts, so one taken from another enumeration does not compile with the conversion, even
    // where prefixes such as ta and ii are shared.
    ConfereArray("kTextosFinalidadeNFe", kTextosFinalidadeNFe, fnDevolucao, FinalidadeNFeToStr);
    ConfereArray("kTextosIndicadorNFe", kTextosIndicadorNFe, inSemManifestacaoSemCiencia, IndicadorNFeToStr);
    ConfereArray("kTextosTipoOperacao", kTextosTipoOperacao, toOutros, TipoOperacaoToStr);
    ConfereArray("kTextosCondicaoVeiculo", kTextosCondicaoVeiculo, cvSemiAcabado, CondicaoVeiculoToStr);
    ConfereArray("kTextosTipoArma", kTextosTipoArma, taUsoRestrito, TipoArmaToStr);
    ConfereArray("kTextosIndEscala", kTextosIndEscala, ieNenhum, IndEscalaToStr);
    ConfereArray("kTextosModalidadeFrete", kTextosModalidadeFrete, mfSemFrete, ModalidadeFreteToStr);
    ConfereArray("kTextosAutorizacao", kTextosAutorizacao, taPermite, AutorizacaoToStr);
    ConfereArray("kTextosIndIntermed", kTextosIndIntermed, iiOperacaoComIntermediador, IndIntermedToStr);
    ConfereArray("kTextosTpAto", kTextosTpAto, taConvenioICMS, TpAtoToStr);
    ConfereArray("kTextosIndImport", kTextosIndImport, iiImportado, IndImportToStr);
    ConfereArray("kTextosMotRedAdRem", kTextosMotRedAdRem, motOutros, MotRedAdRemToStr);
    ConfereArray("kTextosTpMotivo", kTextosTpMotivo, tmOutro, TpMotivoToStr);

    // The same walk over the printed descriptions, whose conversions come from
    // descricoesimpressao.h.
    ConfereArray("kDescricoesTipoOperacao", kDescricoesTipoOperacao, toOutros, TipoOperacaoToDescricao);
    ConfereArray("kDescricoesCondicaoVeiculo", kDescricoesCondicaoVeiculo, cvSemiAcabado, CondicaoVeiculoToDescricao);
    ConfereArray("kDescricoesTipoArma", kDescricoesTipoArma, taUsoRestrito, TipoArmaToDescricao);
}

}  // namespace
}  // namespace pdv
