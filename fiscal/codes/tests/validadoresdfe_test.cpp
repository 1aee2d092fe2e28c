/*
 * Exercises the number and code validators, the formatters and the municipality lookup. The
 * validators that compare a year run under a fixture that fixes the clock, because their sample
 * numbers carry years near 24. The lookup tests talk to a small HTTP server on a thread of its
 * own, or to a port that refuses connections, and give the lookup a temporary folder for its cache
 * file. They all configure one TVIRiIBGE object that lives as long as the process, so each test
 * sets the service address it needs, and the one that shortens the time-out sets a long one again.
 */
#include "fiscal/codes/validadoresdfe.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/municipiosibge.h"
#include "platform/datetime.h"
#include "platform/fileutils.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pdv {
namespace {

// The checks that depend on the year run on 1 June 2024.
class ValidadoresDFeTest : public ::testing::Test {
protected:
    void SetUp() override {
        DateTime::SetClockForTesting([] { return *DateTime::Encode(2024, 6, 1); });
    }
    void TearDown() override { DateTime::SetClockForTesting(nullptr); }
};

TEST_F(ValidadoresDFeTest, NumbersWithYearAndCheckDigits) {
    EXPECT_TRUE(NumeroREValido(""));
    EXPECT_TRUE(NumeroREValido("000000000000"));
    EXPECT_TRUE(NumeroREValido("241234567001"));
    EXPECT_TRUE(NumeroREValido("251234567999"));
    EXPECT_FALSE(NumeroREValido("241234567000"));
    EXPECT_FALSE(NumeroREValido("221234567001"));  // two years away
    EXPECT_FALSE(NumeroREValido("24123456700"));

    EXPECT_TRUE(NumeroDrawbackValido("240000013"));
    EXPECT_TRUE(NumeroDrawbackValido("99240000013"));  // 11 digits: the first two are not checked
    EXPECT_FALSE(NumeroDrawbackValido("240000014"));
    EXPECT_FALSE(NumeroDrawbackValido("210000013"));

    EXPECT_TRUE(NumeroRECOPIValido("20240101120000000079"));
    EXPECT_FALSE(NumeroRECOPIValido("20240101120000000078"));
    EXPECT_FALSE(NumeroRECOPIValido("2024010112000000007"));

    EXPECT_TRUE(NumeroPrefixoAnoDVValido("224123456789"));
    EXPECT_FALSE(NumeroPrefixoAnoDVValido("324123456789"));
    EXPECT_TRUE(NumeroDozeDigitosAnoValido("231234567890"));
    EXPECT_FALSE(NumeroDozeDigitosAnoValido("201234567890"));
    EXPECT_TRUE(CodigoTipoLocalDVValido("011234016"));
    EXPECT_TRUE(CodigoTipoLocalDVValido("11234016"));  // one zero put in front
    EXPECT_FALSE(CodigoTipoLocalDVValido("031234016"));
}

TEST_F(ValidadoresDFeTest, CodesOfTheLayout) {
    // The result is 1 for a listed code, 0 for an unlisted one whose last digit fits the
    // calculation, and -1 for the rest. The last sample, 58, is tested as 0058: 5*2 = 10 calls for
    // the digit 1 and not 8.
    EXPECT_EQ(VerificarCodigoPais(1058), 1);
    EXPECT_EQ(VerificarCodigoPais(132), 1);  // tested as 0132
    EXPECT_EQ(VerificarCodigoPais(1007), 0);
    EXPECT_EQ(VerificarCodigoPais(1008), -1);
    EXPECT_EQ(VerificarCodigoPais(58), -1);

    for (int codigo : {9999999, 3550308, 3304557, 2201919, 5300108})
        EXPECT_TRUE(CodigoMunicipioValido(codigo)) << codigo;
    // One reason for each: 2201910 differs from the exception 2201919 in its last digit, 3500001
    // has 0000 after the state, 355030 is one digit short, 9950308 starts with no known state, and
    // 3550309 has the wrong check digit.
    for (int codigo : {2201910, 3500001, 355030, 9950308, 3550309})
        EXPECT_FALSE(CodigoMunicipioValido(codigo)) << codigo;

    EXPECT_TRUE(SiglaUFValida("EX"));
    EXPECT_TRUE(SiglaUFValida("SP"));
    EXPECT_FALSE(SiglaUFValida("sp"));
    EXPECT_FALSE(SiglaUFValida(""));
    EXPECT_FALSE(SiglaUFValida("SP.RJ"));

    EXPECT_TRUE(InscricaoSUFRAMAValida("10.0123.457"));
    EXPECT_TRUE(InscricaoSUFRAMAValida("1001234579"));  // digits after the ninth are not looked at
    EXPECT_FALSE(InscricaoSUFRAMAValida("10012345"));
    EXPECT_FALSE(InscricaoSUFRAMAValida("100123458"));

    for (int codigo : {101, 1401, 4001, 1724})
        EXPECT_TRUE(CodigoServicoValido(codigo)) << codigo;
    // These fall outside the ranges of the table: 714 and 715 between 713 and 716, 1707 between
    // 1706 and 1708, 301 just before 302, and 4002 past the end.
    for (int codigo : {714, 715, 1707, 301, 4002})
        EXPECT_FALSE(CodigoServicoValido(codigo)) << codigo;

    EXPECT_TRUE(CodigoNVEValido("AB1234"));
    EXPECT_TRUE(CodigoNVEValido("ab1234"));
    for (const char* nve : {"AB12", "A1", "AB12345", "A11234", ""})
        EXPECT_FALSE(CodigoNVEValido(nve)) << nve;

    EXPECT_FALSE(ModeloNFRefValido(2, 3.10));
    EXPECT_TRUE(ModeloNFRefValido(2, 4.00));
    EXPECT_TRUE(ModeloNFRefValido(1, 3.10));

    EXPECT_TRUE(IEValida("110042490114", "SP"));
    EXPECT_FALSE(IEValida("110042490115", "SP"));
    EXPECT_TRUE(GTINValido("7891000315507"));
    EXPECT_FALSE(PrefixoGTINValido("2001234567893"));
    EXPECT_TRUE(TextoNumerico("0123"));
    EXPECT_FALSE(TextoNumerico(""));
    EXPECT_FALSE(TextoNumerico("12a"));
}

// The document writers alert on an emitter or recipient whose document is not
// the bare number, so a mask or blanks must make these checks false.
TEST(DocumentoFiscalTest, OnlyTheBareDocumentIsValid) {
    struct Caso {
        const char* texto;
        bool cnpj, cpf;
    };
    const Caso casos[] = {
        {"11222333000181", true, false},
        {"12ABC34501DE35", true, false},  // alphanumeric CNPJ, published example
        {"11144477735", false, true},
        {"11.222.333/0001-81", false, false},
        {"12.ABC.345/01DE-35", false, false},
        {"111.444.777-35", false, false},
        {" 11222333000181", false, false},
        {"11222333000181 ", false, false},
        {"111 444 777 35", false, false},  // a CPF spread over 14 characters
        {"12abc34501de35", false, false},  // letters are upper case only
        {"11222333000182", false, false},
        {"11144477736", false, false},
        {"00000000000000", false, false},  // its check digits are right
        {"11111111111", false, false},  // likewise
        {"1122233300018", false, false},
        {"112223330001811", false, false},
        {"", false, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(CNPJValido(c.texto), c.cnpj) << '"' << c.texto << '"';
        EXPECT_EQ(CPFValido(c.texto), c.cpf) << '"' << c.texto << '"';
        EXPECT_EQ(CNPJouCPFValido(c.texto), c.cnpj || c.cpf) << '"' << c.texto << '"';
    }
}

TEST_F(ValidadoresDFeTest, PrefixesAndFormatters) {
    EXPECT_TRUE(PrefixoIgual(3550308, 35));
    EXPECT_FALSE(PrefixoIgual(3550308, 33));
    EXPECT_TRUE(ExigirPrefixoIgual(3550308, 35, "x"));
    try {
        ExigirPrefixoIgual(3550308, 33, "Município não pertence à UF");
        ADD_FAILURE();
    } catch (const EVIRiDFeException& e) {
        EXPECT_STREQ(e.what(), "Município não pertence à UF");
    }
    EXPECT_EQ(FormatarNumeroTresBlocos(" 123 "), "000.000.123");
    EXPECT_EQ(FormatarNumeroTresBlocos("1234567890"), "123.456.789");
    EXPECT_EQ(FormatarNumeroAnoSequencia("2024123"), "0000.00002024123");
    EXPECT_EQ(CompletarTresDigitos(true, " 5 "), "005");
    EXPECT_EQ(CompletarTresDigitos(true, "12"), "012");
    EXPECT_EQ(CompletarTresDigitos(false, " 5 "), "5");
    EXPECT_EQ(CompletarTresDigitos(true, " 1a "), "1a");
}

// A local stand-in of the IBGE service: a plain HTTP/1.1 server on
// 127.0.0.1 that answers every request with the same list, after a delay.
class ServidorIBGE {
public:
    // The port is left at zero so that the system picks a free one, which getsockname then reads
    // back for Url(). The socket already listens when the constructor returns, so a client can
    // connect before the thread reaches accept.
    explicit ServidorIBGE(std::chrono::milliseconds atraso = std::chrono::milliseconds(0)) : atraso_(atraso) {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || ::listen(escuta_, 8) != 0 ||
            ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            throw std::runtime_error("servidor de teste");
        porta_ = ntohs(endereco.sin_port);
        // Started last, because the thread uses escuta_ at once and a throw above must not leave a
        // running thread behind.
        thread_ = std::thread([this] { Atender(); });
    }
    ~ServidorIBGE() {
        // Set before the join so that a delay in progress ends within about 10 ms instead of
        // running its full length. Shutting down the listening socket makes a blocked accept
        // return with an error, which ends the thread's loop.
        parar_ = true;
        ::shutdown(escuta_, SHUT_RDWR);
        ::close(escuta_);
        // The thread uses the members of this object, so it must finish before they are destroyed;
        // destroying a joinable std::thread would also terminate the program.
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/municipios"; }
    std::atomic<int> pedidos{0};

private:
    void Atender() {
        for (;;) {
            int conexao = ::accept(escuta_, nullptr, nullptr);
            if (conexao < 0)
                return;
            std::string pedido;
            char buffer[4096];
            // The blank line that ends the headers may arrive split over several reads, so the
            // search runs over all the text gathered so far.
            while (pedido.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(conexao, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                pedido.append(buffer, static_cast<std::size_t>(n));
            }
            // Counted before the delay and the answer, so a client that has its answer finds its
            // own request in the total.
            ++pedidos;
            const auto fim = std::chrono::steady_clock::now() + atraso_;
            while (!parar_ && std::chrono::steady_clock::now() < fim)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // deliberately slow
            const std::string corpo = R"([{"id":3550308,"nome":"São Paulo"},{"id":3509502,"nome":"Campinas"},)"
                                      R"({"id":3304557,"nome":"Rio de Janeiro"}])";
            // Content-Length counts bytes, as size() does, so a letter such as "ã" in UTF-8 adds
            // two. MSG_NOSIGNAL below keeps a client that gave up waiting from ending the test
            // process with SIGPIPE.
            const std::string resposta =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) +
                "\r\nConnection: close\r\n\r\n" + corpo;
            ::send(conexao, resposta.data(), resposta.size(), MSG_NOSIGNAL);
            ::close(conexao);
        }
    }

    std::chrono::milliseconds atraso_;
    std::atomic<bool> parar_{false};
    int escuta_ = -1;
    int porta_ = 0;
    std::thread thread_;
};

class MunicipiosIBGETest : public ::testing::Test {
protected:
    ::pdv::testing::TempFolder pasta{"pdv_ibge"};
    // Built from pasta, so it must be declared after it. The last character of Path() is cut off
    // because the tests add a "/" of their own before the file name.
    const std::string pasta_ = pasta.Path().substr(0, pasta.Path().size() - 1);
};

TEST_F(MunicipiosIBGETest, DownloadsOnceThenAnswersFromTheCache) {
    std::string uf;
    {
        // The inner block ends the server's life, so the answers after it cannot come from the
        // network.
        ServidorIBGE servidor;
        InstanciaIBGE(pasta_).UrlServico = servidor.Url();
        EXPECT_EQ(ObterMunicipioPorCodigo(3550308, uf, pasta_, true), "São Paulo");
        EXPECT_EQ(uf, "SP");
        EXPECT_EQ(ObterCodigoMunicipio("sao", "SP", pasta_), 3550308);  // accents and case ignored
        EXPECT_EQ(ObterCodigoMunicipio("Camp", "SP", pasta_), 3509502);
        EXPECT_EQ(ObterCodigoMunicipio("Campinas", "RJ", pasta_), 0);
        EXPECT_EQ(servidor.pedidos, 1);
    }
    EXPECT_TRUE(FileExists(pasta_ + "/VIRiIBGE.txt"));
    // With the service gone, the cache answers.
    EXPECT_EQ(ObterMunicipioPorCodigo(3304557, uf, pasta_, true), "Rio de Janeiro");
    EXPECT_EQ(uf, "RJ");
    EXPECT_EQ(ObterMunicipioPorCodigo(3550309, uf, pasta_, true), "");
    EXPECT_EQ(ObterCodigoUFIBGE("SP", pasta_), 35);
    EXPECT_EQ(ObterCodigoUFIBGE("XX", pasta_), 0);
}

TEST_F(MunicipiosIBGETest, AStalledServiceFailsWithinTheTimeOut) {
    // Silent for two minutes, far beyond the time-out however loaded the machine.
    ServidorIBGE servidor(std::chrono::milliseconds(120000));
    TVIRiIBGE& ibge = InstanciaIBGE(pasta_);
    ibge.UrlServico = servidor.Url();
    ibge.TimeoutMs = 200;
    std::string uf = "??";
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(ObterMunicipioPorCodigo(3550308, uf, pasta_, false), "");
    EXPECT_EQ(uf, "");
    EXPECT_THROW(ObterMunicipioPorCodigo(3550308, uf, pasta_, true), EVIRiDFeException);
    // The bound sits well above two time-outs of 200 ms and below the server's 120 s, so staying
    // under it means that the time-out ended the wait, not the server.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(60000));
    // The instance is shared by the whole process, so the 200 ms would otherwise carry over to
    // later tests.
    ibge.TimeoutMs = 15000;
}

TEST_F(MunicipiosIBGETest, RefusedInputs) {
    std::string uf = "??";
    // A code whose first two digits are no state does not reach the list.
    const testing::RefusedLoopbackPort semServico;
    InstanciaIBGE(pasta_).UrlServico = "http://127.0.0.1:" + std::to_string(semServico.Port()) + "/nada";
    // Errors are asked for, so a failed download would throw here; the empty result shows that
    // state 99 was turned away first.
    EXPECT_EQ(ObterMunicipioPorCodigo(9950308, uf, pasta_, true), "");
    EXPECT_EQ(uf, "");
    struct Caso {
        const char* nome;
        const char* uf;
        const char* mensagem;
    };
    for (const Caso& c :
         {Caso{"", "SP", "Nome do Município deve ser informado"}, Caso{"Campinas", "XX", "UF XX não encontrada"}}) {
        try {
            ObterCodigoMunicipio(c.nome, c.uf, pasta_);
            ADD_FAILURE() << c.mensagem;
        } catch (const EVIRiDFeException& e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
}

}  // namespace
}  // namespace pdv
