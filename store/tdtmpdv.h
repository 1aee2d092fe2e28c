#pragma once
// The data module: the station's two SQLite databases and the operations
// that every other part of the program reads and writes them through.
//
// Own operations report a Status (Ok, or a code with the message for the
// operator and the log) and never raise, except InicializaDatabase, whose
// failing statement reaches the caller as SqlError.
// Scalar queries return the caller's default when they yield no row or fail.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/sqlconnection.h"
#include "platform/status.h"
#include "store/comandospreparados.h"
#include "store/tsqlcupom.h"

namespace pdv {

class IProgress;
class TRetagSchema;
class TRetagMercadorias;
class TRetagUsuarios;
class TRetagSkus;
class TRetagCodBarras;
class TRetagPlu;
class TRetagProduto;
class TRetagLogin;
class TRetagDadosPessoa;
class TRetagCupom;
class SqlQuery;
class TRetagAbertura;
class TRetagConfigPagamento;
template <class T>
class JsonList;
struct TSessaoPdv;
struct TEventoSefaz;
class TSQLAbertura;
class TSQLRetirada;
class TSQLEvento;
class TSQLRecarga;

// What the sale numbering reads of the station's settings (kept by the
// back-office client): the station number, the first sale number the back
// office set and the business date.
struct TDadosEstacao {
    std::int32_t NumPdv = 0;
    std::int64_t CupomInicial = 1;
    DateTime DataMovimento;
};

class TdtmPdv {
public:
    // The station's own tables, copied into every rebuild and counted by the
    // audit, in this order.
    static const std::array<const char*, 7> TabelasTransacionais;

    TdtmPdv();
    TdtmPdv(const TdtmPdv&) = delete;
    TdtmPdv& operator=(const TdtmPdv&) = delete;

    // Both files in a folder (ending with "/"): the live one named after the
    // running program (NomeBancoLocal), the rebuild one NomeBancoDados.
    // Opens nothing.
    void DefineArquivos(const std::string& pasta);
    void DefineArquivos(const std::string& arquivoLocal, const std::string& arquivoDados);
    // The live database's file name: the executable's file name with its
    // extension replaced by ".db3"; with no argument, the running program's.
    static std::string NomeBancoLocal(const std::string& executavel);
    static std::string NomeBancoLocal();
    // The rebuild database's file name.
    static constexpr char NomeBancoDados[] = "dados.db3";

    // The live database (foreign keys on) and the rebuild database. Both
    // connect on their first use.
    SqlConnection conSQLite;
    SqlConnection cnxDados;

    // Schema version of the live database: read at start-up, then raised by
    // every synchronisation that writes a higher one.
    std::int64_t VersaoSchema = 0;
    // Reads user_version into VersaoSchema (an unreadable value counts as 0).
    std::int64_t LeVersaoSchema();

    // The settings screen's log box; lines also go to the daily log.
    std::function<void(const std::string&)> AdicionaLog;

    // Scalar and list queries on the live database. Every row is read and
    // the last one's first column is returned; NULL reads as 0, the empty
    // text or a zero amount.
    std::int64_t ConsultaInteiro(const std::string& sql, std::int64_t padrao);
    std::string ConsultaTexto(const std::string& sql, const std::string& padrao);
    Money ConsultaValor(const std::string& sql, Money padrao);
    std::int32_t ConsultaInt32(const std::string& sql, std::int32_t padrao);
    // Replaces the list by the first column of every row; the number of
    // lines, or -1 when the query failed (the rows read before stay).
    int ConsultaLista(const std::string& sql, std::vector<std::string>& lista);
    // Each row's first column read as "YYYY-MM-DD HH:NN:SS"; a text that does
    // not parse ends the reading with what was found so far.
    DateTime MaxDataHora(const std::string& sql, DateTime padrao);

    // "PRAGMA name = value;" with no transaction open (one still open is
    // ended by committing it). Ok, or a Failure "<statement> => <message>".
    Status PragmaSet(const std::string& nome, const std::string& valor);
    // The pragma's value as text, or "EXCEPTION: " and the message.
    std::string PragmaGet(const std::string& nome);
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

    // ---- Till openings, withdrawals and closings; fiscal and upload state
    // of sales; NF-e events and mobile top-ups; local login. Writes end any
    // transaction still open on the live connection, run in one of their own
    // and commit; a failure commits nothing and becomes the status.

    // Opens the till for the session's operator with a new id and the
    // opening cash, and fills the opening record. Refused when the operator
    // already opened a till today.
    Status NovaAbertura(const TSessaoPdv& sessao, TSQLAbertura& abertura, Money dinheiroInicial);
    // Stores the back office's opening of the operator when it is not here
    // yet: "OK: Iguais", "OK: Gravou" or "OK: Nenhum usuário informado".
    Status VerificaAbertura(const TRetagAbertura& remota, std::int32_t enviada);
    // Loads the operator's open opening: "OK", or "OK: Sem aberturas" with
    // the record untouched; refused when the operator has two or more. A
    // failing load raises SqlError.
    Status BuscaAberturaAtual(const TSessaoPdv& sessao, TSQLAbertura& abertura);
    // Records a withdrawal, or the closing (which also closes the opening,
    // marks it to be sent again and clears aberturaAtual when given).
    Status RetiradaSangria(const TSessaoPdv& sessao, const JsonList<TRetagConfigPagamento>& formas,
                           TSQLRetirada& retirada, std::int64_t dataHora, bool fechamento, TSQLAbertura* aberturaAtual);
    // The closing's values per payment method as JSON text in resultado; on
    // a failing query resultado is the error text and the status a failure.
    Status TotaisFechamento(std::string& resultado, const TSQLRetirada& retirada,
                            const JsonList<TRetagConfigPagamento>& formas);
    // Loads the most recent closing (the id stays empty without one). A
    // failing load raises SqlError.
    void UltimoFechamento(TSQLRetirada& retirada);
    // A withdrawal or closing of exactly that cash amount recorded for the
    // opening within the last hour.
    bool PossuiRetiradaRecente(const std::string& idAbertura, Money valor);
    // Cash received in the opening's sold sales less everything withdrawn.
    Money DinheiroEmCaixa(const TSQLAbertura& abertura);
    Status AtualizaAbertura(const TSQLAbertura& abertura, std::int32_t enviada);

    // Fiscal and upload state of a sale (by sale number).
    Status AtualizaCupomEnviado(std::int32_t numCupom, std::int32_t enviado, bool sefaz);
    Status LimpaSefaz(std::int32_t numCupom);
    Status AtualizaCupomDuplicidade(std::int32_t numCupom, const std::string& chave);
    Status LimpaChave(std::int32_t numCupom);
    // One more issuing attempt with its message (and time, "YYYY-MM-DD
    // hh:nn:ss", when not empty): the new count, 0 when it failed.
    std::int32_t IncrementaTentativas(std::int32_t numCupom, const std::string& mensagem, const std::string& dataHora);
    std::int64_t NumeroCupomPelaChave(const std::string& chave);  // -1 when unknown
    std::int32_t TentativasCupom(std::int32_t numCupom);  // -1 when unknown
    std::string ChaveCupom(std::int32_t numCupom);
    bool CupomNaSefaz(std::int32_t numCupom);
    // Sales issued in off-line contingency (the access key's emission type
    // 9) that have not been sent yet; -1 when the count cannot be read.
    std::int32_t ContaCuponsContingencia();
    // The last attempt's time (0 without one). A failing read raises.
    DateTime UltimaTentativa(std::int32_t numCupom);
    std::string StatusCupom(std::int32_t numCupom);
    std::string MensagemCupom(std::int32_t numCupom);

    // NF-e events registered at SEFAZ and mobile top-ups.
    Status GravaEvento(const TEventoSefaz& evento, std::int32_t justificativa, std::int32_t ambiente,
                       std::int32_t idSupervisor, Money valorInutilizado);
    // Marks every event of the key to be sent again.
    Status ReenviaEvento(const std::string& chave);
    Status AtualizaEventoEnviado(const TSQLEvento& evento, std::int32_t enviado);
    Status InsereRecarga(const TSQLRecarga& recarga);
    Status AtualizaRecargaEnviada(const TSQLRecarga& recarga, std::int32_t enviada);

    // Local login and permissions. Password digests never reach the log.
    // Logs the session's operator in against the local user table when the
    // back office is out of reach; on success the session and the login
    // reply look as after the last back-office login and aberturaAtual holds
    // the operator's open opening.
    Status LoginLocal(TSessaoPdv& sessao, TRetagLogin& login, TSQLAbertura& aberturaAtual);
    // Checks a supervisor's password hash and level. A failing query raises
    // SqlError.
    Status TemPermissaoPara(std::int32_t nivelMinimo, std::int32_t idUsuario, std::int32_t empresa,
                            const std::string& senhaMD5);
    std::int32_t NivelUsuario(std::int32_t idUsuario);  // -1 when unknown
    std::int64_t IdUsuarioPorNome(const std::string& nome);  // -1 when unknown
    // The stored form of a password: the MD5 (lower-case hexadecimal) of the
    // decimal digits of id*1000 + store*10 + level, taken as a wrapping
    // 32-bit signed number, followed by the password hash.
    static std::string DigestSenha(std::int32_t idUsuario, std::int32_t empresa, std::int32_t nivel,
                                   const std::string& senhaMD5);

    // Rows per bulk INSERT statement.
    static constexpr int kLinhasPorLote = 500;

    // ---- Sales: look-ups, header, items and payments ----
    // Every value reaches SQL bound. The look-ups and row operations run
    // statements prepared once per connection (Comandos).

    // Statements kept for the live connection's life; its handles map the
    // file into memory up to this many bytes.
    static constexpr std::int64_t kMmapLocal = 256LL * 1024 * 1024;
    ComandosPreparados Comandos{conSQLite, kMmapLocal};

    // Catalogue and till look-ups.
    std::string NomeUsuario(std::int64_t idUsuario);  // empty when unknown
    // The operator whose card has this number; -1 when none.
    std::int64_t DecodificaCartao(std::int64_t cartao);
    // The product of a code (below 10000000 a product id, else a barcode)
    // with its price in the price list: the list's customer price when above
    // 0 and below the standard price, otherwise the standard price. An
    // inactive product or barcode is not sold.
    Status LocalizaProduto(std::int64_t plu, std::int64_t codigo, TRetagProduto& produto);
    // These two raise SqlError when their query fails.
    bool LocalizaAbertura(const std::string& idAbertura);  // id without braces, any case
    DateTime DataAbertura(const std::string& idAbertura);  // 0 when unknown
    // The station's newest sale when it belongs to the opening and is still
    // open.
    bool LocalizaCupomInacabado(const std::string& idAbertura, std::int32_t numPdv, std::int32_t& numCupom);
    bool LocalizaRecargaInacabada(const std::string& idAbertura, std::int64_t& idRecarga);
    std::int64_t ContaItens(std::int32_t numCupom);
    // The smallest active barcode of a product; -1 when none.
    std::int64_t CodigoBarrasProduto(std::int64_t idProduto);
    // Fills the first and last sale numbers of closed openings that lack them.
    bool CorrigeAberturas(IProgress* progresso);
    Status CorrigeAbertura(const std::string& idAbertura);

    // Sale header and numbering. UltimoCupom, TotalCupom and
    // AtualizaValorCupom raise SqlError when their statement fails.
    std::int64_t UltimoCupom(std::int32_t incremento);  // -1 with no sale
    Status AbreVenda(const TDadosEstacao& cliente, const TRetagLogin& login, TSQLCupom& cupom,
                     const TRetagDadosPessoa& emitente, const std::string& idAbertura, std::int64_t idPessoa,
                     std::int64_t plu);
    Money TotalCupom(const TSQLCupom& cupom);
    void AtualizaValorCupom(TSQLCupom& cupom, bool transacaoPropria);
    // Exactly one of cupom and registro; status '*' keeps the stored status.
    Status AtualizaCupom(TSQLCupom* cupom, const TRetagCupom* registro, char status, std::int64_t idPessoa,
                         std::int64_t cpfCnpj);
    Status AtualizaCupomFrete(std::int32_t numCupom, std::int32_t modFrete, Money frete);
    // Local offset from UTC in whole hours: "-03:00".
    static std::string FusoHorario();

    // Sale items.
    Status InsereItem(TSQLCupom& cupom, const TRetagProduto& produto, Money& quantidade, bool acumula);
    std::int32_t SequenciaItem(const TSQLCupom& cupom, std::int32_t idProduto);  // -1 when none
    std::int32_t SeqUltimoItem(const TSQLCupom& cupom);  // 0 when none
    Money QuantidadeItem(const TSQLCupom& cupom, std::int32_t sequencia);
    Status DeletaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t motivo, std::int64_t supervisor);
    Status DescontoItem(std::int32_t numCupom, std::int32_t sequencia, const std::string& tipo, Money valor,
                        std::int32_t motivo, std::int64_t supervisor);
    Status RateioDesconto(const TSQLListaItens& itens, Money percentual, Money valor, std::int32_t motivo,
                          std::int64_t supervisor);
    Status FreteCupom(const TSQLCupom& cupom, Money frete);
    Status FreteItem(std::int32_t numCupom, std::int32_t sequencia, Money frete);
    Status VinculaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int64_t pedido, std::int32_t itemPedido);
    Status GravaOrdemItemNota(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t nitem);
    // The same for every item of a document (sequence, position) in one
    // transaction, the sale's total summed once.
    Status GravaOrdemItensNota(TSQLCupom& cupom, const std::vector<std::pair<std::int32_t, std::int32_t>>& ordem);
    Status AtualizaItemEnviado(std::int32_t numCupom, std::int32_t sequencia, std::int32_t enviado);

    // Sale payments.
    Status InserePagamento(const TSQLCupom& cupom, TSQLPagto& pagto);
    // Several payments in one transaction: all of them stored, or none.
    Status InserePagamentos(const TSQLCupom& cupom, std::vector<TSQLPagto>& pagtos);
    Status AtualizaPagamento(const TSQLCupom& cupom, const TSQLPagto& pagto);
    Status LimpaPagamento(const TSQLCupom& cupom, bool erroSitef);
    // Raises SqlError when the sum cannot be read: a failure must not read
    // as "nothing paid".
    Money TotalPago(const TSQLCupom& cupom);
    std::int32_t NumeroUltimaParcela(const TSQLCupom& cupom);  // 0 when none
    std::int32_t SequenciaVale(const TSQLCupom& cupom, std::int64_t idVale);  // -1 when unused
    // ---- end of sales ----

private:
    // One payment row within the caller's transaction; raises on failure.
    void GravaLinhaPagamento(const TSQLCupom& cupom, TSQLPagto& pagto);
    // Runs DDL lines on a connection: lines gather into a statement until a
    // line ends with ";" (lines after the last one never run). Returns the
    // number of statements run; a failing one raises SqlError.
    static int ExecutaDDL(SqlConnection& con, const std::vector<std::string>& linhas);
    // A table's column names in their order, read through con; esquema names
    // an attached database, empty for the main one. A table that is not
    // there has none; a failing read raises SqlError.
    static std::vector<std::string> NomesColunas(SqlConnection& con, const std::string& esquema,
                                                 const std::string& tabela);
    void Informa(const std::string& texto, bool tambemNoLog);
    // Loads total rows of valores values each; linha(i, q, primeiro) binds
    // row i to q's parameters from primeiro on.
    Status CarregaLote(SqlConnection& con, const char* operacao, const char* tabela, const char* colunas, int valores,
                       int total, const std::function<void(int, SqlQuery&, int)>& linha, IProgress* progresso,
                       bool vazioSemTocar);
    int DiasDesde(const char* coluna, const char* tabela);
};

}  // namespace pdv
