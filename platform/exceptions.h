#pragma once

#include <stdexcept>
#include <string>

namespace pdv {

// Base of the exceptions raised by the program's own fiscal and device
// layers; callers that turn failures into status texts catch this class.
class EVIRiException : public std::runtime_error {
public:
    explicit EVIRiException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pdv
