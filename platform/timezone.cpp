/*
 * Works out the UTC offset that belongs to a local date-time and converts such a time to UTC.
 * GetUTC picks the source by the setting's mode, and only the state rules look at the state and
 * the date. Those rules ask EmHorarioDeVerao, whose limits are Sundays computed from the calendar,
 * with Easter fixing Carnival. The setting behind TimeZoneConfGlobal is the only state shared
 * between calls.
 */
#include "platform/timezone.h"

#include "platform/strutils.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace pdv {

namespace {

DateTime Data(int ano, int mes, int dia) { return DateTime::Encode(ano, mes, dia).value_or(DateTime()); }

// 1899-12-31, day 1, was a Sunday.
bool EDomingo(DateTime d) {
    auto dias = static_cast<std::int64_t>(std::floor(d.ToDays()));
    // In C++ % keeps the sign of the dividend, so 7 is added to bring days before 0 into 0 to 6:
    // day -6 gives -6, then 1, a Sunday.
    return ((dias % 7) + 7) % 7 == 1;
}

bool IsDigito(char c) { return c >= '0' && c <= '9'; }

bool ContemSigla(std::string_view lista, std::string_view uf) {
    // The dots around the sigla stop partial matches; an empty one searches for "..", which no
    // list here holds.
    return lista.find("." + std::string(uf) + ".") != std::string_view::npos;
}

}  // namespace

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao modo) {
    if (modo == modo_)
        return;
    modo_ = modo;
    if (modo_ == tzManual) {
        // The system offset is taken once, at the switch; a later change of it is not followed.
        if (timeZoneStr_.empty())
            timeZoneStr_ = GetUTCSistema();
    } else {
        timeZoneStr_.clear();
    }
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& valor) {
    if (valor == timeZoneStr_)
        return;
    // The mode must already be tzManual when the text is set, or the value is dropped without an
    // exception.
    if (modo_ != tzManual) {
        timeZoneStr_.clear();
        return;
    }
    if (Trim(valor).empty()) {
        timeZoneStr_ = GetUTCSistema();
        return;
    }
    if (valor.size() != 6)
        throw std::runtime_error("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    if (valor[0] != '+' && valor[0] != '-')
        throw std::runtime_error("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
    if (valor[3] != ':')
        throw std::runtime_error("Quarto caractere deve ser \":\". Ex: -03:00");
    auto doisDigitos = [&](std::size_t pos, int& numero) {
        if (!IsDigito(valor[pos]) || !IsDigito(valor[pos + 1]))
            return false;
        numero = (valor[pos] - '0') * 10 + (valor[pos + 1] - '0');
        return true;
    };
    int horas = 0, minutos = 0;
    bool horasOk = doisDigitos(1, horas);
    // The sign goes on before the range test because the limits differ: "-12:00" is refused,
    // "+12:00" accepted.
    if (valor[0] == '-')
        horas = -horas;
    if (!horasOk || horas < -11 || horas > 14)
        throw std::runtime_error("Hora deve estar entre -11 a +14. Ex: -03:00");
    if (!doisDigitos(4, minutos) || minutos > 59)
        throw std::runtime_error("Minuto deve estar entre 0 a 59. Ex: -03:00");
    timeZoneStr_ = valor;
}

void TTimeZoneConf::Assign(const TTimeZoneConf& origem) {
    modo_ = origem.modo_;
    timeZoneStr_ = origem.timeZoneStr_;
}

TTimeZoneConf& TimeZoneConfGlobal() {
    static TTimeZoneConf conf;
    return conf;
}

std::string GetUTCSistema() {
    std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    // tm_gmtoff counts seconds east of UTC, daylight saving included; -12600 becomes 210 minutes
    // and "-03:30".
    long segundos = local.tm_gmtoff;
    char sinal = segundos < 0 ? '-' : '+';
    long minutos = std::labs(segundos) / 60;
    return Format("%c%02ld:%02ld", sinal, minutos / 60, minutos % 60);
}

std::string GetUTCUF(std::string_view uf, DateTime dataHora) {
    std::string sigla(uf);
    if (sigla.empty() || sigla == "90" || sigla == "91")
        sigla = "DF";
    bool verao = EmHorarioDeVerao(sigla, dataHora);
    if (ContemSigla(".AM.RR.RO.MT.MS.", sigla))
        return verao ? "-03:00" : "-04:00";
    if (ContemSigla(".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF.", sigla))
        return verao ? "-02:00" : "-03:00";
    if (sigla == "AC")
        return "-05:00";
    return "-03:00";
}

std::string GetUTC(std::string_view uf, DateTime dataHora, const TTimeZoneConf& conf) {
    switch (conf.ModoDeteccao()) {
        case tzPCN:
            return GetUTCUF(uf, dataHora);
        case tzManual:
            return conf.TimeZoneStr();
        case tzSistema:
            break;
    }
    return GetUTCSistema();
}

std::string GetUTC(std::string_view uf, DateTime dataHora) { return GetUTC(uf, dataHora, TimeZoneConfGlobal()); }

int OffsetParaMinutosOeste(std::string_view offset) {
    if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':')
        return 0;
    int horas = StrToIntDef(offset.substr(1, 2), 0);
    int minutos = StrToIntDef(offset.substr(4, 2), 0);
    // The size without the sign. Minutes west are positive, so "+05:30" gives 330 here and returns
    // -330.
    int leste = horas * 60 + minutos;
    return offset[0] == '-' ? leste : -leste;
}

DateTime DataHoraParaUTC(DateTime dataHora, std::string_view offset) {
    return dataHora.AddSeconds(static_cast<std::int64_t>(OffsetParaMinutosOeste(offset)) * 60);
}

bool EmHorarioDeVerao(std::string_view uf, DateTime dataHora) {
    DateTime::Parts p = dataHora.ToParts();
    // A period runs over the new year, so January 2018 belongs to the one begun in 2017.
    int anoInicio = p.month >= 10 ? p.year : p.year - 1;
    if (InicioHorarioDeVerao(anoInicio) > dataHora)
        return false;
    if (FimHorarioDeVerao(anoInicio + 1) < dataHora)
        return false;
    return ContemSigla(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.", uf);
}

DateTime InicioHorarioDeVerao(int ano) {
    if (ano >= 2019)
        return DateTime();
    if (ano == 2018)
        return PrimeiroDomingo(2018, 11);
    return TerceiroDomingo(ano, 10);
}

DateTime FimHorarioDeVerao(int ano) {
    if (ano >= 2020)
        return DateTime();
    DateTime fim = TerceiroDomingo(ano, 2);
    // In 2015 Easter fell on 5 April, so Carnival Sunday was 15 February, also the third Sunday,
    // and the end moves to the 22nd.
    if (fim == TercaDeCarnaval(ano).AddDays(-2))
        fim = fim.AddDays(7);
    return fim;
}

DateTime PrimeiroDomingo(int ano, int mes) {
    for (int dia = 1; dia <= 7; ++dia) {
        DateTime d = Data(ano, mes, dia);
        if (EDomingo(d))
            return d;
    }
    return DateTime();
}

DateTime TerceiroDomingo(int ano, int mes) { return PrimeiroDomingo(ano, mes).AddDays(14); }

DateTime TercaDeCarnaval(int ano) { return DomingoDePascoa(ano).AddDays(-47); }

DateTime DomingoDePascoa(int ano) {
    // The anonymous Gregorian computus (Meeus/Jones/Butcher), valid for
    // every Gregorian year.
    int a = ano % 19;
    int b = ano / 100;
    int c = ano % 100;
    int d = b / 4;
    int e = b % 4;
    int f = (b + 8) / 25;
    int g = (b - f + 1) / 3;
    int h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4;
    int k = c % 4;
    // h is at most 29 and k at most 3, so the 32 keeps the dividend from going negative.
    int l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    // The quotient is the month and the remainder the day less one: for 2015, h = 13, l = 1 and m
    // = 0 give 128, so month 4, day 5.
    int mes = (h + l - 7 * m + 114) / 31;
    int dia = (h + l - 7 * m + 114) % 31 + 1;
    return Data(ano, mes, dia);
}

}  // namespace pdv
