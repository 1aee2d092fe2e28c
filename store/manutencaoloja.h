#pragma once
// Schema synchronisation, rebuild, swap and audit of the databases: what
// the synchronisation runs on the data module.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/sqlconnection.h"
#include "platform/status.h"
#include "store/bancoloja.h"

namespace pdv {

class IProgress;
class TRetagSchema;
class TRetagMercadorias;
class TRetagUsuarios;
class TRetagSkus;
class TRetagCodBarras;
class TRetagPlu;
class SqlQuery;

class TManutencaoLoja : public virtual TBancoLoja {
public:
    // The station's own tables, copied into every rebuild and counted by the
    // audit, in this order.
    static const std::array<const char*, 7> TabelasTransacionais;
    // True when the live database has more than 10 tables (the search index's
    // own not counted).
    bool VerificaTabelas();
    // The product search's trigram index on con (TSQLPesquisa::IndexaProdutos),
    // a failure only logged: the search then runs without it.
    void IndexaBusca(SqlConnection& con);
    // Rows of the product table; -1 when it can't be counted.
    std::int64_t ContaMercadorias();

    // Schema synchronisation of the live database. On success produtos holds
    // the product count (-1 when it could not be counted).
    Status InicializaSQLite(const TRetagSchema& schema, std::int64_t& produtos);
    // Rebuilds one table through a temporary copy. A blank temporary DDL
    // answers "OK: SQL em branco para tabela <name>" with nothing changed:
    // a DataError despite its wording, since the table stays outdated.
    Status AtualizaTabela(const std::string& tabela, const std::string& ddlTemporaria);
    Status ColunasTabela(const std::string& tabela, std::vector<std::string>& colunas);
    static std::string ChecksumTabela(const TRetagSchema& schema, const std::string& tabela);
    // MD5 of a table's stored CREATE statement after normalisation: the first
    // "CREATE TABLE" gains "IF NOT EXISTS", line feeds go, and each pair of
    // spaces becomes one (a single pass).
    static std::string NormalizaSQL(const std::string& sql);
    static std::string DigestTabela(const std::string& sql);
    Status GravaUserVersion(std::int64_t versao);

    // Rebuild.
    Status InicializaDatabase(const TRetagSchema& schema);
    Status BatchLoadUsuarios(SqlConnection& con, const TRetagUsuarios& registro, IProgress* progresso);
    Status BatchLoadSkus(SqlConnection& con, const TRetagSkus& registro, IProgress* progresso);
    Status BatchLoadProdutos(SqlConnection& con, const TRetagMercadorias& registro, IProgress* progresso);
    Status BatchLoadBarcodes(SqlConnection& con, const TRetagCodBarras& registro, IProgress* progresso);
    Status BatchLoadPLU(SqlConnection& con, const TRetagPlu& registro, IProgress* progresso);
    Status ExecutaLote(const std::string& sql, SqlConnection& con);
    // Copies every row of a table into the same table of the target, column
    // by column name: a target column the source lacks takes its default, a
    // source column the target lacks fails the copy.
    Status CopiaTabela(SqlConnection& origem, SqlConnection& destino, const std::string& tabela);
    // The live file becomes "<live>-DD.bak" (DD the day of the month) and
    // the rebuild file takes its name. The backup is made first, as a second
    // name of the live file, and the rebuild file is then renamed over the
    // live name, so the live name always holds the whole old or the whole
    // new database. When the backup cannot be made, or the rebuild file
    // cannot take the live name, the live file stays as it was (a Failure
    // whose text is the error line logged).
    Status TrocaDatabase();
    // Called with the number of each step of the swap as it ends (1 to 6),
    // so a test can stop the process there.
    std::function<void(int)> AoPassoDaTroca;
    // At start, before the live database is first used: when the live file
    // is missing (or an empty file) but a backup of it ("<live>-DD.bak")
    // exists, the newest
    // backup is copied back under the live name, so the first query does not
    // create an empty database in its place. Returns the message for the
    // operator (also logged), empty when nothing was restored.
    std::string RestauraBancoLocal();

    // Row-count audit of the transactional tables: "CONTAGEM" records the
    // counts, any other mode compares with them (a DataError when any
    // differs).
    Status ContagemRegistros(const std::string& modo);
    bool ConfereTabela(const std::string& tabela, bool grava);
    std::vector<std::string> ListaContagem;  // "table=count"

    // Marks of the incremental catalogue downloads.
    DateTime UltimaDataMercadoria();
    int UltimaDataBarcode();
    int UltimaDataSku();

    // Rows per bulk INSERT statement.
    static constexpr int kLinhasPorLote = 500;

private:
    // Runs DDL lines on a connection: lines gather into a statement until a
    // line ends with ";" (lines after the last one never run). Returns the
    // number of statements run; a failing one raises SqlError.
    static int ExecutaDDL(SqlConnection& con, const std::vector<std::string>& linhas);
    // A table's column names in their order, read through con; esquema names
    // an attached database, empty for the main one. A table that is not
    // there has none; a failing read raises SqlError.
    static std::vector<std::string> NomesColunas(SqlConnection& con, const std::string& esquema,
                                                 const std::string& tabela);
    // Loads total rows of valores values each; linha(i, q, primeiro) binds
    // row i to q's parameters from primeiro on.
    Status CarregaLote(SqlConnection& con, const char* operacao, const char* tabela, const char* colunas, int valores,
                       int total, const std::function<void(int, SqlQuery&, int)>& linha, IProgress* progresso,
                       bool vazioSemTocar);
    int DiasDesde(const char* coluna, const char* tabela);
};

}  // namespace pdv
