#pragma once
// The SEFAZ status service on a fiscal component of its own, so that a
// thread other than the one that issues can ask whether SEFAZ answers
// again: Prepara copies the station component's settings (certificate,
// state, environment, services list, CA and time-outs) on the thread that
// owns that component; EmOperacao then runs on one other thread at a time,
// sharing nothing with the station's component.
#include <memory>
#include <string>

namespace pdv {

class TVIRiNFe;

class TStatusSefazAparte {
public:
    TStatusSefazAparte();
    ~TStatusSefazAparte();
    TStatusSefazAparte(const TStatusSefazAparte&) = delete;
    TStatusSefazAparte& operator=(const TStatusSefazAparte&) = delete;

    // The settings of the station's component as they are now; no file is
    // saved by the copy.
    void Prepara(TVIRiNFe& estacao);
    // True when SEFAZ answers that the service is in operation (107);
    // motivo takes its answer or the failure's text.
    bool EmOperacao(std::string& motivo);

private:
    std::unique_ptr<TVIRiNFe> nfe_;
};

}  // namespace pdv
