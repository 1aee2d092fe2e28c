#pragma once
// Gzip (and zlib) decompression with a bound on the unpacked size, so that a
// small hostile input cannot expand without limit.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pdv {

class GzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The unpacked text of a gzip or zlib stream. Throws GzipError for a damaged
// or truncated stream and for one that unpacks to more than maxBytes.
std::string GunzipLimited(std::string_view packed, std::size_t maxBytes);

// Gzip-packs the text (used by the simulators and tests).
std::string Gzip(std::string_view text);

}  // namespace pdv
