// Two documents equal files written by hand against the layout (element by
// element from the layout tables), byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeteste.h"
#include "platform/timezone.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {
namespace {

// Compares the writer's output with reference files found through the source directory, so the
// working directory does not matter. They are read in binary to keep their bytes as they are, and
// a file that cannot be opened gives empty text, which shows as a mismatch. The XML is saved
// before the comparison, so a failed run leaves it for inspection.
std::string LeGolden(const std::string& nome) {
    std::ifstream f(PDV_SOURCE_DIR "/fiscal/nfe/tests/golden/" + nome, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Golden : public ::testing::Test {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_F(Golden, NFCe) {
    TNFe nfe = NFCeBase();
    ResultadoEscrita r = Escreve(nfe);
    testing::WriteArtifact("golden_nfce.xml", r.xml);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EXPECT_EQ(r.xml, LeGolden("nfce.xml"));
}

TEST_F(Golden, NFe) {
    TNFe nfe = NFeBase();
    TIPI& ipi = nfe.det[0].imposto.IPI;
    ipi.CST = ipi50;
    ipi.vBC = Money::FromInt(9);
    ipi.pIPI = Money::FromInt(10);
    // Raw amounts have four decimals: 10% of 9.00 is 0.90, raw 9000.
    ipi.vIPI = Money::FromRaw(9000);
    nfe.total.ICMSTot.vIPI = Money::FromRaw(9000);
    // 9.00 of goods plus 0.90 of IPI is 9.90; the instalment and the payment below must carry the
    // same amount.
    nfe.total.ICMSTot.vNF = Money::FromRaw(99000);
    nfe.transp.modFrete = mfContaDestinatario;
    TVolCollectionItem& vol = nfe.transp.vol.NovoItem();
    vol.qVol = 1;
    vol.esp = "CAIXA";
    vol.pesoB = Money::FromRaw(15000);
    TDupCollectionItem& dup = nfe.cobr.dup.NovoItem();
    dup.nDup = "001";
    dup.dVenc = *DateTime::Encode(2024, 4, 5);
    dup.vDup = Money::FromRaw(99000);
    nfe.pag[0].vPag = Money::FromRaw(99000);
    ResultadoEscrita r = Escreve(nfe);
    testing::WriteArtifact("golden_nfe.xml", r.xml);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EXPECT_EQ(r.xml, LeGolden("nfe.xml"));
}

}  // namespace
}  // namespace pdv::teste
