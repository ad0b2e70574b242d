#pragma once
#include <string>

namespace tolvek {
// Bytes from the system's random source; throws std::runtime_error with its error text.
std::string random_bytes(std::size_t n);
// Version 4 UUID, hyphenated lower case.
std::string uuid_v4();
}  // namespace tolvek
