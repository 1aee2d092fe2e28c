#include "simulators/escpos/escpossim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/fileutils.h"
#include "testsupport/espera.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

namespace pdvsim {
namespace {

using pdv::EVIRiDeviceException;
using pdv::TVIRiDevice;

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

class EscPosSim : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = sim_.Start();
        dev_.SetPorta("TCP:127.0.0.1:" + std::to_string(port_));
        dev_.SetTimeOutMilissegundos(1500);
    }
    EscPosSimulator sim_;
    TVIRiDevice dev_;
    int port_ = 0;
};

TEST_F(EscPosSim, StatusOverTcpFollowsTheSwitchedState) {
    dev_.Ativar();
    struct Case {
        const char* state;
        int eot1, eot2, eot4;
    } cases[] = {{"ok", 0x16, 0x12, 0x12},         {"paper-low", 0x16, 0x12, 0x1E},   {"paper-out", 0x1E, 0x32, 0x72},
                 {"cover-open", 0x1E, 0x16, 0x12}, {"drawer-open", 0x12, 0x12, 0x12}, {"offline", 0x1E, 0x12, 0x12}};
    for (const auto& c : cases) {
        EscPosState s;
        ASSERT_TRUE(ParseEscPosState(c.state, s));
        sim_.SetState(s);
        std::string got;
        for (int n : {1, 2, 4}) {
            dev_.EnviaString(B({0x10, 0x04, n}));
            got += dev_.LeString(0, 1);
        }
        EXPECT_EQ(got, B({c.eot1, c.eot2, c.eot4})) << c.state;
    }
}

TEST_F(EscPosSim, InformationRepliesReadUpToTheirTerminator) {
    dev_.Ativar();
    dev_.EnviaString(B({0x1D, 'I', 'B', 0x1D, 'I', 'C'}));
    EXPECT_EQ(dev_.LeString(0, 0, std::string_view("\0", 1)), "_EPSON");
    EXPECT_EQ(dev_.LeString(0, 0, std::string_view("\0", 1)), "_TM-T20");
    // A query the printer does not answer ends in the time-out.
    dev_.EnviaString(B({0x1D, 'I', 0x7F}));
    EXPECT_THROW(dev_.LeString(200, 1), EVIRiDeviceException);
}

TEST_F(EscPosSim, RecordsEveryByteAcrossConnections) {
    const std::string first = B({0x1B, '@'}) + "linha 1\n";
    const std::string second = std::string("linha 2\n") + B({0x1D, 'V', 66, 0});
    dev_.Ativar();
    dev_.EnviaString(first);
    dev_.Desativar();
    dev_.Ativar();
    dev_.EnviaString(second);
    // Everything sent has been taken once a reply to a later query arrives.
    dev_.EnviaString(B({0x10, 0x04, 1}));
    dev_.LeString(0, 1);
    dev_.Desativar();
    EXPECT_EQ(sim_.Received(), first + second + B({0x10, 0x04, 1}));
    sim_.WithPrinter([](EscPosPrinter& p) {
        ASSERT_EQ(p.Lines().size(), 2u);
        EXPECT_EQ(p.Lines()[1].text, "linha 2");
        EXPECT_EQ(p.Cuts(), 1);
    });
    for (int i = 0; i < 6000 && sim_.Connections() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim_.Connections(), 2);
}

}  // namespace
}  // namespace pdvsim

namespace pdvsim {
namespace {

// Height of a PNG, from its header.
int AlturaPng(const std::string& png) {
    if (png.size() < 24)
        return -1;
    int h = 0;
    for (int i = 20; i < 24; ++i)
        h = (h << 8) | static_cast<std::uint8_t>(png[i]);
    return h;
}

// Each connection's job has a page of its own besides the whole roll.
TEST(EscPosSimJobs, EachJobHasItsOwnPage) {
    EscPosSimulator sim;
    const int porta = sim.Start();
    auto imprime = [&](const std::string& bytes, int conexoes) {
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
        dev.SetTimeOutMilissegundos(5000);
        dev.Ativar();
        dev.EnviaString(bytes);
        dev.Desativar();
        for (int i = 0; i < 3000 && sim.ConnectionsEnded() < conexoes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sim.LastJobPng();
    };
    const std::string primeiro = imprime("UMA LINHA\n", 1);
    std::string texto;
    for (int i = 0; i < 20; ++i)
        texto += "LINHA " + std::to_string(i) + "\n";
    const std::string segundo = imprime(texto, 2);
    std::string rolo;
    sim.WithPrinter([&](EscPosPrinter& p) { rolo = p.PagePng(); });
    const int margens = 2 * EscPosPrinter::kMargin;
    EXPECT_EQ(AlturaPng(primeiro) - margens, 30);  // one line of 24 dots and its spacing
    EXPECT_EQ(AlturaPng(segundo) - margens, 20 * 30);
    EXPECT_EQ(AlturaPng(rolo) - margens, 21 * 30);
}

// A job sent while the cover is open comes out when it is closed, as a job
// page of its own.
TEST(EscPosSimJobs, AJobHeldWhileTheCoverIsOpenPrintsWhenItCloses) {
    EscPosSimulator sim;
    const int porta = sim.Start();
    int liberados = 0;
    sim.onJobReleased = [&](const std::string&) { ++liberados; };
    EscPosState tampa;
    tampa.coverOpen = true;
    sim.SetState(tampa);
    TVIRiDevice dev;
    dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
    dev.SetTimeOutMilissegundos(5000);
    dev.Ativar();
    dev.EnviaString("RECIBO\n" + B({0x10, 0x04, 2}));
    EXPECT_EQ(dev.LeString(0, 1), B({0x16})) << "the cover is reported open at once";
    dev.Desativar();
    for (int i = 0; i < 3000 && sim.ConnectionsEnded() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::size_t linhas = 99;
    sim.WithPrinter([&](EscPosPrinter& p) { linhas = p.Lines().size(); });
    EXPECT_EQ(linhas, 0u);
    EXPECT_EQ(sim.LastJobPng(), "") << "a held job has no page while it waits";
    EXPECT_GT(sim.HeldBytes(), 0u);
    sim.SetState(EscPosState{});
    EXPECT_EQ(sim.HeldBytes(), 0u);
    sim.WithPrinter([&](EscPosPrinter& p) {
        ASSERT_EQ(p.Lines().size(), 1u);
        EXPECT_EQ(p.Lines()[0].text, "RECIBO");
    });
    EXPECT_EQ(liberados, 1);
    EXPECT_EQ(AlturaPng(sim.LastJobPng()) - 2 * EscPosPrinter::kMargin, 30);
}

// A job sent while the cover is open, to a printer with a receive buffer of
// its own (4 kB): once the buffer is full the sender keeps the rest. When
// the sender resets the connection (it gave up on the job) the printer
// keeps what its buffer held and prints it once the cover is closed, and
// nothing of the rest ever arrives; a connection closed in order hands the
// rest over once the printer reads again, and the whole job prints.
TEST(EscPosSimJobs, AResetConnectionLeavesWhatTheBufferHeldAndNoMore) {
    for (const bool reiniciada : {true, false}) {
        SCOPED_TRACE(reiniciada ? "reset" : "closed in order");
        EscPosSimulator sim;
        sim.WithPrinter([](EscPosPrinter& p) { p.SetReceiveBuffer(4096); });
        const int porta = sim.Start();
        EscPosState tampa;
        tampa.coverOpen = true;
        sim.SetState(tampa);
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
        dev.Ativar();
        std::string trabalho;
        for (int i = 0; i < 1000; ++i)
            trabalho += "LINHA " + std::to_string(i) + " DO CUPOM COM ALGUM TEXTO\n";
        dev.EnviaString(trabalho);
        ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.HeldBytes() == 4096; })) << sim.HeldBytes();
        ASSERT_GT(dev.BytesNaoEntregues(), 0u);
        if (reiniciada)
            dev.Abandonar();
        else
            dev.Desativar();
        if (reiniciada)
            ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.ConnectionsEnded() == 1; }));
        EXPECT_EQ(sim.HeldBytes(), 4096u);
        sim.SetState(EscPosState{});
        if (!reiniciada)
            ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.ConnectionsEnded() == 1; }));
        const std::string recebido = sim.Received();
        std::vector<std::string> impressas;
        sim.WithPrinter([&](EscPosPrinter& p) {
            for (const auto& l : p.Lines())
                impressas.push_back(l.text);
        });
        EXPECT_EQ(sim.HeldBytes(), 0u);
        ASSERT_FALSE(impressas.empty());
        // The lines printed are the job's first ones, and what arrived is
        // the start of the job.
        for (std::size_t i = 0; i < impressas.size(); ++i)
            EXPECT_EQ(impressas[i], "LINHA " + std::to_string(i) + " DO CUPOM COM ALGUM TEXTO");
        EXPECT_EQ(trabalho.compare(0, recebido.size(), recebido), 0);
        if (reiniciada) {
            // The buffer's 4 kB: its whole lines.
            EXPECT_EQ(recebido.size(), 4096u);
            EXPECT_EQ(impressas.size(),
                      static_cast<std::size_t>(std::count(trabalho.begin(), trabalho.begin() + 4096, '\n')));
        } else {
            EXPECT_EQ(recebido, trabalho);
            EXPECT_EQ(impressas.size(), 1000u);
        }
    }
}

// Stopped with a job held, the printer loses it as a real one switched off
// does, and says so at its next start; the held job never gets a page,
// neither an empty one while it waits nor one after the restart.
TEST(EscPosSimJobs, AJobHeldAtAStopIsLostAndSaidSoAtTheNextStart) {
    pdv::testing::TempFolder pasta{"jobs"};
    const auto envia = [](const pdv::testing::TestProgram& sim, const std::string& bytes) {
        const std::string saida = sim.Output();
        const std::size_t dois = saida.find("127.0.0.1:");
        ASSERT_NE(dois, std::string::npos) << saida;
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(std::stoi(saida.substr(dois + 10))));
        dev.SetTimeOutMilissegundos(5000);
        dev.Ativar();
        dev.EnviaString(bytes + B({0x10, 0x04, 2}));
        // The answer to the query comes after the job's bytes were taken.
        const std::string status = dev.LeString(0, 1);
        dev.Desativar();
        EXPECT_EQ(status.size(), 1u);
    };
    {
        pdv::testing::TestProgram sim;
        ASSERT_TRUE(sim.Start(PDV_ESCPOS_SIM, {"--port", "0", "--state", "cover-open", "--out", pasta.Path()},
                              "virtual ESC/POS printer on"))
            << sim.Output();
        envia(sim, "RECIBO RETIDO\n");
        EXPECT_EQ(sim.Stop(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(pasta.Path() + "job-0001.png")) << "no page for the held job";
    {
        pdv::testing::TestProgram sim;
        ASSERT_TRUE(sim.Start(PDV_ESCPOS_SIM, {"--port", "0", "--out", pasta.Path()}, "was lost"))
            << "the start says nothing of the lost job: " << sim.Output();
        EXPECT_NE(sim.Output().find("(14 bytes"), std::string::npos) << sim.Output();
        envia(sim, "DEPOIS\n");
        for (int i = 0; i < 6000 && !std::filesystem::exists(pasta.Path() + "job-0001.png"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sim.Stop(), 0);
    }
    // Only the job sent after the restart printed, and the note is said once.
    EXPECT_EQ(AlturaPng(pdv::testing::FileContents(pasta.Path() + "job-0001.png")) - 2 * EscPosPrinter::kMargin, 30);
    EXPECT_FALSE(std::filesystem::exists(pasta.Path() + "job-0002.png"));
    EXPECT_FALSE(std::filesystem::exists(pasta.Path() + "held-lost"));
    EXPECT_EQ(pdv::testing::FileContents(pasta.Path() + "received.bin").find("RETIDO"), std::string::npos);
}

// A job still arriving when the cover closes is one job, as the host sent
// it over one connection: one page with all of it, written once the job has
// ended, never a page for what waited and another for the rest.
TEST(EscPosSimJobs, AJobStillArrivingWhenTheCoverClosesIsSavedAsOnePage) {
    pdv::testing::TempFolder pasta{"jobs"};
    const std::string estado = pasta.File("estado");
    ASSERT_TRUE(pdv::WriteFileAtomic(estado, "cover-open\n", 0644, false));
    pdv::testing::TestProgram sim;
    ASSERT_TRUE(sim.Start(PDV_ESCPOS_SIM,
                          {"--port", "0", "--state", "cover-open", "--state-file", estado, "--out", pasta.Path()},
                          "virtual ESC/POS printer on"))
        << sim.Output();
    const std::string saida = sim.Output();
    TVIRiDevice dev;
    dev.SetPorta("TCP:127.0.0.1:" + std::to_string(std::stoi(saida.substr(saida.find("127.0.0.1:") + 10))));
    dev.SetTimeOutMilissegundos(5000);
    dev.Ativar();
    const auto tampa = [&] {
        dev.EnviaString(B({0x10, 0x04, 2}));
        return dev.LeString(0, 1);
    };
    dev.EnviaString("RECIBO\n");
    EXPECT_EQ(tampa(), B({0x16})) << "held: the cover is open";
    ASSERT_TRUE(pdv::WriteFileAtomic(estado, "ok\n", 0644, false));
    EXPECT_TRUE(pdv::testing::EsperaAte([&] { return tampa() == B({0x12}); })) << "the cover never closed";
    dev.EnviaString("RESTO DO RECIBO\n");
    EXPECT_EQ(tampa(), B({0x12}));
    EXPECT_FALSE(std::filesystem::exists(pasta.File("job-0001.png"))) << "a page before the job ended";
    dev.Desativar();
    EXPECT_TRUE(pdv::testing::EsperaAte([&] { return std::filesystem::exists(pasta.File("job-0001.png")); }))
        << "the job has no page";
    // Stopping writes every page it was told of.
    EXPECT_EQ(sim.Stop(), 0);
    const int margens = 2 * EscPosPrinter::kMargin;
    EXPECT_EQ(AlturaPng(pdv::testing::FileContents(pasta.File("job-0001.png"))) - margens, 2 * 30);
    EXPECT_FALSE(std::filesystem::exists(pasta.File("job-0002.png"))) << "a second page of the same job";
    EXPECT_EQ(AlturaPng(pdv::testing::FileContents(pasta.File("page.png"))) - margens, 2 * 30);
}

// Whatever the cover did while a job came, each job has one page with all
// it printed: the pages told, in order, by their number of 30-dot lines.
TEST(EscPosSimJobs, EachJobIsOnePageWhateverTheCoverDid) {
    struct Passo {
        enum { abre, fecha, envia, encerra } o;
        std::string texto = {};  // lines to send
    };
    struct Caso {
        const char* nome;
        std::vector<Passo> passos;
        std::vector<int> paginas;  // lines of each page told, in order
    } casos[] = {
        {"the cover opens mid-job, the job ends before it closes",
         {{Passo::envia, "A\nB\n"}, {Passo::abre}, {Passo::envia, "C\n"}, {Passo::encerra}, {Passo::fecha}},
         {3}},
        {"the cover opens and closes mid-job",
         {{Passo::envia, "A\n"},
          {Passo::abre},
          {Passo::envia, "B\n"},
          {Passo::fecha},
          {Passo::envia, "C\nD\n"},
          {Passo::encerra}},
         {4}},
        {"two jobs held while the cover is open",
         {{Passo::abre},
          {Passo::envia, "A\n"},
          {Passo::encerra},
          {Passo::envia, "B\nC\n"},
          {Passo::encerra},
          {Passo::envia, "D\n"},
          {Passo::fecha},
          {Passo::envia, "E\n"},
          {Passo::encerra}},
         {1, 2, 2}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EscPosSimulator sim;
        std::mutex m;
        std::vector<int> paginas;
        const auto conta = [&](const std::string& png) {
            if (png.empty())
                return;
            std::lock_guard<std::mutex> l(m);
            paginas.push_back((AlturaPng(png) - 2 * EscPosPrinter::kMargin) / 30);
        };
        sim.onConnectionClosed = conta;
        sim.onJobReleased = conta;
        const int porta = sim.Start();
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
        dev.SetTimeOutMilissegundos(5000);
        int encerradas = 0;
        for (const Passo& passo : caso.passos) {
            EscPosState s;
            switch (passo.o) {
                case Passo::abre:
                    s.coverOpen = true;
                    sim.SetState(s);
                    break;
                case Passo::fecha:
                    sim.SetState(s);
                    break;
                case Passo::envia:
                    if (!dev.Ativo())
                        dev.Ativar();
                    // The answer to a later query: the printer took the lines.
                    dev.EnviaString(passo.texto + B({0x10, 0x04, 2}));
                    ASSERT_EQ(dev.LeString(0, 1).size(), 1u);
                    break;
                case Passo::encerra:
                    dev.Desativar();
                    ++encerradas;
                    ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.ConnectionsEnded() == encerradas; }));
                    break;
            }
        }
        sim.Stop();
        EXPECT_EQ(paginas, caso.paginas);
    }
}

// The paper roll is long enough for any receipt; should it run out, the
// printer stops as at a roll's end: paper out reported, nothing after it on
// the paper, the end mark on its last rows, the row told once; a new roll
// ("clear") prints again.
TEST(EscPosSimJobs, ARollThatRunsOutSaysWhere) {
    EscPosSimulator sim;
    std::vector<int> fins;
    sim.onRollEnded = [&](int linha) { fins.push_back(linha); };
    const int porta = sim.Start();
    TVIRiDevice dev;
    dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
    dev.SetTimeOutMilissegundos(5000);
    dev.Ativar();
    // ESC J 255 feeds 255 dot rows: the whole roll, then a line past it.
    std::string avanco;
    for (int i = 0; i < EscPosPrinter::kRollRows / 255 + 1; ++i)
        avanco += B({0x1B, 'J', 255});
    dev.EnviaString("ANTES\n" + avanco + "DEPOIS\n" + B({0x10, 0x04, 4}));
    EXPECT_EQ(dev.LeString(0, 1), B({0x72})) << "paper out";
    dev.Desativar();
    ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.ConnectionsEnded() == 1; }));
    EXPECT_EQ(fins, std::vector<int>{EscPosPrinter::kRollRows});
    sim.WithPrinter([](EscPosPrinter& p) {
        EXPECT_EQ(p.RollEndRow(), EscPosPrinter::kRollRows);
        EXPECT_EQ(p.PaperHeight(), EscPosPrinter::kRollRows);
        ASSERT_EQ(p.Lines().size(), 1u);
        EXPECT_EQ(p.Lines()[0].text, "ANTES");
        const EscPosPage& page = p.Page();
        int marcados = 0;
        for (int x = 0; x < page.width; ++x)
            marcados += page.At(x, EscPosPrinter::kRollRows - 1);
        EXPECT_EQ(marcados, page.width / 2) << "the end mark";
    });
    sim.Clear();
    dev.Ativar();
    dev.EnviaString("NOVO ROLO\n" + B({0x10, 0x04, 4}));
    EXPECT_EQ(dev.LeString(0, 1), B({0x12}));
    dev.Desativar();
    sim.WithPrinter([](EscPosPrinter& p) {
        ASSERT_EQ(p.Lines().size(), 1u);
        EXPECT_EQ(p.Lines()[0].text, "NOVO ROLO");
    });
    EXPECT_EQ(fins.size(), 1u);
}

// A printer with a receive buffer of its own (4 kB) and a roll near its end
// (100 mm): the paper runs out mid-job; what comes after waits in the
// buffer, a status query that reached it is answered (paper out), and once
// the buffer is full the printer takes nothing more: the connection stays
// open and the rest of the job, with the query behind it, stays with the
// sender, as on a real printer whose paper ran out.
TEST(EscPosSimJobs, OutOfPaperItsBufferFillsAndThenItTakesNothingMore) {
    struct Caso {
        const char* nome;
        int linhas;  // of the job, behind a status query
        bool cheio;
    } casos[] = {{"a job that fits the buffer", 40, false}, {"a long job", 2000, true}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EscPosSimulator sim;
        sim.WithPrinter([](EscPosPrinter& p) {
            p.SetReceiveBuffer(4096);
            p.SetRollRows(800);
        });
        const int porta = sim.Start();
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
        dev.SetTimeOutMilissegundos(5000);
        dev.Ativar();
        std::string trabalho;
        for (int i = 0; i < caso.linhas; ++i)
            trabalho += "LINHA " + std::to_string(i) + " DO CUPOM COM ALGUM TEXTO\n";
        dev.EnviaString(trabalho + B({0x10, 0x04, 4}));
        if (!caso.cheio) {
            EXPECT_EQ(dev.LeString(0, 1), B({0x72})) << "paper out";
            sim.WithPrinter([](EscPosPrinter& p) { EXPECT_FALSE(p.Printing()); });
            EXPECT_GT(sim.HeldBytes(), 0u);
            continue;
        }
        ASSERT_TRUE(pdv::testing::EsperaAte([&] { return sim.HeldBytes() == 4096; })) << sim.HeldBytes();
        sim.WithPrinter([](EscPosPrinter& p) {
            EXPECT_EQ(p.RollEndRow(), 800);
            EXPECT_EQ(p.Room(), 0u);
        });
        // Full, it reads no more: what it did not take is still the sender's.
        EXPECT_GT(dev.BytesNaoEntregues(), 0u);
        EXPECT_LT(sim.Received().size(), trabalho.size());
        EXPECT_EQ(sim.Connections(), 1);
        EXPECT_EQ(sim.ConnectionsEnded(), 0);
        EXPECT_EQ(sim.HeldBytes(), 4096u);
    }
}

// A port already listening is another program's: the printer says so and
// does not start, in-process (an exception) and as the program (status 1).
TEST(EscPosSimPort, APortInUseIsRefused) {
    EscPosSimulator primeiro;
    const int porta = primeiro.Start();
    EscPosSimulator segundo;
    try {
        segundo.Start(porta);
        ADD_FAILURE() << "started on a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(porta) + " ja esta em uso"),
                  std::string::npos)
            << e.what();
    }
    const pdv::ProcessResult programa =
        pdv::testing::RunProgramToItsEnd(PDV_ESCPOS_SIM, {"--port", std::to_string(porta)});
    ASSERT_TRUE(programa.started) << programa.error;
    EXPECT_EQ(programa.exitCode, 1) << programa.output;
    EXPECT_NE(programa.output.find("escpos_sim: a porta 127.0.0.1:" + std::to_string(porta) + " ja esta em uso"),
              std::string::npos)
        << programa.output;
}

TEST(EscPosSimJobs, LastJobNumberOfAFolder) {
    pdv::testing::TempFolder pasta{"jobs"};
    EXPECT_EQ(LastJobNumber(pasta.Path()), 0);
    for (const char* nome : {"job-0001.png", "job-0012.png", "job-0003.png", "job-12345.png", "job-0099.pbm",
                             "job-00a1.png", "page.png", "job-.png"})
        ASSERT_TRUE(pdv::WriteFileAtomic(pasta.Path() + nome, "x", 0644, false));
    EXPECT_EQ(LastJobNumber(pasta.Path()), 12345);
    EXPECT_EQ(LastJobNumber(pasta.Path() + "nao-existe/"), 0);
}

// Started again on the same folder, the printer numbers its jobs on from
// the last one there instead of writing over the last session's pages.
TEST(EscPosSimJobs, ARestartNumbersJobsOnFromTheFolder) {
    pdv::testing::TempFolder pasta{"jobs"};
    const auto sessao = [&](const std::string& texto, const std::string& esperado) {
        pdv::testing::TestProgram sim;
        ASSERT_TRUE(sim.Start(PDV_ESCPOS_SIM, {"--port", "0", "--out", pasta.Path()}, "virtual ESC/POS printer on"))
            << sim.Output();
        const std::string saida = sim.Output();
        const int porta = std::stoi(saida.substr(saida.rfind(':') + 1));
        TVIRiDevice dev;
        dev.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
        dev.SetTimeOutMilissegundos(5000);
        dev.Ativar();
        dev.EnviaString(texto);
        dev.Desativar();
        for (int i = 0; i < 6000 && !std::filesystem::exists(pasta.Path() + esperado); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(std::filesystem::exists(pasta.Path() + esperado)) << esperado;
        EXPECT_EQ(sim.Stop(), 0);
    };
    sessao("PRIMEIRA SESSAO\n", "job-0001.png");
    const std::string primeiro = pdv::testing::FileContents(pasta.Path() + "job-0001.png");
    sessao("SEGUNDA SESSAO\nCOM DUAS LINHAS\n", "job-0002.png");
    EXPECT_EQ(pdv::testing::FileContents(pasta.Path() + "job-0001.png"), primeiro) << "the first job stays";
    EXPECT_EQ(AlturaPng(pdv::testing::FileContents(pasta.Path() + "job-0002.png")) - 2 * EscPosPrinter::kMargin, 60);
}

}  // namespace
}  // namespace pdvsim
