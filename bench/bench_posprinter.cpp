// Receipt markup to printer bytes: a 60-line DANFC-e-like receipt with a QR
// code, decoded by the component for the Epson model (code page conversion,
// line breaks, tags) and handed to a send hook that takes the bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/strutils.h"
#include "posprinter/posprinter.h"

namespace pdv {
namespace {

std::string Receipt() {
    std::string r = "</zera><ce><n>LOJA EXEMPLO LTDA</n></ce>\n<ce>CNPJ 12.345.678/0001-99</ce>\n</linha_simples>\n";
    for (int i = 1; i <= 50; ++i) {
        r += Format("<c>%03d 7891234567895 PRODUTO Nº %d AÇÚCAR CRISTAL 1KG</c>\n", i, i);
        r += Format("<ad>1 UN x 4,99 = %d,99</ad>\n", i);
    }
    r += "</linha_dupla>\n<n>TOTAL R$ 249,50</n>\n<ce>Consulte pela chave de acesso em</ce>\n";
    r += "<qrcode>https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43201212345678000199650010000000011000000010|2|1|1|"
         "0123456789ABCDEF0123456789ABCDEF01234567</qrcode>\n</corte_total>";
    return r;
}

void BM_MarcacaoParaBytes(benchmark::State& state) {
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta("NULL");
    std::size_t bytes = 0;
    pp.OnEnviarStringDevice = [&](const std::string& b, bool& tratado) {
        bytes = b.size();
        tratado = true;
    };
    pp.Ativar();
    const std::string texto = Receipt();
    for (auto _ : state) {
        pp.Imprimir(texto, true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MarcacaoParaBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pdv
