/*
 * Reads columns of a query's current row by name, and writes dates and amounts in the text form
 * the tables store. Every reader resolves the name through Indice first; Int64, Positivo and
 * DataHora then choose the conversion by the type of the value in this row, which in SQLite can
 * differ from row to row.
 */
#include "store/linhasql.h"

#include <sqlite3.h>

#include "platform/formatsettings.h"
#include "platform/sqlconnection.h"
#include "platform/strutils.h"
#include "store/comandospreparados.h"

namespace pdv {

int LinhaSQL::Indice(std::string_view coluna) const {
    const int i = q_.ColumnIndex(coluna);
    if (i < 0)
        throw SqlError(Format("Campo \"%.*s\" não encontrado", static_cast<int>(coluna.size()), coluna.data()));
    return i;
}

std::string LinhaSQL::Texto(std::string_view coluna) const { return q_.AsText(Indice(coluna)); }

std::int64_t LinhaSQL::Int64(std::string_view coluna) const {
    const int i = Indice(coluna);
    // A real is cut toward zero: 2.9 gives 2.
    if (q_.ColumnType(i) == SQLITE_FLOAT)
        return static_cast<std::int64_t>(q_.AsDouble(i));
    return q_.AsInt64(i);
}

bool LinhaSQL::Positivo(std::string_view coluna) const {
    const int i = Indice(coluna);
    // Compared as a real, so 0.5 is positive although Int64 gives 0 for it.
    if (q_.ColumnType(i) == SQLITE_FLOAT)
        return q_.AsDouble(i) > 0.0;
    return q_.AsInt64(i) > 0;
}

Money LinhaSQL::Valor(std::string_view coluna) const { return ValorColuna(q_, Indice(coluna)); }

DateTime LinhaSQL::DataHora(std::string_view coluna) const {
    const int i = Indice(coluna);
    // A number is taken directly as the DateTime value; NULL goes on to the text path and ends as
    // day zero.
    if (q_.ColumnType(i) == SQLITE_FLOAT || q_.ColumnType(i) == SQLITE_INTEGER)
        return DateTime(q_.AsDouble(i));
    std::string texto = Trim(q_.AsText(i));
    if (texto.empty())
        return DateTime();
    // The back office writes a "T" between date and time and may add
    // fractions or a zone after the seconds.
    if (texto.size() > 10 && texto[10] == 'T')
        texto[10] = ' ';
    if (texto.size() > 19)
        texto.resize(19);
    const auto lido = DateTime::ParseDateTime(texto, FormatSettings::Machine());
    if (!lido)
        throw SqlError(Format("\"%s\" não é uma data-hora válida", texto.c_str()));
    return *lido;
}

std::string DataHoraMaquina(DateTime dataHora) {
    const auto p = dataHora.ToParts();
    // Fractions of a second are not tested, so they do not bring the time part back.
    if (p.hour == 0 && p.minute == 0 && p.second == 0)
        return dataHora.Format("yyyy-mm-dd");
    return dataHora.Format("yyyy-mm-dd hh:nn:ss");
}

std::string ValorSQL(Money valor) { return valor.ToFixed(2, FormatSettings::Machine()); }

}  // namespace pdv
