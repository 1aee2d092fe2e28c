#pragma once
// A flag of a screen held while an operation runs, and set the other way
// however the operation ends: a return on any path, a failure, an
// exception. A button disabled while its operation works
// (TDuranteOperacao ok(OkHabilitado, false)) is usable again after it; a
// busy mark (TDuranteOperacao ocupado(ocupado_, true)) is cleared.

namespace pdv {

class TDuranteOperacao {
public:
    TDuranteOperacao(bool& flag, bool durante) : flag_(flag), depois_(!durante) { flag_ = durante; }
    ~TDuranteOperacao() { flag_ = depois_; }
    TDuranteOperacao(const TDuranteOperacao&) = delete;
    TDuranteOperacao& operator=(const TDuranteOperacao&) = delete;

private:
    bool& flag_;
    bool depois_;
};

}  // namespace pdv
