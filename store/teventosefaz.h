#pragma once
// What the local database keeps of an event that SEFAZ registered (the
// fields of the event's return record that the issuing hands over).
#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace pdv {

struct TEventoSefaz {
    std::string chNFe;  // access key of the document
    std::string nProt;  // protocol number of the event
    std::string tpEvento;  // event type code of the national layout ("110111")
    DateTime dhRegEvento;  // when SEFAZ registered it
    std::int32_t nSeqEvento = 0;
    std::string verAplic;  // SEFAZ application version
    std::int32_t cOrgao = 0;  // authority code
    std::int32_t cStat = 0;  // status code of the answer
};

}  // namespace pdv
