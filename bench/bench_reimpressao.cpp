// Finding the stored XML of a sale for its reprint in a year of documents
// (365 day folders of 300 NFC-e under the issuer, as the component stores
// them): the project's look-up beside a reference made in the same run, an
// index in SQLite (number, path) prepared and queried in process, over the
// same numbers, every answer checked against the reference's. Two ratios
// print: the look-up of a running station (index open, today's folder
// getting a new document before every look-up, registered as it is stored)
// and the first look-up of a new run (the index opened from its file).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/benchtamanho.h"
#include "fiscal/issuing/localizaxml.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

const int kDias = bench::Tamanho(365, 4);
const int kPorDia = bench::Tamanho(300, 5);
const std::string kCnpj = "11222333000181";

std::string Nome(int numero) { return Format("352603%s65007%.9d1123456780-nfe.xml", kCnpj.c_str(), numero); }

void Cria(const std::string& arquivo) {
    const int fd = ::open(arquivo.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

struct Arvore {
    testing::TempFolder pasta{"bench-reimpressao"};
    std::string raiz = pasta.Path() + "XML/";
    std::string indice = pasta.Path() + "indice_xml.db3";
    std::string referencia = pasta.Path() + "referencia.db3";
    std::string hoje;
    int numeros = 0;

    Arvore() {
        namespace fs = std::filesystem;
        SqlConnection ref;
        ref.SetPath(referencia);
        ref.Open();
        ref.Exec("CREATE TABLE xml (numero INTEGER NOT NULL, caminho TEXT NOT NULL)");
        ref.Begin();
        SqlQuery insere(ref, "INSERT INTO xml (numero, caminho) VALUES (?, ?)");
        int numero = 1;
        for (int d = 0; d < kDias; ++d) {
            const std::string dia = raiz + kCnpj + Format("/2026%.2d/%.2d/", d / 31 + 1, d % 31 + 1);
            fs::create_directories(dia);
            for (int i = 0; i < kPorDia; ++i) {
                Cria(dia + Nome(numero));
                insere.Bind(1, static_cast<std::int64_t>(numero)).Bind(2, dia + Nome(numero)).Execute();
                insere.Reset();
                ++numero;
            }
            hoje = dia;
        }
        ref.Exec("CREATE INDEX xml_numero ON xml (numero)");
        ref.Commit();
        numeros = numero - 1;
        // Every folder but today's written on earlier days.
        const timespec antes[2] = {{1700000000, 0}, {1700000000, 0}};
        for (const auto& e : fs::recursive_directory_iterator(raiz))
            if (e.is_directory() && e.path().string() + "/" != hoje)
                utimensat(AT_FDCWD, e.path().c_str(), antes, 0);
        utimensat(AT_FDCWD, raiz.c_str(), antes, 0);
        // The project's index made once, as a first reprint would.
        TIndiceXML primeiro(raiz, indice);
        primeiro.Atualiza();
    }
};

Arvore& Dados() {
    static Arvore a;
    return a;
}

double Segundos(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The reference: the paths of a number from the SQLite index, prepared
// once on an open connection.
struct Referencia {
    explicit Referencia(const std::string& arquivo) {
        con.SetPath(arquivo);
        con.Open();
        q = std::make_unique<SqlQuery>(con, "SELECT caminho FROM xml WHERE numero = ? ORDER BY caminho");
    }
    int Localiza(int numero, std::string& arquivo) {
        int n = 0;
        q->Bind(1, static_cast<std::int64_t>(numero));
        while (q->Step()) {
            arquivo = q->AsText(0);
            ++n;
        }
        q->Reset();
        return n;
    }
    SqlConnection con;
    std::unique_ptr<SqlQuery> q;
};

// Times busca (the way measured) beside referencia over the same random
// numbers of the tree, in turns, each answer checked against the
// reference's; antes runs untimed before each look-up.
template <class Antes, class Busca, class Ref>
void Compara(benchmark::State& state, unsigned semente, Antes antes, Busca busca, Ref referencia, double& tempoBusca,
             double& tempoReferencia) {
    Arvore& a = Dados();
    std::mt19937 g(semente);
    std::uniform_int_distribution<int> sorteio(1, a.numeros);
    for (auto _ : state) {
        const int numero = sorteio(g);
        const std::string mascara = Format("*%.9d*.xml", numero);
        antes();
        std::string achado, esperado;
        const auto t0 = std::chrono::steady_clock::now();
        const int n = busca(mascara, numero, achado);
        const auto t1 = std::chrono::steady_clock::now();
        const int m = referencia(numero, esperado);
        const auto t2 = std::chrono::steady_clock::now();
        if (n != 1 || m != 1 || achado != esperado)
            state.SkipWithError("respostas diferentes");
        tempoBusca += Segundos(t0, t1);
        tempoReferencia += Segundos(t1, t2);
        state.SetIterationTime(Segundos(t0, t1));
    }
}

// A running station: both indexes open, today's folder getting a new
// document before every look-up, which each index is told of.
void BM_ReimpressaoContraSQLite(benchmark::State& state) {
    Arvore& a = Dados();
    TIndiceXML indice(a.raiz, a.indice);
    Referencia ref(a.referencia);
    SqlQuery novo(ref.con, "INSERT INTO xml (numero, caminho) VALUES (?, ?)");
    int proximo = a.numeros + 1;
    double projeto = 0, referencia = 0;
    Compara(
        state, 7,
        [&] {
            const std::string arquivo = a.hoje + Nome(proximo);
            Cria(arquivo);
            indice.Registra(arquivo);
            novo.Bind(1, static_cast<std::int64_t>(proximo)).Bind(2, arquivo).Execute();
            novo.Reset();
            ++proximo;
        },
        [&](const std::string& mascara, int numero, std::string& achado) {
            return LocalizaXMLPorNumero(indice, mascara, numero, achado);
        },
        [&](int numero, std::string& achado) { return ref.Localiza(numero, achado); }, projeto, referencia);
    const double n = static_cast<double>(state.iterations());
    state.counters["indice_us"] = projeto * 1e6 / n;
    state.counters["sqlite_us"] = referencia * 1e6 / n;
    state.counters["indice/sqlite"] = referencia > 0 ? projeto / referencia : 0;
}
BENCHMARK(BM_ReimpressaoContraSQLite)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(bench::Tamanho(1000, 2));

// A new run: each index opened from its file, then one look-up.
void BM_ReimpressaoPrimeiraContraSQLite(benchmark::State& state) {
    Arvore& a = Dados();
    double projeto = 0, referencia = 0;
    Compara(
        state, 9, [] {},
        [&](const std::string& mascara, int numero, std::string& achado) {
            TIndiceXML indice(a.raiz, a.indice);
            return LocalizaXMLPorNumero(indice, mascara, numero, achado);
        },
        [&](int numero, std::string& achado) {
            Referencia ref(a.referencia);
            return ref.Localiza(numero, achado);
        },
        projeto, referencia);
    const double n = static_cast<double>(state.iterations());
    state.counters["indice_us"] = projeto * 1e6 / n;
    state.counters["sqlite_us"] = referencia * 1e6 / n;
    state.counters["indice/sqlite"] = referencia > 0 ? projeto / referencia : 0;
}
BENCHMARK(BM_ReimpressaoPrimeiraContraSQLite)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(bench::Tamanho(100, 1));

}  // namespace
}  // namespace pdv
