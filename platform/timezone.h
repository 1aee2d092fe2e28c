#pragma once

#include "platform/datetime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

// How the UTC offset written after fiscal date-times is found.
enum TTimeZoneModoDeteccao : std::uint8_t {
    tzSistema,  // the operating system's current offset
    tzPCN,  // the offset of the state by the Brazilian rules (GetUTCUF)
    tzManual,  // the offset written in TimeZoneStr
};

// A time-zone setting. TimeZoneStr is empty in every mode but tzManual.
class TTimeZoneConf {
public:
    TTimeZoneModoDeteccao ModoDeteccao() const { return modo_; }
    const std::string& TimeZoneStr() const { return timeZoneStr_; }

    // A different mode is stored; tzSistema and tzPCN empty TimeZoneStr,
    // tzManual fills an empty TimeZoneStr with GetUTCSistema().
    void SetModoDeteccao(TTimeZoneModoDeteccao modo);
    // Outside tzManual the text stays empty whatever is given. In tzManual a
    // blank value takes GetUTCSistema(); any other must be an offset such as
    // "-03:00" with hours from -11 to +14 and minutes from 0 to 59, else
    // std::runtime_error is thrown with the rule broken and the old value stays.
    void SetTimeZoneStr(const std::string& valor);
    // Copies both properties as they are.
    void Assign(const TTimeZoneConf& origem);

private:
    TTimeZoneModoDeteccao modo_ = tzSistema;
    std::string timeZoneStr_;
};

// The process-wide setting used by GetUTC (created on first use). It is
// read and written on the user-interface thread only.
TTimeZoneConf& TimeZoneConfGlobal();

// The operating system's current offset: "+" or "-" (minus west of UTC),
// two hour digits, ":" and two minute digits.
std::string GetUTCSistema();

// The offset of a state (sigla) at a local date-time by the Brazilian rules:
// AM, RR, RO, MT, MS -04:00; AC -05:00; the other states and any unknown
// text -03:00; "90", "91" and the empty text count as DF. Within a
// daylight-saving period the states that kept it (MT, MS, GO, MG, ES, RJ,
// SP, PR, SC, RS, DF) are one hour ahead.
std::string GetUTCUF(std::string_view uf, DateTime dataHora);

// The offset by a setting's mode: the system's, the state's or the manual one.
std::string GetUTC(std::string_view uf, DateTime dataHora, const TTimeZoneConf& conf);
// The same with the process-wide setting.
std::string GetUTC(std::string_view uf, DateTime dataHora);

// An offset text ("-03:00") as minutes west of UTC (180); 0 when malformed.
int OffsetParaMinutosOeste(std::string_view offset);
// A date-time at the given offset ("-03:00") converted to UTC.
DateTime DataHoraParaUTC(DateTime dataHora, std::string_view offset);

// Brazilian daylight saving, which applied up to February 2019.
bool EmHorarioDeVerao(std::string_view uf, DateTime dataHora);
// Start of the period beginning in the year: the third Sunday of October,
// the first Sunday of November in 2018, none (a zero date) from 2019 on.
DateTime InicioHorarioDeVerao(int ano);
// End of the period ending in the year: the third Sunday of February, a week
// later when that is the Sunday of Carnival; none (a zero date) from 2020 on.
DateTime FimHorarioDeVerao(int ano);
DateTime PrimeiroDomingo(int ano, int mes);
DateTime TerceiroDomingo(int ano, int mes);
DateTime TercaDeCarnaval(int ano);  // Easter Sunday minus 47 days
DateTime DomingoDePascoa(int ano);  // Gregorian computus

}  // namespace pdv
