// Printed descriptions: every value of each enumeration by ordinal, and the
// vehicle fields with their fallbacks.

#include "fiscal/codes/descricoesimpressao.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::Descricoes;

// Each list is positional: ConfereDescricoes casts index v to the enumeration and compares the
// text, so entry 0 belongs to ordinal 0, whatever code the text shows. For TipoOperacao, ordinal 0
// prints "1-VENDA CONCESSIONÁRIA" and ordinal 3 prints "0-OUTROS". An enumerator inserted in the
// middle shifts every later text.
std::vector<teste::DescricoesEsperadas> DescricoesDeValores() {
    // An empty text, as at ordinal 0 of ISSQNcSitTrib, states that the value prints nothing. The
    // loop ends with the list, so a value added at the end of an enumeration goes unchecked until
    // its text is added here.
    return {
        Descricoes("TipoOperacao", TipoOperacaoToDescricao,
                   {"1-VENDA CONCESSIONÁRIA", "2-FAT. DIRETO CONS. FINAL", "3-VENDA DIRETA", "0-OUTROS"}),
        Descricoes("CondicaoVeiculo", CondicaoVeiculoToDescricao, {"1-ACABADO", "2-INACABADO", "3-SEMI-ACABADO"}),
        Descricoes("TipoArma", TipoArmaToDescricao, {"0-USO PERMITIDO", "1-USO RESTRITO"}),
        Descricoes("ISSQNcSitTrib", ISSQNcSitTribToDescricao,
                   {"", "N - Normal", "R - Retida", "S - Substituta", "I - Isenta"}),
        Descricoes("IndISS", IndISSToDescricao,
                   {"1 - Exigível", "2 - Não incidência", "3 - Isenção", "4 - Exportação", "5 - Imunidade",
                    "6 - Exig. Susp. Dec. Jud.", "7 - Exig. Susp. Proc. Adm."}),
        Descricoes("IndIncentivo", IndIncentivoToDescricao, {"1 - Sim", "2 - Não"}),
        Descricoes(
            "MotivoDesoneracaoICMS", MotivoDesoneracaoICMSToDescricao,
            {"1 – Táxi", "2 – Deficiente Físico", "3 – Produtor Agropecuário", "4 – Frotista/Locadora",
             "5 – Diplomático/Consular", "6 - Utilit./Motos da Am./Áreas Livre Com.", "7 – SUFRAMA",
             "8 – Venda a Orgãos Publicos", "9 – Outros", "10 – Deficiente Condutor", "11 – Deficiente não Condutor",
             "12 - Orgão Fomento", "16 - Olimpiadas Rio 2016", "90 - Solicitado pelo Fisco"}),
    };
}

// The macro derives a fixture with the suffix Descricoes, which keeps these TEST_P cases apart
// from the plain TEST cases of the suite DescricoesImpressao; GoogleTest does not let one suite
// mix the two. The first argument of each Descricoes call becomes the test's name, so it must be
// unique and hold only letters, digits and underscores.
PDV_TESTES_DE_DESCRICOES(DescricoesImpressao, DescricoesDeValores());

// The escapes spell out characters that are hard to tell apart by eye in the list above. If an
// editor turned the en dashes into hyphens both there and in the tested texts, the list would
// still agree, but this test would fail.
TEST(DescricoesImpressao, ReliefReasonDashes) {
    // An en dash (U+2013) for codes 1 to 5 and 7 to 11, a hyphen for 6, 12, 16, 90.
    EXPECT_EQ(MotivoDesoneracaoICMSToDescricao(mdiTaxi), "1 \u2013 T\u00e1xi");
    // Code 12 takes the plain hyphen, unlike its neighbours 10 and 11.
    EXPECT_EQ(MotivoDesoneracaoICMSToDescricao(mdiOrgaoFomento), "12 - Org\u00e3o Fomento");
    // The marker for "nothing informed" lies outside the ordinals walked by the list, so its empty
    // description is checked here through a cast.
    EXPECT_EQ(MotivoDesoneracaoICMSToDescricao(static_cast<TpcnMotivoDesoneracaoICMS>(kNaoInformado)), "");
}

// The wording depends on the layout version for the first two values only: code 0 changes from
// EMITENTE to REMETENTE and code 1 from DEST/REM to DESTINATARIO at 4.00. The other rows repeat
// the same text to show that the version leaves them alone.
TEST(DescricoesImpressao, FreightByLayoutVersion) {
    struct Caso {
        TpcnModalidadeFrete valor;
        std::string_view ate310;
        std::string_view em400;
    };
    // The number in the text is the printed code, not the ordinal; the codes jump from 4 to 9.
    const Caso casos[] = {
        {mfContaEmitente, "0 - EMITENTE", "0 - REMETENTE"},
        {mfContaDestinatario, "1 - DEST/REM", "1 - DESTINATARIO"},
        {mfContaTerceiros, "2 - TERCEIROS", "2 - TERCEIROS"},
        {mfProprioRemetente, "3 - PROP/REMT", "3 - PROP/REMT"},
        {mfProprioDestinatario, "4 - PROP/DEST", "4 - PROP/DEST"},
        {mfSemFrete, "9 - SEM FRETE", "9 - SEM FRETE"},
    };
    for (const Caso& c : casos) {
        // The three older layouts must share one wording. The unary plus turns the enumerator into
        // an integer, so a failure message shows the version as a number.
        for (TpcnVersaoDF versao : {ve200, ve300, ve310})
            EXPECT_EQ(ModalidadeFreteToDescricao(c.valor, versao), c.ate310) << +versao;
        EXPECT_EQ(ModalidadeFreteToDescricao(c.valor, ve400), c.em400);
    }
    // A value without a description gives an empty text here, not the NÃO DEFINIDO fallback of the
    // vehicle fields.
    EXPECT_EQ(ModalidadeFreteToDescricao(static_cast<TpcnModalidadeFrete>(6), ve400), "");
}

// One row for a description that takes a number. The function pointer lets three functions with
// the same signature share one table and one loop.
struct CasoNumero {
    std::string (*descricao)(std::int32_t);
    std::int32_t codigo;
    // A view of a string literal, which outlives the table.
    std::string_view esperado;
};

// Known species and types are padded to two digits, as in 1 giving "01-PASSAGEIRO", while
// restrictions keep one digit. An unknown number is written unpadded and runs straight into the
// fallback: 8 gives "8NÃO DEFINIDA".
TEST(DescricoesImpressao, VehicleNumbers) {
    // The fallback rows probe both sides of the known range, 0 and 27 for the type, and 5 inside
    // the gap between restrictions 4 and 9. The fallback's ending follows the field: DEFINIDA for
    // the species, DEFINIDO for the other two.
    const CasoNumero casos[] = {
        {RestricaoVeiculoToDescricao, 0, "0-NÃO HÁ"},
        {RestricaoVeiculoToDescricao, 1, "1-ALIENAÇÃO FIDUCIÁRIA"},
        {RestricaoVeiculoToDescricao, 2, "2-RESERVA DE DOMICÍLIO"},
        {RestricaoVeiculoToDescricao, 3, "3-RESERVA DE DOMÍNIO"},
        {RestricaoVeiculoToDescricao, 4, "4-PENHOR DE VEÍCULOS"},
        {RestricaoVeiculoToDescricao, 9, "9-OUTRAS"},
        {EspecieVeiculoToDescricao, 1, "01-PASSAGEIRO"},
        {EspecieVeiculoToDescricao, 2, "02-CARGA"},
        {EspecieVeiculoToDescricao, 3, "03-MISTO"},
        {EspecieVeiculoToDescricao, 4, "04-CORRIDA"},
        {EspecieVeiculoToDescricao, 5, "05-TRAÇÃO"},
        {EspecieVeiculoToDescricao, 6, "06-ESPECIAL"},
        {EspecieVeiculoToDescricao, 7, "07-COLEÇÃO"},
        {TipoVeiculoToDescricao, 1, "01-BICICLETA"},
        {TipoVeiculoToDescricao, 2, "02-CICLOMOTOR"},
        {TipoVeiculoToDescricao, 3, "03-MOTONETA"},
        {TipoVeiculoToDescricao, 4, "04-MOTOCICLETA"},
        {TipoVeiculoToDescricao, 5, "05-TRICICLO"},
        {TipoVeiculoToDescricao, 6, "06-AUTOMÓVEL"},
        {TipoVeiculoToDescricao, 7, "07-MICROONIBUS"},
        {TipoVeiculoToDescricao, 8, "08-ONIBUS"},
        {TipoVeiculoToDescricao, 9, "09-BONDE"},
        {TipoVeiculoToDescricao, 10, "10-REBOQUE"},
        {TipoVeiculoToDescricao, 11, "11-SEMI-REBOQUE"},
        {TipoVeiculoToDescricao, 12, "12-CHARRETE"},
        {TipoVeiculoToDescricao, 13, "13-CAMIONETA"},
        {TipoVeiculoToDescricao, 14, "14-CAMINHÃO"},
        {TipoVeiculoToDescricao, 15, "15-CARROÇA"},
        {TipoVeiculoToDescricao, 16, "16-CARRO DE MÃO"},
        {TipoVeiculoToDescricao, 17, "17-CAMINHÃO TRATOR"},
        {TipoVeiculoToDescricao, 18, "18-TRATOR DE RODAS"},
        {TipoVeiculoToDescricao, 19, "19-TRATOR DE ESTEIRAS"},
        {TipoVeiculoToDescricao, 20, "20-TRATOR MISTO"},
        {TipoVeiculoToDescricao, 21, "21-QUADRICICLO"},
        {TipoVeiculoToDescricao, 22, "22-CHASSI/PLATAFORMA"},
        {TipoVeiculoToDescricao, 23, "23-CAMINHONETE"},
        {TipoVeiculoToDescricao, 24, "24-SIDE-CAR"},
        {TipoVeiculoToDescricao, 25, "25-UTILITÁRIO"},
        {TipoVeiculoToDescricao, 26, "26-MOTOR-CASA"},
        {RestricaoVeiculoToDescricao, 5, "5N\u00c3O DEFINIDO"},
        {RestricaoVeiculoToDescricao, -1, "-1N\u00c3O DEFINIDO"},
        {EspecieVeiculoToDescricao, 0, "0N\u00c3O DEFINIDA"},
        {EspecieVeiculoToDescricao, 8, "8N\u00c3O DEFINIDA"},
        {TipoVeiculoToDescricao, 0, "0N\u00c3O DEFINIDO"},
        {TipoVeiculoToDescricao, 27, "27N\u00c3O DEFINIDO"},
    };
    // The message carries just the code, which several functions share; the expected text tells
    // which row failed.
    for (const CasoNumero& c : casos)
        EXPECT_EQ(c.descricao(c.codigo), c.esperado) << c.codigo;
}

// The counterpart of CasoNumero for fields that arrive as text, so malformed and empty input can
// be tried too.
struct CasoTexto {
    std::string (*descricao)(std::string_view);
    std::string_view texto;
    std::string_view esperado;
};

// Colour and fuel are matched by number, not by spelling: "1" gives "01-ÁLCOOL" and "016" gives
// "16-FANTASIA". Unmatched text is repeated as it came before the fallback, so "19" gives "19NÃO
// DEFINIDO" and an empty text leaves the fallback alone.
TEST(DescricoesImpressao, VehicleTexts) {
    // The VIN rows follow another rule: only the exact letters R and N match, letter case counts,
    // and the fallback leaves out the text that was read, so "RN" gives plain "NÃO DEFINIDA".
    const CasoTexto casos[] = {
        {CorDENATRANToDescricao, "01", "01-AMARELO"},
        {CorDENATRANToDescricao, "02", "02-AZUL"},
        {CorDENATRANToDescricao, "03", "03-BEGE"},
        {CorDENATRANToDescricao, "04", "04-BRANCA"},
        {CorDENATRANToDescricao, "05", "05-CINZA"},
        {CorDENATRANToDescricao, "06", "06-DOURADA"},
        {CorDENATRANToDescricao, "07", "07-GRENÁ"},
        {CorDENATRANToDescricao, "08", "08-LARANJA"},
        {CorDENATRANToDescricao, "09", "09-MARROM"},
        {CorDENATRANToDescricao, "10", "10-PRATA"},
        {CorDENATRANToDescricao, "11", "11-PRETA"},
        {CorDENATRANToDescricao, "12", "12-ROSA"},
        {CorDENATRANToDescricao, "13", "13-ROXA"},
        {CorDENATRANToDescricao, "14", "14-VERDE"},
        {CorDENATRANToDescricao, "15", "15-VERMELHA"},
        {CorDENATRANToDescricao, "16", "16-FANTASIA"},
        {CombustivelToDescricao, "01", "01-ÁLCOOL"},
        {CombustivelToDescricao, "02", "02-GASOLINA"},
        {CombustivelToDescricao, "03", "03-DIESEL"},
        {CombustivelToDescricao, "04", "04-GASOGÊNIO"},
        {CombustivelToDescricao, "05", "05-GÁS METANO"},
        {CombustivelToDescricao, "06", "06-ELETRICO/F INTERNA"},
        {CombustivelToDescricao, "07", "07-ELETRICO/F EXTERNA"},
        {CombustivelToDescricao, "08", "08-GASOLINA/GNC"},
        {CombustivelToDescricao, "09", "09-ÁLCOOL/GNC"},
        {CombustivelToDescricao, "10", "10-DIESEL / GNC"},
        {CombustivelToDescricao, "11", "11-VIDE CAMPO OBSERVAÇÃO"},
        {CombustivelToDescricao, "12", "12-ÁLCOOL/GNV"},
        {CombustivelToDescricao, "13", "13-GASOLINA/GNV"},
        {CombustivelToDescricao, "14", "14-DIESEL/GNV"},
        {CombustivelToDescricao, "15", "15-GÁS NATURAL VEICULAR"},
        {CombustivelToDescricao, "16", "16-ÁLCOOL/GASOLINA"},
        {CombustivelToDescricao, "17", "17-GASOLINA/ÁLCOOL/GNV"},
        {CombustivelToDescricao, "18", "18-GASOLINA/ELÉTRICO"},
        {CombustivelToDescricao, "1", "01-\u00c1LCOOL"},
        {CombustivelToDescricao, "19", "19N\u00c3O DEFINIDO"},
        {CombustivelToDescricao, "X", "XN\u00c3O DEFINIDO"},
        {CombustivelToDescricao, "", "N\u00c3O DEFINIDO"},
        {CombustivelToDescricao, "0", "0N\u00c3O DEFINIDO"},
        {CorDENATRANToDescricao, "0", "0N\u00c3O DEFINIDA"},
        {CorDENATRANToDescricao, "17", "17N\u00c3O DEFINIDA"},
        {CorDENATRANToDescricao, "016", "16-FANTASIA"},
        {CorDENATRANToDescricao, "AZUL", "AZULN\u00c3O DEFINIDA"},
        {VINToDescricao, "R", "R-REMARCADO"},
        {VINToDescricao, "N", "N-NORMAL"},
        {VINToDescricao, "r", "N\u00c3O DEFINIDA"},
        {VINToDescricao, "", "N\u00c3O DEFINIDA"},
        {VINToDescricao, "RN", "N\u00c3O DEFINIDA"},
    };
    // The quotes make an empty input visible in the failure message.
    for (const CasoTexto& c : casos)
        EXPECT_EQ(c.descricao(c.texto), c.esperado) << '"' << c.texto << '"';
}

}  // namespace
}  // namespace pdv
