/*
 * Checks the Brazilian calendar and offset rules, where results build on one another: Easter
 * places Carnival, Carnival can delay the end of summer time, and summer time shifts the offset of
 * some states. The rest covers how TTimeZoneConf chooses between the system zone, the state table
 * and a manual offset. Tests whose result depends on the process zone hold a ZonaDoSistema while
 * they run, so they do not depend on the machine's own setting.
 */
#include "platform/timezone.h"
#include "testsupport/zonadosistema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace pdv {
namespace {

// Dereferences the result of Encode unchecked, so the arguments must form a real date; without h
// and n the time is midnight.
DateTime D(int y, int m, int d, int h = 0, int n = 0) { return *DateTime::Encode(y, m, d, h, n); }

using testing::ZonaDoSistema;

TEST(PascoaTest, GregorianComputusForEveryYear) {
    // 22 March (1818) and 25 April (2038) are the earliest and latest dates Easter can fall on.
    struct Caso {
        int ano, mes, dia;
    };
    // Including the years where the plain Gauss formula misses its exceptions.
    const Caso casos[] = {{1954, 4, 18}, {1981, 4, 19}, {2049, 4, 18}, {2076, 4, 19}, {2012, 4, 8}, {2024, 3, 31},
                          {2025, 4, 20}, {2000, 4, 23}, {2019, 4, 21}, {1818, 3, 22}, {2038, 4, 25}};
    for (const Caso& c : casos)
        EXPECT_EQ(DomingoDePascoa(c.ano), D(c.ano, c.mes, c.dia)) << c.ano;
    // Carnival Tuesday is 47 days before Easter: 31 March 2024 less 47 days is 13 February.
    EXPECT_EQ(TercaDeCarnaval(2024), D(2024, 2, 13));
}

TEST(HorarioDeVeraoTest, PeriodLimits) {
    // The month opens on a Sunday here, so the first day itself must count.
    EXPECT_EQ(PrimeiroDomingo(2024, 9), D(2024, 9, 1));
    EXPECT_EQ(TerceiroDomingo(2017, 10), D(2017, 10, 15));
    EXPECT_EQ(InicioHorarioDeVerao(2017), D(2017, 10, 15));
    // From 2018 the start is the first Sunday of November instead of the third of October; from
    // 2019 there is no period, told by a zero date.
    EXPECT_EQ(InicioHorarioDeVerao(2018), D(2018, 11, 4));
    EXPECT_TRUE(InicioHorarioDeVerao(2019).IsZero());
    // 19 February 2012 was the Sunday of Carnival: the period ran a week longer.
    EXPECT_EQ(FimHorarioDeVerao(2012), D(2012, 2, 26));
    // The argument is the year in which the period ends: 2019 closes the one begun in November
    // 2018, and 2020 has none to close.
    EXPECT_EQ(FimHorarioDeVerao(2019), D(2019, 2, 17));
    EXPECT_TRUE(FimHorarioDeVerao(2020).IsZero());

    EXPECT_TRUE(EmHorarioDeVerao("SP", D(2017, 10, 15)));  // the whole first day
    EXPECT_FALSE(EmHorarioDeVerao("SP", D(2017, 10, 14, 23, 59)));
    EXPECT_TRUE(EmHorarioDeVerao("SP", D(2018, 2, 18)));  // end day at midnight only
    EXPECT_FALSE(EmHorarioDeVerao("SP", D(2018, 2, 18, 0, 1)));
    // Inside the period, but this state does not take part.
    EXPECT_FALSE(EmHorarioDeVerao("BA", D(2018, 1, 15)));
    EXPECT_FALSE(EmHorarioDeVerao("SP", D(2020, 1, 15)));
}

TEST(GetUTCUFTest, StateOffsets) {
    struct Caso {
        const char* uf;
        DateTime quando;
        const char* offset;
    };
    // Dates in January 2018 fall in summer time and those in 2020 do not, so SP and MT move by an
    // hour while AM and AC stay. "91" and an empty state give the same as SP on that day; an
    // unknown state gives -03:00 without the summer hour.
    const Caso casos[] = {
        {"SP", D(2018, 1, 15), "-02:00"}, {"SP", D(2020, 1, 15), "-03:00"}, {"MT", D(2018, 1, 15), "-03:00"},
        {"AM", D(2018, 1, 15), "-04:00"}, {"MT", D(2020, 1, 15), "-04:00"}, {"BA", D(2018, 1, 15), "-03:00"},
        {"AC", D(2018, 1, 15), "-05:00"}, {"AC", D(2020, 7, 1), "-05:00"},  {"91", D(2018, 1, 15), "-02:00"},
        {"", D(2018, 1, 15), "-02:00"},   {"XX", D(2018, 1, 15), "-03:00"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(GetUTCUF(c.uf, c.quando), c.offset) << c.uf;
}

TEST(GetUTCTest, FollowsTheSettingMode) {
    ZonaDoSistema saoPaulo("America/Sao_Paulo");
    TTimeZoneConf conf;
    EXPECT_EQ(GetUTC("AM", D(2024, 1, 1), conf), "-03:00");  // the system zone
    conf.SetModoDeteccao(tzPCN);
    EXPECT_EQ(GetUTC("AM", D(2024, 1, 1), conf), "-04:00");
    // The mode comes first, because an offset set in another mode is dropped.
    conf.SetModoDeteccao(tzManual);
    conf.SetTimeZoneStr("+05:30");
    EXPECT_EQ(GetUTC("AM", D(2024, 1, 1), conf), "+05:30");
}

TEST(GetUTCTest, SystemOffsetFollowsTheProcessZone) {
    {
        // Each zone lives in its own block, so it is gone before the next one is set.
        ZonaDoSistema zona("America/Sao_Paulo");
        EXPECT_EQ(GetUTCSistema(), "-03:00");
    }
    {
        ZonaDoSistema zona("Asia/Kolkata");
        EXPECT_EQ(GetUTCSistema(), "+05:30");
    }
    {
        ZonaDoSistema zona("UTC");
        EXPECT_EQ(GetUTCSistema(), "+00:00");
    }
    {
        ZonaDoSistema zona("America/St_Johns");  // -03:30 or -02:30, never whole hours
        std::string offset = GetUTCSistema();
        EXPECT_EQ(offset.substr(3), ":30");
        EXPECT_EQ(offset[0], '-');
    }
}

TEST(GetUTCTest, OffsetConversions) {
    // The sign is turned round: the result is the minutes to add to local time to reach UTC. For
    // +05:30 that is -(5 * 60 + 30) = -330.
    EXPECT_EQ(OffsetParaMinutosOeste("-03:00"), 180);
    EXPECT_EQ(OffsetParaMinutosOeste("+05:30"), -330);
    // 22:00 plus 180 minutes passes midnight, so the date moves too.
    EXPECT_EQ(DataHoraParaUTC(D(2024, 1, 1, 22, 0), "-03:00"), D(2024, 1, 2, 1, 0));
}

TEST(TTimeZoneConfTest, ManualOffsetRules) {
    ZonaDoSistema saoPaulo("America/Sao_Paulo");
    TTimeZoneConf conf;
    conf.SetTimeZoneStr("-03:00");
    EXPECT_EQ(conf.TimeZoneStr(), "");  // not manual: stays empty
    conf.SetModoDeteccao(tzManual);
    EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // filled with the system offset
    conf.SetTimeZoneStr("+14:00");
    EXPECT_EQ(conf.TimeZoneStr(), "+14:00");

    struct Erro {
        const char* valor;
        const char* mensagem;
    };
    // Each text passes the checks made before the one it is meant to fail: "-030:0" has six
    // characters and a sign, so it gets as far as the colon. An hour that is not a number gets the
    // range message.
    const Erro erros[] = {
        {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"+03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-0300", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"003:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-030:0", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+1a:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
    };
    for (const Erro& e : erros) {
        try {
            conf.SetTimeZoneStr(e.valor);
            // Reached only when the call did not throw.
            ADD_FAILURE() << e.valor << " accepted";
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ(ex.what(), e.mensagem);
        }
        // A refused text leaves the earlier offset in place.
        EXPECT_EQ(conf.TimeZoneStr(), "+14:00");
    }
    // In manual mode a blank text means the system offset, not an empty one.
    conf.SetTimeZoneStr("  ");
    EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

    TTimeZoneConf copia;
    copia.Assign(conf);
    EXPECT_EQ(copia.ModoDeteccao(), tzManual);
    EXPECT_EQ(copia.TimeZoneStr(), "-03:00");
    // Leaving manual mode clears the offset.
    conf.SetModoDeteccao(tzPCN);
    EXPECT_EQ(conf.TimeZoneStr(), "");
}

}  // namespace
}  // namespace pdv
