// The other printer families against the virtual printer over TCP, switched
// to each family: identification read back (Daruma columns taken at
// activation, CustomPos model names, Datecs model and serial), status bits
// following the printer's state, and each family's QR command printed as a
// code that zbarimg reads.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/process.h"
#include "posprinter/posprinter.h"
#include "testsupport/artifacts.h"
#include "simulators/escpos/escpossim.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using M = TVIRiPosPrinterModelo;
using S = TVIRiPosTipoStatus;
using pdvsim::EscPosModel;
using testing::WriteArtifact;

// Each test gets its own simulator and its own component, unconnected until the test calls Usar
// and then Ativar. The printed lines are read through WithPrinter, since the simulator works on a
// thread of its own.
class FamilyPrinter : public ::testing::Test {
protected:
    void SetUp() override { port = sim.Start(); }
    // Switches both ends together, since the driver's commands and the family the simulator
    // answers as must agree. Tests with a family in their table call it again for each case, after
    // the previous one has been deactivated.
    void Usar(M modelo, EscPosModel familia) {
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { p.SetModel(familia); });
        pp.SetModelo(modelo);
        pp.SetPorta("TCP:127.0.0.1:" + std::to_string(port));
    }
    void Resposta(const std::string& query, const std::string& reply) {
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { p.replies[query] = reply; });
    }
    // The printer takes the bytes on its own thread: waits until it has
    // done what pronto tells, for at most a minute (a loaded machine).
    bool Aguardar(const std::function<bool(pdvsim::EscPosPrinter&)>& pronto) {
        for (int i = 0; i < 6000; ++i) {
            bool ok = false;
            sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { ok = pronto(p); });
            if (ok)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Only the last line is compared, so ultima must be the final line of the job; once it is
    // there, the lines before it are too. The empty test guards back().
    bool ImprimiuAte(const std::string& ultima) {
        return Aguardar(
            [&](pdvsim::EscPosPrinter& p) { return !p.Lines().empty() && p.Lines().back().text == ultima; });
    }
    std::string Info() {
        pp.Ativar();
        std::string r = pp.Driver().LerInfo();
        pp.Desativar();
        return r;
    }
    // Declared before pp and so destroyed after it: the component goes away while the simulator it
    // talks to still exists.
    pdvsim::EscPosSimulator sim;
    TVIRiPosPrinter pp;
    int port = 0;
};

TEST_F(FamilyPrinter, DarumaTakesItsColumnsAndModelFromThePrinterAtActivation) {
    Usar(M::ppEscDaruma, EscPosModel::daruma);
    // 40 characters, all '0' but the positions set below. Position 11 chooses the columns: '2'
    // gives 34 here, and '1' gives 52 in the second half.
    std::string config(40, '0');
    config[8] = '1';
    config[11] = '2';  // 34 columns
    Resposta("\x1B\xE5", config + "\r");
    pp.Ativar();
    EXPECT_EQ(pp.ColunasFonteNormal, 34);
    EXPECT_DOUBLE_EQ(pp.Driver().RazaoColunaFonte.Condensada, 0.75);  // model 20001
    // Two command bytes and 40 characters, as many as the configuration has: 30 'X', a '0' at
    // position 30 and 9 more 'X'.
    const std::string bloco = std::string("\x1B\xC6", 2) + std::string(30, 'X') + "0" + std::string(9, 'X');
    bool recebido = false;
    // Searches the raw bytes, because this block prints no line to wait for: the two lines checked
    // further down are all there are.
    for (int i = 0; i < 6000 && !recebido; ++i) {
        recebido = sim.Received().find(bloco) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(recebido);
    EXPECT_EQ(pp.Driver().Info, (std::vector<std::string>{"Fabricante=Daruma", "Firmware=02.50.02", "Modelo=20001",
                                                          "Guilhotina=1", "Colunas=34", "CodPage=0"}));
    pp.Imprimir("</linha_simples>\n<n>DARUMA</n>\n");
    pp.Desativar();
    ASSERT_TRUE(ImprimiuAte("DARUMA"));
    std::vector<pdvsim::EscPosTextLine> lines;
    sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { lines = p.Lines(); });
    // Asserted, because the checks below index both lines. The rule of 34 dashes shows that the
    // columns read at activation reach the printed text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::string(34, '-'));
    EXPECT_EQ(lines[1].text, "DARUMA");
    EXPECT_TRUE(lines[1].bold);

    // A printer whose configuration names 52 columns and an older model.
    config[11] = '1';
    // A second activation must take the new replies instead of keeping the first ones: 34 columns
    // become 52, and the condensed ratio goes from 0.75 to 0.8421.
    Resposta("\x1B\xE5", config + "\r");
    Resposta("\x1B\xC3", "DR700\r");
    pp.Ativar();
    pp.Desativar();
    EXPECT_EQ(pp.ColunasFonteNormal, 52);
    EXPECT_DOUBLE_EQ(pp.Driver().RazaoColunaFonte.Condensada, 0.8421);
}

TEST_F(FamilyPrinter, CustomModelNames) {
    Usar(M::ppCustomPos, EscPosModel::custom);
    // The family byte alone does not settle the name: 0x8E is a Q3X ETH or a Q3X depending on the
    // model reply. The last row has an empty model reply, and the family's own text is expected as
    // the name.
    struct Case {
        std::string familia;
        std::string modelo;  // reply to GS I 0xFF or GS I 5
        const char* nome;
    } cases[] = {
        {"\x8E", "\x02\x4F", "Q3X ETH"}, {"\x8E", "\x02\x29", "Q3X"}, {"\xFF", "\x02\x0A", "K3"},
        {"e", "\xA6", "KUBE II ETH"},    {"_", "\xBC", "KUBE II"},    {"A", "", "A"},
    };
    for (const Case& c : cases) {
        Resposta("\x1D\x49\x01", c.familia);
        // Both model queries get the same reply, so a case holds whichever one the driver sends
        // for its family.
        Resposta(std::string("\x1D\x49\xFF", 3), c.modelo);
        Resposta("\x1D\x49\x05", c.modelo);
        EXPECT_EQ(Info(), "Fabricante=CUSTOM\nFirmware=1.01\nModelo=" + std::string(c.nome) + "\nGuilhotina=1\n");
    }
}

TEST_F(FamilyPrinter, DatecsModelAndSerial) {
    Usar(M::ppEscDatecs, EscPosModel::datecs);
    EXPECT_EQ(Info(), "Fabricante=Datecs\nFirmware=1.5\nModelo=EP-300\nSerial=DT00012345\nGuilhotina=0\n");
}

// The whole text is compared, so the order of the keys counts too: Bematech starts with the model,
// Star and Sunmi with the firmware, and Diebold gives the maker alone.
TEST_F(FamilyPrinter, IdentificationOfTheOtherFamilies) {
    struct Case {
        M modelo;
        EscPosModel familia;
        const char* info;
    } cases[] = {
        {M::ppEscBematech, EscPosModel::bematech,
         "Modelo=MP-4200 TH\nSerial=420000012345\nFirmware=012\nGuilhotina=1\n"},
        {M::ppEscPosStar, EscPosModel::star,
         "Firmware=1.5\nFabricante=STAR\nModelo=TSP143IV\nSerial=2580000001\nGuilhotina=1\nCheque=0\n MICR=0\n"},
        {M::ppEscSunmi, EscPosModel::sunmi,
         "Firmware=2.0.1\nFabricante=SUNMI\nModelo=NT311\nSerial=N411000001\nGuilhotina=1\n"},
        {M::ppEscDiebold, EscPosModel::diebold, "Fabricante=Diebold\n"},
    };
    for (const Case& c : cases) {
        Usar(c.modelo, c.familia);
        EXPECT_EQ(Info(), c.info) << ModeloToStr(c.modelo);
    }
}

// The same state need not give the same bits: paper-out also means off line for Bematech and
// Daruma, but not for Star.
TEST_F(FamilyPrinter, StatusFollowsThePrinterState) {
    struct Case {
        M modelo;
        EscPosModel familia;
        const char* state;
        TVIRiPosPrinterStatus expected;
    } cases[] = {
        {M::ppEscBematech, EscPosModel::bematech, "ok", {}},
        {M::ppEscBematech,
         EscPosModel::bematech,
         "paper-out,drawer-open",
         {S::stSemPapel, S::stOffLine, S::stGavetaAberta}},
        {M::ppEscBematech, EscPosModel::bematech, "cover-open", {S::stTampaAberta, S::stOffLine}},
        {M::ppEscVox, EscPosModel::elgin, "ok", {}},
        {M::ppEscVox, EscPosModel::elgin, "paper-low,drawer-open", {S::stPoucoPapel, S::stGavetaAberta}},
        {M::ppEscVox, EscPosModel::elgin, "cover-open", {S::stTampaAberta, S::stOffLine}},
        {M::ppEscDaruma, EscPosModel::daruma, "ok", {}},
        {M::ppEscDaruma, EscPosModel::daruma, "paper-out", {S::stSemPapel, S::stOffLine}},
        {M::ppEscDaruma,
         EscPosModel::daruma,
         "cover-open,drawer-open",
         {S::stTampaAberta, S::stOffLine, S::stGavetaAberta}},
        {M::ppEscDaruma, EscPosModel::daruma, "paper-low", {S::stPoucoPapel}},
        {M::ppEscPosStar, EscPosModel::star, "ok", {}},
        {M::ppEscPosStar, EscPosModel::star, "paper-low,drawer-open", {S::stPoucoPapel, S::stGavetaAberta}},
        {M::ppEscPosStar, EscPosModel::star, "paper-out", {S::stSemPapel}},
    };
    for (const Case& c : cases) {
        Usar(c.modelo, c.familia);
        pdvsim::EscPosState st;
        ASSERT_TRUE(pdvsim::ParseEscPosState(c.state, st));
        // Set before activation, so whatever the driver asks from then on is answered from this
        // state. st is new for each case and carries nothing over.
        sim.SetState(st);
        pp.Ativar();
        TVIRiPosPrinterStatus got;
        pp.Driver().LerStatus(got);
        pp.Desativar();
        EXPECT_EQ(got.Word(), c.expected.Word()) << ModeloToStr(c.modelo) << " " << c.state;
    }
}

// Each family's own QR command, printed and read from the page.
TEST_F(FamilyPrinter, QrCodesOfEachFamilyReadBack) {
    const std::string url =
        "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43201212345678000199650010000000011000000010|2|1|1|ABCDEF";
    struct Case {
        M modelo;
        EscPosModel familia;
        const char* nome;
    } cases[] = {
        {M::ppEscBematech, EscPosModel::bematech, "bematech"}, {M::ppEscVox, EscPosModel::elgin, "elgin"},
        {M::ppEscDaruma, EscPosModel::daruma, "daruma"},       {M::ppEscDiebold, EscPosModel::diebold, "diebold"},
        {M::ppCustomPos, EscPosModel::custom, "custom"},       {M::ppEscZJiang, EscPosModel::zjiang, "zjiang"},
        {M::ppEscDatecs, EscPosModel::datecs, "datecs"},       {M::ppEscSunmi, EscPosModel::sunmi, "sunmi"},
    };
    for (const Case& c : cases) {
        // Without this, the FIM of the previous family would satisfy ImprimiuAte at once and its
        // lines would spoil the count of two.
        sim.Clear();
        Usar(c.modelo, c.familia);
        pp.ConfigQRCode.SetLarguraModulo(4);
        pp.ConfigQRCode.SetErrorLevel(1);
        pp.Ativar();
        pp.Imprimir("QR\n<qrcode>" + url + "</qrcode>\nFIM\n");
        pp.Desativar();
        EXPECT_TRUE(ImprimiuAte("FIM")) << c.nome;  // nothing of the code printed as text
        std::string png;
        std::vector<pdvsim::EscPosTextLine> lines;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            png = p.PagePng();
            lines = p.Lines();
        });
        WriteArtifact(std::string("qr_") + c.nome + ".png", png);
        std::string texto;
        for (const auto& l : lines)
            texto += l.text + "|";
        ASSERT_EQ(lines.size(), 2u) << c.nome << ": " << texto;
        EXPECT_EQ(lines[0].text, "QR") << c.nome;
        const testing::TempFolder pasta("family_qr");
        const std::string path = pasta.File("qr.png");
        {
            // The inner block closes the file, and so flushes it, before zbarimg opens it.
            std::ofstream f(path, std::ios::binary);
            f << png;
        }
        // --raw leaves out the symbology prefix; the two -S options turn every symbology off and
        // then only QR codes on.
        const ProcessResult z = RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", path}, 60000);
        EXPECT_EQ(z.exitCode, 0) << c.nome << ": zbarimg read no QR code";
        // zbarimg ends each code with a newline, so a second code on the page would fail the
        // match.
        EXPECT_EQ(z.output, url + "\n") << c.nome;
    }
}

}  // namespace
}  // namespace pdv
