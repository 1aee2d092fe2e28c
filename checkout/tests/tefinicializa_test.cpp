// Loading the TEF library and its set-up after login: what reaches the
// library, the version read back, and the texts of a missing library, a
// missing entry point or a library file that others could change.
#include <filesystem>

#include "backoffice/tretaguarda.h"
#include "checkout/tefinicializa.h"
#include "checkout/tests/tefteste.h"
#include "records/retag_emitente.h"
#include "records/retag_login.h"

namespace pdv::teste {
namespace {

namespace fs = std::filesystem;

// Fixture over TefTeste for the set-up after login. A test writes the library's script with
// Cenario(), runs InicializaTEF(), then compares the recorded calls (Chamadas()), the screen's log
// box, the program log and the pin pad icon. SetUp() leaves a complete station, so each test
// changes only what it is about.
class TefInicializa : public TefTeste {
protected:
    void SetUp() override {
        TefTeste::SetUp();
        inicializa = std::make_unique<TInicializaTef>(*tef, retaguarda, estacao, emitente, tela);
        retaguarda.PontoVenda->Empresa = 7;
        retaguarda.PontoVenda->NumPdv = 3;
        retaguarda.PontoVenda->Usuario = "MARIA";
        // With -1 here the store number comes from Empresa, so a login without a usable store code
        // gives "00000007".
        retaguarda.CodigoLoja = -1;
        estacao.login.pinpad = true;
        estacao.login.producao = true;
        estacao.login.cod_loja_sitef = "00004321";
        emitente.servidor_sitef = "10.0.0.5";
        emitente.pessoa.cpf_cnpj = 11222333000181;
        inicializa->PastaConfig = pastaTef;
        inicializa->CnpjSoftwareHouse = "99888777000166";
        // The three parts reach the pin pad as "v1.02 build 0034": the minor padded to two digits,
        // the build to four.
        estacao.versaoMajor = 1;
        estacao.versaoMinor = 2;
        estacao.versaoBuild = 34;
        inicializa->IconePinPad = [this](std::int32_t imagem) { icone = imagem; };
    }
    // Returns the first configuration call on record, so a test that initializes more than once
    // must delete the record in between. Without such a call the placeholder makes the comparison
    // fail with a readable text.
    std::string Configuracao() {
        for (const std::string& l : Chamadas())
            if (l.rfind("ConfiguraIntSiTefInterativoEx(", 0) == 0)
                return l;
        return "<nenhuma>";
    }

    TRetaguarda retaguarda;
    TRetagEmitente emitente;
    std::unique_ptr<TInicializaTef> inicializa;
    // Stays at -1 until InicializaTEF() calls IconePinPad, which is how the failure cases see that
    // the icon was not touched.
    std::int32_t icone = -1;
};

TEST_F(TefInicializa, ArgumentosDaConfiguracaoEVersao) {
    Cenario("versao=CliSiTef 6.1.114.28 r2|6.1.114.28|0\npinpad=PPC930 v1.2|0\n");
    ASSERT_EQ(inicializa->InicializaTEF(), Status::Ok());
    // The terminal "ZK007003" is the prefix followed by Empresa 7 and NumPdv 3, three digits each.
    // In the last argument, 1= carries the issuer's CNPJ and 2= the software house's.
    EXPECT_EQ(Configuracao(),
              "ConfiguraIntSiTefInterativoEx(\"10.0.0.5\", \"00004321\", \"ZK007003\", 0, "
              "\"[ParmsClient=1=11222333000181;2=99888777000166]\") = 0");
    // Index 1 also fixes the order: the pin pad message goes out right after the configuration.
    EXPECT_EQ(Chamadas()[1], "EscreveMensagemPermanentePinPad(\"Belvarin PDV|v1.02 build 0034\") = 0");
    EXPECT_EQ(tef->VersaoSiTefNum(), Money::FromRaw(61110));  // 6,111
    EXPECT_EQ(tef->Config().Operador, "MARIA");
    EXPECT_EQ(tef->Config().PathDLL, pastaTef);
    // The whole vector is compared, so an extra, missing or reordered line in the log box fails
    // the test.
    EXPECT_EQ(tela.caixaLog, (std::vector<std::string>{
                                 "Inicializando TEF [10.0.0.5]...", "** ConfiguraIntSiTefInterativoEx()",
                                 "** EscreveMensagemPermanentePinPad()", "TEF inicializado (0): CliSiTef 6.1.114.28 r2",
                                 "ObtemInformacoesPinPad: PPC930 v1.2"}));
    EXPECT_NE(log.find("TEF inicializado (0): CliSiTef 6.1.114.28 r2 (6.1.114.28)"), std::string::npos);
    EXPECT_NE(log.find("temp_string = 6,111"), std::string::npos);
    EXPECT_EQ(icone, 3);
}

// Two independent choices go through one table: the server address (the issuer's, which SitefDemo
// can replace only outside production) and the store code (the login's if it has 8 characters,
// otherwise the store number padded to 8). CodigoLoja 0 counts as a number and gives "00000000";
// only -1 falls back to Empresa.
TEST_F(TefInicializa, EnderecoECodigoDaLojaConformeLoginEConfiguracao) {
    struct Caso {
        bool producao;
        const char* sitefDemo;
        const char* codLojaSitef;
        std::int32_t codigoLoja;
        const char* esperado;  // address, store code
    };
    const Caso casos[] = {
        {true, "192.168.0.9", "00004321", -1, "\"10.0.0.5\", \"00004321\""},  // production ignores SitefDemo
        {false, "192.168.0.9", "00004321", -1, "\"192.168.0.9\", \"00004321\""},
        {false, "", "1234567", -1, "\"10.0.0.5\", \"00000007\""},  // 7 characters: the store number
        {true, "", "", 55, "\"10.0.0.5\", \"00000055\""},
        {true, "", "", 0, "\"10.0.0.5\", \"00000000\""},
    };
    for (const Caso& c : casos) {
        // Configuracao() returns the first match, so without this every later case would be
        // compared with the first one's call.
        fs::remove(chamadas);
        estacao.login.producao = c.producao;
        retaguarda.SitefDemo = c.sitefDemo;
        estacao.login.cod_loja_sitef = c.codLojaSitef;
        retaguarda.CodigoLoja = c.codigoLoja;
        ASSERT_TRUE(inicializa->InicializaTEF().ok());
        // The opening parenthesis ties the address to the first argument, and the terminal after
        // the pair shows that it does not vary with the case.
        EXPECT_NE(Configuracao().find(std::string("(") + c.esperado + ", \"ZK007003\""), std::string::npos)
            << Configuracao();
    }
}

// A station without a pin pad is a success with its own text, decided before the library is
// loaded: no call is recorded.
TEST_F(TefInicializa, SemPinPadNadaECarregado) {
    estacao.login.pinpad = false;
    EXPECT_EQ(inicializa->InicializaTEF(), Status::Ok("OK: SEM TEF"));
    EXPECT_FALSE(lib->Carregada());
    EXPECT_TRUE(Chamadas().empty());
    EXPECT_EQ(tela.caixaLog, std::vector<std::string>{"OK: SEM TEF"});
}

TEST_F(TefInicializa, FalhasDaBibliotecaComOsTextosDoSistema) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* resultado;
        const char* noLog;
    };
    // Each case in a folder of its own: the system keeps a library it loaded
    // once under its path for the rest of the run.
    std::string arquivo;
    // The lambdas capture arquivo by reference, so they act on the path the loop assigns just
    // before running them, not on its value here.
    const Caso casos[] = {
        {"ausente", [&] { fs::remove(arquivo); },
         "ERRO: Erro carregando ConfiguraIntSiTefInterativoEx de libclisitef.so",
         "Erro: não achou na pasta ===>  sLibName = "},
        {"sem um símbolo",
         [&] {
             // copy_file without an overwrite option fails on an existing target, so the complete
             // library has to go first.
             fs::remove(arquivo);
             fs::copy_file(PDV_CLISITEF_LIB_INCOMPLETA, arquivo);
             fs::permissions(arquivo, fs::perms::owner_all);
         },
         "ERRO: Erro carregando VerificaPresencaPinPad de libclisitef.so",
         "libclisitef.so, FuncName = VerificaPresencaPinPad"},
        {"gravável por outros", [&] { fs::permissions(arquivo, fs::perms::others_write, fs::perm_options::add); },
         "ERRO: Biblioteca ", "o grupo ou outros usuários podem alterar o arquivo"},
        {"configuração recusada", [&] { Cenario("configura=5\n"); }, "ERRO: Erro 5 inicializando SiTef", ""},
        {"pin pad recusado", [&] { Cenario("mensagem=3\n"); }, "ERRO: Erro 3 escrevendo mensagem no pinpad", ""},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string pastaCaso = pastaTef + std::to_string(++n) + "/";
        fs::create_directories(pastaCaso);
        arquivo = pastaCaso + TCliSiTef::NomeLib;
        fs::copy_file(PDV_CLISITEF_LIB, arquivo);
        // A library that group or others can write to is refused, so the copy is narrowed to its
        // owner; otherwise permissions carried over from the source could fail the other cases
        // early.
        fs::permissions(arquivo, fs::perms::owner_all);
        Cenario("");
        NovoTef();
        // The initializer is built on *tef, so it is rebuilt after NovoTef(), and the folder and
        // the icon callback have to be set again on the new object.
        inicializa = std::make_unique<TInicializaTef>(*tef, retaguarda, estacao, emitente, tela);
        inicializa->PastaConfig = pastaCaso;
        inicializa->IconePinPad = [this](std::int32_t imagem) { icone = imagem; };
        // Runs last, over a complete library and a neutral script, so the case's own change is the
        // only cause of the failure.
        c.prepara();
        log.clear();
        const Status s = inicializa->InicializaTEF();
        EXPECT_EQ(s.code(), Outcome::Failure);
        // Only the start of the text is compared, since some messages go on with details such as
        // the file.
        EXPECT_EQ(s.text().rfind(c.resultado, 0), 0u) << s.text();
        EXPECT_NE(log.find(c.noLog), std::string::npos) << log;
        // icone is not reset between cases, so a single call in an earlier case would show here
        // too.
        EXPECT_EQ(icone, -1);
        EXPECT_EQ(tela.caixaLog.back(), s.text());
    }
}

TEST_F(TefInicializa, FuncaoDoPagamentoEInicio) {
    // One start result for each payment in the table below; 0 ends the function at once, without
    // the interactive loop.
    Cenario("inicia=0\ninicia=0\ninicia=0\ninicia=0\n");
    ASSERT_TRUE(inicializa->InicializaTEF().ok());
    pv.Empresa = 7;
    pv.NumPdv = 3;
    // Payment type and expected library function: types 3 and 5 share function 3, 4 gives 2 and 17
    // gives 122.
    const std::pair<std::int32_t, std::int32_t> casos[] = {{3, 3}, {5, 3}, {4, 2}, {17, 122}};
    for (const auto& [tpag, funcao] : casos) {
        // Drops the calls of the set-up and of the previous payment, so that at(0) below is this
        // payment's start.
        fs::remove(chamadas);
        TSQLPagto pagto;
        pagto.cod_tpag_fk = tpag;
        pagto.valor_parcela = Money::FromRaw(125000);
        TSQLCupom cupom;
        cupom.num_cupom = 123;
        EXPECT_EQ(inicializa->SitefPagamento(pagto, cupom), (TResultadoSitef{TInicioSitef::Concluido, "OK"}));
        // The amount 125000 is 12,50 with four decimals. The document number joins Empresa 7,
        // NumPdv 3 in three digits and sale 123 in nine: 7, 003, 000000123.
        EXPECT_EQ(Chamadas().at(0),
                  Format("IniciaFuncaoSiTefInterativo(%d, \"12,50\", \"7003000000123\", \"20240305\", "
                         "\"140509\", \"MARIA\", \"{DevolveStringQRCode=1}\") = 0",
                         funcao));
    }
    // A payment type with no TEF function maps to 0.
    EXPECT_EQ(TInicializaTef::FuncaoDoPagamento(1), 0);

    // A refused start: its text is the result and reaches the log box.
    Cenario("inicia=-20\n");
    NovoTef();
    TSQLPagto pagto;
    pagto.cod_tpag_fk = 4;
    TSQLCupom cupom;
    // A second initializer, built on the client NovoTef() has just made; it needs its own
    // PastaConfig and its own InicializaTEF() before a payment can start.
    TInicializaTef outra{*tef, retaguarda, estacao, emitente, tela};
    outra.PastaConfig = pastaTef;
    ASSERT_TRUE(outra.InicializaTEF().ok());
    EXPECT_EQ(outra.SitefPagamento(pagto, cupom),
              (TResultadoSitef{TInicioSitef::Falhou, "Erro -20 iniciando função 2"}));
    EXPECT_EQ(tela.caixaLog.back(), "Erro -20 iniciando função 2");
}

}  // namespace
}  // namespace pdv::teste
