// The record of the operations to finish: cancellations started and not
// settled yet, and SEFAZ's answers whose file the disk did not take.

#include "store/operacoespendentes.h"

#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"

#include <exception>

namespace pdv {

namespace {

// situacao: 'P' pending, 'R' refused by SEFAZ for good.
constexpr const char* kTabela =
    "CREATE TABLE IF NOT EXISTS cancelamento_pendente (chave_acesso TEXT PRIMARY KEY, num_cupom INTEGER NOT NULL, "
    "justif INTEGER NOT NULL, justificativa TEXT NOT NULL, id_autoriz INTEGER NOT NULL, tpamb INTEGER NOT NULL, "
    "datahora INTEGER NOT NULL, situacao TEXT NOT NULL DEFAULT 'P', cstat INTEGER, xmotivo TEXT, "
    "datahora_recusa INTEGER)";
constexpr const char* kTabelaInutilizacoes =
    "CREATE TABLE IF NOT EXISTS inutilizacao_pendente (chave_acesso TEXT PRIMARY KEY, num_cupom INTEGER NOT NULL, "
    "serie INTEGER NOT NULL, ano INTEGER NOT NULL, justif INTEGER NOT NULL, justificativa TEXT NOT NULL, "
    "id_autoriz INTEGER NOT NULL, tpamb INTEGER NOT NULL, valor INTEGER NOT NULL, datahora INTEGER NOT NULL)";
constexpr const char* kTabelaCursores =
    "CREATE TABLE IF NOT EXISTS verificacao (nome TEXT PRIMARY KEY, ate INTEGER NOT NULL, marca TEXT NOT NULL)";
constexpr const char* kTabelaAguardando =
    "CREATE TABLE IF NOT EXISTS verificacao_aguardando (nome TEXT NOT NULL, item INTEGER NOT NULL, PRIMARY KEY "
    "(nome, item))";
constexpr const char* kTabelaRespostas =
    "CREATE TABLE IF NOT EXISTS resposta_pendente (arquivo TEXT PRIMARY KEY, chave_acesso TEXT NOT NULL, "
    "tipo TEXT NOT NULL, conteudo TEXT NOT NULL, datahora INTEGER NOT NULL)";

// Opens the file with the table; a new file has its folder synced, so its
// name survives a power cut with its first row. Held by one connection at a
// time, for one operation: locked exclusively, the log's index stays in
// memory, so reading the record writes nothing.
void Abre(SqlConnection& con, const std::string& arquivo) {
    const bool novo = !FileExists(arquivo);
    con.SetPath(arquivo);
    con.SetWriteAheadLog(true);
    con.SetExclusiveLocking(true);
    con.Open();
    con.Exec(kTabela);
    con.Exec(kTabelaRespostas);
    con.Exec(kTabelaInutilizacoes);
    con.Exec(kTabelaCursores);
    con.Exec(kTabelaAguardando);
    if (novo && !SyncFileAndFolder(arquivo))
        throw SqlError("pasta de " + arquivo + " não sincronizada");
}

// Runs one statement in a transaction of its own, committed with a sync.
template <class Liga>
Status Escreve(const std::string& arquivo, const char* rotina, const char* sql, Liga liga) {
    try {
        SqlConnection con;
        Abre(con, arquivo);
        SqlTransaction t(con);
        SqlQuery q(con, sql);
        liga(q);
        GravaLog(std::string(rotina) + ": " + q.ExpandedSql().substr(0, 400));
        q.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string(rotina) + ": " + e.what());
    }
    return Status::Ok();
}

// The rows of a query, each read by le into a new item of lista; Ok with
// none when the file does not exist.
template <class Item, class LeLinha, class Liga = void (*)(SqlQuery&)>
Status Le(
    const std::string& arquivo, const char* falha, const char* sql, std::vector<Item>& lista, LeLinha le,
    Liga liga = [](SqlQuery&) {}) {
    lista.clear();
    if (!FileExists(arquivo))
        return Status::Ok();
    try {
        SqlConnection con;
        Abre(con, arquivo);
        SqlQuery q(con, sql);
        liga(q);
        while (q.Step())
            le(q, lista.emplace_back());
    } catch (const std::exception& e) {
        lista.clear();
        return Status::Failure(falha + std::string(e.what()));
    }
    return Status::Ok();
}

}  // namespace

TOperacoesPendentes::TOperacoesPendentes(std::string arquivo) : arquivo_(std::move(arquivo)) {}

TOperacoesPendentes TOperacoesPendentes::AoLadoDe(const std::string& banco) {
    return TOperacoesPendentes(ExtractFilePath(banco) + NomeArquivo);
}

Status TOperacoesPendentes::RegistraCancelamento(const TCancelamentoPendente& c) {
    return Escreve(arquivo_, "RegistraCancelamento",
                   "INSERT OR REPLACE INTO cancelamento_pendente (chave_acesso, num_cupom, justif, justificativa, "
                   "id_autoriz, tpamb, datahora) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   [&](SqlQuery& q) {
                       q.Bind(1, c.chave)
                           .Bind(2, c.numCupom)
                           .Bind(3, c.motivo)
                           .Bind(4, c.justificativa)
                           .Bind(5, c.autorizador)
                           .Bind(6, c.ambiente)
                           .Bind(7, c.dataHora.ToUnixLocal());
                   });
}

Status TOperacoesPendentes::Cancelamentos(std::vector<TCancelamentoPendente>& lista) {
    return Le(arquivo_, "Cancelamentos pendentes não lidos: ",
              "SELECT chave_acesso, num_cupom, justif, justificativa, id_autoriz, tpamb, datahora FROM "
              "cancelamento_pendente WHERE situacao = 'P' ORDER BY datahora, chave_acesso",
              lista, [](SqlQuery& q, TCancelamentoPendente& c) {
                  c.chave = q.AsText(0);
                  c.numCupom = static_cast<std::int32_t>(q.AsInt64(1));
                  c.motivo = static_cast<std::int32_t>(q.AsInt64(2));
                  c.justificativa = q.AsText(3);
                  c.autorizador = static_cast<std::int32_t>(q.AsInt64(4));
                  c.ambiente = static_cast<std::int32_t>(q.AsInt64(5));
                  c.dataHora = DateTime::FromUnixLocal(q.AsInt64(6));
              });
}

Status TOperacoesPendentes::ConcluiCancelamento(const std::string& chave) {
    if (!FileExists(arquivo_))
        return Status::Ok();
    return Escreve(arquivo_, "ConcluiCancelamento", "DELETE FROM cancelamento_pendente WHERE chave_acesso = ?",
                   [&](SqlQuery& q) { q.Bind(1, chave); });
}

Status TOperacoesPendentes::RecusaCancelamento(const std::string& chave, std::int32_t cStat,
                                               const std::string& xMotivo) {
    return Escreve(
        arquivo_, "RecusaCancelamento",
        "UPDATE cancelamento_pendente SET situacao = 'R', cstat = ?, xmotivo = ?, datahora_recusa = ? "
        "WHERE chave_acesso = ?",
        [&](SqlQuery& q) { q.Bind(1, cStat).Bind(2, xMotivo).Bind(3, DateTime::Now().ToUnixLocal()).Bind(4, chave); });
}

Status TOperacoesPendentes::RegistraInutilizacao(const TInutilizacaoPendente& i) {
    return Escreve(arquivo_, "RegistraInutilizacao",
                   "INSERT OR REPLACE INTO inutilizacao_pendente (chave_acesso, num_cupom, serie, ano, justif, "
                   "justificativa, id_autoriz, tpamb, valor, datahora) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   [&](SqlQuery& q) {
                       q.Bind(1, i.chave)
                           .Bind(2, i.numero)
                           .Bind(3, i.serie)
                           .Bind(4, i.ano)
                           .Bind(5, i.motivo)
                           .Bind(6, i.justificativa)
                           .Bind(7, i.autorizador)
                           .Bind(8, i.ambiente)
                           .Bind(9, i.valor)
                           .Bind(10, i.dataHora.ToUnixLocal());
                   });
}

Status TOperacoesPendentes::Inutilizacoes(std::vector<TInutilizacaoPendente>& lista) {
    return Le(arquivo_, "Inutilizações pendentes não lidas: ",
              "SELECT chave_acesso, num_cupom, serie, ano, justif, justificativa, id_autoriz, tpamb, valor, datahora "
              "FROM inutilizacao_pendente ORDER BY datahora, chave_acesso",
              lista, [](SqlQuery& q, TInutilizacaoPendente& i) {
                  i.chave = q.AsText(0);
                  i.numero = static_cast<std::int32_t>(q.AsInt64(1));
                  i.serie = static_cast<std::int32_t>(q.AsInt64(2));
                  i.ano = static_cast<std::int32_t>(q.AsInt64(3));
                  i.motivo = static_cast<std::int32_t>(q.AsInt64(4));
                  i.justificativa = q.AsText(5);
                  i.autorizador = static_cast<std::int32_t>(q.AsInt64(6));
                  i.ambiente = static_cast<std::int32_t>(q.AsInt64(7));
                  i.valor = q.AsInt64(8);
                  i.dataHora = DateTime::FromUnixLocal(q.AsInt64(9));
              });
}

Status TOperacoesPendentes::ConcluiInutilizacao(const std::string& chave) {
    if (!FileExists(arquivo_))
        return Status::Ok();
    return Escreve(arquivo_, "ConcluiInutilizacao", "DELETE FROM inutilizacao_pendente WHERE chave_acesso = ?",
                   [&](SqlQuery& q) { q.Bind(1, chave); });
}

Status TOperacoesPendentes::Cursor(const std::string& nome, TCursorVerificacao& cursor) {
    cursor = {};
    std::vector<TCursorVerificacao> linhas;
    Status s = Le(
        arquivo_, "Verificação não lida: ", "SELECT ate, marca FROM verificacao WHERE nome = ?", linhas,
        [](SqlQuery& q, TCursorVerificacao& c) {
            c.ate = q.AsInt64(0);
            c.marca = q.AsText(1);
        },
        [&](SqlQuery& q) { q.Bind(1, nome); });
    if (!s.ok() || linhas.empty())
        return s;
    cursor = std::move(linhas[0]);
    std::vector<std::int64_t> aguardando;
    s = Le(
        arquivo_, "Verificação não lida: ", "SELECT item FROM verificacao_aguardando WHERE nome = ? ORDER BY item",
        aguardando, [](SqlQuery& q, std::int64_t& item) { item = q.AsInt64(0); },
        [&](SqlQuery& q) { q.Bind(1, nome); });
    cursor.aguardando = std::move(aguardando);
    return s;
}

Status TOperacoesPendentes::DefineCursor(const std::string& nome, const TCursorVerificacao& cursor) {
    try {
        SqlConnection con;
        Abre(con, arquivo_);
        SqlTransaction t(con);
        SqlQuery define(con, "INSERT OR REPLACE INTO verificacao (nome, ate, marca) VALUES (?, ?, ?)");
        define.Bind(1, nome).Bind(2, cursor.ate).Bind(3, cursor.marca);
        define.Execute();
        SqlQuery limpa(con, "DELETE FROM verificacao_aguardando WHERE nome = ?");
        limpa.Bind(1, nome);
        limpa.Execute();
        SqlQuery insere(con, "INSERT OR IGNORE INTO verificacao_aguardando (nome, item) VALUES (?, ?)");
        for (const std::int64_t item : cursor.aguardando) {
            insere.Bind(1, nome).Bind(2, item);
            insere.Execute();
            insere.Reset();
        }
        GravaLog(Format("DefineCursor(%s): até %lld, %d aguardando", nome.c_str(), static_cast<long long>(cursor.ate),
                        static_cast<int>(cursor.aguardando.size())));
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("DefineCursor: ") + e.what());
    }
    return Status::Ok();
}

Status TOperacoesPendentes::RegistraResposta(const TRespostaPendente& r) {
    const auto Registra = [&](const std::string& conteudo) {
        return Escreve(arquivo_, "RegistraResposta",
                       "INSERT OR REPLACE INTO resposta_pendente (arquivo, chave_acesso, tipo, conteudo, datahora) "
                       "VALUES (?, ?, ?, ?, ?)",
                       [&](SqlQuery& q) {
                           q.Bind(1, r.arquivo)
                               .Bind(2, r.chave)
                               .Bind(3, r.tipo)
                               .Bind(4, conteudo)
                               .Bind(5, r.dataHora.ToUnixLocal());
                       });
    };
    const Status s = Registra(r.conteudo);
    if (s.ok() || r.conteudo.empty())
        return s;
    GravaLog("RegistraResposta: " + s.text() + "; registrada sem o texto da resposta");
    return Registra("").ok() ? Status::Ok() : s;
}

Status TOperacoesPendentes::Respostas(std::vector<TRespostaPendente>& lista) {
    return Le(arquivo_, "Respostas pendentes não lidas: ",
              "SELECT arquivo, chave_acesso, tipo, conteudo, datahora FROM resposta_pendente ORDER BY datahora, "
              "arquivo",
              lista, [](SqlQuery& q, TRespostaPendente& r) {
                  r.arquivo = q.AsText(0);
                  r.chave = q.AsText(1);
                  r.tipo = q.AsText(2);
                  r.conteudo = q.AsText(3);
                  r.dataHora = DateTime::FromUnixLocal(q.AsInt64(4));
              });
}

Status TOperacoesPendentes::ConcluiResposta(const std::string& arquivo) {
    if (!FileExists(arquivo_))
        return Status::Ok();
    return Escreve(arquivo_, "ConcluiResposta", "DELETE FROM resposta_pendente WHERE arquivo = ?",
                   [&](SqlQuery& q) { q.Bind(1, arquivo); });
}

}  // namespace pdv
