// The fiscal part of a login on a store of 1 000, 10 000 and 100 000
// stored sales (300 a day, 1 in 100 cancelled; each sale's document under
// its issuer's day folder, its request and answer copies under the day
// folder of the saved documents, each cancellation's event file under the
// events' day folder): the login's own road (TFiscalSincNFCe::InicializaNFCe
// without the certificate's set-up: the recovery of the interrupted writes
// and of the cancellation files, then the operations left to finish with
// the look for missing proofs) and the first issuing's look for the
// leftovers of interrupted writes in its folders. Before each login, as
// after a day's work, one more sale is stored and one write is left
// interrupted in today's folder (the login must remove it); the station
// had logged in before, on every store.
//
// Beside it, in the same run: the synchronisation's step between two sales
// on the same store (ConcluiOperacoesRegistradas, after one more sale), and
// the walk of every folder of the document trees that the login used to
// make (each folder listed, every name looked at), the reference of a
// login that grows with the store. "login/login_1k" is the ratio of the
// login's median at this size to its median at 1 000 sales: the login
// keeps its time as the store grows when it stays near 1 (the minimums
// ratio beside it, "login_min/login_min_1k", is the steadier of the two on
// a shared machine).

#include "bench/benchtamanho.h"
#include "bench/lojavendas.h"
#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/fiscalsinc.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "platform/diariogravacoes.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;
using pdv::bench::Mediana;
using pdv::bench::Segundos;

const int kPorDia = 300;
using pdv::bench::ChaveDaVenda;
using pdv::bench::kCnpjLoja;

std::string Dia(int dia) { return pdv::Format("2026%.2d/%.2d/", dia / 31 % 12 + 1, dia % 31 + 1); }

void Cria(const std::string& arquivo) {
    if (std::FILE* f = std::fopen(arquivo.c_str(), "w"))
        std::fclose(f);
}

// The login's median and minimum at 1 000 sales, for the ratios of the
// larger stores.
double& LoginMil() {
    static double ms = 0;
    return ms;
}
double& LoginMinMil() {
    static double ms = 0;
    return ms;
}

// Every folder of the trees listed and each name looked at: the walk the
// login made before it read only the folders written into.
int VarreArvores(const std::vector<std::string>& raizes) {
    int nomes = 0;
    std::vector<std::string> pendentes(raizes.begin(), raizes.end());
    while (!pendentes.empty()) {
        const std::string pasta = pdv::IncludeTrailingPathDelimiter(pendentes.back());
        pendentes.pop_back();
        DIR* d = ::opendir(pasta.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            const std::string nome = e->d_name;
            if (nome == "." || nome == "..")
                continue;
            ++nomes;
            if (e->d_type == DT_DIR)
                pendentes.push_back(pasta + nome);
            else
                benchmark::DoNotOptimize(pdv::IsLeftoverTempName(nome, ".xml"));
        }
        ::closedir(d);
    }
    return nomes;
}

void BM_Login(benchmark::State& state) {
    const int vendasLoja = static_cast<int>(state.range(0));
    pdv::testes::BancadaEmissao b;
    pdv::TFontesEventosNFCe fontes = b.FontesEventos();
    fontes.arquivoIndiceXML = b.Pasta() + "indice_xml.db3";
    pdv::TArquivosConfNFe& conf = b.nfe.Configuracoes().Arquivos();
    const std::string xml = pdv::IncludeTrailingPathDelimiter(conf.PathNFe) + kCnpjLoja + "/";
    const std::string docs = pdv::IncludeTrailingPathDelimiter(conf.PathSalvar()) + kCnpjLoja + "/";
    int numero = vendasLoja;
    pdv::bench::GravaVendas(b.dm.conSQLite, vendasLoja, kPorDia,
                            [&](int dia, bool novoDia, const std::string& chave, bool cancelada) {
                                const std::string pastaXml = xml + Dia(dia), pastaDocs = docs + Dia(dia);
                                const std::string pastaEventos = docs + "Evento/" + Dia(dia);
                                if (novoDia)
                                    for (const std::string& p : {pastaXml, pastaDocs, pastaEventos})
                                        std::filesystem::create_directories(p);
                                Cria(pastaXml + chave + "-nfe.xml");
                                Cria(pastaDocs + chave + "-env-lot.xml");
                                Cria(pastaDocs + chave + "-rec.xml");
                                if (cancelada)
                                    Cria(pastaEventos + "110111" + chave + "01-procEventoNFe.xml");
                            });
    // Looked at before: the cursors at the last sale and event.
    pdv::bench::CursoresNoFim(b.dm.conSQLite, numero);
    const std::string hoje = xml + "hoje/";
    std::filesystem::create_directories(hoje);
    const std::vector<std::string> pastasEmissao = {conf.PathNFe, conf.PathSalvar(), b.emissao->PastaSubstituidos()};

    // One more sale authorised and stored as the issuing stores it.
    const auto MaisUmaVenda = [&] {
        ++numero;
        const std::string chave = ChaveDaVenda(numero);
        pdv::bench::GravaVendaAutorizada(b.dm.conSQLite, numero);
        return b.nfe.GravarArquivoTexto(
            hoje + chave + "-nfe.xml",
            "<nfeProc><protNFe><infProt><chNFe>" + chave + "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>");
    };
    // The login: a new road over the same store, as a new run of the
    // program makes.
    const auto Login = [&]() -> pdv::Status {
        // (Each events object tells its own index what is stored, the road
        // between sales' too.)
        pdv::TEventosNFCe eventos(b.nfe, fontes);
        pdv::TSQLCupom cupom;
        pdv::TFiscalSincNFCe sinc(b.nfe, eventos, cupom, b.dm);
        sinc.Inicializa = [] { return pdv::Status::Ok(); };
        (void)sinc.InicializaNFCe();
        // The first issuing's look for leftovers in its folders.
        for (const std::string& pasta : pastasEmissao)
            (void)pdv::RemoveLeftoverTempFilesUnder(pasta, ".xml");
        return eventos.ConcluiOperacoesRegistradas();
    };
    // The station's first login on this store (the trees walked whole once,
    // the index of the stored documents made): not timed.
    if (!MaisUmaVenda() || !Login().ok()) {
        state.SkipWithError("primeiro login falhou");
        return;
    }
    pdv::TEventosNFCe entreVendas(b.nfe, fontes);
    (void)entreVendas.ConcluiOperacoesRegistradas();
    const std::vector<std::string> raizes = conf.PastasDocumentos();

    std::vector<double> tLogin, tSinc, tVarredura;
    for (auto _ : state) {
        // A day's work since: a sale stored, a write left interrupted.
        const std::string interrompida = hoje + "." + ChaveDaVenda(numero + 1) + "-nfe.xml.~pdvtmp~a1B2c3";
        if (!MaisUmaVenda() || !pdv::WriteFileAtomic(interrompida, "<NFe")) {
            state.SkipWithError("venda não gravada");
            return;
        }
        const auto t0 = Relogio::now();
        const pdv::Status s = Login();
        const auto t1 = Relogio::now();
        if (!s.ok() || pdv::FileExists(interrompida)) {
            state.SkipWithError(("login: " + s.text()).c_str());
            return;
        }
        tLogin.push_back(Segundos(t0, t1));
        state.SetIterationTime(Segundos(t0, t1));

        if (!MaisUmaVenda()) {
            state.SkipWithError("venda não gravada");
            return;
        }
        const auto t2 = Relogio::now();
        const pdv::Status sinc = entreVendas.ConcluiOperacoesRegistradas();
        const auto t3 = Relogio::now();
        if (!sinc.ok()) {
            state.SkipWithError(("sincronização: " + sinc.text()).c_str());
            return;
        }
        tSinc.push_back(Segundos(t2, t3));

        const auto t4 = Relogio::now();
        benchmark::DoNotOptimize(VarreArvores(raizes));
        tVarredura.push_back(Segundos(t4, Relogio::now()));
    }
    const double login = Mediana(tLogin) * 1e3, sinc = Mediana(tSinc) * 1e3, varredura = Mediana(tVarredura) * 1e3;
    const double minimo = tLogin.empty() ? 0 : *std::min_element(tLogin.begin(), tLogin.end()) * 1e3;
    if (vendasLoja == pdv::bench::Tamanho(1000, 100)) {
        LoginMil() = login;
        LoginMinMil() = minimo;
    }
    state.counters["vendas"] = vendasLoja;
    state.counters["login_ms"] = login;
    state.counters["login_min_ms"] = minimo;
    state.counters["login_min/login_min_1k"] = LoginMinMil() > 0 ? minimo / LoginMinMil() : 0;
    state.counters["sincronizacao_ms"] = sinc;
    state.counters["varredura_ms"] = varredura;
    state.counters["login/login_1k"] = LoginMil() > 0 ? login / LoginMil() : 0;
    state.counters["login/varredura"] = varredura > 0 ? login / varredura : 0;
}
BENCHMARK(BM_Login)
    ->Arg(pdv::bench::Tamanho(1000, 100))
    ->Arg(pdv::bench::Tamanho(10000, 200))
    ->Arg(pdv::bench::Tamanho(100000, 400))
    ->UseManualTime()
    ->Iterations(pdv::bench::Tamanho(30, 2))
    ->Unit(benchmark::kMillisecond);

}  // namespace
