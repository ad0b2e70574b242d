#pragma once
// Standard base64 (A–Z a–z 0–9 + /, "=" padding) as it crosses the command bridge.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvek::base64 {
std::string encode(std::string_view bytes);
std::size_t encoded_size(std::size_t n);

struct DecodeError {
  std::string message;  // "Invalid symbol 33, offset 0.", "Invalid padding", ...
};
// Strict: length a multiple of 4, padding required, no stray bits in the last symbol.
std::variant<std::string, DecodeError> decode(std::string_view text);
std::optional<std::string> try_decode(std::string_view text);
}  // namespace tolvek::base64
