// The free-text receipt, the receipts after the DANFC-e of a sale (card
// receipts suppressed by the store's receipt kind, text copies on a "PDF"
// station, the pickup receipt) and the filling of receipt templates.

#include "printouts/comprovantes.h"

#include "printouts/tests/comprovantesteste.h"
#include "printouts/tests/largurapapel.h"
#include "records/retag_pedido.h"
#include "store/tsqlcupom.h"

#include <gtest/gtest.h>

namespace pdv::teste {
namespace {

// Fixture shared by every test here: the till station of EstacaoTeste plus one sale and its pickup
// order. Each test adds its own payments and templates, so a sale starts with no payment at all.
class Comprovantes : public EstacaoTeste {
protected:
    void SetUp() override {
        EstacaoTeste::SetUp();
        // The base SetUp must run first, because it fills ambiente with the printer, station,
        // store and template pointers handed over here. Tests may still change pontoVenda,
        // emitente or login afterwards, since ambiente points to them.
        comprovantes = std::make_unique<TComprovantes>(ambiente);
        // Station 12 and receipt 45 become the zero-padded "CUPOM-012-000000045-" at the start of
        // the text copies' names.
        cupom.num_pdv = 12;
        cupom.num_cupom = 45;
        pedido.numero_pedido = 77;
        pedido.quant_volumes = 3;
        // Prints as "1.234,50" in templates: thousands point, decimal comma, two places.
        pedido.total = Money::FromDouble(1234.5);
        pedido.origem = "SITE";
        pedido.identificador = "ABC-1";
        pedido.data_hora = "2024-05-10T14:35:20.000-03:00";
    }

    // Adds a payment whose store copy is viaEstab. An empty text stands for a payment without a
    // card receipt; it still takes up a position, so the next payment keeps its own number.
    TSQLPagto& Pagamento(const std::string& viaEstab) {
        TSQLPagto& p = cupom.pagtos.Add();
        p.comprov_estab = viaEstab;
        return p;
    }
    // Registers a receipt template. campos is the comma-separated list of keys to be filled, and a
    // key that only occurs in texto is not replaced.
    void Modelo(const std::string& nome, const std::string& texto, const std::string& campos) {
        TRetagComprovante& m = modelos.comprovantes.Add();
        m.nome = nome;
        m.texto = texto;
        m.campos = campos;
    }
    // Counts occurrences by searching again one character after each hit, so overlapping ones
    // count too: "aa" occurs twice in "aaa".
    static std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
        std::size_t n = 0;
        for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
            ++n;
        return n;
    }

    std::unique_ptr<TComprovantes> comprovantes;
    TSQLCupom cupom;
    TRetagDadosPedido pedido;
    const std::string chave = "35240311222333000181650010000000451000000451";
};

TEST_F(Comprovantes, FreeTextWithAndWithoutTheStoreHeader) {
    ASSERT_TRUE(comprovantes->ImprimeCanhotoAvulso("Comprovante estab.", "LINHA 1\nLINHA 2", true).ok());
    // Impresso() closes the port, reads the file and removes it, so the second print below is
    // examined without the bytes of the first.
    ConfereGoldenComprovante("avulso.bin", Impresso());
    ASSERT_TRUE(comprovantes->ImprimeCanhotoAvulso("SETUP", "Porta=TCP:1.2.3.4", false).ok());
    const std::string semCabecalho = Impresso();
    EXPECT_NE(semCabecalho.find("SETUP"), std::string::npos);
    EXPECT_EQ(semCabecalho.find("Loja"), std::string::npos);
    EXPECT_EQ(semCabecalho.find("Operador"), std::string::npos);
    EXPECT_NE(log.find(" ==> ImprimeCanhotoAvulso(\"SETUP\")"), std::string::npos);
}

// A card receipt with its store header fits 48, 42 and 32 columns: long
// names and lines are broken between words, nothing is lost.
TEST_F(Comprovantes, ACardReceiptFitsEveryWidth) {
    // At 41 characters the store name has to break at 32 columns, and the receipt text of 80
    // characters needs at least two lines at 48 and 42 columns and three at 32.
    emitente.nome_reduzido = "Supermercado Belvarin Filial Centro Norte";
    for (int colunas : {48, 42, 32}) {
        SCOPED_TRACE(colunas);
        impressora.ColunasFonteNormal = colunas;
        Pagamento("REDE VISA CREDITO A VISTA VALOR APROVADO R$ 123,45 AUTORIZACAO 123456 NSU 000042");
        ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
        // Without this the next width would print the earlier payments again.
        cupom.pagtos.Clear();
        const std::string bytes = Impresso();
        // Feeds the bytes to a simulated Epson printer with paper of that width; transbordos has
        // to be 0, meaning no line ran past the edge.
        EXPECT_EQ(ImprimeNoPapel(bytes, colunas, pdvsim::EscPosModel::epson,
                                 "comprovantes/vinculado_" + std::to_string(colunas) + ".png")
                      .transbordos,
                  0)
            << BytesLegiveis(bytes);
        EXPECT_NE(bytes.find("Filial"), std::string::npos);
        EXPECT_NE(bytes.find("NSU 000042"), std::string::npos);
    }
}

TEST_F(Comprovantes, AFreeTextThatFailsIsLoggedShownAndReported) {
    // The folder of the port file does not exist, so opening the port fails.
    pontoVenda.Impressora = "FILE:" + pasta + "nao/existe/saida.prn";
    const Status s = comprovantes->ImprimeCanhotoAvulso("COMPROVANTE", "x", true);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text().find("Erro ao imprimir \"COMPROVANTE\""), std::string::npos) << s.text();
    // The same text must reach three places: the returned status, the till's log through
    // AdicionaLog, exactly once, and the general log.
    ASSERT_EQ(caixaLog.size(), 1u);
    EXPECT_EQ(caixaLog[0], s.text());
    EXPECT_NE(log.find(s.text()), std::string::npos);
}

TEST_F(Comprovantes, ATextFromOutsideCannotDriveThePrinter) {
    // The text carries printer markup. It has to come out as typed instead of being obeyed, or a
    // card receipt could cut the paper or switch the font.
    ASSERT_TRUE(comprovantes->ImprimeCanhotoAvulso("COMPROVANTE", "NSU 1</corte_total><n>X", true).ok());
    const std::string impresso = Impresso();
    EXPECT_NE(impresso.find("NSU 1</corte_total><n>X"), std::string::npos) << BytesLegiveis(impresso);
    EXPECT_EQ(impresso.find(kCorte), impresso.rfind(kCorte)) << "one cut, the receipt's own";
}

struct CasoTipoCupom {
    std::int32_t tipoCupom;
    bool imprime;
};

// Runs on the whole station fixture, with one receipt kind per run.
class TipoCupom : public Comprovantes, public ::testing::WithParamInterface<CasoTipoCupom> {};

TEST_P(TipoCupom, SuppressesCardReceiptsWhenItsLastDigitIsOneOrTwo) {
    emitente.tipo_cupom = GetParam().tipoCupom;
    // The second of the three payments has no receipt, so two receipts are expected where they
    // print and none where they are suppressed.
    Pagamento("VIA ESTAB 1");
    Pagamento("");
    Pagamento("VIA ESTAB 3");
    ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    const std::string impresso = Impresso();
    EXPECT_EQ(Ocorrencias(impresso, "COMPROVANTE"), GetParam().imprime ? 2u : 0u);
    EXPECT_EQ(Ocorrencias(impresso, "VIA ESTAB"), GetParam().imprime ? 2u : 0u);
    // Suppression affects only the printing: both receipts are logged for every kind, while the
    // payment without one is not logged at all.
    EXPECT_EQ(Ocorrencias(log, "  ==> Vinculado (pagamento"), 2u) << log;
    EXPECT_EQ(log.find("(pagamento 2)"), std::string::npos);
    EXPECT_NE(log.find("Fim dos vinculados..."), std::string::npos);
}

// 11 and 21 end in 1 and 2 in 2, so they suppress; 10 and 13 end in other digits and print. The
// negative -1 prints although its last digit is 1.
INSTANTIATE_TEST_SUITE_P(Kinds, TipoCupom,
                         ::testing::Values(CasoTipoCupom{11, false}, CasoTipoCupom{21, false}, CasoTipoCupom{2, false},
                                           CasoTipoCupom{10, true}, CasoTipoCupom{13, true}, CasoTipoCupom{-1, true}),
                         [](const ::testing::TestParamInfo<CasoTipoCupom>& i) {
                             // Test names may hold only letters, digits and underscores, so the
                             // minus sign is spelled out: -1 becomes "tipo_menos1".
                             return "tipo_" + std::string(i.param.tipoCupom < 0 ? "menos" : "") +
                                    std::to_string(std::abs(i.param.tipoCupom));
                         });

TEST_F(Comprovantes, APdfStationWritesEachCardReceiptAsATextFile) {
    pontoVenda.Impressora = "PDF";
    // The copy is written with plain line feeds and one at its end, so the CR LF given here reads
    // back as "\n".
    Pagamento("VIA ESTAB\r\nPAGAMENTO 1");
    Pagamento("");
    Pagamento("VIA ESTAB\nPAGAMENTO 3");
    ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    EXPECT_EQ(TextoCopia("CUPOM-012-000000045-1.txt"), "VIA ESTAB\nPAGAMENTO 1\n");
    EXPECT_EQ(TextoCopia("CUPOM-012-000000045-3.txt"), "VIA ESTAB\nPAGAMENTO 3\n");
    // The last part of the name is the payment's position in the sale, not a running count, so the
    // empty second payment leaves a gap.
    EXPECT_FALSE(FileExists(ambiente.PastaConfig + "CUPOM-012-000000045-2.txt"));
    // The viewer script appends each name to a list on its own time, so this waits until two names
    // are there before comparing them and their order.
    const std::vector<std::string> abertos = Visualizados(2);
    EXPECT_EQ(abertos, (std::vector<std::string>{ambiente.PastaConfig + "CUPOM-012-000000045-1.txt",
                                                 ambiente.PastaConfig + "CUPOM-012-000000045-3.txt"}));
    // A "PDF" station sends nothing to the receipt printer's port file.
    EXPECT_FALSE(FileExists(Saida()));
}

TEST_F(Comprovantes, ATextFileThatCannotBeWrittenEndsTheReceiptsWithItsReason) {
    pontoVenda.Impressora = "PDF";
    // Changed through Ambiente(), the environment the object itself gives out, so that the first
    // text copy cannot be created.
    comprovantes->Ambiente().PastaConfig = pasta + "nao/existe/";
    Pagamento("VIA 1");
    Pagamento("VIA 2");
    const Status s = comprovantes->ImprimeVinculados(cupom, pedido, chave);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text().find("CUPOM-012-000000045-1.txt"), std::string::npos) << s.text();
    EXPECT_EQ(log.find("(pagamento 2)"), std::string::npos) << "later payments are skipped";
    // The closing log line is written only when the receipts ran through to the end.
    EXPECT_EQ(log.find("Fim dos vinculados"), std::string::npos);
}

TEST_F(Comprovantes, APrinterFailureEndsTheReceiptsAndIsReported) {
    pontoVenda.Impressora = "FILE:" + pasta + "nao/existe/saida.prn";
    Pagamento("VIA 1");
    Pagamento("VIA 2");
    EXPECT_FALSE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    EXPECT_EQ(log.find("(pagamento 2)"), std::string::npos);
}

TEST_F(Comprovantes, ThePickupReceiptFollowsEvenWithoutCardReceipts) {
    login.comprovante = "COLETA";
    Modelo("COLETA", "<n>PEDIDO {{numero_pedido}}</n>\nVOLUMES: {{quant_volumes}}\nREF: {{identificador}}",
           "numero_pedido,quant_volumes,identificador");
    // An order value that looks like markup; inside the template it has to be treated as data.
    pedido.identificador = "</corte_total>";
    Pagamento("");
    ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    const std::string impresso = Impresso();
    // The empty payment prints no card receipt, so the only title is that of the pickup receipt.
    EXPECT_EQ(Ocorrencias(impresso, "COMPROVANTE"), 1u);
    EXPECT_NE(impresso.find("COMPROVANTE DE COLETA"), std::string::npos);
    EXPECT_EQ(impresso.find("Loja"), std::string::npos) << "no store header";
    // The template's own markup works; the value from the order prints as text.
    EXPECT_NE(impresso.find("\x1b"
                            "!\x08PEDIDO 77"),
              std::string::npos)
        << BytesLegiveis(impresso);
    EXPECT_NE(impresso.find("REF: </corte_total>"), std::string::npos) << BytesLegiveis(impresso);
}

TEST_F(Comprovantes, APickupTemplateThatCannotBeFilledPrintsNothing) {
    login.comprovante = "COLETA";
    // "cliente" is not a key the filling knows. One such key in the list refuses the whole
    // template, even though the text never uses it; the sale itself still reports success.
    Modelo("COLETA", "PEDIDO {{numero_pedido}}", "numero_pedido,cliente");
    ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    EXPECT_EQ(Impresso(), "");
    EXPECT_NE(log.find("Comprovante de coleta não impresso"), std::string::npos);
}

TEST_F(Comprovantes, ADateThatDoesNotReadIsLeftOutAndTheSaleGoesOn) {
    login.comprovante = "COLETA";
    Modelo("COLETA", "EM [{{data_hora}}] PEDIDO {{numero_pedido}}", "data_hora,numero_pedido");
    // Unlike an unknown key, an unreadable date only empties its own field: "EM [{{data_hora}}]"
    // becomes "EM []", the rest prints and the log keeps the value.
    pedido.data_hora = "amanhã cedo";
    ASSERT_TRUE(comprovantes->ImprimeVinculados(cupom, pedido, chave).ok());
    EXPECT_NE(Impresso().find("EM [] PEDIDO 77"), std::string::npos);
    EXPECT_NE(log.find("data_hora \"amanhã cedo\""), std::string::npos) << log;
}

struct CasoModelo {
    const char* nome;
    const char* texto;
    const char* campos;
    const char* esperado;  // nullptr: no result
};

class Modelos : public Comprovantes, public ::testing::WithParamInterface<CasoModelo> {};

TEST_P(Modelos, FillTheListedKeys) {
    // A template of another name comes first and a second "M" comes last, so the lookup has to go
    // by name and stop at the first match.
    Modelo("OUTRO", "nada", "");
    Modelo("M", GetParam().texto, GetParam().campos);
    Modelo("M", "o segundo de mesmo nome não vale", "");
    // A previous value shows whether a refused template leaves the caller's text untouched.
    std::string resultado = "anterior";
    const bool preenchido = comprovantes->ExpandeComprovante(resultado, "M", pedido, chave);
    EXPECT_EQ(preenchido, GetParam().esperado != nullptr);
    EXPECT_EQ(resultado, GetParam().esperado ? GetParam().esperado : "anterior");
}

// Listed keys are replaced wherever they occur, with upper and lower case distinguished. List
// entries are not trimmed: in "total, numero_pedido" the second key is " numero_pedido" with its
// blank, which is unknown, so nothing is filled.
INSTANTIATE_TEST_SUITE_P(
    Keys, Modelos,
    ::testing::Values(
        CasoModelo{"total_duas_vezes", "T={{total}} N={{numero_pedido}} T={{total}}", "total,numero_pedido",
                   "T=1.234,50 N=77 T=1.234,50"},
        CasoModelo{"branco_depois_da_virgula", "T={{total}} N={{numero_pedido}}", "total, numero_pedido", nullptr},
        CasoModelo{"data_hora", "{{data_hora}}", "data_hora", "10/05/2024 14:35:20"},
        CasoModelo{"chave_fora_da_lista_fica", "{{origem}} {{total}}", "total", "{{origem}} 1.234,50"},
        CasoModelo{"as_sete",
                   "{{quant_volumes}}|{{numero_pedido}}|{{total}}|{{origem}}|{{identificador}}|{{data_hora}}|{{chnfe}}",
                   "quant_volumes,numero_pedido,total,origem,identificador,data_hora,chnfe",
                   "3|77|1.234,50|SITE|ABC-1|10/05/2024 14:35:20|35240311222333000181650010000000451000000451"},
        CasoModelo{"maiusculas_nao_casam", "{{TOTAL}}", "total", "{{TOTAL}}"},
        CasoModelo{"chave_desconhecida", "{{total}}", "total,cliente", nullptr},
        CasoModelo{"sem_campos", "texto fixo", "", "texto fixo"}),
    [](const ::testing::TestParamInfo<CasoModelo>& i) { return std::string(i.param.nome); });

TEST_F(Comprovantes, NoTemplateOfThatNameLeavesTheTextAlone) {
    // Template names match by exact case, so "coleta" does not find "COLETA".
    Modelo("COLETA", "x", "");
    std::string resultado = "anterior";
    EXPECT_FALSE(comprovantes->ExpandeComprovante(resultado, "coleta", pedido, chave));
    EXPECT_EQ(resultado, "anterior");
}

}  // namespace
}  // namespace pdv::teste
