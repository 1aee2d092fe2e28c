#pragma once
// The machine's time zone (TZ) set for one test and given back as the
// launcher set it, whatever way the test ends.
#include <cstdlib>
#include <ctime>
#include <string>

namespace pdv::testing {

class ZonaDoSistema {
public:
    explicit ZonaDoSistema(const char* tz) {
        if (const char* antes = std::getenv("TZ"))
            anterior_ = antes;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZonaDoSistema() {
        setenv("TZ", anterior_.c_str(), 1);
        tzset();
    }
    ZonaDoSistema(const ZonaDoSistema&) = delete;
    ZonaDoSistema& operator=(const ZonaDoSistema&) = delete;

private:
    std::string anterior_ = "America/Sao_Paulo";
};

}  // namespace pdv::testing
