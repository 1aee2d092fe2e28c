/*
 * Keeps the simulator's authorised documents and their events in SQLite, through the database
 * object taken from the simulator. Each operation runs its statements inside a function handed to
 * Executar and carries the result out through a captured local, so a return in there ends the
 * database work and leaves that local at its default. A document enters through Registrar, changes
 * state only from 100, and is never deleted here. Event XML goes to eventos_nota, while the
 * protocol numbers of events are looked up apart, in eventos.
 */
#include "simulators/sefaz/autorizados.h"

#include "simulators/sefaz/base.h"
#include "simulators/sefaz/sefazsim.h"

#include <cstdio>
#include <ctime>

namespace pdv::sim {

namespace {

// The order is a contract: LerNota reads these columns by position from 0 and Registrar binds them
// by position from 1, so digVal is column 2 there and parameter 3 here. A new column needs its
// name, its index, its placeholder and its binding changed together.
const char* const kColunas =
    "chave, nProt, digVal, dhRecbto, dhEmi, protNFe, cnpj, modelo, serie, nNF, cStat, substituta, dest, vNF, vICMS, "
    "primeiroItem, itens";

// The items of a document in one column, apart by a character no XML text
// holds (U+001E).
constexpr char kEntreItens = '\x1E';

// Items "a" and "b" become a, U+001E, b; an empty list becomes an empty text, which SepararItens
// turns back into an empty list.
std::string JuntarItens(const std::vector<std::string>& itens) {
    std::string r;
    for (const std::string& item : itens)
        r += (r.empty() ? "" : std::string(1, kEntreItens)) + item;
    return r;
}

std::vector<std::string> SepararItens(const std::string& texto) {
    std::vector<std::string> r;
    // The condition only keeps an empty text from giving one empty item, as texto never changes;
    // the break ends the loop. For a, U+001E, b: the separator is found at 1, "a" is taken, de
    // becomes 2, no other is found, and the rest, "b", is the last item.
    for (std::size_t de = 0; !texto.empty();) {
        const std::size_t ate = texto.find(kEntreItens, de);
        r.push_back(texto.substr(de, ate == std::string::npos ? std::string::npos : ate - de));
        if (ate == std::string::npos)
            break;
        de = ate + 1;
    }
    return r;
}

// The query must already stand on a row selected with kColunas. The events are not filled in,
// since they live in another table; Buscar adds them.
SefazNotaAutorizada LerNota(const SefazConsulta& q) {
    SefazNotaAutorizada n;
    n.chave = q.Coluna(0);
    n.nProt = q.Coluna(1);
    n.digVal = q.Coluna(2);
    n.dhRecbto = q.Coluna(3);
    n.dhEmi = q.Coluna(4);
    n.protNFe = q.Coluna(5);
    n.cnpj = q.Coluna(6);
    n.modelo = static_cast<int>(q.ColunaInteiro(7));
    n.serie = static_cast<int>(q.ColunaInteiro(8));
    n.nNF = static_cast<int>(q.ColunaInteiro(9));
    n.cStat = static_cast<int>(q.ColunaInteiro(10));
    n.substituta = q.Coluna(11);
    n.dest = q.Coluna(12);
    n.vNF = q.Coluna(13);
    n.vICMS = q.Coluna(14);
    // A row of before the items column: its first item alone.
    n.todosOsItens = !q.Nulo(16);
    n.itens = n.todosOsItens ? SepararItens(q.Coluna(16)) : std::vector<std::string>{q.Coluna(15)};
    return n;
}

// One more event the key holds, after those it held.
void GuardarEventoDaNota(sqlite3* db, const std::string& chave, const std::string& procEventoNFe) {
    // The order column, ordem, is left to the table, and Buscar sorts by it. Nothing here checks
    // that the key exists: the callers establish that first.
    SefazConsulta e(db, "INSERT INTO eventos_nota (chave, xml) VALUES (?, ?)");
    e.Texto(1, chave).Texto(2, procEventoNFe);
    e.Passo();
}

// The key's state changed from authorised (100) to cStat, with its event;
// false when it is not authorised.
bool MudarEstado(sqlite3* db, const std::string& chave, const std::string& procEventoNFe, int cStat,
                 const std::string& substituta) {
    // Testing for 100 in the UPDATE itself makes check and change one step, so a second
    // cancellation of the same key matches no row and stores no event.
    SefazConsulta q(db, "UPDATE notas SET cStat = ?, substituta = ? WHERE chave = ? AND cStat = 100");
    q.Inteiro(1, cStat).Texto(2, substituta).Texto(3, chave);
    q.Passo();
    // Must be read before the event is inserted, because that INSERT would replace the count.
    if (sqlite3_changes(db) == 0)
        return false;
    GuardarEventoDaNota(db, chave, procEventoNFe);
    return true;
}

}  // namespace

SefazAutorizados::SefazAutorizados(SefazSim& sim) : base_(sim.Base()) {}

std::optional<SefazNotaAutorizada> SefazAutorizados::Buscar(const std::string& chave) const {
    std::optional<SefazNotaAutorizada> nota;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, (std::string("SELECT ") + kColunas + " FROM notas WHERE chave = ?").c_str());
        q.Texto(1, chave);
        if (!q.Passo())
            return;
        nota = LerNota(q);
        SefazConsulta e(db, "SELECT xml FROM eventos_nota WHERE chave = ? ORDER BY ordem");
        e.Texto(1, chave);
        while (e.Passo())
            nota->eventos.push_back(e.Coluna(0));
    });
    return nota;
}

// Documents count whatever their cStat, so a cancelled one still holds its number. If several keys
// share the number, the one with the lowest rowid is given.
std::optional<std::string> SefazAutorizados::ChaveDoNumero(const std::string& cnpj, int modelo, int serie,
                                                           int nNF) const {
    std::optional<std::string> chave;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db,
                        "SELECT chave FROM notas WHERE cnpj = ? AND modelo = ? AND serie = ? AND nNF = ? "
                        "ORDER BY rowid LIMIT 1");
        q.Texto(1, cnpj).Inteiro(2, modelo).Inteiro(3, serie).Inteiro(4, nNF);
        if (q.Passo())
            chave = q.Coluna(0);
    });
    return chave;
}

// When the row is ignored as a duplicate, the stored document stays as it was, the events passed
// in are dropped too, and the result is false.
bool SefazAutorizados::Registrar(SefazNotaAutorizada nota) {
    bool novo = false;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, (std::string("INSERT OR IGNORE INTO notas (") + kColunas +
                             ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                .c_str());
        q.Texto(1, nota.chave).Texto(2, nota.nProt).Texto(3, nota.digVal).Texto(4, nota.dhRecbto);
        q.Texto(5, nota.dhEmi).Texto(6, nota.protNFe).Texto(7, nota.cnpj).Inteiro(8, nota.modelo);
        q.Inteiro(9, nota.serie).Inteiro(10, nota.nNF).Inteiro(11, nota.cStat).Texto(12, nota.substituta);
        q.Texto(13, nota.dest).Texto(14, nota.vNF).Texto(15, nota.vICMS);
        q.Texto(16, nota.itens.empty() ? std::string() : nota.itens.front()).Texto(17, JuntarItens(nota.itens));
        q.Passo();
        novo = sqlite3_changes(db) > 0;
        if (!novo)
            return;
        for (const std::string& evento : nota.eventos)
            GuardarEventoDaNota(db, nota.chave, evento);
    });
    return novo;
}

// Builds 15 digits: 1, two of cUF, two of the UTC year and ten of the sequence. With cUF 35, year
// 2025 and sequence 42 it gives 135250000000042. The sequence is raised and read by one statement,
// and its number in the text wraps after ten digits.
std::string SefazAutorizados::NovoProtocolo(int cUF) {
    long long sequencia = 0;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "UPDATE meta SET valor = valor + 1 WHERE nome = 'sequencia' RETURNING valor");
        if (q.Passo())
            sequencia = q.ColunaInteiro(0);
    });
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&agora, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "1%02d%02d%010lld", cUF % 100, tm.tm_year % 100, sequencia % 10000000000LL);
    return buf;
}

bool SefazAutorizados::Cancelar(const std::string& chave, const std::string& procEventoNFe, int cStat) {
    bool feito = false;
    base_.Executar([&](sqlite3* db) { feito = MudarEstado(db, chave, procEventoNFe, cStat, ""); });
    return feito;
}

bool SefazAutorizados::CancelarPorSubstituicao(const std::string& chave, const std::string& procEventoNFe,
                                               const std::string& substituta) {
    bool feito = false;
    base_.Executar([&](sqlite3* db) { feito = MudarEstado(db, chave, procEventoNFe, 101, substituta); });
    return feito;
}

// Only the key's presence matters: its cStat is neither tested nor changed, so a cancelled
// document takes further events as well.
bool SefazAutorizados::RegistrarEvento(const std::string& chave, const std::string& procEventoNFe) {
    bool feito = false;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT 1 FROM notas WHERE chave = ?");
        q.Texto(1, chave);
        if (!q.Passo())
            return;
        GuardarEventoDaNota(db, chave, procEventoNFe);
        feito = true;
    });
    return feito;
}

std::size_t SefazAutorizados::Quantidade() const {
    std::size_t n = 0;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT COUNT(*) FROM notas");
        if (q.Passo())
            n = static_cast<std::size_t>(q.ColunaInteiro(0));
    });
    return n;
}

// An empty result means that no such event was stored by GuardarEvento; notas is not consulted.
std::string SefazAutorizados::ProtocoloDoEvento(const std::string& chave, const std::string& tpEvento, int nSeq) const {
    std::string nProt;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT nProt FROM eventos WHERE chave = ? AND tpEvento = ? AND nSeq = ?");
        q.Texto(1, chave).Texto(2, tpEvento).Inteiro(3, nSeq);
        if (q.Passo())
            nProt = q.Coluna(0);
    });
    return nProt;
}

void SefazAutorizados::GuardarEvento(const std::string& chave, const std::string& tpEvento, int nSeq,
                                     const std::string& nProt) {
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "INSERT OR REPLACE INTO eventos (chave, tpEvento, nSeq, nProt) VALUES (?, ?, ?, ?)");
        q.Texto(1, chave).Texto(2, tpEvento).Inteiro(3, nSeq).Texto(4, nProt);
        q.Passo();
    });
}

SefazAutorizados& Autorizados(SefazSim& sim) { return sim.Estado<SefazAutorizados>(); }

}  // namespace pdv::sim
