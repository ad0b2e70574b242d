/*
 * Validates and repairs UTF-8 byte by byte. One helper, `valid_seq`, checks the sequence at a
 * position and, when it is invalid, says how many bytes to skip. The lossy decoder, the validator,
 * the single-sequence query and the boundary search all rest on it. The ranges follow UTF-8's own
 * rules, so overlong forms, surrogates and code points above U+10FFFF are rejected.
 */
#include "util/utf8.h"

#include <cstdint>

#include "util/swar.h"

namespace tolvek {
namespace {
// Length of a valid sequence at s[i], or 0 with `bad` = bytes of the maximal invalid prefix.
std::size_t valid_seq(std::string_view s, std::size_t i, std::size_t& bad) {
  // Bytes below 0x80 are whole characters. 0xC0, 0xC1, 0xF5 and up, and lone continuation bytes
  // all fall to the else branch with one bad byte.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Only the second byte gets the narrowed range: after E0 it must be at least A0, and after ED
    // at most 9F, which keeps out surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  // For input E2 82 at the end of the text, k reaches 2 and hits the end, so bad = 2 and both
  // bytes become a single replacement.
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (k == need + 1) return need + 1;
  bad = k;
  return 0;
}
}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_seq(s, i, bad);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // This is U+FFFD in UTF-8. Skipping `bad` bytes makes a truncated but well-begun sequence
      // cost one replacement, not one per byte.
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII go eight bytes at a time.
    if (i + 8 <= s.size() && !swar::any_high(swar::load(s.data() + i))) {
      i += 8;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t n = valid_seq(s, i, bad);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::size_t valid_utf8_sequence(std::string_view s, std::size_t at) {
  std::size_t bad = 0;
  return at < s.size() ? valid_seq(s, at, bad) : 0;
}

// Backs up over continuation bytes (10xxxxxx) to the lead byte. For "é" (C3 A9) at 1 it returns 0,
// and at or past the end it returns s.size().
std::size_t utf8_boundary(std::string_view s, std::size_t at) {
  if (at >= s.size()) return s.size();
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}
}  // namespace tolvek
