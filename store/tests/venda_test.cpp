// Sale header and numbering, on a real live database.
#include <gtest/gtest.h>

#include "records/retag_cupom.h"
#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::Instante;
using teste::VendasTeste;

class SaleHeaderTest : public VendasTeste {};

// The cases fix the numbering rule: take the highest stored number plus one, or the initial number
// if that is larger, and never less than 1. The result may equal the back office's last number
// (121 with 121) but is refused when below it (121 with 125).
TEST_F(SaleHeaderTest, NumbersFollowTheStoredSalesTheInitialNumberAndTheBackOffice) {
    struct Caso {
        int maior;  // highest stored number, 0 for none
        std::int64_t inicial;  // CupomInicial
        std::int64_t nuvem;  // the back office's last number
        int esperado;  // 0: refused
    } casos[] = {
        {0, 500, 0, 500},   {0, 0, 0, 1},       {0, -3, 0, 1},    {120, 1, 0, 121},
        {120, 200, 0, 200}, {120, 1, 121, 121}, {120, 1, 125, 0},
    };
    for (const auto& c : casos) {
        // Each case starts from an empty table, since a row left by the previous one would change
        // the highest number.
        Executa("DELETE FROM pdv_cupom_fiscal");
        if (c.maior)
            Executa("INSERT INTO pdv_cupom_fiscal (num_cupom, status) VALUES (" + std::to_string(c.maior) + ", 'V')");
        cliente.CupomInicial = c.inicial;
        login.ultimo_cupom = c.nuvem;
        // A value no case expects, so a refusal that still wrote to the record would show.
        cupom.num_cupom = 999;
        const Status s = dm.AbreVenda(cliente, login, cupom, emitente, "{ABERTURA-1}", -1, 0);
        const std::string caso =
            std::to_string(c.maior) + "/" + std::to_string(c.inicial) + "/" + std::to_string(c.nuvem);
        if (c.esperado) {
            EXPECT_EQ(s, Status::Ok()) << caso;
            EXPECT_EQ(cupom.num_cupom, c.esperado) << caso;
            EXPECT_EQ(Valor("SELECT max(num_cupom) FROM pdv_cupom_fiscal"), std::to_string(c.esperado)) << caso;
        } else {
            // The text can be fixed because the one refused case has 125 as the back office's
            // number.
            EXPECT_EQ(s, Status::Refused("ERRO: Número do último cupom na nuvem: 125")) << caso;
            EXPECT_EQ(cupom.num_cupom, 999) << caso;  // untouched
            // The single row is the one seeded above; a refused opening inserts nothing.
            EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "1") << caso;
        }
    }
}

// A customer id of 0 is stored as NULL, and a new sale has a NULL status, which is what marks it
// as open for LocalizaCupomInacabado.
TEST_F(SaleHeaderTest, HeaderCarriesIssuerStationDateTimeOpeningAndCustomer) {
    // Left over from an earlier sale; AbreVenda must reset it to zero through the record's
    // initialisation.
    cupom.valor_cupom = M("5");
    ASSERT_TRUE(dm.AbreVenda(cliente, login, cupom, emitente, "{ABERTURA-1}", 0, 3).ok());
    EXPECT_EQ(Valor("SELECT cnpj_emit || '|' || num_pdv || '|' || data_abertura_fk || '|' || hora_emissao || '|' || "
                    "id_abertura_fk || '|' || coalesce(id_pessoa_fk, 'NULL') || '|' || coalesce(status, 'NULL') "
                    "FROM pdv_cupom_fiscal WHERE num_cupom = 1"),
              "12345678000195|7|2024-03-15|14:05:09-03:00|{ABERTURA-1}|NULL|NULL");
    EXPECT_EQ(cupom.num_cupom, 1);
    EXPECT_EQ(cupom.num_pdv, 7);
    EXPECT_EQ(cupom.plu_id, 3);
    EXPECT_EQ(cupom.cpf_cnpj, -1);
    EXPECT_TRUE(cupom.valor_cupom.IsZero());
    EXPECT_NE(log.find("Hora=14:05:09-03:00"), std::string::npos);

    // With a customer, and an opening id that would break quoted SQL.
    const std::string aberturaEstranha = "{X'); DELETE FROM pdv_cupom_fiscal; --}";
    // The id read back unchanged and the count of two rows show that the text reaches the database
    // as a value and is not run as SQL.
    ASSERT_TRUE(dm.AbreVenda(cliente, login, cupom, emitente, aberturaEstranha, 15, 0).ok());
    EXPECT_EQ(Valor("SELECT id_pessoa_fk || '|' || id_abertura_fk FROM pdv_cupom_fiscal WHERE num_cupom = 2"),
              "15|" + aberturaEstranha);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "2");
    EXPECT_EQ(cupom.id_pessoa_fk, 15);
}

// The business date stays at 15 March from SetUp while the clock moves one second past midnight.
// The refusal comes before the insert, so the table stays empty and no number is used up.
TEST_F(SaleHeaderTest, SaleAfterMidnightOfTheStartDayIsRefused) {
    agora = Instante(2024, 3, 16, 0, 0, 1);
    const Status s = dm.AbreVenda(cliente, login, cupom, emitente, "{ABERTURA-1}", -1, 0);
    EXPECT_EQ(s, Status::Refused("ERRO: conflito de datas entre 2024-03-15 e 2024-03-16"));
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "0");
}

TEST_F(SaleHeaderTest, TimeZoneOffsetInWholeHours) { EXPECT_EQ(TdtmPdv::FusoHorario(), "-03:00"); }

TEST_F(SaleHeaderTest, TheStationsNewestOpenSaleIsFoundAgain) {
    // Sale 10 is open but older than the sold 11 on the same station, and 12 is open on station 8.
    Executa(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status) VALUES "
        "(10, 7, '{A}', NULL), (11, 7, '{A}', 'V'), (12, 8, '{A}', NULL)");
    std::int32_t n = 0;
    // The newest sale of station 7 is sold: the older open one is not offered.
    EXPECT_FALSE(dm.LocalizaCupomInacabado("{A}", 7, n));
    // The status column is left out, so it is NULL and sale 13 counts as open.
    Executa("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk) VALUES (13, 7, '{A}')");
    EXPECT_TRUE(dm.LocalizaCupomInacabado("{A}", 7, n));
    EXPECT_EQ(n, 13);
    // The search is bound to both opening and station: another opening finds nothing, and station
    // 8 gets its own sale 12.
    EXPECT_FALSE(dm.LocalizaCupomInacabado("{B}", 7, n));
    EXPECT_TRUE(dm.LocalizaCupomInacabado("{A}", 8, n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(dm.LocalizaCupomInacabado("{A}", 9, n));
}

// The pending flag is written from the record on each call, while the other values are optional:
// status '*' and ids of 0 or -1 leave their columns as they are.
TEST_F(SaleHeaderTest, UpdatesOfCustomerPendingFlagStatusAndKey) {
    NovaVenda();
    // Reads the row again at each call and shows NULL as N, so a column left alone can be told
    // from one set to empty.
    auto linha = [&] {
        return Valor(
            "SELECT coalesce(id_pessoa_fk,'N') || '|' || coalesce(cpf_cnpj,'N') || '|' || pendente || '|' || "
            "coalesce(status,'N') FROM pdv_cupom_fiscal WHERE num_cupom = 1");
    };
    cupom.pendente = true;
    EXPECT_TRUE(dm.AtualizaCupom(&cupom, nullptr, '*', 15, -1).ok());
    EXPECT_EQ(linha(), "15|N|1|N");
    cupom.pendente = false;
    // The customer stays 15 although 0 is passed; only the pending flag changes.
    EXPECT_TRUE(dm.AtualizaCupom(&cupom, nullptr, '*', 0, 0).ok());
    EXPECT_EQ(linha(), "15|N|0|N");
    EXPECT_TRUE(dm.AtualizaCupom(&cupom, nullptr, 'X', 20, 12345678909).ok());
    EXPECT_EQ(linha(), "20|12345678909|0|X");

    TSQLCupom outro;
    // Number 77 has no row, which gives a different error from a record that has no number at all.
    outro.num_cupom = 77;
    EXPECT_EQ(dm.AtualizaCupom(&outro, nullptr, 'X', -1, -1), Status::DataError("Cupom em branco!"));
    outro.num_cupom = 0;
    EXPECT_EQ(dm.AtualizaCupom(&outro, nullptr, 'X', -1, -1), Status::DataError("Cupom sem número"));
    EXPECT_EQ(dm.AtualizaCupom(nullptr, nullptr, 'X', -1, -1), Status::DataError("Cupom sem número"));
    // A back-office record without an access key yields no sale number, so it is refused whatever
    // the status argument.
    TRetagCupom vazio;
    EXPECT_EQ(dm.AtualizaCupom(nullptr, &vazio, 'V', -1, -1), Status::DataError("Cupom sem número"));
    EXPECT_EQ(dm.AtualizaCupom(nullptr, &vazio, '*', -1, -1), Status::DataError("Cupom sem número"));
}

// No header exists beforehand, so the update has to create it. Issuer, station and number are cut
// out of the access key: series 007 becomes station 7 and 000000321 becomes sale 321.
TEST_F(SaleHeaderTest, HeaderIsBornFromTheBackOfficeRecordOfAnIssuedSale) {
    // Key: state 35, 2403, CNPJ, model 65, series 007, number 000000321.
    const std::string chave =
        std::string("35") + "2403" + "12345678000195" + "65" + "007" + "000000321" + "1" + "00000001" + "5";
    ASSERT_EQ(chave.size(), 44u);
    // Both spellings must end as {ABC}: braces are added when absent and letters are upper-cased,
    // so the opening id has one form in the table.
    for (const char* abertura : {"abc", "{abc}"}) {
        Executa("DELETE FROM pdv_cupom_fiscal");
        TRetagCupom r;
        r.chnfe = chave;
        r.abertura = abertura;
        r.emissao = "2024-03-15 10:00:00";
        // Expected as 12.34, which fits rounding a half to the even digit; rounding halves up
        // would give 12.35.
        r.valor = M("12.345");
        ASSERT_TRUE(dm.AtualizaCupom(nullptr, &r, 'V', -1, -1).ok()) << abertura;
        EXPECT_EQ(Valor("SELECT cnpj_emit || '|' || num_pdv || '|' || data_abertura_fk || '|' || id_abertura_fk || "
                        "'|' || valor_cupom || '|' || chave_acesso_fk || '|' || status FROM pdv_cupom_fiscal "
                        "WHERE num_cupom = 321"),
                  "12345678000195|7|2024-03-15 10:00:00|{ABC}|12.34|" + chave + "|V")
            << abertura;
    }
}

TEST_F(SaleHeaderTest, FreightModeAndValue) {
    NovaVenda();
    // The value is rounded to cents before it is stored: 7.555 becomes 7.56, the even neighbour.
    EXPECT_TRUE(dm.AtualizaCupomFrete(1, 9, M("7.555")).ok());
    EXPECT_EQ(Valor("SELECT mod_frete || '|' || vfrete FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "9|7.56");
}

}  // namespace
}  // namespace pdv
