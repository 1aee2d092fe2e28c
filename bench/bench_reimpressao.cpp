// Finding the stored XML of a sale for its reprint in a year of documents
// (365 day folders of 300 NFC-e under the issuer, as the component stores
// them): the index of the tree beside the walk of every file, which is the
// reference, timed over the same numbers in the same run. Two ratios print:
// the look-up of a running station (index in memory, folders unchanged but
// today's, which gets a new document before every look-up) and the first
// look-up of a new run (index read from its file).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/benchtamanho.h"
#include "fiscal/issuing/localizaxml.h"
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
    std::string indice = pasta.Path() + "indicexml.txt";
    std::string hoje;
    int numeros = 0;

    Arvore() {
        namespace fs = std::filesystem;
        int numero = 1;
        for (int d = 0; d < kDias; ++d) {
            const std::string dia = raiz + kCnpj + Format("/2026%.2d/%.2d/", d / 31 + 1, d % 31 + 1);
            fs::create_directories(dia);
            for (int i = 0; i < kPorDia; ++i)
                Cria(dia + Nome(numero++));
            hoje = dia;
        }
        numeros = numero - 1;
        // Every folder but today's written on earlier days.
        const timespec antes[2] = {{1700000000, 0}, {1700000000, 0}};
        for (const auto& e : fs::recursive_directory_iterator(raiz))
            if (e.is_directory() && e.path().string() + "/" != hoje)
                utimensat(AT_FDCWD, e.path().c_str(), antes, 0);
        utimensat(AT_FDCWD, raiz.c_str(), antes, 0);
    }
};

Arvore& Dados() {
    static Arvore a;
    return a;
}

double Segundos(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Times busca (the way measured) beside the walk of every file, over the
// same random numbers of the tree, each answer checked against the walk's;
// antes runs untimed before each look-up. The sums go to the two times.
template <class Antes, class Busca>
void Compara(benchmark::State& state, unsigned semente, Antes antes, Busca busca, double& tempoBusca,
             double& tempoVarredura) {
    Arvore& a = Dados();
    std::mt19937 g(semente);
    std::uniform_int_distribution<int> sorteio(1, a.numeros);
    for (auto _ : state) {
        const int numero = sorteio(g);
        const std::string mascara = Format("*%.9d*.xml", numero);
        antes();
        std::string achado, referencia;
        const auto t0 = std::chrono::steady_clock::now();
        const int n = busca(mascara, numero, achado);
        const auto t1 = std::chrono::steady_clock::now();
        const int m = LocalizaXMLVarrendo(a.raiz, mascara, numero, referencia);
        const auto t2 = std::chrono::steady_clock::now();
        if (n != 1 || m != 1 || achado != referencia)
            state.SkipWithError("respostas diferentes");
        tempoBusca += Segundos(t0, t1);
        tempoVarredura += Segundos(t1, t2);
        state.SetIterationTime(Segundos(t0, t1));
    }
}

// A running station: the index in memory, today's folder getting a new
// document before every look-up.
void BM_ReimpressaoIndiceContraVarredura(benchmark::State& state) {
    Arvore& a = Dados();
    TIndiceXML indice(a.raiz, a.indice);
    indice.Atualiza();
    int proximo = a.numeros + 1;
    double comIndice = 0, varrendo = 0;
    Compara(
        state, 7, [&] { Cria(a.hoje + Nome(proximo++)); },
        [&](const std::string& mascara, int numero, std::string& achado) {
            return LocalizaXMLPorNumero(indice, mascara, numero, achado);
        },
        comIndice, varrendo);
    const double n = static_cast<double>(state.iterations());
    state.counters["arquivos"] = static_cast<double>(indice.Arquivos());
    state.counters["indice_us"] = comIndice * 1e6 / n;
    state.counters["varredura_us"] = varrendo * 1e6 / n;
    state.counters["varredura/indice"] = comIndice > 0 ? varrendo / comIndice : 0;
}
BENCHMARK(BM_ReimpressaoIndiceContraVarredura)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(bench::Tamanho(50, 2));

// A new run: the index comes from its file, then answers.
void BM_ReimpressaoPrimeiraDoDiaContraVarredura(benchmark::State& state) {
    Arvore& a = Dados();
    {
        TIndiceXML indice(a.raiz, a.indice);
        indice.Atualiza();
    }
    double doArquivo = 0, varrendo = 0;
    Compara(
        state, 9, [] {},
        [&](const std::string& mascara, int numero, std::string& achado) {
            TIndiceXML indice(a.raiz, a.indice);
            return LocalizaXMLPorNumero(indice, mascara, numero, achado);
        },
        doArquivo, varrendo);
    const double n = static_cast<double>(state.iterations());
    state.counters["arquivo_ms"] = doArquivo * 1e3 / n;
    state.counters["varredura_ms"] = varrendo * 1e3 / n;
    state.counters["varredura/arquivo"] = doArquivo > 0 ? varrendo / doArquivo : 0;
}
BENCHMARK(BM_ReimpressaoPrimeiraDoDiaContraVarredura)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench::Tamanho(10, 1));

}  // namespace
}  // namespace pdv
