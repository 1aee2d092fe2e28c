// Model command sets: the bytes each markup tag and command builder gives
// per model, and the status and identification replies read through a port
// whose answers the test scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/fileutils.h"
#include "posprinter/models/escbematech.h"
#include "posprinter/models/esccustompos.h"
#include "posprinter/models/escdaruma.h"
#include "posprinter/models/escdatecs.h"
#include "posprinter/models/escdiebold.h"
#include "posprinter/models/escposstar.h"
#include "posprinter/models/escsunmi.h"
#include "posprinter/models/esczjiang.h"
#include "posprinter/posprinter.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using M = TVIRiPosPrinterModelo;
using S = TVIRiPosTipoStatus;
using testing::WriteArtifact;

// The bytes go in through a range, so a 00 in the list stays in the string. A literal passed
// without a length would end at its first NUL and cut most of the expected commands short.
std::string H(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }
// The length is given so that exactly the space and the line feed are taken. The cut cases expect
// this once because SetUp puts LinhasEntreCupons at 1; another value there changes the bytes
// expected before each cut.
const std::string kFeed(" \n", 2);  // one line between receipts before a cut

// A component on a FILE: port; Enviado() returns what reached the file since
// the last call.
class ModelFile : public ::testing::Test {
protected:
    // The port is a plain file, so the component writes but nothing ever answers. That is why the
    // tests on this fixture cover output, while the ones that need replies use HookPrinter.
    void SetUp() override {
        path = pasta.File("impressora.prn");
        pp.SetPorta("FILE:" + path);
        pp.LinhasEntreCupons = 1;
    }
    // Activation follows the model because it belongs to the chosen driver: the Daruma one, for
    // instance, queries its printer when the port can answer. Tests that just ask a driver for a
    // command string call SetModelo alone and need no port.
    void Modelo(M m) {
        pp.SetModelo(m);
        pp.Ativar();
    }
    // Reads the whole file again and returns what lies past lido, then moves lido to the end. With
    // 5 bytes already returned and 8 in the file, the last 3 come back. The file may only grow
    // during a test: substr throws once lido is greater than the size. A read that gives no text
    // counts as an empty file.
    std::string Enviado() {
        const std::string all = ReadFileText(path).value_or("");
        std::string r = all.substr(lido);
        lido = all.size();
        return r;
    }
    // The bytes of one markup from a fresh font and settings state, after the
    // initialisation has gone out.
    std::string Tags(M m, const std::string& markup) {
        // Activates just on a change of model, so neighbouring cases of one model share an
        // activation and grouping the table by model keeps the run short.
        if (pp.Modelo() != m)
            Modelo(m);
        // Markup changes these settings and they stay on the component, so each call puts them
        // back to their defaults. Without this, the bar height of 300 or the logo key codes of one
        // case would show up in the bytes of the next.
        pp.FonteStatus = TVIRiPosFonteStatus{TVIRiPosTipoFonte::ftNormal};
        pp.Alinhamento = TVIRiPosTipoAlinhamento::alEsquerda;
        pp.ConfigLogo = TVIRiConfigLogo{};
        pp.ConfigBarras = TVIRiECFConfigBarras{};
        pp.ConfigQRCode = TVIRiConfigQRCode{};
        pp.ConfigGaveta = TVIRiConfigGaveta{};
        // Marks the initialisation as already sent. Otherwise the first Imprimir after an
        // activation would put the line spacing and code page commands in front of the markup's
        // own bytes.
        pp.Inicializada = true;
        // The result is dropped on purpose: the call moves lido past whatever the activation
        // wrote, so the next Enviado returns the markup's bytes alone.
        Enviado();
        pp.Imprimir(markup);
        return Enviado();
    }
    // Declared before pp, and members are destroyed in reverse order, so the component is gone
    // before the folder that holds its port file.
    const testing::TempFolder pasta{"models"};
    std::string path;
    // How many bytes of the file Enviado has already handed out; it never goes back within a test.
    std::size_t lido = 0;
    TVIRiPosPrinter pp;
};

// One row of the golden table: the markup goes through Tags for the model, and bytes is the
// complete output expected, so an extra or repeated command fails the row as well.
struct TagCase {
    M modelo;
    const char* markup;
    std::string bytes;
};

// Pins the output of Imprimir byte for byte. Tags that a model does not support vanish while the
// text between them still prints, so on Bematech <msi>123</msi> gives 123. The rows run in order
// on one component, and Tags resets the settings between them.
TEST_F(ModelFile, TagGoldenBytes) {
    // What Bematech sends to initialise at the default line spacing, the same bytes as its first
    // row in InitialisationAndLineSpacing. The </zera> row expects them after ESC @, because a
    // reset also drops the line spacing and the code page.
    const std::string initBematech = H({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02});
    // A chain of GS ( k functions, each with a two-byte length, low byte first, that counts what
    // follows it. The function that stores the data counts three bytes of its own besides the
    // text, so the single A gives 04 00.
    const std::string sunmiQr = H({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00,
                                   0x31, 0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B,
                                   0x04, 0x00, 0x31, 0x50, 0x30, 'A',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    // Some models keep the styles in one ESC ! byte, so they add up: on CustomPos <n> gives 08 and
    // a following <i> gives 48, which is 08 plus 40. Since that command is sent whole, a style
    // kept outside it is sent again afterwards: the <in><s> row expects 1D 42 01 on both sides of
    // 1B 21 80, and <i><n> on Diebold repeats 1B 34.
    const TagCase cases[] = {
        // Bematech and Elgin
        {M::ppEscBematech, "<i>x</i>", H({0x1B, 0x34}) + "x" + H({0x1B, 0x35})},
        {M::ppEscBematech, "</fn>", H({0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35})},
        {M::ppEscBematech, "<in>x</in>", "x"},
        {M::ppEscBematech, "<n>x</n>", H({0x1B, 0x45}) + "x" + H({0x1B, 0x46})},
        {M::ppEscBematech, "<e><a><s></e></a></s>",
         H({0x1B, 0x57, 0x01, 0x1B, 0x64, 0x01, 0x1B, 0x2D, 0x01, 0x1B, 0x57, 0x00, 0x1B, 0x64, 0x00, 0x1B, 0x2D,
            0x00})},
        {M::ppEscBematech, "</fb></fa><c>", H({0x1B, 0x0F, 0x1B, 0x48, 0x1B, 0x0F})},
        {M::ppEscBematech, "</ce></ad></ae>", H({0x1B, 0x61, 0x01, 0x1B, 0x61, 0x02, 0x1B, 0x61, 0x00})},
        {M::ppEscBematech, "</corte_total>", kFeed + H({0x1B, 0x77})},
        {M::ppEscBematech, "</corte_parcial>", kFeed + H({0x1B, 0x6D})},
        {M::ppEscBematech, "</beep>", H({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00})},
        {M::ppEscBematech, "</zera>", H({0x1B, 0x40}) + initBematech},
        {M::ppEscBematech, "</abre_gaveta>", H({0x1B, 0x76, 0xC8})},
        {M::ppEscBematech, "<abre_gaveta>2</abre_gaveta>", H({0x1B, 0x80, 0xC8})},
        {M::ppEscBematech, "<msi>123</msi><code128c>45</code128c><mp>", "12345"},
        {M::ppEscBematech, "<code128>AB</code128>",
         H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02, 'A', 'B'})},
        {M::ppEscBematech, "<qrcode>AB</qrcode>", H({0x1D, 0x6B, 0x51, 0x00, 0x08, 0x00, 0x01, 0x02, 0x00, 'A', 'B'})},
        {M::ppEscBematech, "</logo>", H({0x1C, 0x70, 0x01, 0x00})},
        {M::ppEscVox, "</abre_gaveta>", H({0x1B, 0x76, 0x6E, 0xC8})},
        {M::ppEscVox, "<abre_gaveta>2</abre_gaveta>", H({0x1B, 0x76, 0x6E, 0xC8})},
        {M::ppEscVox, "</corte_total>", kFeed + H({0x1B, 0x77})},
        {M::ppEscVox, "<qrcode_tipo>1</qrcode_tipo><qrcode_error>3</qrcode_error><qrcode>AB</qrcode>",
         H({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x01, 0x1D, 0x6B, 0x0B, 'H', 'A', ',', 'A', 'B', 0x00})},
        // Daruma
        {M::ppEscDaruma, "</corte_total>", kFeed + H({0x1B, 0x6D})},
        {M::ppEscDaruma, "</corte_parcial>", kFeed + H({0x1B, 0x6D})},
        {M::ppEscDaruma, "<in>x</in>", "x"},
        {M::ppEscDaruma, "</fb></fa></fn>", H({0x1B, 0x0F, 0x14, 0x1B, 0x21, 0x00, 0x12})},
        {M::ppEscDaruma, "<n><e><a><s><i><c>",
         H({0x1B, 0x45, 0x1B, 0x57, 0x01, 0x1B, 0x77, 0x01, 0x1B, 0x2D, 0x01, 0x1B, 0x34, 0x01, 0x1B, 0x0F})},
        {M::ppEscDaruma, "</n></e></a></s></i></c>",
         H({0x1B, 0x46, 0x1B, 0x57, 0x00, 0x1B, 0x77, 0x00, 0x1B, 0x2D, 0x00, 0x1B, 0x34, 0x00, 0x12})},
        {M::ppEscDaruma, "</ce></ad></ae>", H({0x1B, 0x6A, 0x01, 0x1B, 0x6A, 0x02, 0x1B, 0x6A, 0x00})},
        {M::ppEscDaruma, "</beep></abre_gaveta></logo>", H({0x07, 0x1B, 0x70, 0x16, 0x08, 0x16, 0x09})},
        {M::ppEscDaruma, "<code128c>12</code128c><mp>", "12"},
        {M::ppEscDaruma, "<ean13>7891234567895</ean13>",
         H({0x1B, 0x62, 0x01, 0x02, 0x32, 0x00}) + "789123456789" + H({0x00})},
        {M::ppEscDaruma, "<barra_altura>300</barra_altura><barra_largura>1</barra_largura><code39>A</code39>",
         H({0x1B, 0x62, 0x06, 0x02, 0xC8, 0x00, 'A', 0x00})},
        // Diebold
        {M::ppEscDiebold, "<i>x</i>", H({0x1B, 0x34}) + "x" + H({0x1B, 0x35})},
        {M::ppEscDiebold, "<i><n>", H({0x1B, 0x34, 0x1B, 0x21, 0x08, 0x1B, 0x34})},
        {M::ppEscDiebold, "<code128c>12</code128c><msi>3</msi>", "123"},
        {M::ppEscDiebold, "</logo>", H({0x1D, 0x30, 0x39, 0x00})},
        {M::ppEscDiebold, "<logo_kc1>52</logo_kc1><logo_kc2>50</logo_kc2></logo>", H({0x1D, 0x30, 0x39, 0x09})},
        {M::ppEscDiebold, "<logo_kc1>48</logo_kc1><logo_kc2>55</logo_kc2></logo>", H({0x1D, 0x30, 0x39, 0x07})},
        {M::ppEscDiebold, "</ae><qrcode>A</qrcode>",
         H({0x1B, 0x61, 0x00, 0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x30, 0x1B, 0x28, 0x6B, 0x03,
            0x00, 0x31, 0x43, 0x04, 0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1B, 0x28, 0x6B,
            0x04, 0x00, 0x31, 0x50, 0x30, 'A',  0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
        {M::ppEscDiebold, "<code128>AB</code128>",
         H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02, 'A', 'B'})},
        // CustomPos
        {M::ppCustomPos, "<n>", H({0x1B, 0x21, 0x08})},
        {M::ppCustomPos, "<n><i>", H({0x1B, 0x21, 0x08, 0x1B, 0x21, 0x48})},
        {M::ppCustomPos, "<i>x</i>", H({0x1B, 0x21, 0x40}) + "x" + H({0x1B, 0x21, 0x00})},
        {M::ppCustomPos, "<in>", H({0x1D, 0x42, 0x01})},
        {M::ppCustomPos, "<in><s>", H({0x1D, 0x42, 0x01, 0x1B, 0x21, 0x80, 0x1D, 0x42, 0x01})},
        {M::ppCustomPos, "</corte_total>", kFeed + H({0x1B, 0x69})},
        {M::ppCustomPos, "</corte_parcial>", kFeed + H({0x1B, 0x6D})},
        {M::ppCustomPos, "</beep><mp></mp></mp_imprimir></mp_configurar>", ""},
        {M::ppCustomPos, "<mp_topo>10</mp_topo>", "10"},
        {M::ppCustomPos, "<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2></logo>", H({0x1C, 0x70, 0x01, 0x00})},
        {M::ppCustomPos, "<qrcode>A</qrcode>",
         H({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31,
            0x42, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x00, 0x1D, 0x28, 0x6B, 0x04,
            0x00, 0x31, 0x50, 0x31, 'A',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31})},
        // Star
        {M::ppEscPosStar, "</beep>", H({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05})},
        {M::ppEscPosStar, "</abre_gaveta>", H({0x10, 0x14, 0x01, 0x00, 0x06})},
        {M::ppEscPosStar, "<abre_gaveta>2</abre_gaveta>", H({0x10, 0x14, 0x01, 0x00, 0x06})},
        {M::ppEscPosStar, "</zera>", H({0x1B, 0x40, 0x1B, 0x32, 0x1C, 0x2E, 0x1B, 0x74, 0x02})},
        {M::ppEscPosStar, "<i>x</i><msi>1</msi>", "x1"},
        // ZJiang
        {M::ppEscZJiang, "</corte_total>", kFeed + H({0x1D, 0x56, 0x01})},
        {M::ppEscZJiang, "</corte_parcial>", kFeed + H({0x1D, 0x56, 0x01})},
        {M::ppEscZJiang, "<mp></mp></mp_imprimir></mp_configurar>", ""},
        {M::ppEscZJiang, "<mp_topo>10</mp_topo>", "10"},
        {M::ppEscZJiang, "</beep>", H({0x1B, 0x42, 0x01, 0x03})},
        {M::ppEscZJiang, "<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2></logo>", H({0x1C, 0x70, 0x01, 0x00})},
        {M::ppEscZJiang, "<qrcode>AB</qrcode>", H({0x1B, 0x5A, 0x00, 0x4C, 0x04, 0x02, 0x00, 'A', 'B'})},
        // GPrinter and Datecs
        {M::ppEscGPrinter, "</beep>", H({0x1B, 0x42, 0x01, 0x03})},
        {M::ppEscDatecs, "</beep>", H({0x07})},
        {M::ppEscDatecs, "<qrcode>AB</qrcode>",
         H({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x04, 0x01, 0x02, 0x00, 'A', 'B'})},
        // Sunmi
        {M::ppEscSunmi, "<c>", H({0x1B, 0x21, 0x01})},
        {M::ppEscSunmi, "</fb></fa>", H({0x1B, 0x21, 0x01, 0x1B, 0x21, 0x00})},
        {M::ppEscSunmi, "</fb><n>", H({0x1B, 0x21, 0x01, 0x1B, 0x21, 0x09})},
        {M::ppEscSunmi, "<in><s><i>", H({0x1D, 0x42, 0x01, 0x1B, 0x21, 0x80, 0x1D, 0x42, 0x01})},
        {M::ppEscSunmi, "</zera>", H({0x1B, 0x40, 0x1B, 0x4D, 0x00, 0x1B, 0x32, 0x1C, 0x2E, 0x1B, 0x74, 0x02})},
        {M::ppEscSunmi, "</beep>", H({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05})},
        {M::ppEscSunmi, "</logo><logo_kc1>5</logo_kc1>", "5"},
        {M::ppEscSunmi, "<qrcode_tipo>1</qrcode_tipo><qrcode>A</qrcode>", sunmiQr},
        // ESC/P
        {M::ppEscEpsonP2, "</zera>", H({0x1B, 0x40, 0x0F, 0x1B, 0x32})},
        {M::ppEscEpsonP2, "</reset>", H({0x1B, 0x40, 0x0F})},
        {M::ppEscEpsonP2, "</fn></fa></fb>", H({0x0F, 0x12, 0x0F})},
        {M::ppEscEpsonP2, "<n><e><s><i><c><a><in>",
         H({0x1B, 0x47, 0x1B, 0x57, 0x31, 0x1B, 0x2D, 0x01, 0x1B, 0x34, 0x0F})},
        {M::ppEscEpsonP2, "</n></e></s></i></c>",
         H({0x1B, 0x48, 0x1B, 0x57, 0x30, 0x1B, 0x2D, 0x00, 0x1B, 0x35, 0x12})},
        {M::ppEscEpsonP2, "<qrcode>AB</qrcode><ean13>789</ean13>", "AB789"},
        {M::ppEscEpsonP2, "</corte_total></corte_parcial></abre_gaveta></beep><mp>", ""},
        {M::ppEscEpsonP2, "</corte>", kFeed},
        {M::ppEscEpsonP2, "<ce>x</ce>", "x"},
    };
    // Gathers the output of the rows in table order, so the artifact holds one stream with the
    // bytes actually produced, including those of rows that failed.
    std::string todos;
    for (const TagCase& c : cases) {
        const std::string got = Tags(c.modelo, c.markup);
        EXPECT_EQ(got, c.bytes) << ModeloToStr(c.modelo) << " " << c.markup;
        todos += got;
    }
    WriteArtifact("models_tags.bin", todos);
}

// Compares two drivers with each other instead of with fixed bytes, so a change to the Epson
// commands that GPrinter should share needs no edit here, while one that reaches a single driver
// fails. The beep is checked to differ, which also proves that the model really was switched.
TEST_F(ModelFile, GPrinterDiffersFromEpsonOnlyInTheBeep) {
    const char* markups[] = {"<n><e><a><s><c><in>", "</fb></fa></fn>",    "</zera>", "</corte_total>", "</abre_gaveta>",
                             "<qrcode>AB</qrcode>", "<ean13>789</ean13>", "</logo>"};
    // Each pass changes model twice, so Tags activates again for each side and both start from the
    // same default settings.
    for (const char* m : markups)
        EXPECT_EQ(Tags(M::ppEscGPrinter, m), Tags(M::ppEscPosEpson, m)) << m;
    EXPECT_NE(Tags(M::ppEscGPrinter, "</beep>"), Tags(M::ppEscPosEpson, "</beep>"));
}

// A receipt whose logo the model cannot print with the station's key codes
// prints without it (and says so in the log), never fails as a whole.
TEST_F(ModelFile, LogoKeysTheModelCannotUseLeaveOnlyTheLogoOut) {
    // No row sets key codes: Tags puts ConfigLogo back to its defaults, which are not the 1 and 0
    // these three models ask for, so a bare </logo> is enough to bring the message out.
    struct Case {
        M modelo;
        const char* mensagem;
    } cases[] = {
        {M::ppEscZJiang, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscDatecs, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppCustomPos, "Custom apenas aceitas KeyCode1=1, KeyCode2=0"},
    };
    std::vector<std::string> log;
    // Collects the log lines in memory; setting tratado tells the component that the line has been
    // dealt with here.
    pp.OnGravarLog = [&](const std::string& l, bool& tratado) {
        log.push_back(l);
        tratado = true;
    };
    for (const Case& c : cases) {
        // Emptied for each model, so a message logged for an earlier one cannot satisfy the search
        // below.
        log.clear();
        // The text on both sides of the tag must arrive joined, with no partial logo command
        // between A and B: the driver's error is caught inside Imprimir and does not reach the
        // caller.
        EXPECT_EQ(Tags(c.modelo, "A</logo>B"), "AB") << c.mensagem;
        // Looks for a whole log line, prefix and driver message together, not for a part of one.
        // Other lines may be logged around it.
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("Logo não impresso: ") + c.mensagem), log.end())
            << c.mensagem;
    }
}

TEST_F(ModelFile, FirstPrintOfADarumaOnAWriteOnlyPortCarriesTheSetUpBlock) {
    // Set before the activation, to show that a port that cannot answer leaves the application's
    // columns alone. With a printer that answers, activation replaces this value, as the
    // DarumaActivation test on HookPrinter checks.
    pp.ColunasFonteNormal = 40;
    Modelo(M::ppEscDaruma);
    EXPECT_EQ(Enviado(), "");
    EXPECT_EQ(pp.ColunasFonteNormal, 40);
    pp.Imprimir("a");
    // The set-up command takes 40 characters after its two bytes, and just the 31st carries a
    // value here: 30 + 1 + 9 characters and the 2 command bytes make the 42 checked below. With no
    // identification read, that value is 1.
    const std::string bloco = H({0x1B, 0xC6}) + std::string(30, 'X') + "1" + std::string(9, 'X');
    EXPECT_EQ(bloco.size(), 42u);
    // Then the line spacing and the code page (ESC t 2, PC850), before any text.
    EXPECT_EQ(Enviado(), bloco + H({0x1B, 0x32, 0x1B, 0x74, 0x02}) + "a");
    // A second print shows that the block, the line spacing and the code page go out once per
    // activation and not once per job.
    pp.Imprimir("b");
    EXPECT_EQ(Enviado(), "b");
}

// Asks the driver for its initialisation string directly, so nothing is activated or written. A
// spacing of 0 chooses the default command 1B 32; another value is sent as it is, so 30 gives 1B
// 33 1E. The ESC/P row has its own spacing command, 1B 30 18 for 24, and no code page.
TEST_F(ModelFile, InitialisationAndLineSpacing) {
    struct Case {
        M modelo;
        int espaco;
        std::string init;
    } cases[] = {
        {M::ppEscBematech, 0, H({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x32, 0x1B, 0x74, 0x02})},
        {M::ppEscBematech, 30, H({0x1D, 0xF9, 0x20, 0x00, 0x1B, 0x33, 0x1E, 0x1B, 0x74, 0x02})},
        {M::ppEscEpsonP2, 24, H({0x1B, 0x30, 0x18})},
        {M::ppEscSunmi, 0, H({0x1B, 0x32, 0x1C, 0x2E, 0x1B, 0x74, 0x02})},
        {M::ppCustomPos, 0, H({0x1B, 0x32, 0x1B, 0x74, 0x02})},
    };
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        // Given in every row, zero included, because the setting lives on the component and would
        // otherwise carry over from the row before.
        pp.EspacoEntreLinhas = static_cast<std::uint8_t>(c.espaco);
        EXPECT_EQ(pp.Driver().ComandoInicializa(), c.init) << ModeloToStr(c.modelo);
    }
}

// Command builders with the settings each case gives.
TEST(ModelCommands, GoldenBytes) {
    // One component serves the whole table. No port is set or activated: the builders return their
    // strings straight from the driver.
    TVIRiPosPrinter pp;
    // The sizes are chosen for the length fields: 20 and 100 fit in one byte, while 300 needs the
    // high byte too. On Daruma the length counts two more bytes than the text, so 300 gives 302,
    // sent as 2E 01; the Sunmi store function counts three more, so 303, sent as 2F 01.
    const std::string t20(20, 'x'), t100(100, 'y'), t300(300, 'z');
    // A row in two steps: ajuste changes settings on the component after they were reset, then
    // comando calls the builder on the current driver. The name is there for the failure message,
    // since several rows share a model.
    struct Case {
        M modelo;
        const char* nome;
        std::function<void(TVIRiPosPrinter&)> ajuste;
        std::function<std::string(TVIRiPosPrinterClass&)> comando;
        std::string bytes;
    };
    // The text is copied into the inner lambda, which is kept in the table and runs long after the
    // argument is gone.
    auto qr = [](const std::string& t) { return [t](TVIRiPosPrinterClass& d) { return d.ComandoQrCode(t); }; };
    // Goes through the setters, as an application would, so the rows see the value after both the
    // setting's own rules and the driver's limits. A module of 16 reaches the printer as 07 on
    // Daruma, 08 on ZJiang, 0E on Datecs and 20 on Bematech, which doubles the width (4 gives 08).
    auto qrConfig = [](int largura, int erro, int tipo = 2) {
        return [=](TVIRiPosPrinter& p) {
            p.ConfigQRCode.SetLarguraModulo(largura);
            p.ConfigQRCode.SetErrorLevel(erro);
            p.ConfigQRCode.SetTipo(tipo);
        };
    };
    // Key codes may be plain numbers or character codes, and the Bematech rows fix how they turn
    // into a logo number: 49 and 50, the digits 1 and 2, give 0C (12); 53 alone gives 05; 65 alone
    // stays 41; the pairs 65, 66 and 32, 32 give 01. In the last byte, a horizontal factor of 2
    // adds 1 and a vertical factor above 1 adds 2.
    auto logo = [](int k1, int k2, int fx = 1, int fy = 1) {
        return [=](TVIRiPosPrinter& p) {
            p.ConfigLogo.KeyCode1 = static_cast<std::uint8_t>(k1);
            p.ConfigLogo.KeyCode2 = static_cast<std::uint8_t>(k2);
            p.ConfigLogo.FatorX = static_cast<std::uint8_t>(fx);
            p.ConfigLogo.FatorY = static_cast<std::uint8_t>(fy);
        };
    };
    // For rows that run on the defaults. It has to be a real function: the loop calls ajuste
    // without a test, and an empty std::function throws when called.
    auto nada = [](TVIRiPosPrinter&) {};
    // A page the model has no number for is expected to give an empty string and not an error, so
    // the page in force on the printer stays as it was.
    auto pagina = [](TVIRiPosPaginaCodigo pc) {
        return [pc](TVIRiPosPrinterClass& d) { return d.ComandoPaginaCodigo(pc); };
    };
    // A drawer number is mapped, not rejected: on Bematech 0 is treated as 1 and 3 as 2, and on
    // Elgin drawer 2 gets the same bytes as drawer 1.
    auto gaveta = [](int n) { return [n](TVIRiPosPrinterClass& d) { return d.ComandoGaveta(n); }; };
    auto logoCmd = [](TVIRiPosPrinterClass& d) { return d.ComandoLogo(); };
    // 8 x 24 dots, the top row and the left column printed: one 24-dot band.
    auto imagem = [](TVIRiPosPrinterClass& d) {
        // The raster comes in rows, one byte for 8 dots, so 24 rows are 24 bytes: FF for the full
        // top row, then 80 twenty-three times for the left column.
        return d.ComandoImprimirImagemRasterStr("\xFF" + std::string(23, '\x80'), 8, 24);
    };
    // The same picture turned into columns, three bytes for the 24 dots of each, top dot in the
    // highest bit. The first column is fully printed, FF FF FF; the other seven have just their
    // top dot, 80 00 00. That is 8 x 3 = 24 bytes, and the 08 00 in the expected header counts the
    // columns, not the bytes.
    std::string banda = H({0xFF, 0xFF, 0xFF});
    for (int i = 1; i < 8; ++i)
        banda += H({0x80, 0x00, 0x00});
    using P = TVIRiPosPaginaCodigo;
    const Case cases[] = {
        {M::ppEscBematech, "qr 20", qrConfig(4, 0), qr(t20),
         H({0x1D, 0x6B, 0x51, 0x00, 0x08, 0x00, 0x01, 0x14, 0x00}) + t20},
        {M::ppEscBematech, "qr module 16", qrConfig(16, 2), qr(t20),
         H({0x1D, 0x6B, 0x51, 0x02, 0x20, 0x00, 0x01, 0x14, 0x00}) + t20},
        {M::ppEscVox, "elgin qr", qrConfig(4, 0, 2), qr(t20),
         H({0x1D, 0x6F, 0x00, 0x04, 0x00, 0x02, 0x1D, 0x6B, 0x0B, 0x4C, 0x41, 0x2C}) + t20 + H({0x00})},
        {M::ppEscBematech, "pc850", nada, pagina(P::pc850), H({0x1B, 0x74, 0x02})},
        {M::ppEscBematech, "pc437", nada, pagina(P::pc437), H({0x1B, 0x74, 0x03})},
        {M::ppEscBematech, "pc860", nada, pagina(P::pc860), H({0x1B, 0x74, 0x04})},
        {M::ppEscBematech, "pcUTF8", nada, pagina(P::pcUTF8), ""},
        {M::ppEscBematech, "pc1252", nada, pagina(P::pc1252), ""},
        {M::ppEscBematech, "pc1252", nada, pagina(P::pc1252), ""},
        {M::ppEscBematech, "pc852", nada, pagina(P::pc852), ""},
        {M::ppEscBematech, "pcNone", nada, pagina(P::pcNone), ""},
        {M::ppEscBematech, "drawer 1", nada, gaveta(1), H({0x1B, 0x76, 0xC8})},
        {M::ppEscBematech, "drawer 0", nada, gaveta(0), H({0x1B, 0x76, 0xC8})},
        {M::ppEscBematech, "drawer 2", nada, gaveta(2), H({0x1B, 0x80, 0xC8})},
        {M::ppEscBematech, "drawer on longer", [](TVIRiPosPrinter& p) { p.ConfigGaveta.TempoON = 250; }, gaveta(3),
         H({0x1B, 0x80, 0xFA})},
        {M::ppEscVox, "elgin drawer 2", nada, gaveta(2), H({0x1B, 0x76, 0x6E, 0xC8})},
        {M::ppEscBematech, "logo 1 2", logo(49, 50), logoCmd, H({0x1C, 0x70, 0x0C, 0x00})},
        {M::ppEscBematech, "logo 5", logo(53, 0), logoCmd, H({0x1C, 0x70, 0x05, 0x00})},
        {M::ppEscBematech, "logo A", logo(65, 0), logoCmd, H({0x1C, 0x70, 0x41, 0x00})},
        {M::ppEscBematech, "logo AB", logo(65, 66), logoCmd, H({0x1C, 0x70, 0x01, 0x00})},
        {M::ppEscBematech, "logo factors", logo(32, 32, 2, 2), logoCmd, H({0x1C, 0x70, 0x01, 0x03})},
        {M::ppEscBematech, "logo factor y", logo(1, 0, 1, 3), logoCmd, H({0x1C, 0x70, 0x01, 0x02})},
        {M::ppEscBematech, "erase logo", logo(1, 0),
         [](TVIRiPosPrinterClass& d) { return d.ComandoApagarLogo(); },
         H({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {M::ppEscBematech, "image in column bands", nada, imagem,
         H({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00}) + banda + H({0x0A, 0x1B, 0x32})},
        {M::ppCustomPos, "image in column bands", nada, imagem,
         H({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00}) + banda + H({0x0A, 0x1B, 0x32})},
        {M::ppEscPosStar, "image without line feeds", nada, imagem,
         H({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00}) + banda + H({0x1B, 0x32})},
        {M::ppEscSunmi, "image without line feeds", logo(1, 0), imagem,
         H({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00}) + banda + H({0x1B, 0x32})},
        {M::ppEscDaruma, "qr 100", qrConfig(4, 0), qr(t100), H({0x1B, 0x81, 0x66, 0x00, 0x04, 0x00}) + t100},
        {M::ppEscDaruma, "qr 300", qrConfig(3, 0), qr(t300), H({0x1B, 0x81, 0x2E, 0x01, 0x04, 0x4D}) + t300},
        {M::ppEscDaruma, "qr 300 level Q", qrConfig(6, 2), qr(t300), H({0x1B, 0x81, 0x2E, 0x01, 0x06, 0x51}) + t300},
        {M::ppEscDaruma, "qr module 16", qrConfig(16, 3), qr(t20), H({0x1B, 0x81, 0x16, 0x00, 0x07, 0x48}) + t20},
        {M::ppEscDaruma, "qr module 1", qrConfig(1, 1), qr(t20), H({0x1B, 0x81, 0x16, 0x00, 0x03, 0x4D}) + t20},
        {M::ppEscDaruma, "set-up 0", nada,
         [](TVIRiPosPrinterClass& d) { return static_cast<TVIRiEscDaruma&>(d).ComandoConfiguraDaruma('0'); },
         H({0x1B, 0xC6}) + std::string(30, 'X') + "0" + std::string(9, 'X')},
        {M::ppEscDaruma, "upce as text", nada,
         [](TVIRiPosPrinterClass& d) { return d.ComandoCodBarras("<upce>", "0123456"); }, "0123456"},
        {M::ppEscDaruma, "msi shown", [](TVIRiPosPrinter& p) { p.ConfigBarras.MostrarCodigo = true; },
         [](TVIRiPosPrinterClass& d) { return d.ComandoCodBarras("<msi>", "12"); },
         H({0x1B, 0x62, 0x0A, 0x02, 0x32, 0x01, '1', '2', 0x00})},
        {M::ppEscDaruma, "bar limits",
         [](TVIRiPosPrinter& p) {
             // Values outside the range on both settings: a line width of 9 comes out as 05 and a
             // height of 10 as 32 (50). The tag table has the other ends, where a width of 1 gives
             // 02 and a height of 300 gives C8 (200).
             p.ConfigBarras.LarguraLinha = 9;
             p.ConfigBarras.Altura = 10;
         },
         [](TVIRiPosPrinterClass& d) { return d.ComandoCodBarras("<code11>", "1"); },
         H({0x1B, 0x62, 0x0B, 0x05, 0x32, 0x00, '1', 0x00})},
        {M::ppEscDiebold, "qr centred", qrConfig(4, 1),
         [t20](TVIRiPosPrinterClass& d) {
             // The Diebold QR code carries the alignment in its own function 42, so it has to be
             // set before the builder runs: 31 when centred, 30 in the tag table's left-aligned
             // row. The loop puts the alignment back before the next row.
             d.PosPrinter->Alinhamento = TVIRiPosTipoAlinhamento::alCentro;
             return d.ComandoQrCode(t20);
         },
         H({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x31, 0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,
            0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31, 0x1B, 0x28, 0x6B, 0x17, 0x00, 0x31, 0x50, 0x30}) +
             t20 + H({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
        {M::ppCustomPos, "qr type 2", qrConfig(1, 3, 2), qr("A"),
         H({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x02, 0x1D,
            0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x03, 0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x50, 0x31, 'A',  0x1D,
            0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31})},
        {M::ppCustomPos, "qr type 1", qrConfig(5, 0, 1), qr("A"),
         H({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, 0x01, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, 0x05, 0x1D,
            0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x00, 0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x50, 0x31, 'A',  0x1D,
            0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31})},
        {M::ppCustomPos, "no page mode", nada, [](TVIRiPosPrinterClass& d) { return d.ComandoConfiguraModoPagina(); },
         ""},
        {M::ppEscPosStar, "pc850", nada, pagina(P::pc850), H({0x1C, 0x2E, 0x1B, 0x74, 0x02})},
        {M::ppEscPosStar, "pcUTF8", nada, pagina(P::pcUTF8), ""},
        {M::ppEscPosStar, "drawer 30", [](TVIRiPosPrinter& p) { p.ConfigGaveta.TempoOFF = 30; }, gaveta(2),
         H({0x10, 0x14, 0x01, 0x00, 0x00})},
        {M::ppEscPosStar, "drawer inverted",
         [](TVIRiPosPrinter& p) {
             // The inverted signal changes the byte before the time from 00 to 01. The time is a
             // small code and not the setting itself: 255 gives 08 here, 30 gives 00, and the
             // default gives 06 in the tag table.
             p.ConfigGaveta.SinalInvertido = true;
             p.ConfigGaveta.TempoOFF = 255;
         },
         gaveta(1), H({0x10, 0x14, 0x01, 0x01, 0x08})},
        {M::ppEscPosStar, "epson qr", qrConfig(4, 0), qr("A"),
         H({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31,
            0x43, 0x04, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30, 0x1D, 0x28, 0x6B, 0x04, 0x00,
            0x31, 0x50, 0x30, 'A',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
        {M::ppEscZJiang, "qr 20", qrConfig(4, 0), qr(t20), H({0x1B, 0x5A, 0x00, 0x4C, 0x04, 0x14, 0x00}) + t20},
        {M::ppEscZJiang, "qr module 16", qrConfig(16, 1), qr(t20),
         H({0x1B, 0x5A, 0x00, 0x4D, 0x08, 0x14, 0x00}) + t20},
        {M::ppEscZJiang, "qr level Q", qrConfig(3, 2), qr(t20), H({0x1B, 0x5A, 0x00, 0x51, 0x03, 0x14, 0x00}) + t20},
        {M::ppEscDatecs, "qr 100", qrConfig(4, 0), qr(t100),
         H({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x04, 0x01, 0x64, 0x00}) + t100},
        {M::ppEscDatecs, "qr module 16 level H", qrConfig(16, 3), qr(t100),
         H({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, 0x0E, 0x04, 0x64, 0x00}) + t100},
        {M::ppEscSunmi, "italic in the print mode", nada,
         [](TVIRiPosPrinterClass& d) { return d.ComandoFonte(TVIRiPosTipoFonte::ftItalico, true); },
         H({0x1B, 0x21, 0x40})},
        {M::ppEscSunmi, "pc850", nada, pagina(P::pc850), H({0x1C, 0x2E, 0x1B, 0x74, 0x02})},
        {M::ppEscSunmi, "pcNone", nada, pagina(P::pcNone), ""},
        {M::ppEscSunmi, "qr 300", qrConfig(6, 3, 1), qr(t300),
         H({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06,
            0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x33, 0x1D, 0x28, 0x6B, 0x2F, 0x01, 0x31, 0x50, 0x30}) +
             t300 + H({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
        {M::ppEscSunmi, "no stored logo", logo(1, 0),
         [](TVIRiPosPrinterClass& d) {
             // Joined so that one comparison covers the three: the sum is empty only if each of
             // them is. They must return nothing and not throw, although storing a logo throws on
             // CustomPos.
             return d.ComandoLogo() + d.ComandoApagarLogo() + d.ComandoGravarLogoRasterStr("\xFF", 8, 1);
         },
         ""},
        {M::ppEscEpsonP2, "nothing but text", logo(1, 0),
         [](TVIRiPosPrinterClass& d) {
             // Here too one empty sum stands for five builders. A receipt written for a thermal
             // printer can then go to an ESC/P one without stray bytes in the text.
             return d.ComandoLogo() + d.ComandoGaveta(1) + d.ComandoPaginaCodigo(TVIRiPosPaginaCodigo::pc850) +
                    d.ComandoImprimirImagemRasterStr("\xFF", 8, 1) + d.ComandoConfiguraModoPagina();
         },
         ""},
    };
    // SetModelo changes the driver, but the settings belong to the component and survive it, so
    // they go back to their defaults before ajuste applies the row's own. Builders can write to
    // them as well: a long Daruma QR code raises the module width for good.
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        pp.ConfigQRCode = TVIRiConfigQRCode{};
        pp.ConfigLogo = TVIRiConfigLogo{};
        pp.ConfigGaveta = TVIRiConfigGaveta{};
        pp.ConfigBarras = TVIRiECFConfigBarras{};
        pp.Alinhamento = TVIRiPosTipoAlinhamento::alEsquerda;
        c.ajuste(pp);
        EXPECT_EQ(c.comando(pp.Driver()), c.bytes) << ModeloToStr(c.modelo) << " " << c.nome;
    }
}

// Pins the limit and the side effect. A text of 256 bytes keeps a module width of 3; one byte more
// raises it to 4, and the new value stays in ConfigQRCode for later codes. Code that reuses the
// component must expect the setting to have changed.
TEST(ModelCommands, LongDarumaQrRaisesTheModuleSetting) {
    TVIRiPosPrinter pp;
    pp.SetModelo(M::ppEscDaruma);
    pp.ConfigQRCode.SetLarguraModulo(3);
    pp.Driver().ComandoQrCode(std::string(256, 'a'));
    EXPECT_EQ(pp.ConfigQRCode.LarguraModulo(), 3);
    pp.Driver().ComandoQrCode(std::string(257, 'a'));
    EXPECT_EQ(pp.ConfigQRCode.LarguraModulo(), 4);
}

// Unlike printing, where a logo that fails is left out and logged, storing or erasing one tells
// the caller through EPosPrinterException. The rows fix the exact text per model; Elgin reports in
// the words of Bematech.
TEST(ModelCommands, LogoStoringRulesPerModel) {
    TVIRiPosPrinter pp;
    struct Case {
        M modelo;
        int k1, k2;
        std::function<std::string(TVIRiPosPrinterClass&)> comando;
        const char* mensagem;  // empty: no error
    };
    // Eight bytes of FF are 8 rows of 8 printed dots, the 8 and 8 given as width and height.
    auto gravar = [](TVIRiPosPrinterClass& d) { return d.ComandoGravarLogoRasterStr(std::string(8, '\xFF'), 8, 8); };
    auto apagar = [](TVIRiPosPrinterClass& d) { return d.ComandoApagarLogo(); };
    const Case cases[] = {
        {M::ppEscBematech, 32, 32, gravar, "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscBematech, 1, 1, apagar, "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscVox, 2, 0, gravar, "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscBematech, 1, 0, gravar, ""},
        {M::ppCustomPos, 1, 0, gravar, "Comando GravarLogoRasterStr ainda não suportado na CustomPos"},
        {M::ppCustomPos, 1, 0, apagar, "Comando ApagarLogo ainda não suportado na CustomPos"},
        {M::ppEscZJiang, 32, 32, apagar, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscDatecs, 32, 32, gravar, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
        {M::ppEscZJiang, 1, 0, gravar, ""},
    };
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        pp.ConfigLogo.KeyCode1 = static_cast<std::uint8_t>(c.k1);
        pp.ConfigLogo.KeyCode2 = static_cast<std::uint8_t>(c.k2);
        std::string erro;
        std::string bytes;
        // Catches just the driver's own exception type, so another kind of error fails the test
        // instead of being compared as a message. When nothing is thrown, erro stays empty and
        // matches the rows without a message.
        try {
            bytes = c.comando(pp.Driver());
        } catch (const EPosPrinterException& e) {
            erro = e.what();
        }
        EXPECT_EQ(erro, c.mensagem) << ModeloToStr(c.modelo) << " " << c.k1 << "," << c.k2;
        // Rows that expect an error have no bytes to look at. For the others the start of the
        // command is enough here; the image data behind it is not compared.
        if (erro.empty()) {
            // The legacy store command FS q with one 8 x 8 image.
            EXPECT_EQ(bytes.substr(0, 7), H({0x1C, 0x71, 0x01, 0x08, 0x00, 0x01, 0x00}));
        }
    }
}

// The vectors are compared element by element, so the order of the tags counts as well as their
// presence. The list is about markup and not about the builders: Sunmi lists <i>, yet ComandoFonte
// called directly for italic still gives 1B 21 40.
TEST(ModelCommands, UnsupportedTagLists) {
    TVIRiPosPrinter pp;
    using V = std::vector<std::string>;
    struct Case {
        M modelo;
        V tags;
    } cases[] = {
        {M::ppEscBematech, V{"<msi>", "<code128c>", "<mp>"}},
        {M::ppEscVox, V{"<msi>", "<code128c>", "<mp>"}},
        {M::ppEscDaruma, V{"<code128c>", "<mp>"}},
        {M::ppEscDiebold, V{"<msi>", "<code128c>"}},
        {M::ppCustomPos, V{"<msi>", "</beep>", "<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
                           "<mp_topo>", "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"}},
        {M::ppEscPosStar, V{"<msi>", "<i>", "</i>"}},
        {M::ppEscZJiang, V{"<msi>", "<i>", "</i>", "<mp>", "</mp>", "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
                           "<mp_topo>", "<mp_largura>", "<mp_altura>", "<mp_espaco>", "</mp_configurar>"}},
        {M::ppEscGPrinter, V{"<msi>", "<i>", "</i>"}},
        {M::ppEscDatecs, V{"<msi>", "<i>", "</i>"}},
        {M::ppEscSunmi,
         V{"<msi>", "<i>", "</i>", "</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"}},
        {M::ppEscEpsonP2, V{"<ean8>",         "<ean13>",
                            "<std>",          "<inter>",
                            "<code11>",       "<code39>",
                            "<code93>",       "<code128>",
                            "<upca>",         "<upce>",
                            "<codabar>",      "<msi>",
                            "<code128a>",     "<code128b>",
                            "<code128c>",     "<qrcode>",
                            "<ad>",           "<ae>",
                            "<ce>",           "<in>",
                            "</in>",          "</corte_parcial>",
                            "</corte_total>", "<logo_imprimir>",
                            "</abre_gaveta>", "<abre_gaveta>",
                            "</beep>",        "<mp>"}},
    };
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        EXPECT_EQ(pp.GetTagsNaoSuportadas(), c.tags) << ModeloToStr(c.modelo);
    }
}

// Table fields no tag reaches on these models, and the empty ones.
TEST(ModelCommands, CommandTableFields) {
    TVIRiPosPrinter pp;
    using C = TVIRiPosComandos;
    struct Case {
        M modelo;
        // A pointer to a member of the command table, which lets one loop read a different field
        // in each row. It has no printable name, so nome repeats it for the failure message.
        std::string C::*campo;
        const char* nome;
        // Empty is a real expectation: the model leaves that field blank. An inherited command
        // that should have been cleared, such as page mode on CustomPos or ZJiang, would show up
        // here.
        std::string bytes;
    } cases[] = {
        {M::ppEscBematech, &C::PuloDePagina, "PuloDePagina", H({0x0C})},
        {M::ppEscBematech, &C::LigaModoPagina, "LigaModoPagina", ""},
        {M::ppEscBematech, &C::DesligaCondensado, "DesligaCondensado", H({0x1B, 0x48})},
        {M::ppEscDaruma, &C::PuloDePagina, "PuloDePagina", H({0x0C})},
        {M::ppEscDaruma, &C::LigaInvertido, "LigaInvertido", ""},
        {M::ppEscDaruma, &C::DefineEspacoEntreLinhas, "DefineEspacoEntreLinhas", H({0x1B, 0x33})},
        {M::ppEscDiebold, &C::DesligaExpandido, "DesligaExpandido", H({0x1B, 0x21, 0x00})},
        {M::ppEscDiebold, &C::Beep, "Beep", H({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32})},
        {M::ppCustomPos, &C::LigaCondensado, "LigaCondensado", ""},
        {M::ppCustomPos, &C::DesligaCondensado, "DesligaCondensado", ""},
        {M::ppCustomPos, &C::LigaModoPagina, "LigaModoPagina", ""},
        {M::ppCustomPos, &C::DesligaModoPagina, "DesligaModoPagina", ""},
        {M::ppCustomPos, &C::ImprimePagina, "ImprimePagina", ""},
        {M::ppCustomPos, &C::LigaItalico, "LigaItalico", ""},
        {M::ppEscPosStar, &C::LigaItalico, "LigaItalico", ""},
        {M::ppEscZJiang, &C::LigaModoPagina, "LigaModoPagina", ""},
        {M::ppEscZJiang, &C::DesligaModoPagina, "DesligaModoPagina", ""},
        {M::ppEscZJiang, &C::ImprimePagina, "ImprimePagina", ""},
        {M::ppEscSunmi, &C::FonteA, "FonteA", H({0x1B, 0x4D, 0x00})},
        {M::ppEscSunmi, &C::LigaCondensado, "LigaCondensado", ""},
        {M::ppEscSunmi, &C::DesligaCondensado, "DesligaCondensado", ""},
        {M::ppEscSunmi, &C::LigaModoPagina, "LigaModoPagina", H({0x1B, 0x4C})},
        {M::ppEscEpsonP2, &C::Beep, "Beep", ""},
        {M::ppEscEpsonP2, &C::AlinhadoCentro, "AlinhadoCentro", ""},
        {M::ppEscEpsonP2, &C::CorteTotal, "CorteTotal", ""},
        {M::ppEscEpsonP2, &C::LigaAlturaDupla, "LigaAlturaDupla", ""},
        {M::ppEscEpsonP2, &C::LigaInvertido, "LigaInvertido", ""},
        {M::ppEscEpsonP2, &C::ImprimePagina, "ImprimePagina", ""},
        {M::ppEscEpsonP2, &C::PuloDePagina, "PuloDePagina", H({0x0C})},
    };
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        // The dot binds tighter than the pointer-to-member operator, so this picks the row's field
        // out of the driver's Cmd.
        EXPECT_EQ(pp.Driver().Cmd.*c.campo, c.bytes) << ModeloToStr(c.modelo) << " " << c.nome;
    }
}

TEST(ModelCommands, NamesAndColumnRatios) {
    TVIRiPosPrinter pp;
    struct Case {
        M modelo;
        const char* nome;
        // The width of a condensed column relative to a normal one: at 48 normal columns, 0.75
        // gives 48 / 0.75 = 64 condensed ones. Daruma starts from 0.8421, and its activation may
        // change it according to the printer found.
        double condensada;
    } cases[] = {
        {M::ppEscBematech, "EscBematech", 0.75}, {M::ppEscVox, "EscElgin", 0.75},
        {M::ppEscDaruma, "EscDaruma", 0.8421},   {M::ppEscDiebold, "EscDiebold", 0.75},
        {M::ppEscEpsonP2, "EscEpsonP2", 0.75},   {M::ppCustomPos, "EscCustomPos", 0.75},
        {M::ppEscPosStar, "EscPosStar", 0.75},   {M::ppEscZJiang, "EscZJiang", 0.75},
        {M::ppEscGPrinter, "EscGPrinter", 0.75}, {M::ppEscDatecs, "EscDatecs", 0.75},
        {M::ppEscSunmi, "EscSunmi", 0.75},
    };
    for (const Case& c : cases) {
        pp.SetModelo(c.modelo);
        EXPECT_EQ(pp.Driver().Nome, c.nome);
        EXPECT_DOUBLE_EQ(pp.Driver().RazaoColunaFonte.Condensada, c.condensada) << c.nome;
        EXPECT_DOUBLE_EQ(pp.Driver().RazaoColunaFonte.Expandida, 2.0) << c.nome;
    }
}

// A printer behind the application's hook port: each query written gets the
// scripted reply; a query with no reply is a silent printer.
class HookPrinter : public ::testing::Test {
protected:
    // The DLL port sends its traffic through two functions of the application, which stand in for
    // the printer here. The short time-out matters for the many rows with a silent printer, since
    // each of those reads waits it out.
    void SetUp() override {
        pp.SetPorta("DLL");
        pp.Device.SetTimeOutMilissegundos(30);
        pp.Device.HookEnviaString = [this](std::string_view b) {
            enviado += b;
            // The whole write is the key, so a query is answered just when the driver sends it by
            // itself and complete. Two queries joined in one write would get no reply.
            const auto it = respostas.find(std::string(b));
            if (it != respostas.end())
                fila += it->second;
        };
        // Hands out at most the number of bytes asked for and keeps the rest for the next read, as
        // a port would. An empty queue gives an empty string, which the reading code takes as
        // nothing received yet.
        pp.Device.HookLeString = [this](int, int max) {
            std::string r = fila.substr(0, static_cast<std::size_t>(max));
            fila.erase(0, r.size());
            return r;
        };
    }
    // Runs one complete status read, from choosing the model to closing the port. The driver keeps
    // FalhaLeitura after the close, so the test can still look at it.
    TVIRiPosPrinterStatus Status(M modelo) {
        pp.SetModelo(modelo);
        // Inserting a range leaves keys that are already there untouched, so a row that scripts
        // its own identification wins. The additions do not build up, because the test assigns
        // respostas afresh for each row.
        if (modelo == M::ppEscDaruma) {
            // Its activation reads the identification.
            respostas.insert({{H({0x1B, 0xC7}), "1\r"}, {H({0x1B, 0xC3}), "2\r"}, {H({0x1B, 0xE5}), "3\r"}});
        }
        TVIRiPosPrinterStatus st;
        pp.Ativar();
        // Emptied after the activation, which may read the printer too, so that a text found later
        // comes from LerStatus.
        pp.Driver().FalhaLeitura.clear();
        pp.Driver().LerStatus(st);
        pp.Desativar();
        return st;
    }
    // Adds no replies of its own, so a Daruma row must script the three identification queries
    // itself. The activation and LerInfo both ask them; the map answers as often as it is asked.
    std::string Info(M modelo) {
        pp.SetModelo(modelo);
        pp.Ativar();
        std::string r = pp.Driver().LerInfo();
        pp.Desativar();
        return r;
    }
    TVIRiPosPrinter pp;
    // Query to reply, both as raw bytes. A key that is absent is a printer that stays silent on
    // that query.
    std::map<std::string, std::string> respostas;
    // Everything written so far, with no marks between writes; a test that checks an exact
    // sequence clears it first.
    std::string enviado;
    // Reply bytes not read yet. They outlive a row, so the tests empty it before each one;
    // otherwise the remains of one reply would be read as the start of the next.
    std::string fila;
};

// A read that fails adds stErroLeitura and keeps why, in the words of the
// port (a printer that did not answer) or of the driver (an answer it could
// not read), not only the flag.
TEST_F(HookPrinter, StatusBitsPerModel) {
    using St = TVIRiPosPrinterStatus;
    const std::string semResposta = "A impressora não respondeu na porta DLL: confira";
    // The bits differ in sense between models. On Bematech a second byte of 90 is a healthy
    // printer and 00 means drawer and cover open, so a cleared bit is what raises those two. A
    // reply shorter than the five bytes asked for counts as no answer. Daruma and Star need two
    // replies each, and with one missing the result is stErroLeitura alone.
    struct Case {
        M modelo;
        std::map<std::string, std::string> respostas;
        St status;
        std::string falha = {};  // how FalhaLeitura begins
    } cases[] = {
        {M::ppEscBematech, {{H({0x1D, 0xF8, 0x31}), H({0x00, 0x90, 0x00, 0x00, 0x00})}}, St{}},
        {M::ppEscBematech,
         {{H({0x1D, 0xF8, 0x31}), H({0x00, 0x00, 0x00, 0x00, 0x00})}},
         St{S::stGavetaAberta, S::stTampaAberta}},
        {M::ppEscBematech,
         {{H({0x1D, 0xF8, 0x31}), H({0x1C, 0xF6, 0x00, 0x00, 0x00})}},
         St{S::stImprimindo, S::stOffLine, S::stPoucoPapel, S::stSemPapel, S::stErro}},
        {M::ppEscBematech, {{H({0x1D, 0xF8, 0x31}), H({0x00})}}, St{S::stErroLeitura}, semResposta},
        {M::ppEscVox, {{H({0x05}), H({0x01})}}, St{S::stTampaAberta}},
        {M::ppEscVox, {{H({0x05}), H({0x00})}}, St{S::stOffLine, S::stTampaAberta}},
        {M::ppEscVox, {{H({0x05}), H({0x1F})}}, St{S::stSemPapel, S::stGavetaAberta, S::stPoucoPapel}},
        {M::ppEscVox, {}, St{S::stErroLeitura}, semResposta},
        {M::ppEscDaruma, {{H({0x05}), H({0x10})}, {H({0x1D, 0x05}), H({0x00})}}, St{S::stTampaAberta}},
        {M::ppEscDaruma,
         {{H({0x05}), H({0xA9})}, {H({0x1D, 0x05}), H({0xDB})}},
         St{S::stImprimindo, S::stErro, S::stOffLine, S::stSemPapel, S::stTampaAberta, S::stPoucoPapel,
            S::stGavetaAberta}},
        {M::ppEscDaruma, {{H({0x1D, 0x05}), H({0x10})}}, St{S::stErroLeitura}, semResposta},
        {M::ppEscDaruma, {{H({0x05}), H({0x10})}}, St{S::stErroLeitura}, semResposta},
        {M::ppEscPosStar,
         {{H({0x1D, 0x72, 0x01}), H({0x02})}, {H({0x1D, 0x72, 0x02}), H({0x00})}},
         St{S::stPoucoPapel}},
        {M::ppEscPosStar,
         {{H({0x1D, 0x72, 0x01}), H({0x08})}, {H({0x1D, 0x72, 0x02}), H({0x01})}},
         St{S::stSemPapel, S::stGavetaAberta}},
        {M::ppEscPosStar, {{H({0x1D, 0x72, 0x01}), H({0x00})}}, St{S::stErroLeitura}, semResposta},
    };
    for (const Case& c : cases) {
        respostas = c.respostas;
        fila.clear();
        const St st = Status(c.modelo);
        // Word turns the set into one number, so a flag too many fails as surely as one missing.
        EXPECT_EQ(st.Word(), c.status.Word()) << ModeloToStr(c.modelo) << " " << ::testing::PrintToString(c.respostas);
        // Compares just the beginning, since the port goes on with advice after it. For a row
        // without a failure this is empty against empty, which proves nothing; the next check is
        // the one that catches an unexpected message.
        EXPECT_EQ(pp.Driver().FalhaLeitura.substr(0, c.falha.size()), c.falha) << ModeloToStr(c.modelo);
        EXPECT_EQ(pp.Driver().FalhaLeitura.empty(), c.falha.empty()) << ModeloToStr(c.modelo);
        // A printer that does not answer is a failed read, not a failed port, so this flag stays
        // down even in the silent rows.
        EXPECT_FALSE(pp.Driver().FalhaDaPorta) << ModeloToStr(c.modelo);
    }
}

TEST_F(HookPrinter, InformationPerModel) {
    // The activation reply is read by position, which is why the filler has to keep the length at
    // 12 + 27 + 1 = 40. The S becomes Guilhotina, the 2 stands for 34 columns and the last byte is
    // CodPage. The DR800 row ends after the 9th byte and shows the fallback: 48 columns and no
    // CodPage line.
    const std::string e5 = "ABCDEFGHSIJ2" + std::string(27, '.') + "P";  // 9th S, 12th 2, 40th P
    // Text replies that end in NUL are built with an explicit length, or the terminator would be
    // lost and the driver would wait for it. The reply to GS I 2 is a set of bits: 02 gives
    // Guilhotina alone, 0A adds Cheque and MICR, and 4A on Epson adds Autenticacao. A CustomPos
    // identification byte with no name and no printable form is shown by its number, so 07 gives
    // [7].
    struct Case {
        M modelo;
        std::map<std::string, std::string> respostas;
        std::string info;
    } cases[] = {
        {M::ppEscBematech,
         {{H({0x1D, 0xF9, 0x27, 0x00}), "MP-4200 TH"},
          {H({0x1D, 0xF9, 0x27, 0x01}), "4200123456"},
          {H({0x1D, 0xF9, 0x27, 0x03}), "010"},
          {H({0x1D, 0xF8, 0x31}), H({0x00, 0x90, 0x00, 0x00, 0x00})}},
         "Modelo=MP-4200 TH\nSerial=4200123456\nFirmware=010\nGuilhotina=1\n"},
        {M::ppEscDaruma,
         {{H({0x1B, 0xC7}), "1.20\r"}, {H({0x1B, 0xC3}), "20001\r"}, {H({0x1B, 0xE5}), e5 + "\r"}},
         "Fabricante=Daruma\nFirmware=1.20\nModelo=20001\nGuilhotina=S\nColunas=34\nCodPage=P\n"},
        {M::ppEscDaruma,
         {{H({0x1B, 0xC7}), "1.20\r"}, {H({0x1B, 0xC3}), "DR800\r"}, {H({0x1B, 0xE5}), "ABCDEFGHS\r"}},
         "Fabricante=Daruma\nFirmware=1.20\nModelo=DR800\nGuilhotina=S\nColunas=48\n"},
        {M::ppEscDiebold, {}, "Fabricante=Diebold\n"},
        {M::ppCustomPos,
         {{H({0x1D, 0x49, 0x03}), "1.01"},
          {H({0x1D, 0x49, 0x01}), H({0x8E})},
          {H({0x1D, 0x49, 0xFF}), H({0x02, 0x4F})},
          {H({0x1D, 0x49, 0x02}), H({0x02})}},
         "Fabricante=CUSTOM\nFirmware=1.01\nModelo=Q3X ETH\nGuilhotina=1\n"},
        {M::ppCustomPos,
         {{H({0x1D, 0x49, 0x03}), "1.01"},
          {H({0x1D, 0x49, 0x01}), "e"},
          {H({0x1D, 0x49, 0x05}), H({0xBC})},
          {H({0x1D, 0x49, 0x02}), H({0x00})}},
         "Fabricante=CUSTOM\nFirmware=1.01\nModelo=KUBE II\nGuilhotina=0\n"},
        {M::ppCustomPos,
         {{H({0x1D, 0x49, 0x03}), "1.01"}, {H({0x1D, 0x49, 0x01}), "A"}, {H({0x1D, 0x49, 0x02}), H({0x02})}},
         "Fabricante=CUSTOM\nFirmware=1.01\nModelo=A\nGuilhotina=1\n"},
        {M::ppCustomPos,
         {{H({0x1D, 0x49, 0x03}), "1.01"}, {H({0x1D, 0x49, 0x01}), H({0x07})}, {H({0x1D, 0x49, 0x02}), H({0x02})}},
         "Fabricante=CUSTOM\nFirmware=1.01\nModelo=[7]\nGuilhotina=1\n"},
        {M::ppCustomPos,
         {{H({0x1D, 0x49, 0x03}), "1.01"},
          {H({0x1D, 0x49, 0x01}), H({0xFF})},
          {H({0x1D, 0x49, 0xFF}), H({0x02, 0x0A})},
          {H({0x1D, 0x49, 0x02}), H({0x00})}},
         "Fabricante=CUSTOM\nFirmware=1.01\nModelo=K3\nGuilhotina=0\n"},
        {M::ppEscPosStar,
         {{H({0x1D, 0x49, 0x41}), std::string("1.5\0", 4)},
          {H({0x1D, 0x49, 0x42}), std::string("STAR\0", 5)},
          {H({0x1D, 0x49, 0x43}), std::string("TSP100\0", 7)},
          {H({0x1D, 0x49, 0x44}), std::string("S1\0", 3)},
          {H({0x1D, 0x49, 0x32}), H({0x0A})}},
         "Firmware=1.5\nFabricante=STAR\nModelo=TSP100\nSerial=S1\nGuilhotina=1\nCheque=1\n MICR=1\n"},
        {M::ppEscPosStar, {{H({0x1D, 0x49, 0x41}), std::string("\0", 1)}}, ""},
        // No reply to GS I 2: the identification already read is kept.
        {M::ppEscPosStar,
         {{H({0x1D, 0x49, 0x41}), std::string("1.5\0", 4)},
          {H({0x1D, 0x49, 0x42}), std::string("STAR\0", 5)},
          {H({0x1D, 0x49, 0x43}), std::string("TSP100\0", 7)},
          {H({0x1D, 0x49, 0x44}), std::string("S1\0", 3)}},
         "Firmware=1.5\nFabricante=STAR\nModelo=TSP100\nSerial=S1\n"},
        {M::ppEscPosEpson,
         {{H({0x1D, 0x49, 0x42}), std::string("_EPSON\0", 7)},
          {H({0x1D, 0x49, 0x41}), std::string("_1.00\0", 6)},
          {H({0x1D, 0x49, 0x43}), std::string("_TM-T20\0", 8)},
          {H({0x1D, 0x49, 0x44}), std::string("_X1\0", 4)}},
         "Fabricante=EPSON\nFirmware=1.00\nModelo=TM-T20\nSerial=X1\n"},
        {M::ppEscPosEpson,
         {{H({0x1D, 0x49, 0x42}), std::string("_EPSON\0", 7)},
          {H({0x1D, 0x49, 0x41}), std::string("_1.00\0", 6)},
          {H({0x1D, 0x49, 0x43}), std::string("_TM-H6000\0", 10)},
          {H({0x1D, 0x49, 0x44}), std::string("_X1\0", 4)},
          {H({0x1D, 0x49, 0x32}), H({0x4A})}},
         "Fabricante=EPSON\nFirmware=1.00\nModelo=TM-H6000\nSerial=X1\nGuilhotina=1\nCheque=1\n MICR=1\n"
         "Autenticacao=1\n"},
        {M::ppEscDatecs,
         {{H({0x1B, 0x5A}), "DATECS EP-300         1.05"}, {H({0x1B, 0x4E}), "  DT123456 "}},
         "Fabricante=Datecs\nFirmware=1.0\nModelo=DATECS EP-300\nSerial=DT123456\nGuilhotina=0\n"},
        {M::ppEscDatecs, {{H({0x1B, 0x5A}), "EP-60"}}, "Fabricante=Datecs\nModelo=EP-60\nGuilhotina=0\n"},
        {M::ppEscSunmi,
         {{H({0x1D, 0x49, 0x41}), std::string("2.0\0", 4)},
          {H({0x1D, 0x49, 0x42}), std::string("SUNMI\0", 6)},
          {H({0x1D, 0x49, 0x43}), std::string("NT311\0", 6)},
          {H({0x1D, 0x49, 0x44}), std::string("N1\0", 3)}},
         "Firmware=2.0\nFabricante=SUNMI\nModelo=NT311\nSerial=N1\nGuilhotina=1\n"},
        {M::ppEscSunmi,
         {{H({0x1D, 0x49, 0x41}), std::string("2.0\0", 4)},
          {H({0x1D, 0x49, 0x42}), std::string("Sunmi\0", 6)},
          {H({0x1D, 0x49, 0x43}), std::string("V2\0", 3)},
          {H({0x1D, 0x49, 0x44}), std::string("N1\0", 3)}},
         "Firmware=2.0\nFabricante=Sunmi\nModelo=V2\nSerial=N1\nGuilhotina=0\n"},
        {M::ppEscSunmi, {{H({0x1D, 0x49, 0x41}), std::string("\0", 1)}}, ""},
    };
    for (const Case& c : cases) {
        respostas = c.respostas;
        // An exchange may leave bytes behind, and they must not answer the first query of the next
        // row.
        fila.clear();
        EXPECT_EQ(Info(c.modelo), c.info) << ModeloToStr(c.modelo) << " " << ::testing::PrintToString(c.respostas);
    }
}

TEST_F(HookPrinter, InformationExchangeErrorsReachTheCaller) {
    struct Case {
        M modelo;
        std::map<std::string, std::string> respostas;
        // Info fills up line by line as the replies arrive, so it shows how far the exchange got.
        // Bematech answers the first query, is silent on the second, and leaves the model line
        // alone.
        std::vector<std::string> infoAntes;  // lines added before the failure
    } cases[] = {
        {M::ppEscBematech, {{H({0x1D, 0xF9, 0x27, 0x00}), "MP-4200 TH"}}, {"Modelo=MP-4200 TH"}},
        {M::ppCustomPos, {{H({0x1D, 0x49, 0x03}), "1.01"}}, {"Fabricante=CUSTOM", "Firmware=1.01"}},
        {M::ppEscDaruma, {}, {"Fabricante=Daruma"}},
        {M::ppEscSunmi, {}, {}},
    };
    for (const Case& c : cases) {
        respostas = c.respostas;
        fila.clear();
        pp.SetModelo(c.modelo);
        // Daruma needs its own path because it cannot be activated here at all: the identification
        // is read during the activation itself.
        if (c.modelo == M::ppEscDaruma) {
            // Activation reads the printer: a silent one fails the activation.
            EXPECT_THROW(pp.Ativar(), EVIRiDeviceException);
            // A failed activation must leave nothing half open, neither the component nor the
            // port, so that the caller can simply try again.
            EXPECT_FALSE(pp.Ativo);
            EXPECT_FALSE(pp.Device.Ativo());
            // Opens the port without the component's activation, the one way to reach LerInfo with
            // this silent printer.
            pp.Device.Ativar();
            EXPECT_THROW(pp.Driver().LerInfo(), EVIRiDeviceException);
            pp.Device.Desativar();
        } else {
            pp.Ativar();
            EXPECT_THROW(pp.Driver().LerInfo(), EVIRiDeviceException) << ModeloToStr(c.modelo);
            pp.Desativar();
        }
        // LerInfo threw, yet the lines read before the failure stay in the driver. Daruma and
        // CustomPos have their manufacturer line because it is added before the first reply is
        // needed.
        EXPECT_EQ(pp.Driver().Info, c.infoAntes) << ModeloToStr(c.modelo);
    }
}

// The 12th byte of the configuration sets the normal columns: 1 gives 52, 2 gives 34, and 0 or an
// unknown character gives 48. The model sets the condensed ratio and the value in the set-up
// block. Condensed columns are the quotient without its fraction: 52 / 0.8421 is 61.75, so 61, and
// 34 / 0.8421 is 40.37, so 40.
TEST_F(HookPrinter, DarumaActivationAdoptsThePrintersColumnsAndModel) {
    struct Case {
        std::string modelo;
        char coluna;  // 12th byte of the configuration reply
        char byte30;
        double condensada;
        int colunas;
        int condensadas;
    } cases[] = {
        {"20001", '0', '0', 0.75, 48, 64},   {"20000", 'x', '1', 0.8421, 48, 57}, {"20000", '1', '1', 0.8421, 52, 61},
        {"DR700", '2', '1', 0.8421, 34, 40}, {"99999", 'x', '0', 0.75, 48, 64},
    };
    pp.SetModelo(M::ppEscDaruma);
    for (const Case& c : cases) {
        // The text before the column byte is 11 characters long, which puts it in 12th place. The
        // model is joined with its carriage return, the end of each Daruma reply.
        respostas = {{H({0x1B, 0xC7}), "1.0\r"},
                     {H({0x1B, 0xC3}), c.modelo + "\r"},
                     {H({0x1B, 0xE5}), "........S.." + std::string(1, c.coluna) + "\r"}};
        fila.clear();
        enviado.clear();
        // No row expects 40 normal columns, so a value that was not adopted is noticed. It is set
        // again each time because the row before has replaced it.
        pp.ColunasFonteNormal = 40;
        pp.Ativar();
        EXPECT_EQ(pp.ColunasFonteNormal, c.colunas) << c.modelo;
        EXPECT_DOUBLE_EQ(pp.Driver().RazaoColunaFonte.Condensada, c.condensada) << c.modelo;
        EXPECT_EQ(pp.GetColunasFonteCondensada(), c.condensadas) << c.modelo;
        const std::string bloco = H({0x1B, 0xC6}) + std::string(30, 'X') + c.byte30 + std::string(9, 'X');
        // The order is part of the check: firmware, model and configuration are asked first, since
        // the block that follows depends on the model just read.
        EXPECT_EQ(enviado, H({0x1B, 0xC7, 0x1B, 0xC3, 0x1B, 0xE5}) + bloco) << c.modelo;
        // Set up during activation: the first print carries the line spacing
        // and the code page only.
        enviado.clear();
        pp.Imprimir("a");
        EXPECT_EQ(enviado, H({0x1B, 0x32, 0x1B, 0x74, 0x02}) + "a");
        // Closed so that the next row activates from the start; the adoption happens in Ativar and
        // nowhere later.
        pp.Desativar();
    }
}

TEST_F(HookPrinter, DatecsSerialTimeOutStillGivesTheRest) {
    // The first 22 characters are the model, padded with spaces when shorter, and the next three
    // the firmware. Here the name fills its field completely, so a cut one place off would show in
    // both lines. ESC N has no reply, so the serial number times out and its line is left out,
    // while Guilhotina still follows.
    respostas = {{H({0x1B, 0x5A}), std::string(22, 'M') + "2.1"}};
    pp.SetModelo(M::ppEscDatecs);
    pp.Ativar();
    EXPECT_EQ(pp.Driver().LerInfo(),
              "Fabricante=Datecs\nFirmware=2.1\nModelo=" + std::string(22, 'M') + "\nGuilhotina=0\n");
}

}  // namespace
}  // namespace pdv
