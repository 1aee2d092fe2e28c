// The station's step of the synchronisation between two sales that
// finishes what a full disk left (TVerificacaoArquivos::
// ConcluiOperacoesEArquivosFaltantes: the answers kept, the cancellations and
// voidings recorded, then the look for sales and events without their
// proof file) on a store of one day and of a year
// of sales (300 a day, 1 in 100 cancelled, each stored document's file
// under its day folder), the station having looked at everything before:
// before each run one more sale is authorised and stored with its protocol.
// Beside it, the reference: the same look done by hand in the same
// process, its own best way (the cursor read from its own SQLite file, the
// sales and events past it read from the live database on the same
// connection, the new sale's stored document found in a map of names and
// read, its protocol looked for, the cursor written back on its kept
// connection without forcing the disk, as the project writes its own: a
// cursor a power cut takes back only has the next look go over its rows
// again). "projeto/referencia" is the ratio of the medians of the elapsed
// times; the project's time at a year beside its time at one day shows the
// look keeps its time as the store grows.

#include "bench/benchtamanho.h"
#include "bench/lojavendas.h"
#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

const int kPorDia = pdv::bench::Tamanho(300, 5);

using pdv::bench::Mediana;
using pdv::bench::Segundos;

using pdv::bench::ChaveDaVenda;
using pdv::bench::kCnpjLoja;

std::string Pasta(const std::string& raiz, int dia) {
    return raiz + kCnpjLoja + pdv::Format("/2026%.2d/%.2d/", dia / 31 + 1, dia % 31 + 1);
}

// An authorised document's text, of a sale's size.
std::string Documento(const std::string& chave) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe" + chave + "\">" +
           std::string(6000, 'x') + "</infNFe></NFe><protNFe versao=\"4.00\"><infProt><chNFe>" + chave +
           "</chNFe><nProt>135260000000001</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

// The reference's own cursor, in its own SQLite file on a kept connection,
// each write committed without forcing the disk.
class CursorReferencia {
public:
    explicit CursorReferencia(const std::string& arquivo) {
        con_.SetPath(arquivo);
        con_.SetWriteAheadLog(true);
        con_.Open();
        con_.Exec("PRAGMA synchronous = NORMAL");
        con_.Exec("CREATE TABLE IF NOT EXISTS cursor (nome TEXT PRIMARY KEY, ate INTEGER NOT NULL)");
    }
    std::int64_t Le(const char* nome) {
        pdv::SqlQuery q(con_, "SELECT ate FROM cursor WHERE nome = ?");
        q.Bind(1, std::string_view(nome));
        return q.Step() ? q.AsInt64(0) : 0;
    }
    void Grava(const char* nome, std::int64_t ate) {
        pdv::SqlQuery q(con_, "INSERT OR REPLACE INTO cursor (nome, ate) VALUES (?, ?)");
        q.Bind(1, std::string_view(nome)).Bind(2, ate);
        q.Execute();
    }

private:
    pdv::SqlConnection con_;
};

void BM_VerificacaoEntreVendas(benchmark::State& state) {
    const int dias = static_cast<int>(state.range(0));
    pdv::testes::BancadaEmissao b;
    pdv::TFontesEventosNFCe fontes = b.FontesEventos();
    const std::string raiz = b.PastaXML() + "/";
    // The year: every sale authorised (its row, its stored file), one in a
    // hundred cancelled (its event row and file).
    std::unordered_map<std::string, std::string> arquivos;  // the reference's index
    int numero = dias * kPorDia;
    pdv::bench::GravaVendas(b.dm.conSQLite, numero, kPorDia,
                            [&](int dia, bool novoDia, const std::string& chave, bool) {
                                const std::string pasta = Pasta(raiz, dia);
                                if (novoDia)
                                    std::filesystem::create_directories(pasta);
                                std::FILE* f = std::fopen((pasta + chave + "-nfe.xml").c_str(), "w");
                                if (f)
                                    std::fclose(f);
                                arquivos[chave + "-nfe.xml"] = pasta + chave + "-nfe.xml";
                            });
    // Looked at before: the cursors at the last sale and event.
    pdv::bench::CursoresNoFim(b.dm.conSQLite, numero);
    CursorReferencia cursor(b.Pasta() + "referencia.db3");
    cursor.Grava("cupons", numero);
    cursor.Grava("eventos", b.dm.ConsultaInteiro("SELECT max(rowid) FROM pdv_cupom_evento", 0));
    const std::string hoje = Pasta(raiz, dias);
    std::filesystem::create_directories(hoje);
    pdv::TEventosNFCe eventos(b.nfe, fontes);
    pdv::TVerificacaoArquivos verificacao(eventos);
    // The first look of a run reads the document folders once (the index
    // of the stored documents): not timed.
    (void)verificacao.ConcluiOperacoesEArquivosFaltantes();

    std::vector<double> tProjeto, tReferencia;
    for (auto _ : state) {
        // One more sale authorised and stored, for each side.
        for (int lado = 0; lado < 2; ++lado) {
            ++numero;
            const std::string chave = ChaveDaVenda(numero);
            pdv::bench::GravaVendaAutorizada(b.dm.conSQLite, numero);
            // Stored as the issuing stores it: through the component, which
            // tells the index of the stored documents.
            const std::string arquivo = hoje + chave + "-nfe.xml";
            if (!b.nfe.GravarArquivoTexto(arquivo, Documento(chave))) {
                state.SkipWithError("documento não gravado");
                return;
            }
            arquivos[chave + "-nfe.xml"] = arquivo;
            if (lado == 0) {
                const auto t0 = Relogio::now();
                const pdv::Status s = verificacao.ConcluiOperacoesEArquivosFaltantes();
                const auto t1 = Relogio::now();
                if (!s.ok()) {
                    state.SkipWithError(("projeto: " + s.text()).c_str());
                    return;
                }
                tProjeto.push_back(Segundos(t0, t1));
                state.SetIterationTime(Segundos(t0, t1));
                continue;
            }
            const auto t0 = Relogio::now();
            const std::int64_t ate = cursor.Le("cupons");
            std::int64_t novo = ate;
            bool provadas = true;
            {
                pdv::SqlQuery q(b.dm.conSQLite,
                                "SELECT num_cupom, chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom > ? AND "
                                "sefaz = 1 ORDER BY num_cupom");
                q.Bind(1, ate);
                while (q.Step()) {
                    const auto a = arquivos.find(q.AsText(1) + "-nfe.xml");
                    const std::optional<std::string> texto =
                        a == arquivos.end() ? std::nullopt : pdv::ReadFileText(a->second);
                    provadas = provadas && texto && texto->find("<protNFe") != std::string::npos;
                    novo = q.AsInt64(0);
                }
                // The events past their cursor (none: no cancellation).
                pdv::SqlQuery e(b.dm.conSQLite, "SELECT rowid, chave_acesso_fk FROM pdv_cupom_evento WHERE rowid > ?");
                e.Bind(1, cursor.Le("eventos"));
                while (e.Step())
                    provadas = false;
            }
            cursor.Grava("cupons", novo);
            const auto t1 = Relogio::now();
            if (!provadas || novo != numero) {
                state.SkipWithError("referência: documento sem protocolo");
                return;
            }
            tReferencia.push_back(Segundos(t0, t1));
        }
    }
    const double p = Mediana(tProjeto), r = Mediana(tReferencia);
    state.counters["vendas"] = numero;
    state.counters["projeto_ms"] = p * 1e3;
    state.counters["referencia_ms"] = r * 1e3;
    state.counters["projeto/referencia"] = r > 0 ? p / r : 0;
}
BENCHMARK(BM_VerificacaoEntreVendas)
    ->Apply([](benchmark::internal::Benchmark* bm) {
        bm->Arg(1);
        bm->Arg(pdv::bench::Tamanho(365, 2));
    })
    ->UseManualTime()
    ->MinTime(pdv::bench::Tamanho(1, 0) ? 2.0 : 0.01)
    ->Unit(benchmark::kMillisecond);

}  // namespace
