/*
 * Gives each outcome code its enumerator's name and streams a status as that name, a mark for a
 * remark, and the quoted text.
 */
#include "platform/status.h"

namespace pdv {

const char* OutcomeName(Outcome code) {
    switch (code) {
        case Outcome::Ok:
            return "Ok";
        case Outcome::Offline:
            return "Offline";
        case Outcome::Refused:
            return "Refused";
        case Outcome::DataError:
            return "DataError";
        case Outcome::Failure:
            return "Failure";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "?";
}

std::ostream& operator<<(std::ostream& os, const Status& s) {
    return os << OutcomeName(s.code()) << (s.aviso() ? " (aviso)" : "") << ": \"" << s.text() << '"';
}

}  // namespace pdv
