#pragma once
// Date-time texts of the fiscal XML and the UTC offsets of the states, with
// a time-zone setting of their own (separate from the process-wide one of
// the platform, which the document writers use).

#include "platform/datetime.h"
#include "platform/timezone.h"

#include <functional>
#include <string>
#include <string_view>

namespace pdv {

// The hour plus the minutes as a fraction (13:30 gives 13.5).
double HoraDecimal(DateTime dataHora);

// The UTC offset a date-time text ends with ("2024-01-05T08:07:06-03:00"
// gives "-03:00"); empty when it ends with none.
std::string FusoDaDataHora(std::string_view texto);

namespace pcnAuxiliar {

std::string DateTimeTodh(DateTime dataHora);  // 2024-01-05T08:07:06
std::string DateTimeTodhUTC(DateTime dataHora, std::string_view offset);  // ... followed by the offset
std::string DateTimeToDataHora(DateTime dataHora);  // 05012024080706

// The setting used by GetUTC here, created on first use.
TTimeZoneConf& TimeZoneConf();

// A conversion of a state's date-time that, when installed, answers
// ConverterDataHoraUF in place of the offset rules (nothing installs one by default).
using TConversorDataHoraUF = std::function<DateTime(const std::string& uf, std::string& offset, DateTime dataHora)>;
extern TConversorDataHoraUF ConversorDataHoraUF;

// The offset by this unit's setting: the system's, the state's or the manual one.
std::string GetUTC(std::string_view uf, DateTime dataHora);
using pdv::GetUTCSistema;
using pdv::GetUTCUF;

// The date-time unchanged with the state's offset (GetUTC), or the
// installed conversion's answer.
DateTime ConverterDataHoraUF(std::string_view uf, DateTime dataHora, std::string& offset);
DateTime ConverterDataHoraUF(int cUF, DateTime dataHora, std::string& offset);
DateTime ConverterDataHoraUF(std::string_view uf, DateTime dataHora);
DateTime ConverterDataHoraUF(int cUF, DateTime dataHora);

// DateTimeTodhUTC of the converted date-time with the state's offset.
std::string DateTimeWithTimeZone(DateTime dataHora, std::string_view uf);
std::string DateTimeWithTimeZone(DateTime dataHora, int cUF);

}  // namespace pcnAuxiliar
}  // namespace pdv
