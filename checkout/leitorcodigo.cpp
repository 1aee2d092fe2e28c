/*
 * Follows a run of quick keys in rajada_, with the time of the last one in ultima_, and decides at
 * ENTER whether the run was fast and long enough to be a code. Tecla answers for each key what to
 * deliver, hold or take as a reading, and Solta ends the run and gives back what it held.
 * DestinoLeitura routes a code through tests where the first match wins, and RetemTeclas asks the
 * same tests whether a key must be held. No clock is read here: the times come from the caller.
 */
#include "checkout/leitorcodigo.h"

#include <exception>
#include <utility>

#include "platform/fileutils.h"
#include "platform/inifile.h"
#include "platform/log.h"

namespace pdv {

TConfigLeitor TConfigLeitor::LeIni(const std::string& arquivo) {
    TConfigLeitor c;
    if (!FileExists(arquivo))
        return c;
    try {
        IniFile ini(arquivo);
        const int intervalo = ini.ReadInteger("ESTACAO", "LeitorIntervaloMaxMs", c.IntervaloMaxMs);
        // 0 or 1001 keeps the default of 40, while 1 and 1000 are both accepted.
        if (intervalo > 0 && intervalo <= 1000)
            c.IntervaloMaxMs = intervalo;
        const int tamanho = ini.ReadInteger("ESTACAO", "LeitorTamanhoMinimo", c.TamanhoMinimo);
        if (tamanho >= 2 && tamanho <= 100)
            c.TamanhoMinimo = tamanho;
    } catch (const std::exception& e) {
        // The error is only logged. The struct is filled key by key, so what was accepted before
        // the failure stays and the rest keeps its default.
        GravaLog(std::string("TConfigLeitor::LeIni: ") + e.what());
    }
    return c;
}

void TLeitorCodigo::Recomeca() {
    rajada_.clear();
    retidas_.clear();
}

std::vector<std::uint64_t> TLeitorCodigo::Solta() {
    // Taken out before Recomeca empties the list, otherwise the held ids would be lost.
    std::vector<std::uint64_t> liberadas = std::move(retidas_);
    Recomeca();
    return liberadas;
}

TLeitorCodigo::TResultado TLeitorCodigo::Tecla(std::uint64_t id, const std::string& texto, bool enter, std::int64_t ms,
                                               bool retem) {
    TResultado r;
    // A key too late for the burst (or stamped before it, by another clock)
    // ends it: what was held is typing.
    const bool seguida = !rajada_.empty() && ms >= ultima_ && ms - ultima_ <= Config.IntervaloMaxMs;
    // With a gap of 40, a key at 1000 followed by one at 1040 continues the burst, while one at
    // 1041 starts a new one.
    if (!seguida)
        r.liberadas = Solta();
    if (enter) {
        // ENTER must itself come within the gap. With a minimum of 5, "7891" and ENTER is typing
        // and "78912" and ENTER is a reading; the length is counted in bytes of text.
        if (seguida && static_cast<int>(rajada_.size()) >= Config.TamanhoMinimo) {
            r.acao = Acao::Leitura;
            r.codigo = std::move(rajada_);
            r.liberadas = std::move(retidas_);
        } else {
            // Typed: the held keys go first, then ENTER itself.
            for (std::uint64_t k : Solta())
                r.liberadas.push_back(k);
        }
        // Without this a key pressed right after ENTER could be joined to the code just closed.
        Recomeca();
        return r;
    }
    // Added even when the key is not held, so a burst delivered key by key is still recognised at
    // ENTER.
    rajada_ += texto;
    ultima_ = ms;
    if (retem) {
        retidas_.push_back(id);
        r.acao = Acao::Retem;
    }
    return r;
}

std::string TLeitorCodigo::ProximaGuardada() {
    if (guardadas_.empty())
        return {};
    std::string codigo = std::move(guardadas_.front());
    guardadas_.pop_front();
    return codigo;
}

// Keys are held exactly where a reading would be kept or refused. Waiting readings turn the sale
// page's route from Vende into Guarda, so its keys are then held too.
bool RetemTeclas(const TSituacaoLeitura& s) {
    const TDestinoLeitura d = DestinoLeitura(s).destino;
    return d != TDestinoLeitura::Digitacao && d != TDestinoLeitura::Vende;
}

// The order of the tests matters: vendaAFrente comes before the page, so a code read on the
// payment page of a paid sale is kept and not refused.
TRotaLeitura DestinoLeitura(const TSituacaoLeitura& s) {
    if (!s.logado || s.pagina == TPaginaLeitura::Login)
        return {TDestinoLeitura::Digitacao, {}};
    // Paid and being finished: the reading is the next sale's first item.
    if (s.vendaAFrente)
        return {TDestinoLeitura::Guarda, {}};
    // A supervisor's badge may be a barcode of its own.
    if (s.campoCracha && !s.dialogo)
        return {TDestinoLeitura::Digitacao, {}};
    switch (s.pagina) {
        case TPaginaLeitura::Venda:
            if (s.dialogo)
                return {TDestinoLeitura::Recusa,
                        "Leitura recusada com uma janela aberta: feche a janela e leia o código de novo"};
            if (s.operacaoNaVenda)
                return {TDestinoLeitura::Recusa,
                        "Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo"};
            // Kept ones come first, in the order they were read.
            if (s.guardadas)
                return {TDestinoLeitura::Guarda, {}};
            // Tested after guardadas, so a disabled field does not refuse a code while earlier
            // ones wait.
            if (!s.entradaHabilitada)
                return {TDestinoLeitura::Recusa, {}};
            return {TDestinoLeitura::Vende, {}};
        case TPaginaLeitura::Pagamento:
            return {TDestinoLeitura::Recusa,
                    "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item"};
        case TPaginaLeitura::Pesquisa:
            return {TDestinoLeitura::Recusa,
                    "Leitura recusada na pesquisa de produtos: volte à venda (ESC) para incluir o item"};
        case TPaginaLeitura::Cadastro:
            return {TDestinoLeitura::Recusa,
                    "Leitura recusada na identificação do cliente: volte à venda (ESC) para incluir o item"};
        case TPaginaLeitura::Configuracao:
            return {TDestinoLeitura::Recusa,
                    "Leitura recusada na tela de configuração: volte à venda (ESC) para incluir o item"};
        case TPaginaLeitura::Login:
            break;
    }
    return {TDestinoLeitura::Digitacao, {}};
}

}  // namespace pdv
