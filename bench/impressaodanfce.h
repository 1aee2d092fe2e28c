#pragma once
// What the DANFC-e benchmarks share: a test sale of so many items, the
// print-out set up on the Epson model with a send hook that keeps the
// bytes, and one turn of the print beside the printer component alone
// turning the same markup into the same bytes, timed in the processor time
// of the thread.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/benchtamanho.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/danfeescpos.h"

namespace pdv::bench {

// A sale of so many items under a consumer, authorised, with its QR text;
// names with and without accents, as a store's catalogue has them.
inline TNFe DocumentoDANFCe(int itens) {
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

// The print of a document and its reference: the same markup through the
// printer component alone. The constructor prints once and checks that both
// give the same bytes.
class ImpressaoEmTurnos {
public:
    explicit ImpressaoEmTurnos(const TNFe& documento) : documento_(documento) {
        projeto_.danfce.ImprimirDANFE(&documento_);
        for (const std::string& l : projeto_.danfce.Markup())
            markup_ += (markup_.empty() ? "" : "\n") + l;
        referencia_.impressora.Ativar();
        referencia_.impressora.Imprimir(markup_, false, true, true, 1);
        if (referencia_.bytes != projeto_.bytes)
            throw std::runtime_error("the reference's bytes differ from the print-out's");
    }
    // One print, then the reference; the processor time of each added to
    // its total, the page faults of the print to faltasProjeto.
    void Turno() {
        const long f0 = FaltasDePagina();
        const double t0 = SegundosDeCpu();
        projeto_.danfce.ImprimirDANFE(&documento_);
        const double t1 = SegundosDeCpu();
        const long f1 = FaltasDePagina();
        const double t2 = SegundosDeCpu();
        referencia_.impressora.Imprimir(markup_, false, true, true, 1);
        const double t3 = SegundosDeCpu();
        tProjeto += t1 - t0;
        tReferencia += t3 - t2;
        faltasProjeto += f1 - f0;
        benchmark::DoNotOptimize(projeto_.bytes);
        benchmark::DoNotOptimize(referencia_.bytes);
    }
    std::size_t Bytes() const { return projeto_.bytes.size(); }

    double tProjeto = 0, tReferencia = 0;
    long faltasProjeto = 0;

private:
    const TNFe& documento_;
    Impressao projeto_, referencia_;
    std::string markup_;
};

}  // namespace pdv::bench
