// The TEF receipts on the receipt printer: a long store name and the TEF
// library's 40-column receipt on a 32-column printer are broken between
// words, and what is read back from the paper has no line past it and no
// word split; a "<" in the library's text prints as text.

#include "checkout/tefimpressao.h"

#include "backoffice/tpontovenda.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/tests/largurapapel.h"
#include "store/tsqlrecarga.h"
#include "testsupport/palavraspartidas.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

const char kTef[] =
    "         REDE - COMPROVANTE DE VENDA    \n"
    "VISA CREDITO A VISTA      VALOR APROVADO\n"
    "ESTABELECIMENTO SUPERMERCADO BELVARIN   \n"
    "AUTORIZACAO 123456   NSU <000042> TERMIN\n";

TEST(ImpressaoTef, ReceiptsBreakBetweenWordsAtEveryWidth) {
    for (int colunas : {48, 42, 32}) {
        SCOPED_TRACE(colunas);
        testing::TempFolder pasta{"tefimpressao"};
        TVIRiPosPrinter impressora;
        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora.ColunasFonteNormal = colunas;
        impressora.SetPorta("FILE:" + pasta.Path() + "saida.prn");
        TPontoVenda pv;
        pv.Empresa = 12;
        pv.NumPdv = 1;
        pv.IdUsuario = 7;
        pv.Usuario = "Maria Aparecida dos Santos Oliveira";
        TImpressaoTef impressao{impressora, pv};
        impressao.NomeLoja = "Supermercado Belvarin Filial Centro Norte Paulista";
        ASSERT_TRUE(impressao.ImprimeCanhotoAvulso("Comprovante do estabelecimento", kTef).ok());
        TSQLRecarga recarga;
        recarga.id_recarga = 7143520;
        recarga.nome_operadora = "Operadora Nacional de Telefonia Movel";
        recarga.comprov_cliente = kTef;
        ASSERT_TRUE(impressao.ImprimeCanhotoRecarga(recarga, 0).ok());
        impressora.Desativar();
        const std::string bytes = ReadFileText(pasta.Path() + "saida.prn").value_or("");
        EXPECT_NE(bytes.find("<000042>"), std::string::npos) << "a \"<\" of the library prints as text";

        const teste::NoPapel papel = teste::ImprimeNoPapel(bytes, colunas, pdvsim::EscPosModel::epson,
                                                           "tef/comprovantes_" + std::to_string(colunas) + ".png");
        const std::string texto = Join(papel.linhas, "\n");
        EXPECT_EQ(papel.transbordos, 0) << texto;
        const std::vector<std::string> partidas = testing::PalavrasPartidas(
            papel.linhas,
            {kTef, impressao.NomeLoja, pv.Usuario, recarga.nome_operadora, "COMPROVANTE DO ESTABELECIMENTO"}, colunas);
        EXPECT_TRUE(partidas.empty()) << Join(partidas, "\n") << "\n" << texto;
    }
}

}  // namespace
}  // namespace pdv
