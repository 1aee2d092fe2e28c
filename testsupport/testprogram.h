#pragma once
// A program of the build (a simulator) started by a test: its standard
// output is read until a text shows up, and it is stopped with SIGTERM.
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/process.h"

namespace pdv::testing {

class TestProgram {
public:
    TestProgram() = default;
    ~TestProgram();  // stops it when still running
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    // Starts program with args (no shell) and reads its standard output
    // until it holds awaited or timeoutMs pass; false when it did not start
    // or the text did not show up.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& awaited,
               int timeoutMs = 60000);
    const std::string& Output() const { return output_; }
    // SIGTERM, then waits: the exit code, or -1 when it did not exit on
    // its own (a signal).
    int Stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Runs a program of the build to its end (at most timeoutMs), its standard
// error joined to its standard output: for a program that is to refuse to
// start and say why. The arguments reach it as they are (through sh's
// positional parameters, never inside its command text).
ProcessResult RunProgramToItsEnd(const std::string& program, const std::vector<std::string>& args,
                                 int timeoutMs = 60000);

}  // namespace pdv::testing
