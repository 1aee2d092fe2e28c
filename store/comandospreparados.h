#pragma once
// Statements prepared once per connection and kept while it stays open: the
// look-ups and row operations of a sale run many times a minute, and
// compiling their SQL each time costs more than running it. Values are always
// bound, never written into the SQL text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"

struct sqlite3;

namespace pdv {

// An amount bound as the number that "%.2f" / "%.4f" of it would write:
// rounded half to even to that many decimals.
struct Decimais2 {
    Money valor;
};
struct Decimais4 {
    Money valor;
};

inline void BindValor(SqlQuery& q, int i, std::int64_t v) { q.Bind(i, v); }
inline void BindValor(SqlQuery& q, int i, std::int32_t v) { q.Bind(i, static_cast<std::int64_t>(v)); }
inline void BindValor(SqlQuery& q, int i, std::string_view v) { q.Bind(i, v); }
inline void BindValor(SqlQuery& q, int i, const std::string& v) { q.Bind(i, std::string_view(v)); }
inline void BindValor(SqlQuery& q, int i, const char* v) { q.Bind(i, std::string_view(v)); }
inline void BindValor(SqlQuery& q, int i, Decimais2 v) { q.Bind(i, v.valor.RoundTo(2).ToDouble()); }
inline void BindValor(SqlQuery& q, int i, Decimais4 v) { q.Bind(i, v.valor.ToDouble()); }

template <class... A>
void BindTodos(SqlQuery& q, const A&... valores) {
    int i = 0;
    (BindValor(q, ++i, valores), ...);
}

// The values of a statement whose columns are chosen at run time, in the
// order of their parameters.
using ValorParametro = std::variant<std::int64_t, std::string>;
// Binds them to the parameters from primeiro on; the next parameter's number.
inline int BindValores(SqlQuery& q, int primeiro, const std::vector<ValorParametro>& valores) {
    for (const ValorParametro& v : valores)
        std::visit([&](const auto& valor) { BindValor(q, primeiro++, valor); }, v);
    return primeiro;
}

// A column read as an amount: integers and reals as numbers, a text in the
// machine format, NULL or anything unreadable as 0.
Money ValorColuna(const SqlQuery& q, int coluna);
// A column holding a date or a date-time: "YYYY-MM-DD[ HH:NN:SS]" text, or
// the day number; 0 when empty or unreadable.
DateTime DataHoraColuna(const SqlQuery& q, int coluna);

class ComandosPreparados {
public:
    // mmap_size applied to every new handle of the connection (0 leaves the
    // engine's default). The statements go whenever the connection closes.
    ComandosPreparados(SqlConnection& con, std::int64_t mmapSize);
    ~ComandosPreparados();
    ComandosPreparados(const ComandosPreparados&) = delete;
    ComandosPreparados& operator=(const ComandosPreparados&) = delete;

    // A statement in use: reset when it goes, so no read stays open on the
    // connection between operations.
    class Uso {
    public:
        explicit Uso(SqlQuery& q) : q_(&q) {}
        ~Uso() { q_->Reset(); }
        Uso(const Uso&) = delete;
        Uso& operator=(const Uso&) = delete;
        SqlQuery* operator->() const { return q_; }
        SqlQuery& operator*() const { return *q_; }

    private:
        SqlQuery* q_;
    };

    // The statement for this SQL text with the values bound, prepared on its
    // first use on the connection's current handle (the connection opens when
    // needed). Raises SqlError when it does not compile.
    template <class... A>
    Uso Comando(std::string_view sql, const A&... valores) {
        SqlQuery& q = Prepara(sql);
        BindTodos(q, valores...);
        return Uso(q);
    }

    // Reading every row: the last row's first column, nullopt without rows.
    // Raise SqlError like Comando and the steps.
    template <class... A>
    std::optional<std::int64_t> Inteiro(std::string_view sql, const A&... valores) {
        auto q = Comando(sql, valores...);
        std::optional<std::int64_t> r;
        while (q->Step())
            r = q->AsInt64(0);
        return r;
    }
    template <class... A>
    std::optional<Money> Valor(std::string_view sql, const A&... valores) {
        auto q = Comando(sql, valores...);
        std::optional<Money> r;
        while (q->Step())
            r = ValorColuna(*q, 0);
        return r;
    }
    template <class... A>
    std::optional<std::string> Texto(std::string_view sql, const A&... valores) {
        auto q = Comando(sql, valores...);
        std::optional<std::string> r;
        while (q->Step())
            r = q->AsText(0);
        return r;
    }
    // The same reads for callers that take a default on any failure.
    template <class... A>
    std::int64_t InteiroOu(std::int64_t padrao, std::string_view sql, const A&... valores) {
        try {
            return Inteiro(sql, valores...).value_or(padrao);
        } catch (const std::exception&) {
            return padrao;
        }
    }
    template <class... A>
    Money ValorOu(Money padrao, std::string_view sql, const A&... valores) {
        try {
            return Valor(sql, valores...).value_or(padrao);
        } catch (const std::exception&) {
            return padrao;
        }
    }
    // Runs a statement that returns no rows; its text with the values, for
    // the log, goes to *texto when given (also when it fails).
    template <class... A>
    void Executa(std::string* texto, std::string_view sql, const A&... valores) {
        auto q = Comando(sql, valores...);
        if (texto)
            *texto = q->ExpandedSql();
        q->Execute();
    }

    // Drops every statement (also done by itself when the connection closes).
    void Limpa();

private:
    SqlQuery& Prepara(std::string_view sql);

    SqlConnection& con_;
    std::int64_t mmapSize_;
    sqlite3* handle_ = nullptr;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::unique_ptr<SqlQuery>, Hash, std::equal_to<>> cache_;
};

}  // namespace pdv
