#pragma once
// The station's state of the moment as the parts of the sale road read it.
// Every value has one owner that keeps it current: the operator and till
// (the last login's answer, the till opening, the open sale's voucher) are
// the screens' shared state; the station number, printer and business date
// are the back-office client's station record; the version is the
// program's. The parts read it when they act and keep no copy of their own,
// so a new login, a reopened till or a turned business date reaches them
// without any refresh.
#include <cstdint>
#include <string>

#include "records/retag_login.h"
#include "platform/datetime.h"

namespace pdv {

class IEstacao {
public:
    virtual ~IEstacao() = default;

    // ---- The operator and till ----
    // The back office's answer of the last login (environment, drawer and
    // PIN-pad flags, the TEF store code, the rebuild request).
    virtual const TRetagLogin& Login() const = 0;
    // The operator's current till opening: its id (empty when none) and
    // date-time.
    virtual std::string IdAbertura() const = 0;
    virtual DateTime DataAbertura() const = 0;
    // The discount voucher applied to the open sale, 0 when none.
    virtual std::int64_t IdValeDesconto() const = 0;

    // ---- The station settings ----
    virtual std::int32_t NumPdv() const = 0;
    virtual std::string Impressora() const = 0;  // the printer setting; "PDF" prints to a file
    virtual DateTime DataMovimento() const = 0;  // the business date

    // ---- The program ----
    virtual std::int32_t VersaoMajor() const = 0;
    virtual std::int32_t VersaoMinor() const = 0;
    virtual std::int32_t VersaoBuild() const = 0;
};

}  // namespace pdv
