// Documents written, read back and written again give the same bytes, save
// for the differences the reader is known to make (each named below).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/nfer.h"
#include "nfeteste.h"
#include "nfeteste_aleatorio.h"
#include "nfeteste_documentos.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// The first write, its re-reading and the second write.
struct IdaVolta {
    std::string primeira;
    std::string segunda;
    TNFe lido;
};

IdaVolta FazIdaVolta(TNFe& origem) {
    IdaVolta r;
    r.primeira = Escreve(origem).xml;
    r.lido.CarregarXML(r.primeira);
    r.segunda = Escreve(r.lido).xml;
    return r;
}

// Where two texts first differ, with some context, for failure messages.
std::string Diferenca(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    const std::size_t de = i > 80 ? i - 80 : 0;
    return "at byte " + std::to_string(i) + "\nfirst:  ..." + a.substr(de, 200) + "\nsecond: ..." + b.substr(de, 200);
}

class IdaVoltaTabela : public ::testing::TestWithParam<CasoDocumento> {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(IdaVoltaTabela, MesmosBytes) {
    TNFe nfe = GetParam().monta();
    IdaVolta r = FazIdaVolta(nfe);
    EXPECT_EQ(r.primeira, r.segunda) << Diferenca(r.primeira, r.segunda);
    EXPECT_EQ(r.lido.det.Count(), nfe.det.Count());
}

INSTANTIATE_TEST_SUITE_P(Documentos, IdaVoltaTabela, ::testing::ValuesIn(CasosDocumentos()),
                         [](const auto& info) { return info.param.nome; });

// The random documents' addresses may lack cPais; the reader makes that
// Brazil (1058), so the second write carries the code the first left out.
// This is the one difference a document of the writer shows.
std::string ComPaisBrasil(std::string xml) {
    for (const char* grupo : {"</enderDest>", "</enderEmit>"}) {
        for (std::size_t fim = xml.find(grupo); fim != std::string::npos; fim = xml.find(grupo, fim + 1)) {
            const std::size_t ini = xml.rfind('<', xml.rfind("<ender", fim));
            const std::string endereco = xml.substr(ini, fim - ini);
            if (endereco.find("<cPais>") != std::string::npos) {
                continue;
            }
            const std::size_t xPais = xml.find("<xPais>", ini);
            const std::size_t antes = xPais != std::string::npos && xPais < fim ? xPais : xml.find("<fone>", ini);
            xml.insert(antes != std::string::npos && antes < fim ? antes : fim, "<cPais>1058</cPais>");
            fim = xml.find(grupo, ini);
        }
    }
    return xml;
}

TEST(IdaVoltaAleatoria, MilDocumentosDaoOsMesmosBytes) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    Sorteio s(20240305);
    int falhas = 0;
    int semPais = 0;
    for (int n = 0; n < 1000 && falhas < 5; ++n) {
        TNFe nfe = SorteiaDocumento(s);
        IdaVolta r = FazIdaVolta(nfe);
        const std::string esperado = ComPaisBrasil(r.primeira);
        semPais += esperado != r.primeira ? 1 : 0;
        if (esperado != r.segunda) {
            ++falhas;
            ADD_FAILURE() << "document " << n << "\n" << Diferenca(esperado, r.segunda);
            GravaArtefato("ida_volta_" + std::to_string(n) + ".xml", r.primeira);
        }
    }
    // The generator does draw addresses without a country.
    EXPECT_GT(semPais, 0);
}

TEST(IdaVoltaDiferencas, EnderecoSemPaisVoltaComBrasil) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFeBase();
    nfe.dest.enderDest.cPais = 0;
    nfe.dest.enderDest.xPais.clear();
    IdaVolta r = FazIdaVolta(nfe);
    EXPECT_EQ(r.primeira.find("<cPais>", r.primeira.find("<enderDest>")), std::string::npos);
    EXPECT_EQ(r.lido.dest.enderDest.cPais, 1058);
    EXPECT_EQ(r.lido.dest.enderDest.xPais, "BRASIL");
    EXPECT_NE(r.segunda.find("<cPais>1058</cPais><xPais>BRASIL</xPais>", r.segunda.find("<enderDest>")),
              std::string::npos);
}

TEST(IdaVoltaDiferencas, DataHoraVoltaSemFusoEComOFusoDaUF) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFCeBase();
    std::string xml = Escreve(nfe).xml;
    // A document written elsewhere with another offset: the wall-clock time
    // stays, and the second write gives the offset of the issuer's state.
    const std::string original = "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi>";
    ASSERT_NE(xml.find(original), std::string::npos);
    xml.replace(xml.find(original), original.size(), "<dhEmi>2024-03-05T14:07:09-05:00</dhEmi>");
    TNFe lido;
    lido.CarregarXML(xml);
    EXPECT_EQ(lido.ide.dEmi, *DateTime::encode(2024, 3, 5, 14, 7, 9));
    EXPECT_NE(Escreve(lido).xml.find(original), std::string::npos);
}

TEST(IdaVoltaDiferencas, CodigoNumericoZeroFicaZeroNaChave) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFCeBase();
    std::string xml = Escreve(nfe).xml;
    // The same document with the code 00000000 in ide and in its key.
    const std::string chave = ChaveDe(nfe);
    std::string chaveZero = chave.substr(0, 35) + "00000000";
    TNFe comZero = NFCeBase();
    comZero.ide.cNF = -2;
    const std::string xmlZero = Escreve(comZero).xml;
    ASSERT_NE(xmlZero.find("<cNF>00000000</cNF>"), std::string::npos);
    TNFe lido;
    lido.CarregarXML(xmlZero);
    EXPECT_EQ(lido.ide.cNF, -2);
    const std::string segunda = Escreve(lido).xml;
    EXPECT_EQ(segunda, xmlZero);
    EXPECT_NE(segunda.find("Id=\"NFe" + chaveZero), std::string::npos);
}

}  // namespace
}  // namespace pdv::teste
