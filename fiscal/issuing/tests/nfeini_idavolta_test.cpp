// Documents through the INI text and back: the documents of the XML
// writer's table and of its random generator, completed with every group the
// text carries, write the same XML after the trip, apart from what the text
// is known to lose (each loss shown on its own below).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeiniteste.h"
#include "nfeteste.h"
#include "nfeteste_aleatorio.h"
#include "nfeteste_documentos.h"
#include "platform/timezone.h"
#include "testsupport/artifacts.h"
#include "testsupport/zonadosistema.h"

namespace pdv::teste {
namespace {

struct Viagem {
    std::string ini;
    std::string xmlLido;
    std::string xmlEsperado;
    std::string iniLido;
};

// Writes the original's text, reads it into a new document and writes the
// XML of both (the original with the known losses applied).
Viagem IdaEVolta(TNFe original) {
    Viagem v;
    v.ini = GeraINI(original);
    TNFe lido = LeINI(v.ini);
    lido.infNFeSupl = original.infNFeSupl;  // made again at signing; not in the text
    TNFe esperado = original;
    AplicaPerdasINI(esperado);
    v.xmlLido = Escreve(lido).xml;
    v.xmlEsperado = Escreve(esperado).xml;
    v.iniLido = GerarININFe(lido, ConfINI());
    return v;
}

// Where two texts part, with some context, for a readable failure.
std::string Diferenca(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    const std::size_t de = i < 80 ? 0 : i - 80;
    return "\n  got:      ..." + a.substr(de, 240) + "\n  expected: ..." + b.substr(de, 240);
}

class IdaEVoltaINI : public ::testing::TestWithParam<CasoDocumento> {
protected:
    ModoFusoPCN fuso;
};

TEST_P(IdaEVoltaINI, DocumentoDaTabelaEscreveOMesmoXML) {
    Viagem v = IdaEVolta(GetParam().monta());
    testing::WriteArtifact(GetParam().nome + ".ini", v.ini);
    EXPECT_EQ(v.xmlLido, v.xmlEsperado) << Diferenca(v.xmlLido, v.xmlEsperado);
    EXPECT_EQ(v.iniLido, v.ini) << Diferenca(v.iniLido, v.ini);
}

INSTANTIATE_TEST_SUITE_P(Documentos, IdaEVoltaINI, ::testing::ValuesIn(CasosDocumentos()),
                         [](const auto& info) { return info.param.nome; });

// On a machine outside the document's zone, the text keeps the offsets
// the document was read with (dhEmi, dhCont), and the XML read back from
// it writes them; a document without them takes the setting's.
TEST(IdaEVoltaINI, DataHoraGuardaOFusoDoDocumento) {
    testing::ZonaDoSistema toquio("Asia/Tokyo");
    const TTimeZoneModoDeteccao anterior = pcnAuxiliar::TimeZoneConf().ModoDeteccao();
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzSistema);
    TNFe nfe = CasosDocumentos().front().monta();
    nfe.ide.tpEmis = teOffLine;
    nfe.ide.dEmi = *DateTime::Encode(2024, 3, 5, 10, 0, 0);
    nfe.ide.dhCont = *DateTime::Encode(2024, 3, 5, 9, 30, 0);
    nfe.ide.xJust = "Falha de Internet";
    nfe.ide.dhEmiFuso = "-03:00";
    nfe.ide.dhContFuso = "-04:00";
    const std::string ini = GeraINI(nfe);
    EXPECT_NE(ini.find("dhEmi=05/03/2024 10:00:00-03:00"), std::string::npos) << ini;
    EXPECT_NE(ini.find("dhCont=05/03/2024 09:30:00-04:00"), std::string::npos) << ini;
    TNFe lido = LeINI(ini);
    EXPECT_EQ(lido.ide.dhEmiFuso, "-03:00");
    EXPECT_EQ(lido.ide.dhContFuso, "-04:00");
    const std::string xml = Escreve(lido).xml;
    EXPECT_NE(xml.find("<dhEmi>2024-03-05T10:00:00-03:00</dhEmi>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<dhCont>2024-03-05T09:30:00-04:00</dhCont>"), std::string::npos) << xml;

    nfe.ide.dhEmiFuso.clear();
    const std::string semFuso = GeraINI(nfe);
    EXPECT_NE(semFuso.find("dhEmi=05/03/2024 10:00:00\n"), std::string::npos) << semFuso;
    lido = LeINI(semFuso);
    EXPECT_NE(Escreve(lido).xml.find("<dhEmi>2024-03-05T10:00:00+09:00</dhEmi>"), std::string::npos);
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(anterior);
}

TEST(IdaEVoltaINI, DocumentosSorteadosECompletadosEscrevemOMesmoXML) {
    ModoFusoPCN fuso;
    Sorteio s(20241214);
    int falhas = 0;
    for (int n = 0; n < 200 && falhas < 3; ++n) {
        TNFe nfe = SorteiaDocumento(s);
        if (n % 3 != 0) {
            CompletaDocumento(s, nfe);
        } else if (nfe.ide.serie >= 910 && nfe.ide.serie <= 969) {
            continue;  // the series of issuers by CPF: no valid key for a CNPJ issuer
        }
        Viagem v;
        try {
            v = IdaEVolta(std::move(nfe));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "document " << n << ": " << e.what();
            ++falhas;
            continue;
        }
        if (v.xmlLido != v.xmlEsperado || v.iniLido != v.ini) {
            ++falhas;
            ADD_FAILURE() << "document " << n << Diferenca(v.xmlLido, v.xmlEsperado) << Diferenca(v.iniLido, v.ini);
            testing::WriteArtifact("ini_sorteado_" + std::to_string(n) + ".ini", v.ini);
        }
    }
}

// Each known loss, on a document that shows it: the field is lost on the way
// (what the check looks at), and with the loss applied the XML is the same.
TEST(IdaEVoltaINI, CadaPerdaConhecidaAconteceDeFato) {
    ModoFusoPCN fuso;
    struct Caso {
        std::string perda;
        std::function<void(TNFe&)> prepara;
        std::function<bool(const TNFe&)> perdido;  // on the document read back
    };
    const std::vector<Caso> casos = {
        {"o estado do emitente dá o cUF", [](TNFe& n) { n.emit.enderEmit.UF = "RJ"; },
         [](const TNFe& n) { return n.ide.cUF == 33; }},
        {"hSaiEnt não é escrito", [](TNFe& n) { n.ide.hSaiEnt = *DateTime::Encode(1899, 12, 30, 16, 30, 0); },
         [](const TNFe& n) { return n.ide.hSaiEnt.IsZero(); }},
        {"refNFeSig ao lado de refNFe não é escrito",
         [](TNFe& n) {
             TNFrefCollectionItem& r = n.ide.NFref.NovoItem();
             r.refNFe = "35240311222333000181650010000001001123456787";
             r.refNFeSig = "35240311222333000181650010000001011123456785";
         },
         [](const TNFe& n) { return n.ide.NFref.Count() == 1 && n.ide.NFref[0].refNFeSig.empty(); }},
        {"retirada e entrega só levam parte dos campos",
         [](TNFe& n) {
             n.retirada.CNPJCPF = "11444777000161";
             n.retirada.xNome = "DEPOSITO";
             n.retirada.xLgr = "RUA A";
             n.retirada.CEP = 1001000;
         },
         [](const TNFe& n) {
             return n.retirada.xLgr == "RUA A" && n.retirada.xNome.empty() && n.retirada.CEP == 0 &&
                    n.retirada.xPais == "BRASIL";
         }},
        {"IPI sem cEnq não é escrito",
         [](TNFe& n) {
             n.det[0].imposto.IPI.CST = ipi50;
             n.det[0].imposto.IPI.vIPI = Money::FromInt(1);
         },
         [](const TNFe& n) { return n.det[0].imposto.IPI.vIPI.IsZero() && n.det[0].imposto.IPI.CST == ipi00; }},
        {"II, PIS-ST, COFINS-ST e ISSQN sem base não são escritos",
         [](TNFe& n) {
             n.det[0].imposto.PISST.qBCProd = Money::FromInt(10);
             n.det[0].imposto.PISST.vPIS = Money::FromInt(10);
         },
         [](const TNFe& n) { return n.det[0].imposto.PISST.vPIS.IsZero(); }},
        {"detExport sem nDraw não é escrito",
         [](TNFe& n) {
             TdetExportCollectionItem& e = n.det[0].prod.detExport.NovoItem();
             e.nRE = "123456789012";
             e.qExport = Money::FromInt(1);
         },
         [](const TNFe& n) { return n.det[0].prod.detExport.empty(); }},
        {"medicamentos antes da versão 4.00 não voltam",
         [](TNFe& n) {
             n.infNFe.Versao = 3.1;
             TmedCollectionItem& m = n.det[0].prod.med.NovoItem();
             m.cProdANVISA = "1234567890123";
             m.nLote = "L1";
             m.vPMC = Money::FromInt(10);
         },
         [](const TNFe& n) { return n.det[0].prod.med.empty(); }},
        {"o protocolo de autorização só é escrito",
         [](TNFe& n) {
             n.procNFe.nProt = "135240000000001";
             n.procNFe.cStat = 100;
         },
         [](const TNFe& n) { return n.procNFe.nProt.empty() && n.procNFe.cStat == 0; }},
    };
    ASSERT_EQ(casos.size(), PerdasINI().size());
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const PerdaINI& perda = PerdasINI()[i];
        ASSERT_EQ(casos[i].perda, perda.nome);
        TNFe original = NFCeBase();
        casos[i].prepara(original);
        Viagem v = IdaEVolta(original);
        EXPECT_EQ(v.xmlLido, v.xmlEsperado) << perda.nome;
        EXPECT_TRUE(casos[i].perdido(LeINI(v.ini))) << perda.nome;
    }
}

}  // namespace
}  // namespace pdv::teste
