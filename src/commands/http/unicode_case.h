#pragma once
// Full Unicode case mapping (one code point may become several, "ß" -> "SS"),
// without context rules. Input is UTF-8; invalid bytes are kept as they are.
#include <string>
#include <string_view>

namespace tolvek::http {
std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);
}  // namespace tolvek::http
