// Reading an NFC-e of 30 and of 990 items (the most a document may hold):
// our NF-e reader (TNFeR over the text scanner, filling the whole model)
// beside libxml2's xmlReadMemory parsing the same text into a tree (the
// reference, here only). BM_RazaoLeitura times both on the same text and
// reports ours over the reference as the counter "razao".
// BM_CamposNoInicioDeGrupoGrande shows the text scanner linear in the size
// of the group: the field searches never copy or upper-case the group.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <map>
#include <string>

#include "bench/benchtamanho.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/pcnnfe.h"
#include "platform/fileutils.h"

namespace pdv {
namespace {

// The signed NFC-e of the samples without the blanks between its tags (as
// a document goes to the authoriser), its two items repeated until there
// are n, numbered in order.
const std::string& NFCe(int n) {
    static std::map<int, std::string> textos;
    std::string& texto = textos[n];
    if (!texto.empty()) {
        return texto;
    }
    std::string xml = ReadFileText(PDV_SOURCE_DIR "/../shared/data/nfe-samples/nfce_com_qrcode.xml").value_or("");
    std::string compacto;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '>') {
            std::size_t f = i + 1;
            while (f < xml.size() && (xml[f] == ' ' || xml[f] == '\n' || xml[f] == '\r' || xml[f] == '\t')) {
                ++f;
            }
            compacto += '>';
            if (f < xml.size() && xml[f] == '<') {
                i = f - 1;
            }
            continue;
        }
        compacto += xml[i];
    }
    xml = compacto;
    const auto ini = xml.find("<det nItem=");
    const auto fim = xml.find("<total>");
    const std::string itens = xml.substr(ini, fim - ini);
    const auto meio = itens.find("<det nItem=", 1);
    const std::string modelos[] = {itens.substr(0, meio), itens.substr(meio)};
    std::string novos;
    for (int k = 1; k <= n; ++k) {
        std::string item = modelos[(k - 1) % 2];
        const auto q = item.find('"');
        item.replace(q + 1, item.find('"', q + 1) - q - 1, std::to_string(k));
        novos += item;
    }
    xml.replace(ini, fim - ini, novos);
    // The sample's check digit is not current: the one its header gives.
    const std::string antiga = "1654399001654399", nova = "1654399001654398";
    for (auto p = xml.find(antiga); p != std::string::npos; p = xml.find(antiga, p)) {
        xml.replace(p, antiga.size(), nova);
    }
    const auto dv = xml.find("<cDV>9</cDV>");
    if (dv != std::string::npos) {
        xml[dv + 5] = '8';
    }
    texto = xml;
    return texto;
}

void LeNossa(const std::string& xml, int itens) {
    TNFe nfe;
    nfe.CarregarXML(xml);
    if (nfe.det.Count() != itens) {
        std::abort();
    }
    benchmark::DoNotOptimize(nfe);
}

void LeLibxml2(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfce.xml", "UTF-8", XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
}

void BM_LeituraNFCe(benchmark::State& state) {
    const int itens = static_cast<int>(state.range(0));
    const std::string& xml = NFCe(itens);
    for (auto _ : state) {
        LeNossa(xml, itens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LeituraNFCe)->Arg(30)->Arg(bench::Tamanho(990, 60));

void BM_LibXml2ReadMemory(benchmark::State& state) {
    const std::string& xml = NFCe(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LeLibxml2(xml);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LibXml2ReadMemory)->Arg(30)->Arg(bench::Tamanho(990, 60));

void BM_RazaoLeitura(benchmark::State& state) {
    const int itens = static_cast<int>(state.range(0));
    const std::string& xml = NFCe(itens);
    // Processor time of this thread, the readers in turns.
    double nossa = 0, referencia = 0;
    for (auto _ : state) {
        const double t0 = bench::SegundosDeCpu();
        LeNossa(xml, itens);
        const double t1 = bench::SegundosDeCpu();
        LeLibxml2(xml);
        const double t2 = bench::SegundosDeCpu();
        nossa += t1 - t0;
        referencia += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nossa_us"] = nossa * 1e6 / n;
    state.counters["libxml2_us"] = referencia * 1e6 / n;
    state.counters["razao"] = referencia > 0 ? nossa / referencia : 0;
}
BENCHMARK(BM_RazaoLeitura)->Arg(30)->Arg(bench::Tamanho(990, 60));

// A group of state.range(0) elements; 50 fields read from its start.
void BM_CamposNoInicioDeGrupoGrande(benchmark::State& state) {
    std::string texto = "<grupo>";
    for (int i = 0; i < 50; ++i) {
        texto += "<c" + std::to_string(i) + ">" + std::to_string(i) + "</c" + std::to_string(i) + ">";
    }
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        texto += "<resto>xxxxxxxxxxxxxxxx</resto>";
    }
    texto += "</grupo>";
    const std::string campos[] = {"c0", "c10", "c20", "c30", "c40", "c49"};
    TLeitor leitor;
    leitor.Arquivo = texto;
    for (auto _ : state) {
        leitor.ExtraiGrupo(1, "grupo");
        for (int k = 0; k < 50; ++k) {
            benchmark::DoNotOptimize(leitor.LeCampo(tcInt, campos[k % 6]));
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CamposNoInicioDeGrupoGrande)->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN);

}  // namespace
}  // namespace pdv
