// One thousand documents of valid contents drawn by a seeded generator: each
// validates against the official schema and gives no alert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/codes/validadoresdfe.h"
#include "nfeteste.h"
#include "nfeteste_aleatorio.h"
#include "platform/timezone.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {
namespace {

TEST(DocumentosAleatorios, MilDocumentosValidosSemAlertas) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    for (const Municipio& m : MunicipiosSorteio()) {
        ASSERT_TRUE(CodigoMunicipioValido(m.cMun)) << m.cMun;
    }
    Sorteio s(20240305);
    int falhas = 0;
    for (int n = 0; n < 1000 && falhas < 5; ++n) {
        TNFe nfe = SorteiaDocumento(s);
        ResultadoEscrita r = Escreve(nfe);
        std::vector<std::string> erros = ErrosSchemaNFe(r.xml);
        if (!r.alertas.empty() || !erros.empty()) {
            ++falhas;
            ADD_FAILURE() << "document " << n << "\n" << Juntar(r.alertas) << Juntar(erros);
            testing::WriteArtifact("aleatorio_" + std::to_string(n) + ".xml", r.xml);
        }
    }
}

}  // namespace
}  // namespace pdv::teste
