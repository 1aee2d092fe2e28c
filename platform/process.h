#pragma once

#include <string>
#include <vector>

namespace pdv {

struct ProcessResult {
    bool started = false;  // false: the program could not be started
    int exitCode = -1;  // exit status; -1 when it died of a signal or did not start
    std::string output;  // everything it wrote on standard output
    std::string error;  // why it did not start, or that it timed out, in Portuguese
    bool timedOut = false;  // killed (SIGKILL, with its group) for running past the time-out
};

// Runs a program with an argument vector (never through a shell), waits for
// it and captures its standard output. program is searched on PATH when it
// holds no "/". Standard error goes to /dev/null; standard input is empty.
// The wait ends when the program exits, even if something it started in the
// background still holds its output open; output is what was written by then.
// The program runs in a process group of its own: when it is still running
// after timeoutMs (0 or less: no limit), the whole group is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 30000);

// Starts a program without waiting for it, in a session of its own and not
// as a child of this process (nothing to reap). True when it was started;
// otherwise motivo, when given, says why in Portuguese ("programa não
// encontrado", "permissão negada"...).
bool StartDetached(const std::string& program, const std::vector<std::string>& args, std::string* motivo = nullptr);

// Keeps this process's memory (passwords, the station key, tokens) out of
// core files: the core size limit goes to 0 (soft and hard, so nothing the
// process runs can raise it again) and the process is made non-dumpable,
// which also keeps other processes of the same user from reading its memory
// through /proc or attaching to it. The process itself still reads its own
// /proc/self; the programs it starts are dumpable again after their exec.
// Empty when both took; otherwise what failed.
std::string DesligaDespejoDeMemoria();

// Keeps the heap's freed memory in the process instead of handing it back
// to the system after each document signed or printed and faulting it in
// again at the next: blocks under 4 MiB come from the heap and up to 32 MiB
// of its free top stays (the C library's thresholds, fixed). The cost is
// the memory held after a peak: up to 32 MiB of free top, and the free
// blocks under what is still in use, which stay until
// DevolveMemoriaLiberada. Called once at start; false when the C library
// refused either setting (as a sanitizer's allocator does: its own rules
// then hold).
bool MantemMemoriaLiberada();

// Hands the heap's free memory back to the system, the free blocks under
// what is still in use too: called once a large peak is over (the
// catalogue load of the daily rebuild), so the process does not keep it
// for the rest of the day. True when some memory went back. The next
// document signed takes its working memory again once.
bool DevolveMemoriaLiberada();

}  // namespace pdv
