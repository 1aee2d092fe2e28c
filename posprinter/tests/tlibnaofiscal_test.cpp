// The printer-status wrapper against the library's stand-in, loaded from a
// temporary folder as the checkout loads the vendor's.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/debuglog.h"
#include "posprinter/tlibnaofiscal.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

class LibNaoFiscalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs going on at the same time out of each other's
        // folders.
        pasta_ = fs::temp_directory_path() / ("libnaofiscal-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta_);
        chamadas_ = (pasta_ / "chamadas.txt").string();
        ::setenv("PDV_PRINTERSTATUS_CALLS", chamadas_.c_str(), 1);
        ::unsetenv("PDV_PRINTERSTATUS");
    }
    void TearDown() override {
        ::unsetenv("PDV_PRINTERSTATUS_CALLS");
        ::unsetenv("PDV_PRINTERSTATUS");
        // One test sends the debug log into this folder, so the log is redirected before the
        // folder is deleted.
        SetDebugLogFile("");
        fs::remove_all(pasta_);
    }
    // A folder holding the given build of the stand-in under the vendor's name.
    std::string PastaCom(const char* origem, const char* nome) {
        // Each build goes into a subfolder of its own, because the file name is fixed by NomeLib
        // and only the path can tell two copies apart.
        const fs::path pasta = pasta_ / nome;
        fs::create_directories(pasta);
        fs::copy_file(origem, pasta / TLibNaoFiscal::NomeLib, fs::copy_options::overwrite_existing);
        return pasta.string();  // no trailing delimiter: the wrapper adds it
    }
    // One entry for each recorded call, in order. If the file does not exist the loop reads
    // nothing and the list is empty, which is how the tests see that the library was not called.
    std::vector<std::string> Chamadas() const {
        std::vector<std::string> linhas;
        std::ifstream f(chamadas_);
        for (std::string l; std::getline(f, l);)
            linhas.push_back(l);
        return linhas;
    }
    static void Respostas(const std::string& texto) { ::setenv("PDV_PRINTERSTATUS", texto.c_str(), 1); }

    fs::path pasta_;
    std::string chamadas_;
};

// One row of the status table: the answers to give, the arguments, the expected status and the
// exact sequence of library calls. When aviso is true the expected status is built by OkComAviso
// from texto alone, and codigo is not compared.
struct Caso {
    const char* respostas;
    bool leGaveta;
    bool invertido;
    Outcome codigo;
    const char* texto;
    std::vector<std::string> chamadas;
    bool aviso = false;  // a usable printer with a remark
};

// Runs the table through one loaded library. The expected calls matter as much as the status: the
// drawer is read only when it was asked for and the printer is usable, and FechaPorta follows
// whenever the port was opened. With IniciaPorta=0 nothing comes after the failed opening.
TEST_F(LibNaoFiscalTest, CadaRespostaDaBibliotecaViraSeuStatus) {
    const std::vector<std::string> soImpressora = {"IniciaPorta /dev/usb/lp0", "Le_Status", "FechaPorta"};
    const std::vector<std::string> comGaveta = {"IniciaPorta /dev/usb/lp0", "Le_Status", "Le_Status_Gaveta",
                                                "FechaPorta"};
    const Caso casos[] = {
        {"Le_Status=24", false, false, Outcome::Ok, "OK", soImpressora},
        {"Le_Status=5", false, false, Outcome::Ok, "OK: Impressora com pouco papel", soImpressora, true},
        {"Le_Status=7;Le_Status_Gaveta=2", true, false, Outcome::Ok, "OK: código 7", comGaveta, true},
        {"Le_Status=9", true, false, Outcome::Failure, "ERRO: Tampa aberta", soImpressora},
        {"Le_Status=32", true, false, Outcome::Failure, "ERRO: Impressora sem papel", soImpressora},
        {"Le_Status=0", true, false, Outcome::Failure, "Erro lendo status da impressora", soImpressora},
        {"Le_Status=24;Le_Status_Gaveta=1", true, false, Outcome::Refused, "AVISO: Gaveta aberta", comGaveta},
        {"Le_Status=24;Le_Status_Gaveta=2", true, true, Outcome::Refused, "AVISO: Gaveta aberta", comGaveta},
        {"Le_Status=24;Le_Status_Gaveta=1", true, true, Outcome::Ok, "OK", comGaveta},
        {"Le_Status=5;Le_Status_Gaveta=0", true, false, Outcome::Failure, "Erro lendo status da gaveta", comGaveta},
        {"IniciaPorta=0",
         true,
         false,
         Outcome::Offline,
         "Erro na impressora /dev/usb/lp0",
         {"IniciaPorta /dev/usb/lp0"}},
    };
    TLibNaoFiscal lib;
    lib.PathDLL = PastaCom(PDV_PRINTERSTATUS_LIB, "completa");
    lib.Porta = "/dev/usb/lp0";
    // Loaded once for the whole table. The answers change between rows through the environment,
    // without loading again.
    lib.CarregaLib();
    for (const Caso& c : casos) {
        // The record is deleted so that it holds only this row's calls. Removing a file that is
        // not there is no error, which covers the first row.
        fs::remove(chamadas_);
        Respostas(c.respostas);
        // Set for each row, since lib is shared and would otherwise keep the polarity of the row
        // before.
        lib.SetGavetaSinalInvertido(c.invertido);
        const Status s = lib.StatusImpressora(c.leGaveta);
        EXPECT_EQ(s, c.aviso ? Status::OkComAviso(c.texto) : Status(c.codigo, c.texto)) << c.respostas;
        EXPECT_EQ(Chamadas(), c.chamadas) << c.respostas;
    }
}

// Going back to false must restore 1 as well, so the setter has to write the code in both
// directions.
TEST_F(LibNaoFiscalTest, PolaridadeDaGaveta) {
    TLibNaoFiscal lib;
    EXPECT_EQ(lib.CodigoGavetaAberta, 1);
    lib.SetGavetaSinalInvertido(true);
    EXPECT_EQ(lib.CodigoGavetaAberta, 2);
    lib.SetGavetaSinalInvertido(false);
    EXPECT_EQ(lib.CodigoGavetaAberta, 1);
}

TEST_F(LibNaoFiscalTest, RespostasDeUmArquivoEPortaVazia) {
    const std::string script = (pasta_ / "respostas.txt").string();
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the library reads it.
    std::ofstream(script) << "Le_Status = 5\nLe_Status_Gaveta = 2\n";
    Respostas("@" + script);
    TLibNaoFiscal lib;
    // Here the folder already ends in a delimiter, while the other tests pass it without one. Both
    // forms must lead to the same file.
    lib.PathDLL = PastaCom(PDV_PRINTERSTATUS_LIB, "arquivo") + "/";
    lib.CarregaLib();
    // Drawer answer 2 is not the open code, which is 1 by default, so the low-paper remark from
    // status 5 stands.
    EXPECT_EQ(lib.StatusImpressora(true), Status::OkComAviso("OK: Impressora com pouco papel"));
    // Porta was left empty and is handed over as it is, so nothing follows the blank in the
    // recorded call.
    EXPECT_EQ(Chamadas().front(), "IniciaPorta ");
}

// Loads a build that lacks Le_Status_Gaveta and checks three things: the error names the missing
// function, binding stops there, and a later status request fails without calling the library.
TEST_F(LibNaoFiscalTest, PontoDeEntradaQueFaltaNuncaEChamado) {
    const std::string debug = (pasta_ / "debug.log").string();
    SetDebugLogFile(debug);
    TLibNaoFiscal lib;
    lib.PathDLL = PastaCom(PDV_PRINTERSTATUS_LIB_INCOMPLETA, "incompleta");
    try {
        lib.CarregaLib();
        // Reached only if CarregaLib returned normally.
        FAIL() << "no exception";
    } catch (const ENaoFiscal& e) {
        EXPECT_STREQ(e.what(), "Erro carregando Le_Status_Gaveta de libInterfaceEpsonNF.so");
    }
    // The ones before the missing entry point stay bound, the rest not.
    EXPECT_NE(lib.IniciaPorta, nullptr);
    EXPECT_NE(lib.FechaPorta, nullptr);
    EXPECT_EQ(lib.Le_Status_Gaveta, nullptr);
    // Le_Status is bound after the drawer function, so a null here shows that binding stopped at
    // the first failure.
    EXPECT_EQ(lib.Le_Status, nullptr);
    std::stringstream log;
    log << std::ifstream(debug).rdbuf();
    // The log carries the full path of the library, while the exception text above has only the
    // file name.
    EXPECT_NE(log.str().find("Erro: não achou na pasta ===>  sLibName = " + lib.PathDLL +
                             "/libInterfaceEpsonNF.so, FuncName = Le_Status_Gaveta"),
              std::string::npos)
        << log.str();

    // Not loaded: an error, and the library is not touched.
    EXPECT_EQ(lib.StatusImpressora(true).code(), Outcome::Failure);
    // IniciaPorta is bound at this point, so an empty record proves that the pointers are checked
    // before the port is opened.
    EXPECT_TRUE(Chamadas().empty());
}

// The folder exists but holds no library file.
TEST_F(LibNaoFiscalTest, BibliotecaAusente) {
    TLibNaoFiscal lib;
    lib.PathDLL = pasta_.string();
    EXPECT_THROW(lib.CarregaLib(), ENaoFiscal);
    EXPECT_EQ(lib.IniciaPorta, nullptr);
}

// A library file that others could have written is never loaded: the error
// names the file and the reason, and no entry point is bound.
TEST_F(LibNaoFiscalTest, BibliotecaQueOutrosPodemAlterarERecusada) {
    TLibNaoFiscal lib;
    lib.PathDLL = PastaCom(PDV_PRINTERSTATUS_LIB, "gravavel");
    const fs::path arquivo = fs::path(lib.PathDLL) / TLibNaoFiscal::NomeLib;
    // Changes only the copy in the temporary folder. Group write permission alone is enough for
    // the refusal.
    fs::permissions(arquivo, fs::perms::group_write, fs::perm_options::add);
    try {
        lib.CarregaLib();
        FAIL() << "no exception";
    } catch (const ENaoFiscal& e) {
        // Named by the file, its folder in the log.
        EXPECT_EQ(std::string(e.what()).rfind("Biblioteca libInterfaceEpsonNF.so recusada: ", 0), 0u) << e.what();
        // The message must not show the folder, only the file name.
        EXPECT_EQ(std::string(e.what()).find(lib.PathDLL), std::string::npos) << e.what();
    }
    EXPECT_EQ(lib.IniciaPorta, nullptr);
    EXPECT_TRUE(Chamadas().empty());
}

}  // namespace
}  // namespace pdv
