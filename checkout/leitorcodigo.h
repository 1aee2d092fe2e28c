#pragma once
// The barcode scanner told from the cashier's typing, without Qt. A scanner
// is a keyboard that types a whole code and ENTER within milliseconds, at any
// moment: a burst of printable keys, each within IntervaloMaxMs of the one
// before, at least TamanhoMinimo long and closed by ENTER. The window hands
// every key of the till here with the moment it was pressed. Where a key
// typed there could do harm before the burst is known (a payment method's
// key, a dialog), a printable key is held until it is known to be typing
// (the next key comes late, a key that is not printable comes, or the
// window's timer says the gap passed) and is then given back to be delivered
// as it came; elsewhere it goes on at once and is only followed. A whole
// code is handed over as a reading; DestinoLeitura says where it goes, and
// the readings that wait for the next sale are kept here, in order.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pdv {

// [ESTACAO] of pdv.ini.
struct TConfigLeitor {
    // LeitorIntervaloMaxMs: the longest gap between two keys of one reading.
    int IntervaloMaxMs = 40;
    // LeitorTamanhoMinimo: the shortest code taken as a reading.
    int TamanhoMinimo = 5;

    // The keys of that file; a file or key that is missing, or a number out
    // of range, keeps the default.
    static TConfigLeitor LeIni(const std::string& arquivo);
};

class TLeitorCodigo {
public:
    enum class Acao {
        Entrega,  // the key goes on to its control (after the ones in liberadas)
        Retem,  // the key is held: the window keeps it until it is given back
        Leitura,  // ENTER closed a reading: codigo holds it
    };
    struct TResultado {
        Acao acao = Acao::Entrega;
        // Held keys that turned out to be typing, to deliver first, in the
        // order they came; with a reading, the reading's own held keys.
        std::vector<std::uint64_t> liberadas;
        std::string codigo;
    };

    TConfigLeitor Config;

    // A printable key (its text) or ENTER (enter true, texto empty) pressed
    // at the moment ms; id names the key for the window. retem: where the
    // key is typed, a key typed there could do harm before the burst is
    // known (it is then held instead of delivered).
    TResultado Tecla(std::uint64_t id, const std::string& texto, bool enter, std::int64_t ms, bool retem);
    // Any other key (a function key, ESC, an arrow) or the window's timer
    // after the gap: what is held is typing, given back in order; the burst
    // followed ends.
    std::vector<std::uint64_t> Solta();
    bool Retendo() const { return !retidas_.empty(); }

    // ---- Readings kept for the next sale ----
    void Guarda(const std::string& codigo) { guardadas_.push_back(codigo); }
    bool TemGuardadas() const { return !guardadas_.empty(); }
    // The oldest kept reading, taken out of the list ("" when none).
    std::string ProximaGuardada();
    // A log-off: nothing kept is rung up for the next operator.
    void DescartaGuardadas() { guardadas_.clear(); }

private:
    void Recomeca();

    std::string rajada_;  // the burst followed so far
    std::int64_t ultima_ = 0;  // when its last key came
    std::vector<std::uint64_t> retidas_;  // its held keys
    std::deque<std::string> guardadas_;
};

// Where a whole reading goes.
enum class TDestinoLeitura {
    Digitacao,  // delivered as the keys it is (nobody logged in, a badge field)
    Vende,  // the sale page rings it up (with a quantity typed before it)
    Guarda,  // kept and rung up, in order, once the next sale can take it
    Recusa,  // refused in words (mensagem); empty: the sale page's own words
};

// The pages of the main window as a reading sees them.
enum class TPaginaLeitura { Login, Venda, Pagamento, Pesquisa, Cadastro, Configuracao };

// What the window is doing when a reading comes.
struct TSituacaoLeitura {
    TPaginaLeitura pagina = TPaginaLeitura::Login;
    bool logado = false;
    bool campoCracha = false;  // the focus is on a supervisor's badge field
    bool dialogo = false;  // a dialog or a popup menu is open
    // The sale is paid and being issued, printed or waiting for the drawer:
    // the sale page comes next.
    bool vendaAFrente = false;
    bool operacaoNaVenda = false;  // the item list or a panel holds the sale page
    bool entradaHabilitada = false;  // the sale page's entry field is enabled
    bool guardadas = false;  // readings already wait for the next sale
};

struct TRotaLeitura {
    TDestinoLeitura destino = TDestinoLeitura::Digitacao;
    std::string mensagem;
};

TRotaLeitura DestinoLeitura(const TSituacaoLeitura& s);

// Held keys could do harm where the keys go now: anywhere but the sale
// page's entry field ready for a code, a badge field and the login.
bool RetemTeclas(const TSituacaoLeitura& s);

}  // namespace pdv
