/*
 * Writes date-times as fiscal text and pairs them with the UTC offset of a state. The
 * ConverterDataHoraUF overloads all lead to one, which either asks the installed
 * ConversorDataHoraUF or keeps the date-time and takes the offset from GetUTC.
 * DateTimeWithTimeZone then joins the two results. The converter and the time-zone setting are
 * global, so a change to either affects later calls.
 */
#include "fiscal/codes/pcnauxiliardatas.h"

#include "fiscal/codes/pcnauxiliar.h"

namespace pdv {

// Seconds are ignored: 13:30:59 still gives 13.5.
double HoraDecimal(DateTime dataHora) {
    DateTime::Parts p = dataHora.ToParts();
    return p.hour + p.minute / 60.0;
}

std::string FusoDaDataHora(std::string_view texto) {
    // The checks below count from the end, so trailing blanks must go first.
    while (!texto.empty() &&
           (texto.back() == ' ' || texto.back() == '\t' || texto.back() == '\r' || texto.back() == '\n'))
        texto.remove_suffix(1);
    const std::size_t n = texto.size();
    // Does no bounds check of its own; the length test that comes first in the condition keeps the
    // indexes valid.
    const auto digito = [&texto](std::size_t i) { return texto[i] >= '0' && texto[i] <= '9'; };
    // A time before it: "hh:nn" at least.
    if (n < 11 || (texto[n - 6] != '+' && texto[n - 6] != '-') || !digito(n - 5) || !digito(n - 4) ||
        texto[n - 3] != ':' || !digito(n - 2) || !digito(n - 1) ||
        texto.substr(0, n - 6).find(':') == std::string_view::npos)
        return {};
    return std::string(texto.substr(n - 6));
}

namespace pcnAuxiliar {

TConversorDataHoraUF ConversorDataHoraUF;

std::string DateTimeTodh(DateTime dataHora) { return dataHora.Format("yyyy-mm-dd'T'hh:nn:ss"); }

std::string DateTimeTodhUTC(DateTime dataHora, std::string_view offset) {
    return DateTimeTodh(dataHora) + std::string(offset);
}

std::string DateTimeToDataHora(DateTime dataHora) { return dataHora.Format("ddmmyyyyhhnnss"); }

TTimeZoneConf& TimeZoneConf() {
    static TTimeZoneConf conf;
    return conf;
}

std::string GetUTC(std::string_view uf, DateTime dataHora) { return pdv::GetUTC(uf, dataHora, TimeZoneConf()); }

DateTime ConverterDataHoraUF(std::string_view uf, DateTime dataHora, std::string& offset) {
    // The installed conversion must set offset itself, as nothing is written to it here.
    if (ConversorDataHoraUF)
        return ConversorDataHoraUF(std::string(uf), offset, dataHora);
    offset = pcnAuxiliar::GetUTC(uf, dataHora);
    return dataHora;
}

DateTime ConverterDataHoraUF(int cUF, DateTime dataHora, std::string& offset) {
    // Codes 90 and 91 arrive as "DF", and an unknown code as an empty uf.
    return ConverterDataHoraUF(CodigoUFparaUF(cUF), dataHora, offset);
}

DateTime ConverterDataHoraUF(std::string_view uf, DateTime dataHora) {
    // The offset is dropped, so without an installed conversion the caller gets its own date-time
    // back.
    std::string offset;
    return ConverterDataHoraUF(uf, dataHora, offset);
}

DateTime ConverterDataHoraUF(int cUF, DateTime dataHora) {
    std::string offset;
    return ConverterDataHoraUF(cUF, dataHora, offset);
}

std::string DateTimeWithTimeZone(DateTime dataHora, std::string_view uf) {
    std::string offset;
    // Time and offset come from the same call, so a conversion that shifts the hour is written
    // with its matching offset.
    DateTime convertida = ConverterDataHoraUF(uf, dataHora, offset);
    return DateTimeTodhUTC(convertida, offset);
}

std::string DateTimeWithTimeZone(DateTime dataHora, int cUF) {
    return DateTimeWithTimeZone(dataHora, CodigoUFparaUF(cUF));
}

}  // namespace pcnAuxiliar
}  // namespace pdv
