// escpos_sim: a virtual 80 mm ESC/POS receipt printer on 127.0.0.1.
//   --port N      TCP port (default 9100)
//   --state LIST  paper-low,paper-out,cover-open,drawer-open,offline (or ok)
//   --model NAME  the printer family whose own commands and identification
//                 queries it also takes: epson (default), bematech, elgin,
//                 daruma, diebold, custom, star, zjiang, gprinter, datecs, sunmi
//   --out DIR     after every connection, write DIR/page.png, DIR/page.pbm
//                 (the whole roll), DIR/received.bin (everything received
//                 so far) and DIR/job-NNNN.png (what that connection's job
//                 printed, numbered on from the last job-NNNN.png already
//                 in DIR, so a restart never writes over a page; none for
//                 a connection that printed nothing or whose bytes were
//                 status queries only). A job is what one connection sent:
//                 one page each, also for a job that waited while the cover
//                 was open (its page is written when all of it has printed)
//   --state-file F  the state is read again from F whenever F changes, so a
//                 printer started in the background can be switched:
//                 echo paper-out > F
//   --receive-buffer N  a receive buffer of N bytes, as a real printer's
//                 (default: unbounded): while the printer cannot print
//                 (cover open, off line, out of paper) what arrives waits
//                 there, and once it is full the printer stops reading the
//                 connection, which stays open, until it prints again
//   --roll-mm N   a paper roll of N millimetres (default 300000): a short
//                 one runs out mid-receipt, as a roll near its end
// A job held while the cover is open or the printer is off line waits in the
// receive buffer and prints once it is back on line. The paper roll is 300 m
// long: a receipt of any length a sale can have prints whole; should the
// roll run out, the printer says where (the dot row) and reports paper out
// until "clear" or a restart puts in a new roll. Like a real printer
// switched off, a printer stopped with a job held loses it: it says so as it
// stops and, with --out, again at its next start on that folder (the note
// DIR/held-lost), so whoever sent the job knows to send it again.
// Lines on standard input: "state LIST" switches the state, "clear" starts a
// new paper roll, "save" writes the files, "quit" ends.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/fileutils.h"
#include "simulators/escpos/escpossim.h"

namespace {

// Lock-free, so the signal handler may set it; the state-file watcher reads it.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// Written beside and renamed into place, so that whoever reads the files
// while the next job is saved (a test, zbarimg, a look at the page) sees
// the last whole copy, never an emptied or half-written one. Not forced to
// the disk: they are only looked at.
void WriteFile(const std::string& path, const std::string& bytes) {
    if (!pdv::WriteFileAtomic(path, bytes, 0644, false))
        std::cerr << "cannot write " << path << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    int port = 9100;
    std::string out, stateFile;
    pdvsim::EscPosState state;
    pdvsim::EscPosModel model = pdvsim::EscPosModel::epson;
    std::size_t receiveBuffer = 0;
    int rollRows = pdvsim::EscPosPrinter::kRollRows;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") {
            port = std::stoi(value());
        } else if (a == "--out") {
            out = value();
        } else if (a == "--state-file") {
            stateFile = value();
        } else if (a == "--model") {
            if (!pdvsim::ParseEscPosModel(value(), model)) {
                std::cerr << "unknown model " << argv[i] << "\n";
                return 2;
            }
        } else if (a == "--receive-buffer" || a == "--roll-mm") {
            const std::string texto = value();
            char* fim = nullptr;
            const long n = std::strtol(texto.c_str(), &fim, 10);
            if (texto.empty() || *fim != '\0' || n < 1 || n > 300000) {
                std::cerr << a << " needs a number from 1 to 300000\n";
                return 2;
            }
            if (a == "--receive-buffer")
                receiveBuffer = static_cast<std::size_t>(n);
            else
                rollRows = static_cast<int>(n) * 8;
        } else if (a == "--state") {
            if (!pdvsim::ParseEscPosState(value(), state)) {
                std::cerr << "unknown state in " << argv[i] << "\n";
                return 2;
            }
        } else {
            std::cerr << "usage: escpos_sim [--port N] [--model NAME] [--state LIST] [--state-file F] [--out DIR] "
                         "[--receive-buffer N] [--roll-mm N]\n";
            return 2;
        }
    }
    pdvsim::EscPosSimulator sim;
    // The files are written by a thread of their own from a copy of the
    // roll: drawing a long roll takes a while, and the printer must answer
    // the next connection's status query meanwhile, as a real one does.
    auto save = [&] {
        if (out.empty())
            return;
        pdvsim::EscPosPrinter copy;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { copy = p; });
        const std::string received = sim.Received();
        WriteFile(out + "/page.png", copy.PagePng());
        WriteFile(out + "/page.pbm", copy.PagePbm());
        WriteFile(out + "/received.bin", received);
    };
    // Pages are written on a thread of their own, so that the next
    // connection is taken at once; each ended job's page is kept for it.
    std::mutex saveMutex;
    std::condition_variable saveWanted;
    bool dirty = false;
    std::vector<std::string> jobPages;
    int jobs = out.empty() ? 0 : pdvsim::LastJobNumber(out);
    // Each job is told once with its page: at the end of its connection, or
    // when a job held while the printer was off line prints.
    sim.onConnectionClosed = [&](const std::string& png) {
        {
            std::lock_guard<std::mutex> lock(saveMutex);
            dirty = true;
            // A job held (or status queries alone) put nothing on the paper.
            if (!out.empty() && !png.empty())
                jobPages.push_back(png);
        }
        saveWanted.notify_one();
    };
    sim.onJobReleased = sim.onConnectionClosed;
    sim.onRollEnded = [](int linha) {
        std::cout << "the paper roll ran out at dot row " << linha << " (" << linha / 8000 << " m): the printer is out "
                  << "of paper and what came after was not printed; 'clear' or a restart puts in a new roll"
                  << std::endl;
    };
    std::thread saver([&] {
        std::unique_lock<std::mutex> lock(saveMutex);
        for (;;) {
            saveWanted.wait_for(lock, std::chrono::milliseconds(200), [&] { return dirty || g_stop; });
            if (dirty) {
                dirty = false;
                std::vector<std::string> pages;
                pages.swap(jobPages);
                lock.unlock();
                save();
                for (const std::string& png : pages) {
                    char nome[32];
                    std::snprintf(nome, sizeof nome, "/job-%04d.png", ++jobs);
                    WriteFile(out + nome, png);
                }
                lock.lock();
            } else if (g_stop) {
                return;
            }
        }
    });
    sim.SetState(state);
    sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
        p.SetModel(model);
        p.SetReceiveBuffer(receiveBuffer);
        p.SetRollRows(rollRows);
    });
    try {
        port = sim.Start(port);
    } catch (const std::exception& e) {
        std::cerr << "escpos_sim: " << e.what() << "\n";
        g_stop = true;
        saveWanted.notify_one();
        saver.join();
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "virtual ESC/POS printer on 127.0.0.1:" << port << std::endl;
    const std::string notaPerdido = out.empty() ? std::string() : out + "/held-lost";
    if (!notaPerdido.empty()) {
        std::ifstream nota(notaPerdido);
        std::string bytes;
        if (nota && std::getline(nota, bytes)) {
            std::cout << "a job held when the printer last stopped (" << bytes
                      << " bytes, cover open or off line) was lost, as a printer switched off loses its receive "
                         "buffer: it was not printed"
                      << std::endl;
            nota.close();
            std::remove(notaPerdido.c_str());
        }
    }

    std::thread watcher;
    if (!stateFile.empty()) {
        watcher = std::thread([&] {
            std::string last = "\x01";
            while (!g_stop) {
                std::ifstream f(stateFile);
                std::stringstream text;
                text << f.rdbuf();
                std::string list = text.str();
                while (!list.empty() && (list.back() == '\n' || list.back() == '\r' || list.back() == ' '))
                    list.pop_back();
                pdvsim::EscPosState s;
                if (f && list != last && pdvsim::ParseEscPosState(list, s)) {
                    sim.SetState(s);
                    std::cout << "state: " << (list.empty() ? "ok" : list) << std::endl;
                }
                last = list;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }

    std::string line;
    while (!g_stop && std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line == "clear")
            sim.Clear();
        if (line == "save")
            save();
        if (line.rfind("state", 0) == 0) {
            pdvsim::EscPosState s;
            std::string list = line.size() > 6 ? line.substr(6) : "";
            if (pdvsim::ParseEscPosState(list, s)) {
                sim.SetState(s);
                std::cout << "state: " << (list.empty() ? "ok" : list) << std::endl;
            } else {
                std::cout << "unknown state: " << list << std::endl;
            }
        }
    }
    // Standard input closed (started in the background): serve until a signal.
    while (!g_stop && !std::cin)
        pause();
    g_stop = true;
    if (watcher.joinable())
        watcher.join();
    sim.Stop();
    if (const std::size_t retidos = sim.HeldBytes(); retidos > 0) {
        std::cout << "stopping with a job held (" << retidos
                  << " bytes, cover open or off line): it is lost, as on a printer switched off" << std::endl;
        if (!notaPerdido.empty())
            WriteFile(notaPerdido, std::to_string(retidos) + "\n");
    }
    saveWanted.notify_one();
    saver.join();
    save();
    return 0;
}
