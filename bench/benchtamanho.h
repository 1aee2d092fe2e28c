#pragma once
// The size a benchmark runs at: its own, or a tiny one when the environment
// names PDV_BENCH_PEQUENO (the smoke run of scripts/test, which only keeps
// every benchmark running to its end; its figures mean nothing).

#include <cstdlib>

namespace pdv::bench {

inline int Tamanho(int normal, int pequeno) {
    const char* v = std::getenv("PDV_BENCH_PEQUENO");
    return v != nullptr && *v != '\0' && *v != '0' ? pequeno : normal;
}

}  // namespace pdv::bench

#include <ctime>

#include <sys/resource.h>

namespace pdv::bench {

// The processor time of the calling thread, in seconds: ratios measured with
// it on a shared machine are of the work done, not of the waits for a
// processor.
inline double SegundosDeCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The minor page faults of the calling thread so far: each is a page of
// memory the kernel handed the process (again) as it was first touched.
inline long FaltasDePagina() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

}  // namespace pdv::bench

#include <algorithm>
#include <chrono>
#include <vector>

namespace pdv::bench {

// The seconds between two instants of the steady clock.
inline double Segundos(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The median of the times (the upper one of an even count); 0 for none.
inline double Mediana(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace pdv::bench
