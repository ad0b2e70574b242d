#pragma once
// The characters that an HTTP token may hold (a method, a header name): letters, digits
// and !#$%&'*+-.^_`|~. One table, for the request engine and the WebSocket handshake alike.
#include <array>
#include <string_view>

namespace tolvek {

inline constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (unsigned char c : std::string_view("!#$%&'*+-.^_`|~")) t[c] = true;
  return t;
}();

constexpr bool is_token_char(unsigned char c) { return kTokenChars[c]; }

}  // namespace tolvek
