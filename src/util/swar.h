#pragma once
// Eight bytes at a time: tests that let long runs of plain text be skipped
// without looking at each byte. Each is exact for the word as a whole.
#include <cstdint>
#include <cstring>

namespace tolvek::swar {
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

inline std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline bool any_high(std::uint64_t w) { return w & kHigh; }
inline bool has_byte(std::uint64_t w, unsigned char b) {
  const std::uint64_t v = w ^ (kOnes * b);
  return (v - kOnes) & ~v & kHigh;
}
// Some byte below `n` (n <= 0x80).
inline bool has_below(std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHigh; }
// A control character, a quote or a backslash: what a JSON string must escape.
inline bool has_json_special(std::uint64_t w) { return has_below(w, 0x20) | has_byte(w, '"') | has_byte(w, '\\'); }
}  // namespace tolvek::swar
