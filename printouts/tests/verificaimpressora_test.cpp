// The printer choice before a DANFC-e, with the status library's stand-in
// loaded from a temporary folder under the vendor's name.
#include "posprinter/tlibnaofiscal.h"
#include "printouts/danfcefortes.h"
#include "printouts/tests/danfceteste.h"
#include "printouts/verificaimpressora.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pdv {
namespace {

namespace fs = std::filesystem;

class VerificaImpressora : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = fs::temp_directory_path() / ("verificaimpressora_" + std::to_string(::getpid()));
        fs::remove_all(pasta_);
        fs::create_directories(pasta_);
        fs::copy_file(PDV_PRINTERSTATUS_LIB, pasta_ / TLibNaoFiscal::NomeLib);
        chamadas_ = (pasta_ / "chamadas.txt").string();
        ::setenv("PDV_PRINTERSTATUS_CALLS", chamadas_.c_str(), 1);
        ::unsetenv("PDV_PRINTERSTATUS");
        lib_.PathDLL = pasta_.string();
        lib_.Porta = "/dev/null";
        lib_.CarregaLib();  // as the program does at start-up
        t_.impressora.SetPorta((pasta_ / "antes.prn").string());
        t_.impressora.LinhasEntreCupons = 21;
        escolha_.VIRiNFe = &t_.nfe;
        escolha_.DANFCePagina = &pagina_;
        escolha_.DANFCeESCPOS = &t_.danfce;
        escolha_.LibNaoFiscal = &lib_;
        escolha_.PastaConfig = pasta_.string() + "/";
        t_.nfe.SetDANFE(nullptr);
    }
    void TearDown() override {
        ::unsetenv("PDV_PRINTERSTATUS_CALLS");
        ::unsetenv("PDV_PRINTERSTATUS");
        fs::remove_all(pasta_);
    }
    int Chamadas() const {
        std::ifstream f(chamadas_);
        int n = 0;
        for (std::string l; std::getline(f, l);)
            ++n;
        return n;
    }

    fs::path pasta_;
    std::string chamadas_;
    testes::ImpressaoTeste t_;
    TVIRiNFeDANFCeFortes pagina_;
    TLibNaoFiscal lib_;
    TEscolhaImpressora escolha_;
};

struct Caso {
    const char* impressora;
    bool gaveta;
    const char* respostas;  // of the status library
    const char* resposta;
    bool pagina;  // the page print-out linked, else the receipt printer's
    bool consultaStatus;
    bool portaTrocada;
};

TEST_F(VerificaImpressora, PicksThePrintOutAndChecksTheDrawerOnlyWhenThereIsOne) {
    const Caso casos[] = {
        // "PDF": the page print-out, never a status query, also with a drawer.
        {"PDF", true, "Le_Status=0", "OK", true, false, false},
        {"PDF", false, nullptr, "OK", true, false, false},
        // Compared exactly: "pdf" is a port of the receipt printer.
        {"pdf", false, nullptr, "OK", false, false, true},
        // No drawer: the status library is never asked.
        {"/dev/usb/lp0", false, "IniciaPorta=0", "OK", false, false, true},
        {"/dev/usb/lp0", true, nullptr, "OK", false, true, true},
        // A remark that begins "OK" lets the sale go on.
        {"/dev/usb/lp0", true, "Le_Status=5", "OK", false, true, true},
        {"/dev/usb/lp0", true, "Le_Status=9", "ERRO: Tampa aberta", false, true, false},
        // Not ready: the library's answer, the printer left as it was.
        {"/dev/usb/lp0", true, "Le_Status_Gaveta=1", "AVISO: Gaveta aberta", false, true, false},
        {"/dev/usb/lp0", true, "IniciaPorta=0", "Erro na impressora /dev/null", false, true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.impressora) + (c.gaveta ? " com gaveta " : " sem gaveta ") +
                     (c.respostas ? c.respostas : ""));
        fs::remove(chamadas_);
        if (c.respostas)
            ::setenv("PDV_PRINTERSTATUS", c.respostas, 1);
        else
            ::unsetenv("PDV_PRINTERSTATUS");
        t_.impressora.SetPorta((pasta_ / "antes.prn").string());
        t_.impressora.LinhasEntreCupons = 21;
        t_.impressora.ArqLOG.clear();
        escolha_.Impressora = c.impressora;
        escolha_.Gaveta = c.gaveta;

        const Status resposta = escolha_.VerificaImpressora();
        EXPECT_EQ(resposta.text(), c.resposta);
        EXPECT_EQ(resposta.ok(), std::string(c.resposta) == "OK");
        EXPECT_EQ(t_.nfe.DANFE(), c.pagina ? static_cast<IVIRiDANFe*>(&pagina_) : &t_.danfce);
        EXPECT_EQ(Chamadas() > 0, c.consultaStatus);
        EXPECT_FALSE(t_.impressora.Ativo);
        EXPECT_EQ(t_.impressora.ArqLOG, c.pagina ? "" : pasta_.string() + "/printer.log");
        EXPECT_EQ(t_.impressora.Porta(), c.portaTrocada ? c.impressora : (pasta_ / "antes.prn").string());
        EXPECT_EQ(t_.impressora.LinhasEntreCupons, c.portaTrocada ? 4 : 21);
    }
}

}  // namespace
}  // namespace pdv
