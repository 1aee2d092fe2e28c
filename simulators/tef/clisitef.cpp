// Stand-in for the TEF client library "libclisitef.so": its eleven C entry
// points, playing a scenario file and writing down every call.
//
// PDV_CLISITEF_CENARIO names the scenario, read when a transaction starts.
// Lines (blank ones and "#" comments skipped):
//   configura=<result of ConfiguraIntSiTefInterativoEx>        (default 0)
//   mensagem=<result of EscreveMensagemPermanentePinPad>       (default 0)
//   versao=<first text>|<second text>|<result>   (default CliSiTef 6.1.114.28|6.1.114.28|0)
//   pinpad=<text of ObtemInformacoesPinPad>|<result>
//   repete=1            the transactions below start over after the last one
//   inicia=<result>[|<function expected>][|pendente=0 or 1]
//       starts the steps of one transaction (one per IniciaFuncaoSiTefInterativo)
//   passo=<result>|<command>|<field type>|<minimum>|<maximum>|<buffer>[|<answer>[|<continuation>]]
//       one answer of ContinuaFuncaoSiTefInterativo. <answer> is the buffer
//       the program must send back at the next call ("*" or nothing: any);
//       <continuation> the continuation it must pass (nothing: 0). A
//       different answer ends the transaction with -100 and a line
//       "DIVERGENCIA" in the call log; an interruption (1) or cancelling
//       (-1) the step did not expect ends it with -2, as the library does.
//   aprova=1            the host approves the transaction when the next step
//       is given: from then on it is pending, even if the program never ends it
//   In texts "\n" is a line feed, "\|" a bar and "\\" a backslash.
// Without a scenario every transaction is approved with both receipts.
//
// A transaction that ends with 0 stays pending until FinalizaFuncao
// confirms or undoes it (functions 110 to 114 and 200 unless the block says
// pendente=1). The pending table is a file, so it outlives the process:
// PDV_CLISITEF_PENDENTES, else the scenario's name with ".pendentes", else
// "clisitef-pendentes.txt" beside the library.
// PDV_CLISITEF_CHAMADAS names a file that receives one line per call with
// its arguments and result.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The C linkage keeps each name unmangled, so a program can find it by its plain name with dlsym.
// Default visibility exports it even in a build that hides symbols.
#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// One answer of the library. The defaults matter to LeCenario: a step that names no reply accepts
// any buffer and expects continuation 0.
struct Passo {
    int resultado = 0;
    int comando = 0;
    int tipoCampo = 0;
    int minimo = 0;
    int maximo = 0;
    std::string buffer;
    // "*" turns off the comparison of the returned buffer; the continuation is checked even then.
    std::string resposta = "*";
    int continuacao = 0;
    bool aprova = false;
};

// One block of the scenario. Its steps play only when resultado is 10000; any other value is
// returned at the start and the steps are never reached.
struct Transacao {
    int resultado = 10000;
    int funcao = -1;  // -1: any
    int pendente = -1;  // -1: by function
    std::vector<Passo> passos;
    // Used only while the file is read: an "aprova" line sets it and the next "passo" line takes
    // it over and clears it.
    bool aprovaProximo = false;
};

struct Cenario {
    int configura = 0;
    int mensagem = 0;
    std::string versao1 = "CliSiTef 6.1.114.28";
    std::string versao2 = "6.1.114.28";
    int resultadoVersao = 0;
    std::string pinpad = "PINPAD SIMULADO;USB;v1.0";
    int resultadoPinpad = 0;
    bool repete = false;
    std::vector<Transacao> transacoes;
};

// What lives only while the library stays loaded.
struct Estado {
    // Set only by a configuration that returned 0; until then every transaction start returns -1.
    bool configurada = false;
    // Index into the scenario's list, which is read again at each start, so only the position is
    // kept here.
    std::size_t proximaTransacao = 0;
    bool ativa = false;
    // A copy of the block being played, so editing the scenario file during a transaction does not
    // disturb its steps.
    Transacao atual;
    std::size_t proximoPasso = 0;
    // Points into atual.passos and dies with it, which is why Termina clears it. Null means no
    // step has been given yet, so there is no answer to check.
    const Passo* ultimo = nullptr;
    int funcao = 0;
    std::string cupom, data, hora;
    // Keeps one transaction from entering the table twice, once at an approving step and again at
    // its end with 0.
    bool pendenteGravado = false;
};

// Shared by the entry points without a lock, so the calls must not overlap.
Estado estado;

std::string Env(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// Building a std::string from a null pointer is undefined, so every C argument passes through
// here. A null coupon is also stored and compared as "(null)".
std::string Texto(const char* s) { return s ? s : "(null)"; }

// Opens, appends and closes for each line, so the lines already written survive if the program
// dies. A file that cannot be opened loses the line without changing the call's result.
void Anota(const std::string& linha) {
    const std::string arquivo = Env("PDV_CLISITEF_CHAMADAS");
    if (arquivo.empty())
        return;
    if (FILE* f = std::fopen(arquivo.c_str(), "a")) {
        std::fprintf(f, "%s\n", linha.c_str());
        std::fclose(f);
    }
}

std::string Desescapa(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            r += c == 'n' ? '\n' : c;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Fields separated by "|" (a "\|" stays in its field), unescaped.
std::vector<std::string> Campos(const std::string& s) {
    // Starting with one field means the result is never empty, so callers may read v[0] even for a
    // line such as "versao=".
    std::vector<std::string> campos(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // The pair is copied still escaped, so the bar in it does not split. The text a\|b|c
            // gives the fields a|b and c once unescaped below.
            campos.back() += s[i];
            campos.back() += s[++i];
        } else if (s[i] == '|') {
            campos.emplace_back();
        } else {
            campos.back() += s[i];
        }
    }
    for (auto& c : campos)
        c = Desescapa(c);
    return campos;
}

// The default serves a missing or empty field only. A field with text that is not a number goes
// through atoi and gives 0.
int Inteiro(const std::vector<std::string>& campos, std::size_t i, int padrao) {
    return i < campos.size() && !campos[i].empty() ? std::atoi(campos[i].c_str()) : padrao;
}

Cenario Padrao() {
    Cenario c;
    // The list holds a single transaction, so without this the second start would run off the end
    // of the scenario.
    c.repete = true;
    Transacao t;
    // Each step but the last returns 10000 to ask for another call; the final 0 ends the
    // transaction and decides whether it becomes pending.
    t.passos = {
        {10000, 3, -1, 0, 0, "Aguarde, em processamento..."},
        {10000, 0, 121, 0, 0, "COMPROVANTE CLIENTE\nSITEF SIMULADO\nAPROVADO"},
        {10000, 0, 122, 0, 0, "COMPROVANTE ESTABELECIMENTO\nSITEF SIMULADO\nAPROVADO"},
        {10000, 0, 132, 0, 0, "00001"},
        {10000, 0, 135, 0, 0, "123456"},
        {10000, 0, 100, 0, 0, "00"},
        {0, 0, 0, 0, 0, ""},
    };
    c.transacoes.push_back(t);
    return c;
}

// Runs again on every call that needs the scenario, so it keeps no position; that lives in estado.
// A file that cannot be opened gives the defaults and no transactions, so a start then returns
// -100.
Cenario LeCenario() {
    const std::string arquivo = Env("PDV_CLISITEF_CENARIO");
    if (arquivo.empty())
        return Padrao();
    Cenario c;
    std::ifstream f(arquivo);
    for (std::string linha; std::getline(f, linha);) {
        // getline leaves the carriage return of a file with Windows line ends, which would
        // otherwise become part of the last field.
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        if (linha.empty() || linha[0] == '#')
            continue;
        // Only the first "=" separates, so a value may contain more of them, as "pendente=1" does
        // inside an "inicia" line.
        const auto igual = linha.find('=');
        if (igual == std::string::npos)
            continue;
        const std::string chave = linha.substr(0, igual);
        const std::vector<std::string> v = Campos(linha.substr(igual + 1));
        if (chave == "configura") {
            c.configura = Inteiro(v, 0, 0);
        } else if (chave == "mensagem") {
            c.mensagem = Inteiro(v, 0, 0);
        } else if (chave == "versao") {
            c.versao1 = v[0];
            c.versao2 = v.size() > 1 ? v[1] : "";
            c.resultadoVersao = Inteiro(v, 2, 0);
        } else if (chave == "pinpad") {
            c.pinpad = v[0];
            c.resultadoPinpad = Inteiro(v, 1, 0);
        } else if (chave == "repete") {
            c.repete = Inteiro(v, 0, 0) != 0;
        } else if (chave == "inicia") {
            Transacao t;
            // A missing result means 10000 here, so a bare "inicia=" opens the steps.
            t.resultado = Inteiro(v, 0, 10000);
            t.funcao = Inteiro(v, 1, -1);
            // The option is read only as the third field, so the function's place must be there
            // even when empty: "inicia=10000||pendente=1" leaves funcao at -1 and sets pendente to
            // 1. The 9 skips the length of "pendente=".
            if (v.size() > 2 && v[2].rfind("pendente=", 0) == 0)
                t.pendente = std::atoi(v[2].c_str() + 9);
            c.transacoes.push_back(t);
        } else if (chave == "aprova" && !c.transacoes.empty()) {
            c.transacoes.back().aprovaProximo = Inteiro(v, 0, 0) != 0;
        } else if (chave == "passo" && !c.transacoes.empty()) {
            Passo p;
            // Unlike "inicia", a step without a result counts as 0 and so ends the transaction.
            p.resultado = Inteiro(v, 0, 0);
            p.comando = Inteiro(v, 1, 0);
            p.tipoCampo = Inteiro(v, 2, 0);
            p.minimo = Inteiro(v, 3, 0);
            p.maximo = Inteiro(v, 4, 0);
            p.buffer = v.size() > 5 ? v[5] : "";
            p.resposta = v.size() > 6 && !v[6].empty() ? v[6] : "*";
            p.continuacao = Inteiro(v, 7, 0);
            // The mark moves to this one step, so later steps need an "aprova" line of their own.
            p.aprova = c.transacoes.back().aprovaProximo;
            c.transacoes.back().aprovaProximo = false;
            c.transacoes.back().passos.push_back(p);
        }
    }
    return c;
}

std::string ArquivoPendentes() {
    std::string arquivo = Env("PDV_CLISITEF_PENDENTES");
    if (!arquivo.empty())
        return arquivo;
    arquivo = Env("PDV_CLISITEF_CENARIO");
    if (!arquivo.empty())
        return arquivo + ".pendentes";
    Dl_info info{};
    // dladdr tells which loaded file holds this function's address, which gives the library's own
    // path. With /opt/tef/x.so the table is /opt/tef/clisitef-pendentes.txt; a path without a
    // slash leaves it in the current folder.
    if (::dladdr(reinterpret_cast<void*>(&ArquivoPendentes), &info) && info.dli_fname) {
        std::string pasta = info.dli_fname;
        const auto barra = pasta.rfind('/');
        return (barra == std::string::npos ? std::string() : pasta.substr(0, barra + 1)) + "clisitef-pendentes.txt";
    }
    return "clisitef-pendentes.txt";
}

// One line per pending transaction: date, time, coupon id, function.
struct Pendente {
    std::string data, hora, cupom;
    int funcao = 0;
};

std::vector<Pendente> LePendentes() {
    std::vector<Pendente> r;
    std::ifstream f(ArquivoPendentes());
    for (std::string linha; std::getline(f, linha);) {
        std::istringstream s(linha);
        Pendente p;
        // Fields are separated by white space; a line that does not yield all four is left out,
        // and is gone from the file after the next rewrite.
        if (s >> p.data >> p.hora >> p.cupom >> p.funcao)
            r.push_back(p);
    }
    return r;
}

// Replaces the whole file, so callers must pass every transaction that is to remain, not just the
// new one.
void GravaPendentes(const std::vector<Pendente>& pendentes) {
    std::ofstream f(ArquivoPendentes(), std::ios::trunc);
    for (const Pendente& p : pendentes)
        f << p.data << ' ' << p.hora << ' ' << p.cupom << ' ' << p.funcao << '\n';
}

// The block's own setting wins; otherwise the function decides. Function 2 stays pending, while
// 110, 114 and 200 do not.
bool FicaPendente(const Transacao& t, int funcao) {
    if (t.pendente >= 0)
        return t.pendente != 0;
    return !(funcao >= 110 && funcao <= 114) && funcao != 200;
}

// tamanho is the full room in destino, terminator included: a text of 10 bytes in a room of 5 is
// cut to 4 and a zero.
void CopiaTexto(char* destino, std::size_t tamanho, const std::string& texto) {
    if (!destino || tamanho == 0)
        return;
    const std::size_t n = std::min(texto.size(), tamanho - 1);
    std::memcpy(destino, texto.data(), n);
    destino[n] = '\0';
}

// Reads the table, adds the current transaction and writes it all back, so entries left by earlier
// runs are kept.
void FicaNaTabela() {
    if (estado.pendenteGravado)
        return;
    auto pendentes = LePendentes();
    pendentes.push_back({estado.data, estado.hora, estado.cupom, estado.funcao});
    GravaPendentes(pendentes);
    estado.pendenteGravado = true;
}

// The single way out of a running transaction. Only a result of 0 can add to the pending table
// here; -2 and -100 add nothing, though an entry already made by an approving step stays.
int Termina(int resultado) {
    if (resultado == 0 && FicaPendente(estado.atual, estado.funcao))
        FicaNaTabela();
    estado.ativa = false;
    estado.ultimo = nullptr;
    return resultado;
}

}  // namespace

EXPORTA int ConfiguraIntSiTefInterativoEx(const char* endereco, const char* loja, const char* terminal,
                                          std::int16_t reservado, const char* parametros) {
    // Configuring starts the library over: the scenario plays from its first
    // transaction (the pending table, a file, stays).
    const int r = LeCenario().configura;
    estado = Estado{};
    // Any result but 0 leaves the library unconfigured, even if an earlier configuration had
    // succeeded.
    estado.configurada = r == 0;
    Anota("ConfiguraIntSiTefInterativoEx(\"" + Texto(endereco) + "\", \"" + Texto(loja) + "\", \"" + Texto(terminal) +
          "\", " + std::to_string(reservado) + ", \"" + Texto(parametros) + "\") = " + std::to_string(r));
    return r;
}

EXPORTA int EscreveMensagemPermanentePinPad(const char* mensagem) {
    const int r = LeCenario().mensagem;
    Anota("EscreveMensagemPermanentePinPad(\"" + Texto(mensagem) + "\") = " + std::to_string(r));
    return r;
}

EXPORTA int ObtemVersao(char* versao1, char* versao2) {
    const Cenario c = LeCenario();
    // Writes up to 99 characters and the terminator into each text, so the caller must provide
    // that room; a null pointer is skipped.
    CopiaTexto(versao1, 100, c.versao1);
    CopiaTexto(versao2, 100, c.versao2);
    Anota("ObtemVersao() = " + std::to_string(c.resultadoVersao));
    return c.resultadoVersao;
}

EXPORTA int ObtemInformacoesPinPad(char* informacoes) {
    const Cenario c = LeCenario();
    // The caller needs room for up to 259 characters and the terminator.
    CopiaTexto(informacoes, 260, c.pinpad);
    Anota("ObtemInformacoesPinPad() = " + std::to_string(c.resultadoPinpad));
    return c.resultadoPinpad;
}

EXPORTA int IniciaFuncaoSiTefInterativo(int funcao, const char* valor, const char* cupom, const char* data,
                                        const char* hora, const char* operador, const char* restricoes) {
    std::string linha = "IniciaFuncaoSiTefInterativo(" + std::to_string(funcao) + ", \"" + Texto(valor) + "\", \"" +
                        Texto(cupom) + "\", \"" + Texto(data) + "\", \"" + Texto(hora) + "\", \"" + Texto(operador) +
                        "\", \"" + Texto(restricoes) + "\")";
    if (!estado.configurada) {
        Anota(linha + " = -1");
        return -1;
    }
    const Cenario c = LeCenario();
    // Goes back to the start only once the list is used up. An empty list still fails the next
    // test, even with repete on.
    if (estado.proximaTransacao >= c.transacoes.size() && c.repete)
        estado.proximaTransacao = 0;
    if (estado.proximaTransacao >= c.transacoes.size()) {
        Anota(linha + " = -100 (FIM DO CENARIO)");
        return -100;
    }
    // The position advances before the function is compared, so a start with the wrong function
    // uses up its block too.
    estado.atual = c.transacoes[estado.proximaTransacao++];
    if (estado.atual.funcao >= 0 && estado.atual.funcao != funcao) {
        Anota(linha + " = -3 (DIVERGENCIA: funcao esperada " + std::to_string(estado.atual.funcao) + ")");
        return -3;
    }
    estado.funcao = funcao;
    estado.cupom = Texto(cupom);
    estado.data = Texto(data);
    estado.hora = Texto(hora);
    estado.proximoPasso = 0;
    estado.ultimo = nullptr;
    estado.pendenteGravado = false;
    // Only 10000 opens the steps. A start that returns 0 also skips Termina, so it leaves nothing
    // pending.
    estado.ativa = estado.atual.resultado == 10000;
    Anota(linha + " = " + std::to_string(estado.atual.resultado));
    return estado.atual.resultado;
}

EXPORTA int ContinuaFuncaoSiTefInterativo(int* comando, int* tipoCampo, std::int16_t* minimo, std::int16_t* maximo,
                                          char* buffer, int tamanho, int continua) {
    // The buffer carries the program's answer in and the next step's text out, so the answer is
    // copied before anything is written. strnlen keeps the read within tamanho when no terminator
    // is there.
    const std::string recebido = buffer ? std::string(buffer, strnlen(buffer, tamanho > 0 ? tamanho : 0)) : "";
    // Built before the outputs change, so the log shows the command as the program passed it; -999
    // stands for a null pointer.
    std::string linha = "ContinuaFuncaoSiTefInterativo(comando=" + std::to_string(comando ? *comando : -999) +
                        ", buffer=\"" + recebido + "\", tamanho=" + std::to_string(tamanho) +
                        ", continua=" + std::to_string(continua) + ")";
    if (!estado.ativa) {
        Anota(linha + " = -1");
        return -1;
    }
    // Checks the reply to the previous step before giving the next one; the first call has no
    // reply to check.
    if (const Passo* u = estado.ultimo) {
        // A nonzero continuation the step did not expect counts as an interruption. With 0
        // expected, passing 1 or -1 ends with -2; with 1 expected, passing 0 falls to the test
        // below and ends with -100.
        if (continua != u->continuacao && continua != 0) {
            Anota(linha + " = -2");
            return Termina(-2);
        }
        if (continua != u->continuacao || (u->resposta != "*" && u->resposta != recebido)) {
            Anota(linha + " = -100 (DIVERGENCIA: esperava \"" + u->resposta +
                  "\" continua=" + std::to_string(u->continuacao) + ")");
            return Termina(-100);
        }
    }
    if (estado.proximoPasso >= estado.atual.passos.size()) {
        Anota(linha + " = -100 (FIM DO CENARIO)");
        return Termina(-100);
    }
    // The reference stays valid because the steps of estado.atual do not change while the
    // transaction runs.
    const Passo& p = estado.atual.passos[estado.proximoPasso++];
    estado.ultimo = &p;
    // Recorded before the program sees the step, so the entry exists even if it never calls again.
    // FicaPendente is not asked here, so pendente=0 does not hold the entry back.
    if (p.aprova)
        FicaNaTabela();
    if (comando)
        *comando = p.comando;
    if (tipoCampo)
        *tipoCampo = p.tipoCampo;
    if (minimo)
        *minimo = static_cast<std::int16_t>(p.minimo);
    if (maximo)
        *maximo = static_cast<std::int16_t>(p.maximo);
    // A size of zero or less becomes 0, which leaves the buffer untouched instead of turning into
    // a huge unsigned number.
    CopiaTexto(buffer, tamanho > 0 ? static_cast<std::size_t>(tamanho) : 0, p.buffer);
    Anota(linha + " = " + std::to_string(p.resultado) + " [comando=" + std::to_string(p.comando) + " tipoCampo=" +
          std::to_string(p.tipoCampo) + " min=" + std::to_string(p.minimo) + " max=" + std::to_string(p.maximo) + "]");
    // The outputs are already filled, so a final step can still deliver its command and text.
    if (p.resultado != 10000)
        return Termina(p.resultado);
    return p.resultado;
}

EXPORTA void FinalizaFuncaoSiTefInterativo(std::int16_t confirma, const char* cupom, const char* data, const char* hora,
                                           const char* parametros) {
    auto pendentes = LePendentes();
    std::vector<Pendente> ficam;
    int quantos = 0;
    for (const Pendente& p : pendentes) {
        // Coupon and date identify a transaction; the time is only logged. Several entries with
        // the same pair are all settled by one call.
        if (p.cupom == Texto(cupom) && p.data == Texto(data))
            ++quantos;
        else
            ficam.push_back(p);
    }
    // Confirming and undoing both remove the entries; confirma changes only the word in the log.
    GravaPendentes(ficam);
    Anota("FinalizaFuncaoSiTefInterativo(" + std::to_string(confirma) + ", \"" + Texto(cupom) + "\", \"" + Texto(data) +
          "\", \"" + Texto(hora) + "\", " + (parametros ? "\"" + std::string(parametros) + "\"" : "NULL") + ") " +
          (confirma ? "confirmou " : "desfez ") + std::to_string(quantos));
}

// Matches by coupon and date as FinalizaFuncaoSiTefInterativo does, so it counts the entries that
// call would remove.
EXPORTA int ObtemQuantidadeTransacoesPendentes(const char* data, const char* cupom) {
    int quantos = 0;
    for (const Pendente& p : LePendentes())
        if (p.cupom == Texto(cupom) && p.data == Texto(data))
            ++quantos;
    Anota("ObtemQuantidadeTransacoesPendentes(\"" + Texto(data) + "\", \"" + Texto(cupom) +
          "\") = " + std::to_string(quantos));
    return quantos;
}

// Accepts every code as type 0, whatever the scenario says.
EXPORTA int ValidaCampoCodigoEmBarras(const char* codigo, std::int16_t* tipo) {
    Anota("ValidaCampoCodigoEmBarras(\"" + Texto(codigo) + "\")");
    if (tipo)
        *tipo = 0;
    return 0;
}

// Ignores the request and answers with an empty text, code 0 and result 0; the log line carries no
// arguments.
EXPORTA int EnviaRecebeSiTefDireto(std::int16_t redeDestino, std::int16_t funcao, std::int16_t offset,
                                   const char* dados, std::int16_t tamDados, char* resposta, std::int16_t tamMaximo,
                                   std::int16_t* codigoResposta, std::int16_t tempoEspera, const char* cupom,
                                   const char* data, const char* hora, const char* operador, std::int16_t tipo) {
    (void)redeDestino, (void)funcao, (void)offset, (void)dados, (void)tamDados, (void)tamMaximo, (void)tempoEspera;
    (void)cupom, (void)data, (void)hora, (void)operador, (void)tipo;
    Anota("EnviaRecebeSiTefDireto()");
    if (resposta)
        resposta[0] = '\0';
    if (codigoResposta)
        *codigoResposta = 0;
    return 0;
}

#ifndef SEM_VERIFICA_PRESENCA_PINPAD
// Returns 1 whether or not the library was configured. A build that defines
// SEM_VERIFICA_PRESENCA_PINPAD does not export this name.
EXPORTA int VerificaPresencaPinPad() {
    Anota("VerificaPresencaPinPad()");
    return 1;
}
#endif
