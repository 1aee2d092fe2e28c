#pragma once
// A stand-in for the system's "ping" command: a script named ping in a
// temporary folder put first on PATH. It notes every call's arguments and
// answers for every host except those marked down.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/tempfolder.h"

namespace pdv::testing {

class PingStub {
public:
    PingStub() {
        WriteFileAtomic(dir_ + "/ping",
                        "#!/bin/sh\n"
                        "d=$(dirname \"$0\")\n"
                        "printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$4\" >> \"$d/calls\"\n"
                        "if [ -f \"$d/delay\" ]; then\n"
                        "  s=$(awk -v h=\"$4\" '$1 == h { print $2 }' \"$d/delay\")\n"
                        "  [ -n \"$s\" ] && sleep \"$s\"\n"
                        "fi\n"
                        "if [ -f \"$d/down\" ] && grep -qxF -- \"$4\" \"$d/down\"; then\n"
                        "  echo '1 packets transmitted, 0 received, 100% packet loss'; exit 1\n"
                        "fi\n"
                        "echo '1 packets transmitted, 1 received, 0% packet loss'\n",
                        0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        hadPath_ = path != nullptr;
        ::setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
    }
    ~PingStub() {
        if (hadPath_)
            ::setenv("PATH", oldPath_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    PingStub(const PingStub&) = delete;
    PingStub& operator=(const PingStub&) = delete;

    void Down(const std::string& host) {
        down_.insert(host);
        WriteDown();
    }
    void Up(const std::string& host) {
        down_.erase(host);
        WriteDown();
    }
    // Every later call for host answers after the given seconds.
    void Delay(const std::string& host, double seconds) {
        WriteFileAtomic(dir_ + "/delay", host + " " + std::to_string(seconds) + "\n");
    }
    // One entry a call: the four arguments joined by "|".
    std::vector<std::string> Calls() const {
        const auto text = ReadFileText(dir_ + "/calls");
        return text ? SplitLines(*text) : std::vector<std::string>{};
    }
    void ClearCalls() { std::filesystem::remove(dir_ + "/calls"); }

private:
    void WriteDown() {
        std::string text;
        for (const std::string& h : down_)
            text += h + "\n";
        WriteFileAtomic(dir_ + "/down", text);
    }
    TempFolder folder_{"pdv-ping"};
    const std::string dir_ = folder_.Path().substr(0, folder_.Path().size() - 1);
    std::string oldPath_;
    bool hadPath_ = false;
    std::set<std::string> down_;
};

}  // namespace pdv::testing
