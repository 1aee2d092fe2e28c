#pragma once
// A prepared statement with bound parameters and row access.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace pdv {

class SqlConnection;

class SqlQuery {
public:
    // Prepares the first statement of sql; raises SqlError when it does not
    // compile. Parameters are numbered from 1.
    SqlQuery(SqlConnection& con, std::string_view sql);
    ~SqlQuery();
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    SqlQuery& Bind(int index, std::int64_t value);
    SqlQuery& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    SqlQuery& Bind(int index, double value);
    SqlQuery& Bind(int index, std::string_view text);
    SqlQuery& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    SqlQuery& BindNull(int index);

    // Advances to the next row: true when there is one, false when the
    // statement is done. Raises SqlError on failure.
    bool Step();
    // Runs a statement that returns no rows.
    void Execute();
    // Back to before the first row; the bindings stay.
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int col) const;
    // Index of the named column (case-insensitive); -1 when absent.
    int ColumnIndex(std::string_view name) const;

    // Values of the current row, columns numbered from 0. The type is
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL;
    // NULL reads as 0, 0.0 or the empty text.
    int ColumnType(int col) const;
    std::int64_t AsInt64(int col) const;
    double AsDouble(int col) const;
    std::string AsText(int col) const;

    // The statement's text with the bound values written in, for the log.
    std::string ExpandedSql() const;

private:
    void Check(int rc);

    SqlConnection& con_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Whether con's schema holds an object of the type ("table", "trigger",
// "index", "view") named nome. Raises SqlError when it cannot be read.
bool ExisteNoEsquema(SqlConnection& con, std::string_view tipo, std::string_view nome);

}  // namespace pdv
