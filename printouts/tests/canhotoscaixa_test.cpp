// The till stubs: the six kinds in golden bytes through a file port and in
// golden text copies on a "PDF" station, the closing's payment rows stored
// back, and every failure reported on the label, in the log and to the
// caller.

#include "printouts/canhotoscaixa.h"

#include "platform/log.h"
#include "printouts/tests/comprovantesteste.h"
#include "printouts/tests/largurapapel.h"
#include "store/tsqlrecarga.h"
#include "store/tsqlretirada.h"

#include <gtest/gtest.h>

#include <functional>

namespace pdv::teste {
namespace {

// Fixture of the stub tests: a stub printer on the inherited station, with one top-up and one
// withdrawal of fixed values so that the output can be compared byte for byte. The records are
// public, so a case can change them before it prints.
class Canhotos : public EstacaoTeste {
public:
    using EstacaoTeste::RetiradaFinal;

    void SetUp() override {
        // The base goes first, because the stub printer is built on the ambiente inherited from
        // it.
        EstacaoTeste::SetUp();
        canhotos = std::make_unique<TCanhotosCaixa>(ambiente);
        canhotos->Cancelamento = CancelamentoTeste("Cliente desistiu da compra");
        recarga.lazarus_date = *DateTime::Encode(2024, 3, 5);
        // The id names the text copy and is also read as a time: a later test shows 256000 refused
        // as an invalid hour. A new value here must still hold a valid one.
        recarga.id_recarga = 7143520;
        recarga.id_usuario_fk = 7;
        recarga.numero_telefone = 11987654321;
        recarga.nome_operadora = "Vivo";
        recarga.valor_recarga = Money::FromInt(20);
        recarga.mod_sitef = "0200";
        recarga.comprov_cliente = "VIA CLIENTE\nRECARGA VIVO R$ 20,00";
        recarga.comprov_estab = "VIA ESTABELECIMENTO\nRECARGA VIVO R$ 20,00\nNSU 123456";
        retirada.id_abertura_fk = kAbertura;
        // Becomes the name of the text copy, RETIRADA-20240305120000.txt, so the case list below
        // must change with it.
        retirada.data_hora = 20240305120000;
        retirada.id_supervisor = 9;
        retirada.sangria_dinheiro = Money::FromInt(40);
    }

    // One case: the stubs it prints, each with "OK" on the label.
    void Imprime(const std::string& tipo, TSQLRetirada* r = nullptr, const TSQLRecarga* c = nullptr,
                 bool estab = false) {
        // Starts with a marker instead of an empty text, so that the "PDF" branch can tell a label
        // left alone from one that was cleared.
        std::string rotulo = "...";
        EXPECT_TRUE(canhotos->ImprimeCanhoto(tipo, rotulo, r, c, estab).ok()) << tipo << ": " << rotulo;
        if (pontoVenda.Impressora != "PDF")
            EXPECT_EQ(rotulo, "OK") << tipo;
        else
            EXPECT_EQ(rotulo, "...") << tipo << ": the text copy leaves the label alone";
    }

    // A stub that could not be built whole goes nowhere: not even its title
    // reaches the paper, so no half stub is left on the roll.
    void ConfereInterrompido(const std::string& titulo, const std::string& ausente) {
        // The title stands for the start of the stub and the second text for a part after the
        // point of failure; both must be missing, and so must the cut.
        const std::string impresso = Impresso();
        EXPECT_EQ(impresso.find(titulo), std::string::npos) << BytesLegiveis(impresso);
        EXPECT_EQ(impresso.find(ausente), std::string::npos) << BytesLegiveis(impresso);
        EXPECT_EQ(impresso.find(kCorte), std::string::npos) << "no cut";
    }

    std::unique_ptr<TCanhotosCaixa> canhotos;
    TSQLRecarga recarga;
    TSQLRetirada retirada;
};

// The name serves as golden file stem and as test name, so it must be unique and hold only
// letters, digits and underscores. The function gets the fixture and may print more than one stub;
// each stub needs its text copy listed.
struct CasoCanhoto {
    const char* nome;
    std::function<void(Canhotos&)> imprime;
    std::vector<const char*> copias;  // the text copies of a "PDF" station
};

// GoogleTest finds this overload by the argument's type and shows the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CasoCanhoto& c, std::ostream* os) { *os << c.nome; }

const std::vector<CasoCanhoto>& Casos() {
    // Built at the first call, so both instantiations below get a complete list whenever they are
    // evaluated.
    static const std::vector<CasoCanhoto> casos = {
        {"abertura", [](Canhotos& t) { t.Imprime("Abertura"); }, {"ABERTURA-AAAAAAAA000000000000000000000001.txt"}},
        {"leitura_x",
         [](Canhotos& t) {
             // A scratch record with only the opening's id is enough: the reading fills in the
             // payment rows itself.
             TSQLRetirada rascunho;
             rascunho.id_abertura_fk = kAbertura;
             t.Imprime("Leitura X", &rascunho);
         },
         {"LEITURA-X-AAAAAAAA000000000000000000000001.txt"}},
        {"retirada", [](Canhotos& t) { t.Imprime("Retirada", &t.retirada); }, {"RETIRADA-20240305120000.txt"}},
        {"fechamento",
         [](Canhotos& t) {
             // The same record serves the withdrawal stub and then the closing, which is why both
             // file names carry 20240305180000.
             TSQLRetirada final = t.RetiradaFinal();
             t.Imprime("Retirada", &final);
             t.Imprime("Fechamento", &final);
         },
         {"RETIRADA-20240305180000.txt", "FECHAMENTO-20240305180000.txt"}},
        {"cancelamento", [](Canhotos& t) { t.Imprime("Cancelamento"); }, {"CANCELAMENTO-240305140509.txt"}},
        {"recarga",
         [](Canhotos& t) {
             // The last argument picks the copy: false prints the customer's, true the
             // establishment's, whose text copy ends in SEGUNDA-VIA.
             t.Imprime("RECARGA CELULAR", nullptr, &t.recarga, false);
             t.Imprime("RECARGA CELULAR", nullptr, &t.recarga, true);
         },
         {"RECARGA-CELULAR-7143520.txt", "RECARGA-CELULAR-7143520-SEGUNDA-VIA.txt"}},
    };
    return casos;
}

class CanhotoGolden : public Canhotos, public ::testing::WithParamInterface<CasoCanhoto> {};

TEST_P(CanhotoGolden, PrintedBytesMatchTheGoldenFile) {
    GetParam().imprime(*this);
    ConfereGoldenComprovante(std::string(GetParam().nome) + ".bin", Impresso());
}

TEST_P(CanhotoGolden, APdfStationWritesGoldenTextCopiesAndOpensEach) {
    // Must be set before the case prints, since Imprime also reads it to know what the label
    // should hold.
    pontoVenda.Impressora = "PDF";
    GetParam().imprime(*this);
    std::string copias;
    std::vector<std::string> esperados;
    for (const char* nome : GetParam().copias) {
        // The copies are joined under a "== name" line each, so one golden file covers cases with
        // two stubs, such as the closing.
        copias += std::string("== ") + nome + "\n" + TextoCopia(nome);
        esperados.push_back(ambiente.PastaConfig + nome);
    }
    ConfereGoldenComprovante(std::string(GetParam().nome) + ".txt", copias);
    EXPECT_FALSE(FileExists(Saida())) << "nothing goes to the printer";
    std::vector<std::string> abertos = Visualizados(esperados.size());
    // Both lists are sorted so that the order in which the opened files are recorded does not
    // decide the result.
    std::sort(abertos.begin(), abertos.end());
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(abertos, esperados);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CanhotoGolden, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasoCanhoto>& i) { return std::string(i.param.nome); });

// Every stub fits the printer's width: 48 columns, 42, and 32 on 58 mm paper.
class CanhotoLargura : public Canhotos, public ::testing::WithParamInterface<std::tuple<CasoCanhoto, int>> {};

TEST_P(CanhotoLargura, FitsThePaperAndMatchesTheGoldenFile) {
    const auto& [caso, colunas] = GetParam();
    // The width has to be set before the case prints, because the stub is laid out for it.
    impressora.ColunasFonteNormal = colunas;
    caso.imprime(*this);
    const std::string bytes = Impresso();
    const std::string nome = std::string(caso.nome) + "_" + std::to_string(colunas);
    if (colunas != 48)  // the 48-column stubs have their golden files above
        ConfereGoldenComprovante(nome + ".bin", bytes);
    // Draws the bytes on simulated paper of the same width, with an image under the case's name,
    // and expects that nothing ran over the edge.
    EXPECT_EQ(ImprimeNoPapel(bytes, colunas, pdvsim::EscPosModel::epson, "comprovantes/" + nome + ".png").transbordos,
              0)
        << BytesLegiveis(bytes);
}

// Six cases by three widths make 18 tests, of which the 12 narrower ones also compare a golden
// file.
INSTANTIATE_TEST_SUITE_P(Larguras, CanhotoLargura,
                         ::testing::Combine(::testing::ValuesIn(Casos()), ::testing::Values(48, 42, 32)),
                         [](const ::testing::TestParamInfo<std::tuple<CasoCanhoto, int>>& i) {
                             // Joins case and width, as in "abertura_42", to keep the test names
                             // unique.
                             return std::string(std::get<0>(i.param).nome) + "_" + std::to_string(std::get<1>(i.param));
                         });

TEST_F(Canhotos, TheClosingStoresItsPaymentRowsAndPrintsThemUnderTheTotals) {
    TSQLRetirada final = RetiradaFinal();
    // Emptied first, so that the three rows found afterwards can only come from the printing call.
    final.sangria.valores.Clear();
    std::string rotulo;
    ASSERT_TRUE(canhotos->ImprimeCanhoto("Fechamento", rotulo, &final, nullptr, false).ok()) << rotulo;
    ASSERT_EQ(final.sangria.valores.Count(), 3);
    // The rows must also reach the record's JSON text, not just its list in memory.
    EXPECT_NE(final.json_sangria.find("\"CHEQUE\""), std::string::npos) << final.json_sangria;
    // The totals stay readable in Fechamento after the call; 150 is the opening amount that the
    // cash sum below starts from.
    EXPECT_EQ(canhotos->Fechamento.valor_inicial, Money::FromInt(150));
    const std::string impresso = Impresso();
    // The label cut to 14 characters; the cheque row with the cheque count.
    EXPECT_NE(impresso.find("   3: CARTAO DE CRED     0,00    30,00"), std::string::npos) << BytesLegiveis(impresso);
    EXPECT_NE(impresso.find("   2: CHEQUE (1)        45,50"), std::string::npos) << BytesLegiveis(impresso);
    // 150 + 50 sold in cash + 15 of a cash top-up, less 100 and 40 withdrawn.
    EXPECT_NE(impresso.find("Total Dinheiro:         215,00"), std::string::npos);
    EXPECT_NE(impresso.find("Saldo.........:          75,00"), std::string::npos);
    EXPECT_NE(log.find("leiturax/fechamento = True"), std::string::npos);
}

// The lines of a stub from its payment table's head down to "Saldo".
std::vector<std::string> TabelaESaldo(const std::string& bytes) {
    std::vector<std::string> linhas;
    const std::size_t inicio = bytes.find("MEIOS DE PAGAMENTO");
    // Without the table's head the list is empty; the size check in the test then fails before any
    // line is indexed.
    if (inicio == std::string::npos)
        return linhas;
    std::size_t p = inicio;
    while (p < bytes.size()) {
        const std::size_t fim = bytes.find('\n', p);
        const std::string linha = bytes.substr(p, fim == std::string::npos ? std::string::npos : fim - p);
        linhas.push_back(linha);
        // The balance line is added before the loop ends, so it is the last element. The test for
        // npos is needed too: fim + 1 would wrap to 0 and start again from the top of the text.
        if (fim == std::string::npos || linha.find("Saldo") != std::string::npos)
            break;
        p = fim + 1;
    }
    return linhas;
}

TEST_F(Canhotos, TheXReadingTellsTheDrawerAsTheClosingOfTheSameSales) {
    TSQLRetirada rascunho;
    rascunho.id_abertura_fk = kAbertura;
    std::string rotulo;
    ASSERT_TRUE(canhotos->ImprimeCanhoto("Leitura X", rotulo, &rascunho, nullptr, false).ok()) << rotulo;
    // Read before the closing is printed, because TabelaESaldo returns only the first table it
    // finds in the bytes.
    const std::vector<std::string> leitura = TabelaESaldo(Impresso());
    TSQLRetirada final = RetiradaFinal();
    ASSERT_TRUE(canhotos->ImprimeCanhoto("Fechamento", rotulo, &final, nullptr, false).ok()) << rotulo;
    const std::vector<std::string> fechamento = TabelaESaldo(Impresso());
    ASSERT_EQ(leitura.size(), fechamento.size()) << ::testing::PrintToString(leitura);
    ASSERT_GE(leitura.size(), 9u) << "the three methods' rows and the balance";
    // The same rows and cash; the reading takes out no final withdrawal, so
    // its balance is the closing's plus the 100,00 the closing counted.
    for (std::size_t i = 0; i + 2 < leitura.size(); ++i)
        EXPECT_EQ(leitura[i], fechamento[i]) << i;
    EXPECT_NE(leitura[1 + 3 + 2].find("Total Dinheiro:         215,00"), std::string::npos) << leitura[6];
    EXPECT_NE(leitura[leitura.size() - 2].find("Sangria Final.:           0,00"), std::string::npos);
    EXPECT_NE(fechamento[fechamento.size() - 2].find("Sangria Final.:         100,00"), std::string::npos);
    // The 40,00 withdrawn earlier comes off both balances: 215 - 40 = 175 here, and 215 - 40 - 100
    // = 75 on the closing.
    EXPECT_NE(leitura.back().find("Saldo.........:         175,00"), std::string::npos) << leitura.back();
    EXPECT_NE(fechamento.back().find("Saldo.........:          75,00"), std::string::npos) << fechamento.back();
    // The reading's scratch record carries the rows it printed; nothing of
    // it was stored as a withdrawal.
    EXPECT_EQ(rascunho.sangria.valores.Count(), 3);
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_retirada"), 2);
}

TEST(ValoresCanhoto, AmountsAndTopUpPaymentTexts) {
    // The second argument is a minimum width filled with spaces on the left: seven characters of
    // "1234,50" get three. No thousands point is written, unlike FormatFloatBr with a ",0.00"
    // mask. Without a width there is no padding.
    EXPECT_EQ(ValorBr(Money::FromDouble(1234.5), 10), "   1234,50");
    EXPECT_EQ(ValorBr(Money::FromDouble(-3.25)), "-3,25");
    // The codes come with one, two or four characters, and "3", "02" and "0100" must all be
    // understood. An unknown code, a negative one, letters and an empty text all give "Não
    // informado" and no error.
    const std::vector<std::pair<std::string, std::string>> pagamentos = {
        {"0000", "Cheque"},           {"0100", "Cartão de débito"},  {"02", "Cartão de crédito"},
        {"3", "Cartão tipo Voucher"}, {"0500", "Cartão Fidelidade"}, {"9800", "Dinheiro"},
        {"99", "Outro cartão"},       {"", "Não informado"},         {"04", "Não informado"},
        {"-1", "Não informado"},      {"ab", "Não informado"}};
    for (const auto& [modalidade, texto] : pagamentos)
        EXPECT_EQ(PagamentoRecarga(modalidade), texto) << modalidade;
}

TEST_F(Canhotos, NoSupervisorLineForASupervisorOfZeroOrLess) {
    // Zero and a negative id are printed one after the other and read together, so the missing
    // "Supervisor" covers both stubs. The operator's line proves that something was printed at
    // all.
    pontoVenda.IdSupervisor = 0;
    Imprime("Cancelamento");
    pontoVenda.IdSupervisor = -1;
    Imprime("Cancelamento");
    const std::string impresso = Impresso();
    EXPECT_EQ(impresso.find("Supervisor"), std::string::npos);
    EXPECT_NE(impresso.find("Operador(a)..: 000007 - Maria Souza"), std::string::npos);
}

TEST_F(Canhotos, NamesAndTextsFromOutsidePrintAsText) {
    // The name holds a tag of the print markup. Taken as a command it would vanish from the text
    // and could cut the paper in mid-stub, so it has to come out letter by letter.
    Exec("UPDATE pdv_usuario SET nome_usuario = 'Ana </corte_total>' WHERE id_usuario = 7");
    emitente.nome_reduzido = "Loja <n>";
    recarga.comprov_cliente = "</zera>NSU 1";
    Imprime("RECARGA CELULAR", nullptr, &recarga);
    const std::string impresso = Impresso();
    EXPECT_NE(impresso.find("Ana </corte_total>"), std::string::npos) << BytesLegiveis(impresso);
    EXPECT_NE(impresso.find("Loja <n>"), std::string::npos);
    EXPECT_NE(impresso.find("</zera>NSU 1"), std::string::npos);
    // The one cut is the stub's own.
    ASSERT_NE(impresso.find(kCorte), std::string::npos);
    // Equal first and last positions mean exactly one cut. They would also be equal if both
    // searches missed, hence the assertion before this one.
    EXPECT_EQ(impresso.find(kCorte), impresso.rfind(kCorte));
}

TEST_F(Canhotos, APrinterFailureGoesToLabelLogAndCaller) {
    // A file port in a folder that does not exist makes the output fail when it is written.
    pontoVenda.Impressora = "FILE:" + pasta + "nao/existe/saida.prn";
    std::string rotulo;
    const Status s = canhotos->ImprimeCanhoto("Abertura", rotulo, nullptr, nullptr, false);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(rotulo.empty());
    EXPECT_NE(rotulo, "OK");
    // The label, the returned status and the log line must carry the same text, so that what the
    // operator reads can be found in the log.
    EXPECT_EQ(s.text(), rotulo);
    EXPECT_NE(log.find("ImprimeCanhoto(Abertura): " + rotulo), std::string::npos) << log;
}

TEST_F(Canhotos, AnInvalidTopUpTimeEndsTheStubAfterItsHead) {
    // This value cannot be read as a time of day, and the stub needs that time. ImprimeCanhoto is
    // called directly because the Imprime helper expects success.
    recarga.id_recarga = 256000;
    std::string rotulo;
    EXPECT_FALSE(canhotos->ImprimeCanhoto("RECARGA CELULAR", rotulo, nullptr, &recarga, false).ok());
    EXPECT_EQ(rotulo, "Hora inválida na recarga: 256000");
    EXPECT_NE(log.find("str_horario = 256000"), std::string::npos);
    ConfereInterrompido("RECARGA CELULAR", "Numero do Telefone");
}

TEST_F(Canhotos, ClosingTotalsThatCannotBeComputedEndTheStub) {
    // With the table gone, the query behind the sales totals fails while the stub is being built.
    Exec("DROP TABLE pdv_cupom_item");
    TSQLRetirada rascunho;
    rascunho.id_abertura_fk = kAbertura;
    std::string rotulo;
    const Status s = canhotos->ImprimeCanhoto("Leitura X", rotulo, &rascunho, nullptr, false);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(rotulo, "OK");
    // In the operator's words; the engine's, naming the table, in the log.
    EXPECT_EQ(rotulo, "Falha no banco de dados local: tabela ou coluna ausente ou comando inválido; chame o suporte");
    EXPECT_NE(log.find("no such table: pdv_cupom_item"), std::string::npos) << log;
    // "Venda Bruta" belongs to the totals that could not be computed, so neither it nor the title
    // may be on the paper.
    ConfereInterrompido("LEITURA X", "Venda Bruta");
}

// The fiscal pending items go on the X reading and on the closing, with
// the sale, the key and SEFAZ's refusals.
TEST_F(Canhotos, FiscalPendingItemsAreListedOnTheReadingAndTheClosing) {
    const std::string chave = "35240311222333000181650070000000011123456780";
    // Creates the pending item: a substitution is reserved for the authorised key and then settled
    // as failed with a refusal text. The ASSERT on the second step matters, because without that
    // item there would be nothing to look for.
    const TSubstituicaoNFCe s = dm.ReservaSubstituicao(1, 1, chave);
    ASSERT_TRUE(dm.LiquidaSubstituicao(s.numero, "F", "", "[892] Rejeição: fora do prazo de 2 horas").ok());
    TSQLRetirada rascunho;
    rascunho.id_abertura_fk = kAbertura;
    Imprime("Leitura X", &rascunho);
    TSQLRetirada final = RetiradaFinal();
    Imprime("Fechamento", &final);
    const std::string impresso = Impresso();
    // "3524 0311 2223" checks that the key is printed in groups of four, and "6780" that its last
    // group is there. The refusal is stored as "Rejeição" but expected without accents on paper.
    for (const std::string& trecho :
         {std::string("PENDENCIAS FISCAIS"), std::string("Venda 1: NFC-e autorizada"), std::string("3524 0311 2223"),
          std::string("6780"), std::string("[892] Rejeicao")}) {
        const std::size_t primeira = impresso.find(trecho);
        ASSERT_NE(primeira, std::string::npos) << trecho << "\n" << BytesLegiveis(impresso);
        // The search goes on one character after the first hit, so the text must appear twice:
        // once on the reading and once on the closing.
        EXPECT_NE(impresso.find(trecho, primeira + 1), std::string::npos) << trecho << ": on both stubs";
    }
}

TEST_F(Canhotos, ATextCopyThatCannotBeWrittenIsReported) {
    pontoVenda.Impressora = "PDF";
    // The folder does not exist, so the copy cannot be created. Only the stub printer's own
    // environment is changed, after SetUp has built it.
    canhotos->Ambiente().PastaConfig = pasta + "nao/existe/";
    std::string rotulo = "...";
    const Status s = canhotos->ImprimeCanhoto("Retirada", rotulo, &retirada, nullptr, false);
    EXPECT_FALSE(s.ok());
    // Named by the file's name, with the cause; its path goes to the log.
    EXPECT_EQ(rotulo.rfind("Não foi possível gravar o comprovante RETIRADA-20240305120000.txt: ", 0), 0u) << rotulo;
    EXPECT_EQ(rotulo.find(pasta), std::string::npos) << rotulo;
    EXPECT_NE(log.find("(" + pasta + "nao/existe/RETIRADA-20240305120000.txt)"), std::string::npos) << log;
}

TEST_F(Canhotos, AViewerThatCannotStartIsReported) {
    pontoVenda.Impressora = "PDF";
    // Names a program that does not exist in the test folder, so starting the viewer has to fail.
    canhotos->Ambiente().ComandoVisualizador = pasta + "sem-visualizador";
    std::string rotulo;
    EXPECT_FALSE(canhotos->ImprimeCanhoto("Abertura", rotulo, nullptr, nullptr, false).ok());
    // The label must name the command that failed, so that the operator can tell which setting to
    // look at.
    EXPECT_NE(rotulo.find("sem-visualizador"), std::string::npos) << rotulo;
}

}  // namespace
}  // namespace pdv::teste
