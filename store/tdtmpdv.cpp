#include "store/tdtmpdv.h"

#include <sqlite3.h>

#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/tsqlpesquisa.h"

namespace pdv {

// The array's size is part of its type, so adding a table means raising the count here and in the
// class's declaration.
const std::array<const char*, 7> TManutencaoLoja::TabelasTransacionais = {
    "pdv_abertura",   "pdv_retirada",    "pdv_recarga_celular", "pdv_cupom_fiscal",
    "pdv_cupom_item", "pdv_cupom_pagto", "pdv_cupom_evento"};

namespace {

// Runs a query on the connection and hands every row to the reader; any
// failure (opening the file included) ends the reading quietly. False when
// it failed.
template <class Leitor>
bool LeLinhas(SqlConnection& con, const std::string& sql, Leitor leitor) {
    try {
        SqlQuery q(con, sql);
        while (q.Step())
            if (!leitor(q))
                break;
        // Also reached when the reader returned false to stop early: only an exception gives
        // false.
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TBancoLoja::TBancoLoja() {
    // SQLite leaves foreign keys unenforced unless each connection asks for them.
    conSQLite.SetForeignKeys(true);
    // The live file is this program's alone (one instance per station, and
    // the module closes it before another connection attaches it). Keeping
    // its lock spares every statement the system calls that take and drop
    // the lock and look for a hot journal, most of what a barcode look-up
    // costs.
    conSQLite.SetExclusiveLocking(true);
    // A commit is one sync of the log; closed, the file is whole by itself
    // for the swap, the backups and the connections that attach it.
    conSQLite.SetWriteAheadLog(true);
}

TBancoLoja::~TBancoLoja() = default;

TdtmPdv::TdtmPdv() = default;

TdtmPdv::~TdtmPdv() = default;

void TBancoLoja::DefineArquivos(const std::string& pasta) {
    const std::string base = IncludeTrailingPathDelimiter(pasta);
    DefineArquivos(base + NomeBancoLocal(), base + NomeBancoDados);
}

// Only sets the two paths; nothing is opened here.
void TBancoLoja::DefineArquivos(const std::string& arquivoLocal, const std::string& arquivoDados) {
    conSQLite.SetPath(arquivoLocal);
    cnxDados.SetPath(arquivoDados);
}

// The live database is named after the program: "/opt/pdv/caixa.exe" gives "caixa.db3". Renaming
// the program therefore points it to another file.
std::string TBancoLoja::NomeBancoLocal(const std::string& executavel) {
    return ChangeFileExt(ExtractFileName(executavel), ".db3");
}

std::string TBancoLoja::NomeBancoLocal() { return NomeBancoLocal(ExecutablePath()); }

std::int64_t TBancoLoja::LeVersaoSchema() {
    VersaoSchema = StrToInt64Def(PragmaGet("user_version"), 0);
    return VersaoSchema;
}

// Gathers lines until one ends in a semicolon, then runs them as one statement: "CREATE TABLE x
// (", "a INTEGER", ");" makes one Exec and a total of 1. A semicolon may therefore end a line only
// where its statement ends, and the last statement needs one. A failing statement throws to the
// caller, with the earlier ones already run.
int TManutencaoLoja::ExecutaDDL(SqlConnection& con, const std::vector<std::string>& linhas) {
    std::string pendente;
    int total = 0;
    for (const auto& linha : linhas) {
        pendente += linha;
        pendente += '\n';
        if (EndsWith(Trim(linha), ";")) {
            con.Exec(pendente);
            pendente.clear();
            ++total;
        }
    }
    return total;
}

void TBancoLoja::Informa(const std::string& texto, bool tambemNoLog) {
    if (AdicionaLog)
        AdicionaLog(texto);
    if (tambemNoLog)
        GravaLog(texto);
}

// padrao doubles as the result: each row overwrites it, so the last row counts, and with no row it
// comes back as it was given.
std::int64_t TBancoLoja::ConsultaInteiro(const std::string& sql, std::int64_t padrao) {
    LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        padrao = q.AsInt64(0);
        return true;
    });
    return padrao;
}

std::int32_t TBancoLoja::ConsultaInt32(const std::string& sql, std::int32_t padrao) {
    LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        padrao = static_cast<std::int32_t>(q.AsInt64(0));
        return true;
    });
    return padrao;
}

std::string TBancoLoja::ConsultaTexto(const std::string& sql, const std::string& padrao) {
    std::string resultado = padrao;
    LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        resultado = q.AsText(0);
        return true;
    });
    return resultado;
}

Money TBancoLoja::ConsultaValor(const std::string& sql, Money padrao) {
    LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        // SQLite types each value, not the column, so the same sum may arrive as integer or float
        // and is converted accordingly. NULL and unreadable text give zero; padrao stands only
        // when no row was read.
        switch (q.ColumnType(0)) {
            case SQLITE_INTEGER:
                padrao = Money::FromInt(q.AsInt64(0));
                break;
            case SQLITE_FLOAT:
                padrao = Money::FromDouble(q.AsDouble(0));
                break;
            case SQLITE_NULL:
                padrao = Money();
                break;
            default:
                padrao = Money::ParseOr(q.AsText(0), FormatSettings::Machine(), Money());
        }
        return true;
    });
    return padrao;
}

int TBancoLoja::ConsultaLista(const std::string& sql, std::vector<std::string>& lista) {
    lista.clear();
    const bool ok = LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        lista.push_back(q.AsText(0));
        return true;
    });
    // -1 sets a failed query apart from one with no rows, which gives 0. Rows read before the
    // failure stay in lista.
    return ok ? static_cast<int>(lista.size()) : -1;
}

DateTime TBancoLoja::MaxDataHora(const std::string& sql, DateTime padrao) {
    const FormatSettings fs = FormatSettings::Machine();
    LeLinhas(conSQLite, sql, [&](SqlQuery& q) {
        const std::string texto = q.AsText(0);
        GravaLog("str_data = " + texto);
        const auto lido = DateTime::ParseDateTime(texto, fs);
        // A text that is not a date ends the reading and leaves padrao as it stands.
        if (!lido)
            return false;
        padrao = *lido;
        return true;
    });
    return padrao;
}

Status TBancoLoja::PragmaSet(const std::string& nome, const std::string& valor) {
    const std::string sql = Format("PRAGMA %s = %s;", nome.c_str(), valor.c_str());
    try {
        // Some pragmas (foreign_keys) do nothing inside a transaction.
        if (conSQLite.InTransaction())
            conSQLite.Exec("END TRANSACTION");
        conSQLite.Exec(sql);
    } catch (const std::exception& e) {
        const std::string msg = Format("%s => %s", sql.c_str(), e.what());
        GravaLog(msg);
        return Status::Failure(msg);
    }
    return Status::Ok();
}

std::string TBancoLoja::PragmaGet(const std::string& nome) {
    std::string resultado;
    try {
        SqlQuery q(conSQLite, Format("PRAGMA %s;", nome.c_str()));
        while (q.Step())
            resultado = q.AsText(0);
    } catch (const std::exception& e) {
        return std::string("EXCEPTION: ") + e.what();
    }
    return resultado;
}

std::int64_t TManutencaoLoja::ContaMercadorias() {
    return ConsultaInteiro(Format("SELECT count(*) FROM %s", "pdv_mercadoria"), -1);
}

// A failure is only logged, so the caller carries on without learning of it.
void TManutencaoLoja::IndexaBusca(SqlConnection& con) {
    if (const Status st = TSQLPesquisa::IndexaProdutos(con); !st.ok())
        GravaLog(st.text());
}

// The search index's tables are left out of the count, so they cannot make up for missing ones.
// Eleven tables pass and ten do not; a failed query gives -1 and so false.
bool TManutencaoLoja::VerificaTabelas() {
    const std::int64_t n =
        ConsultaInteiro(Format("SELECT count(*) FROM sqlite_master WHERE type = %s AND name NOT LIKE %s",
                               QuotedStr("table").c_str(), QuotedStr("busca_mercadoria%").c_str()),
                        -1);
    GravaLog("VerificaTabelas: " + std::to_string(n));
    return n > 10;
}

}  // namespace pdv
