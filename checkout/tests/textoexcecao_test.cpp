// What the operator reads of an exception caught on an operation's way.
#include "checkout/textoexcecao.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "checkout/tefclisitef.h"
#include "platform/exceptions.h"
#include "platform/sqlconnection.h"
#include "posprinter/posprintertypes.h"
#include "posprinter/tlibnaofiscal.h"
#include "testsupport/logcapture.h"

namespace pdv {
namespace {

// The system's own exceptions show their sentence (trimmed); any other,
// one with no text and an unknown one show the fixed sentence. The
// exception's text, whatever it is, goes to the log with the place.
TEST(TextoExcecao, SoOTextoDoSistemaChegaAoOperador) {
    struct Caso {
        const char* nome;
        std::shared_ptr<std::exception> excecao;
        std::string mostrado;
    };
    const std::string sql = "Banco de dados local danificado (database disk image is malformed)";
    const Caso casos[] = {
        {"database", std::make_shared<SqlError>(sql, 11), sql},
        {"fiscal", std::make_shared<EVIRiException>(" Certificado digital vencido: renove-o \n"),
         "Certificado digital vencido: renove-o"},
        {"printer", std::make_shared<EPosPrinterException>("Impressora sem papel"), "Impressora sem papel"},
        {"printouts", std::make_shared<ENaoFiscal>("Relatório sem linhas"), "Relatório sem linhas"},
        {"TEF library", std::make_shared<ECliSiTef>("Pinpad desconectado"), "Pinpad desconectado"},
        {"own without text", std::make_shared<EVIRiException>("  "), kFalhaInesperada},
        {"library's", std::make_shared<std::runtime_error>("basic_string::_M_create"), kFalhaInesperada},
        {"standard", std::make_shared<std::bad_alloc>(), kFalhaInesperada},
        {"unknown", nullptr, kFalhaInesperada},
    };
    for (const Caso& c : casos) {
        testing::LogCapture log;
        EXPECT_EQ(TextoParaOperador("AbrirGaveta", c.excecao.get()), c.mostrado) << c.nome;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("AbrirGaveta: ") +
                                                        (c.excecao ? c.excecao->what() : "exceção desconhecida")})
            << c.nome;
        EXPECT_EQ(TextoDaExcecao(c.excecao.get()), c.mostrado) << c.nome;
    }
}

}  // namespace
}  // namespace pdv
