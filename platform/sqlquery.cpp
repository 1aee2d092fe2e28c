/*
 * Compiles one SQL statement, binds its parameters and walks its rows through the sqlite3 C API.
 * The constructor opens the connection when needed; values are then bound, Step is called until it
 * answers false, and Reset comes before binding for another run. Failures to prepare, bind or step
 * leave as the SqlError that FalhaSql builds.
 */
#include "platform/sqlquery.h"

#include <sqlite3.h>

#include "platform/sqlconnection.h"
#include "platform/strutils.h"

namespace pdv {

SqlQuery::SqlQuery(SqlConnection& con, std::string_view sql) : con_(con) {
    sqlite3* db = con_.Handle();
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw FalhaSql(db, rc);
    }
    // A text that is blank or holds only a comment compiles to no statement, yet the engine
    // answers SQLITE_OK.
    if (!stmt_)
        throw SqlError("Comando SQL vazio (erro do programa)");
}

SqlQuery::~SqlQuery() { sqlite3_finalize(stmt_); }

void SqlQuery::Check(int rc) {
    if (rc != SQLITE_OK)
        throw FalhaSql(sqlite3_db_handle(stmt_), rc);
}

SqlQuery& SqlQuery::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

SqlQuery& SqlQuery::Bind(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

SqlQuery& SqlQuery::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the engine copy the text, so the caller's buffer may go before Step.
    Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqlQuery& SqlQuery::BindNull(int index) {
    Check(sqlite3_bind_null(stmt_, index));
    return *this;
}

bool SqlQuery::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // FalhaSql reads the connection's last error, so it runs before the reset makes another engine
    // call.
    SqlError falha = FalhaSql(sqlite3_db_handle(stmt_), rc);
    sqlite3_reset(stmt_);
    throw falha;
}

void SqlQuery::Execute() {
    while (Step()) {
    }
}

void SqlQuery::Reset() { sqlite3_reset(stmt_); }

int SqlQuery::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqlQuery::ColumnName(int col) const {
    const char* name = sqlite3_column_name(stmt_, col);
    return name ? name : "";
}

int SqlQuery::ColumnIndex(std::string_view name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameText(ColumnName(i), name))
            return i;
    return -1;
}

int SqlQuery::ColumnType(int col) const { return sqlite3_column_type(stmt_, col); }

std::int64_t SqlQuery::AsInt64(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlQuery::AsDouble(int col) const { return sqlite3_column_double(stmt_, col); }

std::string SqlQuery::AsText(int col) const {
    const auto* text = sqlite3_column_text(stmt_, col);
    if (!text)
        return {};
    // The bytes are counted after the text call, which may convert the value to UTF-8; the count
    // keeps what follows a NUL inside the text.
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string SqlQuery::ExpandedSql() const {
    char* texto = sqlite3_expanded_sql(stmt_);
    if (!texto)
        return sqlite3_sql(stmt_);
    std::string resultado(texto);
    sqlite3_free(texto);
    return resultado;
}

// Looks in the main database only, not in attached ones, and the name must match in case too.
bool ExisteNoEsquema(SqlConnection& con, std::string_view tipo, std::string_view nome) {
    SqlQuery q(con, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
    q.Bind(1, tipo).Bind(2, nome);
    return q.Step();
}

}  // namespace pdv
