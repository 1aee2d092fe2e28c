/*
 * Checks the address that goes into the QR Code of an NFC-e, from the text MontaURLQRCode builds
 * to the drawn symbol read back by a decoder. Expected addresses are written out with their hash,
 * so a change in field order, letter case or number format shows at once. The kind of emission
 * reaches the call inside the access key, which is why normal and off-line keys come in pairs.
 * Settings are changed on a component local to the test, so no test depends on another's
 * configuration. The last test needs the zbarimg program installed.
 */
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "posprinter/qrcode/qrpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pdv::testes {
namespace {

// In the 44-digit key the 35th digit is the emission type: 1 here, 9 in the off-line key below.
// The check digit at the end changes with it, from 0 to 7.
const std::string kChaveSP = "35240311222333000181650010000001001123456780";
const std::string kChaveSPOffLine = "35240311222333000181650010000001009123456787";
const std::string kChaveRJ = "33240311222333000181650010000001001123456780";
const std::string kChaveRJOffLine = "33240311222333000181650010000001009123456787";
const std::string kDigest = "Q2ErZmA9d5cPQ0K3tJ1Q1fO+mLs=";
// "2024-03-05T14:07:09-03:00" and the digest above, byte by byte in hexadecimal.
const std::string kDhEmiHexa = "323032342D30332D30355431343A30373A30392D30333A3030";
// The hexadecimal covers the 28 base64 characters, not the bytes they stand for: "Q" gives 51 and
// "2" gives 32, 56 digits in all.
const std::string kDigestHexa = "513245725A6D41396435635051304B33744A315131664F2B6D4C733D";
const std::string kBaseSP = "https://www.nfce.fazenda.sp.gov.br/qrcode";
const std::string kBaseRJH = "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode";

// São Paulo's expected addresses carry the hexadecimal in lower case and Rio de Janeiro's in upper
// case; the constants are in upper case, so the SP rows convert them.
std::string Minusculo(const std::string& s) { return LowerCase(s); }

struct CasoQR {
    const char* nome;
    // The version in the address comes from this setting together with the layout: 2.00 configured
    // on layout 3.10 still gives the 1.00 form.
    TpcnVersaoQrCode configurada;
    double versaoLayout;
    int cUF;
    TpcnTipoAmbiente tpAmb;
    std::string chave;
    std::string destinatario;
    std::string esperado;
};

// The hashes were computed outside the program: printf '%s' "<parameters><token><CSC>" | sha1sum.
TEST(QRCodeNFCe, KnownAnswers) {
    // The 2.00 off-line row adds the day of issue (05), the value and the digest to the normal
    // form. In the 1.00 rows the consumer's blanks are trimmed, and without a consumer the cDest
    // parameter is left out.
    const CasoQR casos[] = {
        {"2.00 normal, SP", veqr200, 4.0, 35, taProducao, kChaveSP, "",
         kBaseSP + "?p=" + kChaveSP + "|2|1|1|E2C8D3C634D930152F929DF2F514B8D870923377"},
        {"2.00 off-line, SP (lower case)", veqr200, 4.0, 35, taProducao, kChaveSPOffLine, "",
         kBaseSP + "?p=" + kChaveSPOffLine + "|2|1|05|9.00|" + Minusculo(kDigestHexa) +
             "|1|57119F9FA44FB1629E2EAC4E632DF58217209A74"},
        {"2.00 off-line, RJ (upper case)", veqr200, 4.0, 33, taHomologacao, kChaveRJOffLine, "",
         kBaseRJH + "?p=" + kChaveRJOffLine + "|2|2|05|9.00|" + kDigestHexa +
             "|1|5B34EDD90456B65DD22BB77BEBD6D4CEBDB5D978"},
        {"1.00 (layout 3.10), SP with consumer", veqr200, 3.1, 35, taProducao, kChaveSP, " 12345678909 ",
         kBaseSP + "?chNFe=" + kChaveSP + "&nVersao=100&tpAmb=1&cDest=12345678909&dhEmi=" + Minusculo(kDhEmiHexa) +
             "&vNF=9.00&vICMS=1.62&digVal=" + Minusculo(kDigestHexa) +
             "&cIdToken=000001&cHashQRCode=7C00227A6ED561A0C67F2F501528E1CE0B9B54CD"},
        {"1.00 (veqr000 on 4.00), RJ without consumer", veqr000, 4.0, 33, taHomologacao, kChaveRJ, "",
         kBaseRJH + "?chNFe=" + kChaveRJ + "&nVersao=100&tpAmb=2&dhEmi=" + kDhEmiHexa + "&vNF=9.00&vICMS=1.62&digVal=" +
             kDigestHexa + "&cIdToken=000001&cHashQRCode=4D27C4C8D58AEB52C23F244246A09A37DA1E764A"},
    };
    for (const CasoQR& c : casos) {
        ComponenteEmissao comp;
        comp.nfe.Configuracoes().Geral().VersaoQRCode = c.configurada;
        // Money's raw unit is a ten-thousandth, so 16200 is the vICMS=1.62 of the 1.00 rows; the
        // 2.00 form does not carry it.
        const std::string qr =
            comp.nfe.MontaURLQRCode(c.cUF, c.tpAmb, c.chave, c.destinatario, teste::DataEmissao(), Money::FromInt(9),
                                    Money::FromRaw(16200), kDigest, c.versaoLayout);
        EXPECT_EQ(qr, c.esperado) << c.nome;
    }
}

TEST(QRCodeNFCe, FieldCountsOfTheTwoForms) {
    ComponenteEmissao comp;
    // Fields are one more than the bars between them: four bars make the five fields of the normal
    // form. The two calls differ in nothing but the key.
    auto campos = [&](const std::string& chave) {
        const std::string qr = comp.nfe.MontaURLQRCode(35, taProducao, chave, "", teste::DataEmissao(),
                                                       Money::FromInt(9), Money(), kDigest, 4.0);
        return static_cast<int>(std::count(qr.begin(), qr.end(), '|')) + 1;
    };
    // key, version, environment, token, hash; off line also day, value, digest.
    EXPECT_EQ(campos(kChaveSP), 5);
    EXPECT_EQ(campos(kChaveSPOffLine), 8);
}

TEST(QRCodeNFCe, TokenIdFormsAndTheBaseAddress) {
    ComponenteEmissao comp;
    TGeralConfNFe& geral = comp.nfe.Configuracoes().Geral();
    const std::string v2 = comp.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(),
                                                   Money::FromInt(9), Money(), kDigest, 4.0);
    // Version 2, environment 1, token 1: the 2.00 form writes the token without leading zeros,
    // while the 1.00 form below pads the same one to 000001.
    EXPECT_NE(v2.find("|2|1|1|"), std::string::npos);
    geral.VersaoQRCode = veqr100;
    const std::string v1 = comp.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(),
                                                   Money::FromInt(9), Money(), kDigest, 4.0);
    EXPECT_NE(v1.find("&cIdToken=000001&"), std::string::npos);
    EXPECT_EQ(v1.find("cDest"), std::string::npos);

    // A services list whose address already carries "?p=" (or a query) gets no second one.
    geral.VersaoQRCode = veqr200;
    // The section name joins the document, the state and the environment, with P for production,
    // so it must match the 35 and taProducao passed below.
    comp.nfe.Configuracoes().WebServices().SetParamsTexto(
        "[NFCe_SP_P]\nURL-QRCode=https://qr.exemplo/consulta?p=\nURL-ConsultaNFCe=https://qr.exemplo/c\n");
    comp.nfe.CarregaIniServicos(false);
    const std::string comP = comp.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(),
                                                     Money::FromInt(9), Money(), kDigest, 4.0);
    // Searching backwards from position 0 can match just at the start, so this is a "starts with"
    // test: the key follows the address's own "p=" directly.
    EXPECT_EQ(comP.rfind("https://qr.exemplo/consulta?p=" + kChaveSP + "|", 0), 0u) << comP;
    geral.VersaoQRCode = veqr100;
    const std::string comQuery = comp.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(),
                                                         Money::FromInt(9), Money(), kDigest, 4.0);
    // The address already holds a "?", so the 1.00 parameters are joined with "&" instead of a
    // second "?".
    EXPECT_EQ(comQuery.rfind("https://qr.exemplo/consulta?p=&chNFe=", 0), 0u) << comQuery;
}

TEST(QRCodeNFCe, RefusedWithoutACSC) {
    // A CSC made of blanks is refused with the same message as an empty one.
    for (const char* csc : {"", "   "}) {
        ComponenteEmissao comp;
        comp.nfe.Configuracoes().Geral().SetCSC(csc);
        const std::string msg = MensagemDe([&] {
            comp.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(), Money::FromInt(9), Money(),
                                    kDigest, 4.0);
        });
        EXPECT_EQ(msg, "CSC e IdCSC não configurados: impossível montar o QR Code da NFC-e");
    }
    ComponenteEmissao semId;
    semId.nfe.Configuracoes().Geral().SetIdCSC("");
    // With a CSC but an empty identifier the call must still throw. MensagemDe's "(nada lançado)"
    // means that nothing was thrown, and the text of the error is left unchecked here.
    EXPECT_NE(MensagemDe([&] {
                  semId.nfe.MontaURLQRCode(35, taProducao, kChaveSP, "", teste::DataEmissao(), Money::FromInt(9),
                                           Money(), kDigest, 4.0);
              }),
              "(nada lançado)");
}

TEST(QRCodeNFCe, VersionChoice) {
    TVIRiNFe nfe;
    // Layouts before 4.00 fall back to veqr000 even with 2.00 configured, while on 4.00 veqr000 is
    // raised to veqr100.
    EXPECT_EQ(nfe.EscolheVersaoQRCode(veqr200, ve310), veqr000);
    EXPECT_EQ(nfe.EscolheVersaoQRCode(veqr200, ve200), veqr000);
    EXPECT_EQ(nfe.EscolheVersaoQRCode(veqr000, ve400), veqr100);
    EXPECT_EQ(nfe.EscolheVersaoQRCode(veqr100, ve400), veqr100);
    EXPECT_EQ(nfe.EscolheVersaoQRCode(veqr200, ve400), veqr200);
}

// Every state's consultation address, in both environments, is the one of
// the services list built into the program.
TEST(QRCodeNFCe, ConsultationAddressOfEveryStateFromTheServicesList) {
    IniFile lista("");
    lista.LoadText(kServicosNFeEmbutidos);
    TVIRiNFe nfe;
    const char* ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                         "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    for (const char* uf : ufs) {
        for (TpcnTipoAmbiente amb : {taProducao, taHomologacao}) {
            const std::string secao = std::string("NFCe_") + uf + (amb == taProducao ? "_P" : "_H");
            const std::string esperado = lista.ReadString(secao, "URL-ConsultaNFCe", "");
            // Without this stop, a section absent from the list would compare empty with empty and
            // pass.
            ASSERT_FALSE(esperado.empty()) << secao;
            EXPECT_EQ(nfe.ObterURLConsultaNFCe(pcnAuxiliar::UFparaCodigoUF(uf), amb, 4.0), esperado) << secao;
        }
    }
}

TEST(QRCodeNFCe, ZbarReadsThePrintedSymbol) {
    ASSERT_EQ(RunProcess("zbarimg", {"--version"}, 60000).exitCode, 0) << "zbarimg (zbar-tools) is needed";
    ComponenteEmissao comp;
    // The off-line form is used because it is the longer of the two 2.00 texts, and so the harder
    // one to draw and read.
    const std::string qr = comp.nfe.MontaURLQRCode(35, taHomologacao, kChaveSPOffLine, "", teste::DataEmissao(),
                                                   Money::FromInt(9), Money::FromRaw(16200), kDigest, 4.0);
    TQRPicture figura;
    DesenharQRCode(qr, figura, TQRCodeEncoding::qrAuto);
    const std::string arquivo = comp.pasta.File("qrcode.pbm");
    const std::string pbm = figura.ToPBM(4);
    ASSERT_TRUE(WriteFileAtomic(arquivo, pbm));
    testing::WriteArtifact("issuing/qrcode-nfce.pbm", pbm);
    // With --raw the program prints the content without the symbol type in front of it, so the
    // output can be compared with the address itself.
    const ProcessResult r = RunProcess("zbarimg", {"-q", "--raw", "--nodbus", arquivo}, 60000);
    ASSERT_EQ(r.exitCode, 0);
    std::string lido = r.output;
    // zbarimg ends what it prints with a line break that is not part of the symbol.
    while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r'))
        lido.pop_back();
    EXPECT_EQ(lido, qr);
}

}  // namespace
}  // namespace pdv::testes
