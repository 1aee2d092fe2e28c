// The DANFC-e on the receipt printer at 30 and 990 items (the most a
// document may hold): the project's print (the document read into the
// receipt's markup, its texts as the XML carries them, and the markup turned
// into the Epson model's bytes, handed to a send hook) beside the reference,
// the printer component alone turning the same markup into the same bytes
// in the same run. The ratio is what the whole print costs for each unit of
// the printer's own work; the document's part is the rest.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/benchtamanho.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/danfeescpos.h"

namespace pdv {
namespace {

// A sale of so many items under a consumer, authorised, with its QR text;
// names with and without accents, as a store's catalogue has them.
TNFe Documento(int itens) {
    TNFe nfe = teste::NFCeBase();
    nfe.dest.CNPJCPF = "12345678909";
    nfe.dest.xNome = "MARIA DA SILVA";
    nfe.dest.enderDest.xLgr = "AV PAULISTA";
    nfe.dest.enderDest.nro = "1000";
    nfe.dest.enderDest.xMun = "SAO PAULO";
    nfe.dest.enderDest.UF = "SP";
    for (int i = 2; i <= itens; ++i) {
        TProd& p = teste::NovoItem(nfe, i).prod;
        p.cProd = std::to_string(1000 + i);
        p.xProd = i % 2 == 0 ? Format("CAFÉ TORRADO E MOÍDO 500G LOTE %d", i)
                             : Format("ARROZ BRANCO TIPO 1 PACOTE ECONOMICO 5KG %d", i);
    }
    Money total;
    for (int i = 0; i < nfe.det.Count(); ++i)
        total += nfe.det[i].prod.vProd;
    nfe.total.ICMSTot.vProd = total;
    nfe.total.ICMSTot.vNF = total;
    nfe.pag[0].vPag = total;
    nfe.procNFe.nProt = "135240000123457";
    nfe.infAdic.infCpl = "Obrigado pela preferência;Volte sempre";
    teste::DefineQRCode(nfe);
    nfe.infNFe.ID = "NFe" + teste::ChaveDe(nfe);
    return nfe;
}

struct Impressao {
    TVIRiNFe nfe;
    TVIRiPosPrinter impressora;
    TVIRiNFeDANFeESCPOS danfce;
    std::string bytes;

    Impressao() {
        nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        nfe.Configuracoes().WebServices().SetUF("SP");
        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora.SetPorta("NULL");
        impressora.OnEnviarStringDevice = [this](const std::string& b, bool& tratado) {
            bytes = b;
            tratado = true;
        };
        danfce.SetPosPrinter(&impressora);
        nfe.SetDANFE(&danfce);
        danfce.SetTipoDANFE(tiNFCe);
        danfce.SetImprimeEmUmaLinha(true);
        danfce.MostraPreview = false;
        danfce.Sistema = "Belvarin PDV";
    }
};

void BM_DANFCeEscPos(benchmark::State& state) {
    const TNFe documento = Documento(static_cast<int>(state.range(0)));
    Impressao projeto, referencia;
    projeto.danfce.ImprimirDANFE(&documento);
    // The reference: the same markup, as the print-out hands it over.
    std::string markup;
    for (const std::string& l : projeto.danfce.Markup())
        markup += (markup.empty() ? "" : "\n") + l;
    referencia.impressora.Ativar();
    referencia.impressora.Imprimir(markup, false, true, true, 1);
    if (referencia.bytes != projeto.bytes)
        throw std::runtime_error("the reference's bytes differ from the print-out's");

    double cpuProjeto = 0, cpuReferencia = 0;
    for (auto _ : state) {
        double t0 = bench::SegundosDeCpu();
        projeto.danfce.ImprimirDANFE(&documento);
        double t1 = bench::SegundosDeCpu();
        referencia.impressora.Imprimir(markup, false, true, true, 1);
        double t2 = bench::SegundosDeCpu();
        cpuProjeto += t1 - t0;
        cpuReferencia += t2 - t1;
        benchmark::DoNotOptimize(projeto.bytes);
        benchmark::DoNotOptimize(referencia.bytes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["projeto_ms"] = cpuProjeto / n * 1e3;
    state.counters["referencia_ms"] = cpuReferencia / n * 1e3;
    state.counters["razao"] = cpuReferencia > 0 ? cpuProjeto / cpuReferencia : 0;
    state.counters["bytes"] = static_cast<double>(projeto.bytes.size());
}
BENCHMARK(BM_DANFCeEscPos)->Arg(30)->Arg(bench::Tamanho(990, 60))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdv
