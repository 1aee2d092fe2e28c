#pragma once

#include <string>
#include <string_view>

namespace pdv {

// MD5 of the bytes, as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view data);

// Standard Base64 with padding.
std::string Base64Encode(std::string_view data);
// Standard Base64; characters outside the alphabet (blanks, line breaks) are
// skipped; padding is optional. A length that cannot be decoded gives false.
bool Base64Decode(std::string_view text, std::string& out);

// A new random (version 4) GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// in upper case. Throws std::runtime_error when no random bytes are available.
std::string CreateGUIDString();

}  // namespace pdv
