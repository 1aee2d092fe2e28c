// The NFC-e substitutes' numbers: the off-line document that took a sale's
// place under a number of its own, and the settlement of the number of the
// on-line document it replaced.

#include <sqlite3.h>

#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/linhasql.h"
#include "store/tdtmpdv.h"

#include <utility>

namespace pdv {

namespace {

// The station's own table: the back office's schema does not define it, so
// its synchronisation leaves it alone (see InicializaSQLite).
std::string DDLSubstituicoes() {
    // The primary key lets each number be reserved once. chave_substituta is NULL until
    // DefineChaveSubstituta fills it. enviado has three states: NULL for a row not meant for
    // upload, 0 for one waiting and 1 for one sent.
    return std::string("CREATE TABLE IF NOT EXISTS ") + TVendasLoja::kTabelaSubstituicoes +
           " (numero INTEGER PRIMARY KEY, num_cupom_fk INTEGER NOT NULL, numero_original INTEGER NOT NULL, "
           "chave_original TEXT NOT NULL, chave_substituta TEXT, situacao TEXT NOT NULL DEFAULT 'P', "
           "protocolo TEXT, dthr_reserva TEXT, dthr_liquidacao TEXT, motivo TEXT, enviado INTEGER)";
}

// A table made before the reason of a pending item and its upload mark were
// kept takes their columns.
void AcrescentaMotivo(SqlConnection& con) {
    // The column name is cut out at the first space, so "motivo TEXT" is looked up as motivo.
    for (const char* coluna : {"motivo TEXT", "enviado INTEGER"}) {
        const std::string nome = std::string(coluna).substr(0, std::string(coluna).find(' '));
        SqlQuery q(con, std::string("SELECT 1 FROM pragma_table_info('") + TVendasLoja::kTabelaSubstituicoes +
                            "') WHERE name = '" + nome + "'");
        // SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error, so
        // only a missing one is added. Existing rows get NULL in it.
        if (!q.Step())
            con.Exec(std::string("ALTER TABLE ") + TVendasLoja::kTabelaSubstituicoes + " ADD COLUMN " + coluna);
    }
}

// The order here is the one LeSubstituicao reads by position, so the two must change together.
// coalesce turns the NULLs of unfilled columns into empty texts.
const char* const kColunas =
    "numero, num_cupom_fk, numero_original, chave_original, coalesce(chave_substituta, ''), situacao, "
    "coalesce(protocolo, ''), coalesce(motivo, ''), coalesce(dthr_liquidacao, '')";

TSubstituicaoNFCe LeSubstituicao(SqlQuery& q) {
    TSubstituicaoNFCe s;
    s.numero = static_cast<std::int32_t>(q.AsInt64(0));
    s.numCupom = static_cast<std::int32_t>(q.AsInt64(1));
    s.numeroOriginal = static_cast<std::int32_t>(q.AsInt64(2));
    s.chaveOriginal = q.AsText(3);
    s.chaveSubstituta = q.AsText(4);
    s.situacao = q.AsText(5);
    s.protocolo = q.AsText(6);
    s.motivo = q.AsText(7);
    s.dthrLiquidacao = q.AsText(8);
    return s;
}

// onde goes into the statement as it is, so callers pass fixed conditions or integers set by
// Format, never outside text. Results come in ascending order of numero, which
// SubstituicoesDoCupom relies on.
std::vector<TSubstituicaoNFCe> Substituicoes(SqlConnection& con, const std::string& onde) {
    std::vector<TSubstituicaoNFCe> r;
    // Without the table the answer is an empty list and nothing is created. The test must come
    // before AcrescentaMotivo, whose ALTER TABLE would fail on a missing table.
    if (!TFiscalLoja::TemTabelaSubstituicoes(con))
        return r;
    // Even a read may add columns, because kColunas names motivo, which an older table lacks.
    AcrescentaMotivo(con);
    SqlQuery q(con, std::string("SELECT ") + kColunas + " FROM " + TVendasLoja::kTabelaSubstituicoes + " WHERE " +
                        onde + " ORDER BY numero");
    while (q.Step())
        r.push_back(LeSubstituicao(q));
    return r;
}

}  // namespace

// Can be run repeatedly: an existing table is kept and only gains the columns it lacks.
void TFiscalLoja::CriaTabelaSubstituicoes(SqlConnection& con) {
    con.Exec(DDLSubstituicoes());
    AcrescentaMotivo(con);
}

bool TFiscalLoja::TemTabelaSubstituicoes(SqlConnection& con) {
    return ExisteNoEsquema(con, "table", TVendasLoja::kTabelaSubstituicoes);
}

TFiscalLoja::TSubstituicoesDoCupom TFiscalLoja::SubstituicoesDoCupom(std::int32_t numCupom) {
    // In the order of their numbers: the last of each kind is the newest.
    TSubstituicoesDoCupom r;
    // Each later row overwrites the earlier one of its kind; any situacao but 'U' counts as a
    // substitution. Rows 101 'P', 102 'U' and 103 'F' give substituicao 103 and numeroReservado
    // 102.
    for (TSubstituicaoNFCe& s : Substituicoes(conSQLite, Format("num_cupom_fk = %d", numCupom)))
        (s.situacao == "U" ? r.numeroReservado : r.substituicao) = std::move(s);
    return r;
}

std::optional<TSubstituicaoNFCe> TFiscalLoja::SubstituicaoDoCupom(std::int32_t numCupom) {
    return SubstituicoesDoCupom(numCupom).substituicao;
}

std::optional<TSubstituicaoNFCe> TFiscalLoja::NumeroReservadoDoCupom(std::int32_t numCupom) {
    return SubstituicoesDoCupom(numCupom).numeroReservado;
}

TSubstituicaoNFCe TFiscalLoja::ReservaNumero(std::int32_t numCupom, std::int32_t numeroOriginal,
                                             const std::string& chaveOriginal, const char* situacao) {
    // Committed on its own and forced to the disk: once a document of the
    // number may be signed or printed, no later sale takes it.
    conSQLite.CommitBatch();
    SqlTransaction t(conSQLite);
    CriaTabelaSubstituicoes(conSQLite);
    // The number is picked in the same transaction that inserts its row, so it is never handed out
    // without being recorded. Should the table already hold it, the primary key makes the INSERT
    // fail and nothing is committed.
    const std::int64_t numero = UltimoCupom(1);
    const std::string sql = std::string("INSERT INTO ") + kTabelaSubstituicoes +
                            " (numero, num_cupom_fk, numero_original, chave_original, situacao, dthr_reserva) "
                            "VALUES (?, ?, ?, ?, ?, ?)";
    SqlQuery q(conSQLite, sql);
    q.Bind(1, static_cast<std::int64_t>(numero));
    q.Bind(2, numCupom);
    q.Bind(3, numeroOriginal);
    q.Bind(4, chaveOriginal);
    q.Bind(5, std::string(situacao));
    q.Bind(6, DateTime::Now().Format("yyyy-mm-dd hh:nn:ss"));
    q.Step();
    t.Commit();
    // Built from the arguments instead of being read back; the fields not set here are still NULL
    // in the new row.
    TSubstituicaoNFCe s;
    s.numero = static_cast<std::int32_t>(numero);
    s.numCupom = numCupom;
    s.numeroOriginal = numeroOriginal;
    s.chaveOriginal = chaveOriginal;
    s.situacao = situacao;
    return s;
}

// Asking again for the same on-line key returns the number already reserved, so a repeated attempt
// does not use up another. Only the newest substitution of the sale is compared; a different key
// gets a new number. Failures arrive as exceptions.
TSubstituicaoNFCe TFiscalLoja::ReservaSubstituicao(std::int32_t numCupom, std::int32_t numeroOriginal,
                                                   const std::string& chaveOriginal) {
    if (std::optional<TSubstituicaoNFCe> s = SubstituicaoDoCupom(numCupom))
        if (s->chaveOriginal == chaveOriginal)
            return *s;
    TSubstituicaoNFCe s = ReservaNumero(numCupom, numeroOriginal, chaveOriginal, "P");
    GravaLog(Format("Número %d reservado para a NFC-e substituta da venda %d (chave on-line %s)", s.numero, numCupom,
                    chaveOriginal.c_str()));
    return s;
}

// Like ReservaSubstituicao, a repeated call gives the same number back, but here all 'U' rows of
// the sale are searched, not just the newest.
TSubstituicaoNFCe TFiscalLoja::ReservaNumeroUsado(std::int32_t numCupom, std::int32_t numeroUsado,
                                                  const std::string& chaveUsada) {
    for (const TSubstituicaoNFCe& s :
         Substituicoes(conSQLite, Format("num_cupom_fk = %d AND situacao = 'U'", numCupom)))
        if (s.chaveOriginal == chaveUsada)
            return s;
    TSubstituicaoNFCe s = ReservaNumero(numCupom, numeroUsado, chaveUsada, "U");
    GravaLog(Format("Número %d usado na SEFAZ pela chave %s: a NFC-e da venda %d toma o número %d", numeroUsado,
                    chaveUsada.c_str(), numCupom, s.numero));
    return s;
}

// Does not create the table, so the number must have been reserved before; without the table the
// error comes back as a Failure.
Status TFiscalLoja::DefineChaveSubstituta(std::int32_t numero, const std::string& chave) {
    try {
        SqlTransaction t(conSQLite);
        SqlQuery q(conSQLite,
                   std::string("UPDATE ") + kTabelaSubstituicoes + " SET chave_substituta = ? WHERE numero = ?");
        q.Bind(1, chave);
        q.Bind(2, static_cast<std::int64_t>(numero));
        q.Step();
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("DefineChaveSubstituta(): ") + e.what());
    }
    return Status::Ok();
}

// 'P' is the state ReservaSubstituicao gives a row, and the row keeps it until LiquidaSubstituicao
// writes another.
std::vector<TSubstituicaoNFCe> TFiscalLoja::SubstituicoesPendentes() {
    return Substituicoes(conSQLite, "situacao = 'P'");
}

Status TFiscalLoja::LiquidaSubstituicao(std::int32_t numero, const std::string& situacao, const std::string& protocolo,
                                        const std::string& motivo) {
    try {
        SqlTransaction t(conSQLite);
        // An older table may lack motivo and enviado, which the UPDATE below names, so they are
        // added first.
        CriaTabelaSubstituicoes(conSQLite);
        // A row that is or was a fiscal pending item goes to the back office
        // again with what became of it (the right side reads the old row).
        SqlQuery q(conSQLite, std::string("UPDATE ") + kTabelaSubstituicoes +
                                  " SET situacao = ?1, protocolo = ?2, dthr_liquidacao = ?3, motivo = ?4, enviado = "
                                  "CASE WHEN ?1 = 'F' OR situacao = 'F' OR enviado IS NOT NULL THEN 0 END "
                                  "WHERE numero = ?5");
        // Bound once, ?1 serves both the new situacao and the CASE. A 'P' row settled as 'F' gets
        // enviado 0; settled later as something else it gets 0 again, even if it had been sent. A
        // 'P' row that was never 'F' and is settled otherwise matches no WHEN, and a CASE without
        // ELSE leaves NULL.
        q.Bind(1, situacao);
        q.Bind(2, protocolo);
        q.Bind(3, DateTime::Now().Format("yyyy-mm-dd hh:nn:ss"));
        q.Bind(4, motivo);
        q.Bind(5, static_cast<std::int64_t>(numero));
        q.Step();
        // A number the table does not hold settles nothing.
        if (sqlite3_changes(conSQLite.Handle()) != 1)
            return Status::Failure(Format("LiquidaSubstituicao(): número %d não encontrado", numero));
        // The early return above skips this commit, so an unknown number leaves nothing changed.
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("LiquidaSubstituicao(): ") + e.what());
    }
    return Status::Ok();
}

std::vector<TSubstituicaoNFCe> TFiscalLoja::PendenciasFiscais() { return Substituicoes(conSQLite, "situacao = 'F'"); }

// The test is on the mark, not on situacao, so rows that have left 'F' are included until their
// new state is sent. NULL does not equal 0, which keeps out rows that were never marked.
std::vector<TSubstituicaoNFCe> TFiscalLoja::PendenciasFiscaisAEnviar() {
    return Substituicoes(conSQLite, "enviado = 0");
}

// s must carry situacao and motivo as they were read for sending. If LiquidaSubstituicao changed
// either in between, the UPDATE matches nothing, enviado stays 0 and the result is still Ok.
Status TFiscalLoja::MarcaPendenciaFiscalEnviada(const TSubstituicaoNFCe& s) {
    try {
        SqlTransaction t(conSQLite);
        // Changed since it was read: it stays to go again.
        SqlQuery q(conSQLite, std::string("UPDATE ") + kTabelaSubstituicoes +
                                  " SET enviado = 1 WHERE numero = ? AND situacao = ? AND coalesce(motivo, '') = ?");
        q.Bind(1, static_cast<std::int64_t>(s.numero));
        q.Bind(2, s.situacao);
        // LeSubstituicao delivers a NULL motivo as an empty text, so the column is compared
        // through the same coalesce; a plain comparison with NULL would never match.
        q.Bind(3, s.motivo);
        q.Step();
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("MarcaPendenciaFiscalEnviada(): ") + e.what());
    }
    return Status::Ok();
}

// Tells "none" from "unknown": a missing table counts as 0, while a read error is logged and gives
// -1, so callers must test for a negative result before using the count.
std::int32_t TFiscalLoja::ContaPendenciasFiscais() {
    try {
        if (!TemTabelaSubstituicoes(conSQLite))
            return 0;
        SqlQuery q(conSQLite, std::string("SELECT count(*) FROM ") + kTabelaSubstituicoes + " WHERE situacao = 'F'");
        return q.Step() ? static_cast<std::int32_t>(q.AsInt64(0)) : 0;
    } catch (const std::exception& e) {
        GravaLog(std::string("ContaPendenciasFiscais(): ") + e.what());
        return -1;
    }
}

}  // namespace pdv
