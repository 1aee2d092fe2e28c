#pragma once
// Reading the current row of a query by column name, the way the local
// records load their rows, and the text forms the local tables store.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/sqlquery.h"
#include "platform/status.h"

namespace pdv {

// Columns of the current row by name. NULL reads as 0, the empty text, a
// zero amount or day zero; a name the row lacks raises SqlError.
class LinhaSQL {
public:
    explicit LinhaSQL(const SqlQuery& q) : q_(q) {}

    std::string Texto(std::string_view coluna) const;
    std::int64_t Int64(std::string_view coluna) const;
    std::int32_t Int32(std::string_view coluna) const { return static_cast<std::int32_t>(Int64(coluna)); }
    // True when the column holds a number greater than 0.
    bool Positivo(std::string_view coluna) const;
    Money Valor(std::string_view coluna) const;
    // A text date-time in the machine format ("YYYY-MM-DD", optionally a
    // blank or "T" and the time); an empty text is day zero, any other text
    // that does not parse raises SqlError.
    DateTime DataHora(std::string_view coluna) const;

private:
    int Indice(std::string_view coluna) const;
    const SqlQuery& q_;
};

// Runs a query on the connection and hands every row to the reader (which
// may raise). "OK" when every row was read; otherwise the message as a
// failure, the rows read before it kept by the reader.
template <class Leitor>
Status LeLinhasSQL(SqlConnection& con, const std::string& sql, Leitor leitor) {
    try {
        SqlQuery q(con, sql);
        while (q.Step())
            leitor(q);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

// A date-time as the tables store it in text: "YYYY-MM-DD", then a blank and
// "hh:nn:ss" unless the time is exactly midnight.
std::string DataHoraMaquina(DateTime dataHora);

// An amount as SQL text with two decimals and a decimal point ("%.2f").
std::string ValorSQL(Money valor);

}  // namespace pdv
