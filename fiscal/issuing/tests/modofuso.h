#pragma once
// The process-wide time-zone mode of the fiscal dates, held for one test.

#include "fiscal/codes/pcnauxiliardatas.h"
#include "platform/timezone.h"

namespace pdv::teste {

// The process-wide time-zone mode set to the states' rules for the life of
// the object, and given back as it was found: a test that reads dates in
// the states' offsets leaves the next test the machine's.
class ModoFusoPCN {
public:
    ModoFusoPCN() : anterior_(pcnAuxiliar::TimeZoneConf().ModoDeteccao()) {
        pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    }
    ~ModoFusoPCN() { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(anterior_); }
    ModoFusoPCN(const ModoFusoPCN&) = delete;
    ModoFusoPCN& operator=(const ModoFusoPCN&) = delete;

private:
    TTimeZoneModoDeteccao anterior_;
};

}  // namespace pdv::teste
