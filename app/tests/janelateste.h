/*
 * Prepares folders, time and process answers for window tests, then builds the window when a test
 * first asks for it. SetUp fills ambiente_, so it must run before Janela(). The log helpers read
 * back the file written under cfg and compare its lines with the time stamp removed. TearDown
 * destroys the window before it gives back the clock and the working directory.
 */
#pragma once

// The main window built in a temporary configuration folder, with a fixed
// clock and a stand-in for the processes it starts.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/tfrmpdvprinc.h"
#include "platform/datetime.h"
#include "platform/process.h"
#include "testsupport/tempfolder.h"

namespace pdv {

// Must agree to the second with the time SetUp passes to Relogio; otherwise Log() marks the lines
// as unstamped.
const char* const kCarimbo = "[2024-03-05 07:08:09] ";

class JanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process, so it is kept here for TearDown to
        // restore for later tests.
        diretorioAnterior_ = std::filesystem::current_path();
        Relogio(2024, 3, 5, 7, 8, 9);
        ambiente_.PastaConfig = tmp_.filePath("cfg").toStdString();
        ambiente_.Executavel = tmp_.filePath("bin/pdv").toStdString();
        ambiente_.PastaHome = tmp_.filePath("home").toStdString();
        ambiente_.ExecutaProcesso = [this](const std::string& programa, const std::vector<std::string>& args) {
            // Program and arguments go into one flat list: a program run with two arguments adds
            // three entries, with nothing to mark where a call ends.
            chamadas_.push_back(programa);
            for (const auto& a : args)
                chamadas_.push_back(a);
            ProcessResult r;
            r.started = true;
            r.exitCode = 0;
            r.output = "fe80::1 192.168.0.10 \n";
            return r;
        };
        QDir().mkpath(tmp_.filePath("bin"));
    }
    void TearDown() override {
        janela_.reset();
        DateTime::SetClockForTesting({});
        std::filesystem::current_path(diretorioAnterior_);
    }

    static void Relogio(int a, int m, int d, int h, int n, int s) {
        const DateTime t = *DateTime::Encode(a, m, d, h, n, s);
        // The lambda holds its own copy of t, so time stands still until Relogio is called again.
        DateTime::SetClockForTesting([t] { return t; });
    }

    TfrmPdvPrinc& Janela() {
        // Built late so that a test can still change ambiente_ or the files on disk first.
        if (!janela_)
            janela_ = std::make_unique<TfrmPdvPrinc>(ambiente_);
        return *janela_;
    }

    std::string Arquivo(const QString& relativo) const {
        return testing::FileContents(tmp_.filePath(relativo).toStdString());
    }
    // The lines of the day's log, without the time stamp.
    std::vector<std::string> Log() const {
        std::vector<std::string> linhas;
        // The 05 is the day of the fixed date; a test that moves the clock to another day needs
        // another file name.
        const std::string texto = Arquivo("cfg/pdv05.log");
        std::size_t inicio = 0;
        while (inicio < texto.size()) {
            const std::size_t fim = texto.find('\n', inicio);
            std::string linha = texto.substr(inicio, fim - inicio);
            linhas.push_back(linha.rfind(kCarimbo, 0) == 0 ? linha.substr(std::strlen(kCarimbo))
                                                           : "<sem carimbo> " + linha);
            // A last line without a newline is still taken: for "a\nb" the second search finds
            // nothing, substr runs to the end, and the loop stops.
            inicio = fim == std::string::npos ? texto.size() : fim + 1;
        }
        return linhas;
    }
    bool NoLog(const std::string& linha) const {
        const auto l = Log();
        return std::find(l.begin(), l.end(), linha) != l.end();
    }
    // Each expected line appears after the one before it.
    void EsperaNaOrdem(const std::vector<std::string>& esperadas) const {
        const auto l = Log();
        auto it = l.begin();
        for (const auto& e : esperadas) {
            it = std::find(it, l.end(), e);
            ASSERT_NE(it, l.end()) << "missing or out of order: " << e;
        }
    }

    QTemporaryDir tmp_;
    TfrmPdvPrinc::TAmbiente ambiente_;
    std::vector<std::string> chamadas_;
    std::unique_ptr<TfrmPdvPrinc> janela_;
    std::filesystem::path diretorioAnterior_;
};

}  // namespace pdv
