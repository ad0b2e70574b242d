/*
 * Upper- or lower-cases UTF-8 text. ASCII letters are shifted by 32; other valid sequences are
 * looked up by code point in a table from the included file, and their mapped UTF-8 text is
 * appended. Bytes of invalid sequences are copied one at a time. lower_bound needs each table
 * sorted by cp, ascending.
 */
#include "commands/http/unicode_case.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tolvek::http {
namespace {

struct CaseMapping {
  std::uint32_t cp;
  const char* mapped;
};

#include "commands/http/unicode_case_tables.inc"

// Length of the UTF-8 sequence at `s[i]` and its code point; 0 when it is not a valid sequence.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  // Lead bytes C0, C1 and F5 and above always encode overlong or out-of-range values, so they are
  // refused here.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values above 10FFFF: E0 80 80 decodes to 0, below
  // 0x800, so it returns 0.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return len;
}

std::string map_case(std::string_view text, std::span<const CaseMapping> table, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (upper && c >= 'a' && c <= 'z')
        out.push_back(static_cast<char>(c - 32));
      else if (!upper && c >= 'A' && c <= 'Z')
        out.push_back(static_cast<char>(c + 32));
      else
        out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = decode_at(text, i, cp);
    if (len == 0) {
      // Only the bad lead byte is copied; decoding starts again at the next byte.
      out.push_back(text[i]);
      ++i;
      continue;
    }
    auto it = std::lower_bound(table.begin(), table.end(), cp,
                               [](const CaseMapping& m, std::uint32_t v) { return m.cp < v; });
    // The mapped text is appended whole, so the output length can differ from the input's.
    if (it != table.end() && it->cp == cp)
      out += it->mapped;
    else
      out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::string unicode_upper(std::string_view text) { return map_case(text, kUpper, true); }
std::string unicode_lower(std::string_view text) { return map_case(text, kLower, false); }

}  // namespace tolvek::http
