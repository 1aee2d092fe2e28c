#pragma once
// The simulated authoriser's memory: one SQLite file (or memory, for a
// fresh state) holding what a real SEFAZ keeps across its restarts: the
// protocol sequence, the authorised documents with their events, the
// registered events, the voided ranges and the CSCs. Every change is
// committed with a full sync before the service answers, so a protocol
// number is never given twice and nothing answered is forgotten.
//
//   SefazBase& base = sim.Base();
//   base.Executar([&](sqlite3* db) {
//       SefazConsulta q(db, "SELECT nProt FROM notas WHERE chave = ?");
//       q.Texto(1, chave);
//       while (q.Passo()) ... q.Coluna(0) ...
//   });
//
// Executar holds the base's lock and runs its work in one transaction. A
// work may call Executar again (a service deciding a request reads and
// writes through the stores): the inner work joins the outer transaction
// (a savepoint of it), so a request's reading and all its changes are one
// transaction, decided against the state no other request changes
// meanwhile and committed together, before the answer leaves.

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace pdv::sim {

class SefazBase {
public:
    SefazBase() = default;
    ~SefazBase();
    SefazBase(const SefazBase&) = delete;
    SefazBase& operator=(const SefazBase&) = delete;

    // Opens (making it when missing) the file; empty: a state in memory.
    // False with Erro() when the file cannot be opened or is not ours.
    bool Abrir(const std::string& arquivo);
    const std::string& Erro() const { return erro_; }
    const std::string& Arquivo() const { return arquivo_; }

    // The work in one transaction under the lock, committed before it
    // returns; a work that throws is rolled back and the error goes on.
    // Called from inside another work, it runs in that work's transaction
    // (rolled back to where it began when it throws).
    void Executar(const std::function<void(sqlite3*)>& trabalho);

private:
    std::recursive_mutex mutex_;
    int profundidade_ = 0;  // works running on the thread holding the lock
    sqlite3* db_ = nullptr;
    std::string arquivo_, erro_;
};

// One prepared statement; throws std::runtime_error on SQLite errors.
class SefazConsulta {
public:
    SefazConsulta(sqlite3* db, const char* sql);
    ~SefazConsulta();
    SefazConsulta(const SefazConsulta&) = delete;
    SefazConsulta& operator=(const SefazConsulta&) = delete;

    SefazConsulta& Texto(int indice, std::string_view valor);
    SefazConsulta& Inteiro(int indice, long long valor);
    // True while there is a row; false when done.
    bool Passo();
    std::string Coluna(int indice) const;
    bool Nulo(int indice) const;
    long long ColunaInteiro(int indice) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL without results; throws on errors.
void SefazExecutarSql(sqlite3* db, const char* sql);

}  // namespace pdv::sim
