/*
 * Converts result columns into amounts and dates, and keeps one compiled statement per SQL text.
 * Prepara gets the connection's handle, starts an empty cache when that handle is new, and hands
 * out the cached statement reset. The constructor ties Limpa to the connection's closing, so the
 * connection must outlive this object.
 */
#include "store/comandospreparados.h"

#include <sqlite3.h>

#include "platform/formatsettings.h"
#include "platform/strutils.h"

namespace pdv {

Money ValorColuna(const SqlQuery& q, int coluna) {
    switch (q.ColumnType(coluna)) {
        case SQLITE_INTEGER:
            return Money::FromInt(q.AsInt64(coluna));
        case SQLITE_FLOAT:
            try {
                return Money::FromDouble(q.AsDouble(coluna));
            } catch (const std::out_of_range&) {
                // A real too large for an amount reads as zero instead of raising.
                return Money();
            }
        case SQLITE_NULL:
            return Money();
        default:
            return Money::ParseOr(q.AsText(coluna), FormatSettings::Machine(), Money());
    }
}

DateTime DataHoraColuna(const SqlQuery& q, int coluna) {
    switch (q.ColumnType(coluna)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const double dias = q.AsDouble(coluna);
            // The range is tested first, so a stray number becomes the empty date.
            return DateTime::InRange(dias) ? DateTime(dias) : DateTime();
        }
        case SQLITE_NULL:
            return DateTime();
        default: {
            const auto lido = DateTime::ParseDateTime(q.AsText(coluna), FormatSettings::Machine());
            return lido ? *lido : DateTime();
        }
    }
}

ComandosPreparados::ComandosPreparados(SqlConnection& con, std::int64_t mmapSize) : con_(con), mmapSize_(mmapSize) {
    // SQLite will not fully close a connection that still has unfinalized statements.
    con_.SetBeforeClose([this] { Limpa(); });
}

// The hook holds this object's address, so it must not remain.
ComandosPreparados::~ComandosPreparados() { con_.SetBeforeClose(nullptr); }

void ComandosPreparados::Limpa() {
    cache_.clear();
    handle_ = nullptr;
}

SqlQuery& ComandosPreparados::Prepara(std::string_view sql) {
    sqlite3* atual = con_.Handle();
    // The cache is emptied when the connection closes, so a different
    // handle here is the first use of a new one.
    if (atual != handle_) {
        cache_.clear();
        handle_ = atual;
        if (mmapSize_ > 0) {
            try {
                con_.Exec(Format("PRAGMA mmap_size = %lld", static_cast<long long>(mmapSize_)));
            } catch (const SqlError&) {
                // Reading through the page cache works as well, only slower.
            }
        }
    }
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(std::string(sql), std::make_unique<SqlQuery>(con_, sql)).first;
    // Uses of the same SQL share one statement, so a nested use would restart the outer one.
    it->second->Reset();
    return *it->second;
}

}  // namespace pdv
