// Schema synchronisation of the live database with the back office's
// definition.
#include "records/retag_schema.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tsqlpesquisa.h"

namespace pdv {

namespace {

// Brings the tables of the local SQLite database to the definitions sent by the back office.
// InicializaSQLite runs the received DDL, creates the indexes below, then compares a digest of
// each stored definition with the received checksum and notes the tables that differ.
// AtualizaTabela rebuilds those one by one through a tmp_ table, each in a transaction of its own.
// The schema version is written last, after every rebuild has succeeded, so a run that stops
// earlier leaves the old version in place.
const char* const kIndices[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_retirada_fechamento ON pdv_retirada (id_abertura_fk) "
    "WHERE eh_fechamento > 0",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_abertura_abertura ON pdv_abertura (id_usuario_fk) "
    "WHERE fechada is null OR fechada = 0",
};

// Replacing one occurrence matters when a definition is turned into its tmp_ form: the table's own
// name comes first and changes, while a later REFERENCES "pdv_..." must keep its target. Without a
// match the text comes back unchanged.
std::string ReplaceFirst(const std::string& s, std::string_view de, std::string_view para) {
    const auto pos = s.find(de);
    if (pos == std::string::npos)
        return s;
    return s.substr(0, pos) + std::string(para) + s.substr(pos + de.size());
}

}  // namespace

std::string TManutencaoLoja::NormalizaSQL(const std::string& sql) {
    // SQLite keeps the statement in sqlite_master without IF NOT EXISTS, so the words are put back
    // before hashing. Text that already has them would get them twice, so this is meant for stored
    // definitions, not for lines of the received DDL.
    std::string s = ReplaceFirst(sql, "CREATE TABLE", "CREATE TABLE IF NOT EXISTS");
    // Line breaks go before double spaces because removing one can bring two spaces together: "a
    // \n b" becomes "a  b" and then "a b".
    s = ReplaceAll(s, "\n", "");
    return ReplaceAll(s, "  ", " ");
}

std::string TManutencaoLoja::DigestTabela(const std::string& sql) { return MD5Hex(NormalizaSQL(sql)); }

// A table without a checksum yields an empty text, which equals no MD5 digest, so InicializaSQLite
// treats that table as outdated.
std::string TManutencaoLoja::ChecksumTabela(const TRetagSchema& schema, const std::string& tabela) {
    for (const auto& c : schema.checksum)
        if (c.tabela == tabela)
            return c.digest;
    return {};
}

Status TManutencaoLoja::GravaUserVersion(std::int64_t versao) {
    // The version only ever rises: with 12 in place, 11 and 12 write nothing and still count as
    // success, while 13 is stored.
    if (versao <= VersaoSchema)
        return Status::Ok();
    Status st = PragmaSet("user_version", std::to_string(versao));
    // Once raised, it is the version a later synchronisation of the same run
    // compares with.
    if (st.ok())
        VersaoSchema = versao;
    return st;
}

std::vector<std::string> TManutencaoLoja::NomesColunas(SqlConnection& con, const std::string& esquema,
                                                       const std::string& tabela) {
    const std::string prefixo = esquema.empty() ? std::string() : esquema + ".";
    SqlQuery q(con, "PRAGMA " + prefixo + "table_info(" + QuotedStr(tabela) + ")");
    const int nome = q.ColumnIndex("name");
    std::vector<std::string> colunas;
    while (q.Step())
        colunas.push_back(q.AsText(nome));
    return colunas;
}

Status TManutencaoLoja::ColunasTabela(const std::string& tabela, std::vector<std::string>& colunas) {
    colunas.clear();
    // The step number ends up in the error text: (1) means that ending the transaction failed, (2)
    // that reading the columns did.
    int passo = 1;
    try {
        conSQLite.EndTransaction();
        passo = 2;
        colunas = NomesColunas(conSQLite, "", tabela);
        passo = 5;
    } catch (const std::exception& e) {
        return Status::Failure(Format("%s (%d)", e.what(), passo));
    }
    return Status::Ok();
}

// SQLite cannot change most of a table's definition in place, so a new table is created, filled,
// and renamed over the old one. ddlTemporaria must create the tmp_ counterpart of tabela and keep
// every copied column: one that is missing there makes the INSERT fail and undoes the rebuild.
// Columns new in the definition take their defaults.
Status TManutencaoLoja::AtualizaTabela(const std::string& tabela, const std::string& ddlTemporaria) {
    // Worded as a success, yet the table keeps its outdated definition.
    if (Trim(ddlTemporaria).empty())
        return Status::DataError("OK: SQL em branco para tabela " + tabela);
    if (!StartsWith(tabela, "pdv_"))
        return Status::DataError("Tabela inválida: " + tabela);
    // For example, pdv_mercadoria is rebuilt as tmp_mercadoria. The name must agree with the one
    // InicializaSQLite put into the DDL.
    const std::string temporaria = ReplaceFirst(tabela, "pdv_", "tmp_");
    GravaLog(Format("=== Atualizando %s...", tabela.c_str()));

    std::vector<std::string> colunas;
    const Status st = ColunasTabela(tabela, colunas);
    if (!st.ok())
        return {st.code(), "ColunasTabela(): " + st.text()};
    GravaLog(Format("=== Colunas: %d", static_cast<int>(colunas.size())));
    // The product table's "estrangeira" is never copied: it takes its default.
    std::vector<std::string> copiadas, citadas;
    for (const auto& c : colunas) {
        if (tabela == "pdv_mercadoria" && c == "estrangeira")
            continue;
        copiadas.push_back(c);
        citadas.push_back(QuotedIdent(c));
    }
    GravaLog("COLUNAS: " + Join(copiadas, ", "));
    // The same quoted list serves both sides of the INSERT ... SELECT, so values are matched by
    // column name even if the new definition orders them differently.
    const std::string lista = Join(citadas, ", ");

    int passo = 1;
    try {
        conSQLite.EndTransaction();
        const Status off = PragmaSet("foreign_keys", "0");
        if (!off.ok())
            return {off.code(), "PragmaSet(OFF): " + off.text()};
        // The value is read back because SQLite reports no error when it ignores the change. With
        // foreign keys still on, DROP TABLE would first delete the rows and could fail or cascade
        // into tables that refer to them.
        const std::string lido = PragmaGet("foreign_keys");
        if (lido != "0")
            return Status::Failure(Format("ERRO desligando PRAGMA %s (%s)", "foreign_keys", lido.c_str()));

        // The step is noted before the statement runs, so a failing copy is reported as
        // "AtualizaTabela (5): ...".
        auto executa = [&](int n, const std::string& sql) {
            passo = n;
            GravaLog(sql);
            conSQLite.Exec(sql);
        };
        try {
            passo = 2;
            // Lives inside the inner try so that unwinding rolls it back before the handler runs.
            // Moved outside, it would still be open there and switching foreign keys back on would
            // have no effect.
            SqlTransaction tr(conSQLite);
            // The text up to the first parenthesis becomes a DROP of the same temporary table. A
            // leftover one would otherwise survive CREATE TABLE IF NOT EXISTS, with its old
            // columns and rows.
            const auto parentese = ddlTemporaria.find('(');
            if (parentese != std::string::npos)
                executa(3, ReplaceFirst(ddlTemporaria.substr(0, parentese) + ";", "CREATE TABLE IF NOT EXISTS",
                                        "DROP TABLE IF EXISTS"));
            executa(4, ddlTemporaria);
            // Copying must come before the old table is dropped. OR REPLACE lets a row that
            // collides on a unique key of the new definition take the earlier row's place instead
            // of stopping the copy.
            executa(5, Format("INSERT OR REPLACE INTO %s (%s) SELECT %s FROM %s", temporaria.c_str(), lista.c_str(),
                              lista.c_str(), tabela.c_str()));
            executa(6, Format("DROP TABLE %s", tabela.c_str()));
            executa(7, Format("ALTER TABLE %s RENAME TO %s", temporaria.c_str(), tabela.c_str()));
            passo = 11;
            tr.Commit();
        } catch (...) {
            // The table stays as it was (the transaction is rolled back);
            // foreign keys are switched back on for the rest of the run. The
            // first fault is the one reported; a second one is only logged.
            if (const Status on = PragmaSet("foreign_keys", "ON"); !on.ok())
                GravaLog("PragmaSet(ON): " + on.text());
            throw;
        }
    } catch (const std::exception& e) {
        const std::string msg = Format("AtualizaTabela (%d): %s", passo, e.what());
        GravaLog(msg);
        return Status::Failure(msg);
    }
    const Status on = PragmaSet("foreign_keys", "ON");
    if (!on.ok())
        return {on.code(), "PragmaSet(ON): " + on.text()};
    GravaLog(Format("=== FIM (%d)", 9));
    return Status::Ok();
}

// produtos is set only once the tables are up to date and counted; an earlier failure leaves the
// caller's value alone.
Status TManutencaoLoja::InicializaSQLite(const TRetagSchema& schema, std::int64_t& produtos) {
    GravaLog(Format("[%s] ", conSQLite.Path().c_str()));
    std::vector<std::string> ddl;
    // A blank schema does not stop the run: DDL and comparison are skipped, while indexes, foreign
    // keys and counts are still handled.
    if (Trim(schema.schema).empty())
        GravaLog("DDL zerado; falha carregando estrutura de dados");
    else
        ddl = SplitLines(schema.schema);
    // Parallel lists: the DDL at position i belongs to the table at position i. Rebuilding waits
    // until the query on sqlite_master is finished.
    std::vector<std::string> tabelas, temporarias;

    try {
        if (!ddl.empty()) {
            SqlTransaction tr(conSQLite);
            const int total = ExecutaDDL(conSQLite, ddl);
            tr.Commit();
            Informa(Format("Total: %d tabelas", total), false);
        }

        // The partial indexes allow one pdv_retirada row with eh_fechamento above 0 per opening,
        // and one pdv_abertura row not yet closed per user. Existing duplicates make the creation
        // throw and end the synchronisation.
        for (const char* indice : kIndices) {
            SqlTransaction tr(conSQLite);
            conSQLite.Exec(indice);
            tr.Commit();
        }

        int encontradas = 0;
        {
            // The enclosing block closes this query before the rebuilds, since SQLite refuses to
            // drop a table while a SELECT is still active on the connection.
            SqlQuery q(conSQLite,
                       Format("SELECT name, sql FROM sqlite_master WHERE type = %s", QuotedStr("table").c_str()));
            while (q.Step()) {
                const std::string nome = q.AsText(0);
                // The engine's own tables (sqlite_sequence, sqlite_stat1...)
                // are not the back office's to define.
                // Nor the station's own (the substitutes' numbers), which
                // no definition of the back office names.
                if (StartsText("sqlite_", nome) || TSQLPesquisa::TabelaDoIndice(nome) ||
                    nome == TVendasLoja::kTabelaSubstituicoes)
                    continue;
                // Counted before the test for a blank schema, so that the later check for an empty
                // database works in that case too.
                ++encontradas;
                if (ddl.empty())
                    continue;
                const std::string armazenado = q.AsText(1);
                const std::string digest = DigestTabela(armazenado);
                if (digest != ChecksumTabela(schema, nome)) {
                    // The closing quote belongs to the prefix, so pdv_cupom does not match the
                    // line of pdv_cupom_pagto. This relies on each definition standing on one line
                    // of the schema.
                    const std::string inicio = "CREATE TABLE IF NOT EXISTS \"" + nome + "\"";
                    std::string temporaria;
                    for (const auto& linha : ddl) {
                        if (StartsWith(linha, inicio)) {
                            temporaria = ReplaceFirst(linha, "pdv_", "tmp_");
                            break;
                        }
                    }
                    GravaLog("SQL1: " + NormalizaSQL(armazenado));
                    GravaLog("SQL2: " + temporaria);
                    tabelas.push_back(nome);
                    // Stays empty when the schema has no line for the table; AtualizaTabela then
                    // refuses it and the synchronisation stops.
                    temporarias.push_back(temporaria);
                }
                GravaLog(nome + ":" + digest);
            }
        }

        const Status fk = PragmaSet("foreign_keys", "ON");
        if (!fk.ok()) {
            GravaLog(fk.text());
            return {fk.code(), "ERRO: " + fk.text()};
        }
        if (PragmaGet("foreign_keys") != "1") {
            GravaLog("ERRO setando PRAGMA foreign_keys");
            return Status::Failure("ERRO setando PRAGMA foreign_keys");
        }

        // Stops at the first failure. Tables already rebuilt stay so, since each was committed
        // separately. The caller gets only the table's name, the reason goes to the log.
        for (std::size_t i = 0; i < tabelas.size(); ++i) {
            const Status st = AtualizaTabela(tabelas[i], temporarias[i]);
            if (!st.ok()) {
                GravaLog(st.text());
                return {st.code(), Format("ERRO: tabela \"%s\" desatualizada", tabelas[i].c_str())};
            }
        }
        if (!tabelas.empty())
            GravaLog(Format("SQLite: atualizadas %d tabelas", static_cast<int>(tabelas.size())));

        if (encontradas == 0)
            return Status::DataError("ERRO: Nenhuma tabela localizada");
        IndexaBusca(conSQLite);

        GravaLog("Contando usuários...");
        const std::int64_t usuarios = ConsultaInteiro("select count(*) from pdv_usuario", -1);
        Informa(Format("Usuários: %lld", static_cast<long long>(usuarios)), true);
        GravaLog("Contando produtos...");
        const std::int64_t nprodutos = ContaMercadorias();
        Informa(Format("Produtos: %lld", static_cast<long long>(nprodutos)), true);
        produtos = nprodutos;
        Informa(Format("Versão servidor=%lld", static_cast<long long>(schema.version)), false);

        // Comes last so that the new version is recorded only for a database whose tables were all
        // brought up to date.
        const Status versao = GravaUserVersion(schema.version);
        if (!versao.ok()) {
            GravaLog(versao.text());
            return {versao.code(), "ERRO: " + versao.text()};
        }
        return Status::Ok();
    } catch (const std::exception& e) {
        GravaLog(std::string("InicializaSQLite(): ") + e.what());
        // A damaged file is said whole by the SQL layer, with what to do;
        // any other failure by its reason (the engine's words are logged).
        const auto* sql = dynamic_cast<const SqlError*>(&e);
        if (sql && sql->Danificado())
            return Status::Failure(e.what());
        return Status::Failure(
            Format("Falha ao preparar o banco de dados local com o esquema da retaguarda (%s): "
                   "chame o suporte",
                   sql ? sql->Motivo().c_str() : e.what()));
    }
}

}  // namespace pdv
