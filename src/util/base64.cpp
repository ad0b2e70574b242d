#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tolvek::base64 {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

// Each symbol's 6 bits already shifted into its place in a 24-bit group; an
// invalid symbol sets bit 31 so that one test covers a whole group.
constexpr std::array<std::array<uint32_t, 256>, 4> make_shifted() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 256; ++c)
      t[k][c] = kTable[c] < 0 ? 0x80000000u : static_cast<uint32_t>(kTable[c]) << (18 - 6 * k);
  return t;
}
constexpr auto kShifted = make_shifted();

// Two output symbols for every 12-bit value.
constexpr std::array<uint16_t, 4096> make_pairs() {
  std::array<uint16_t, 4096> t{};
  for (int v = 0; v < 4096; ++v) {
    const auto hi = static_cast<unsigned char>(kAlphabet[v >> 6]), lo = static_cast<unsigned char>(kAlphabet[v & 63]);
    // Stored in memory order: the first symbol at the lower address.
    t[v] = static_cast<uint16_t>(hi | (lo << 8));
  }
  return t;
}
constexpr auto kPairs = make_pairs();

DecodeError invalid_symbol(unsigned char c, std::size_t off) {
  return {"Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(off) + "."};
}
}  // namespace

std::size_t encoded_size(std::size_t n) { return (n + 2) / 3 * 4; }

std::string encode(std::string_view in) {
  std::string out;
  out.resize(encoded_size(in.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t i = 0, o = 0;
  char* q = out.data();
  for (; i + 3 <= in.size(); i += 3, o += 4) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    const uint16_t a = kPairs[v >> 12], b = kPairs[v & 0xFFF];
    std::memcpy(q + o, &a, 2);
    std::memcpy(q + o + 2, &b, 2);
  }
  const std::size_t rest = in.size() - i;
  if (rest) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (rest == 2) v |= uint32_t{p[i + 1]} << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

namespace {
// Checks and decodes in one pass; false for any text that is not plainly valid,
// which the exact path then explains.
bool decode_fast(std::string_view in, std::string& out) {
  const std::size_t n = in.size();
  if (n % 4) return false;
  std::size_t pad = 0;
  while (pad < 2 && pad < n && in[n - 1 - pad] == '=') ++pad;
  const std::size_t body = n - pad, full = pad ? n - 4 : n;
  out.resize(body / 4 * 3 + (pad ? 3 - pad : 0));
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  char* q = out.data();
  std::size_t o = 0;
  for (std::size_t i = 0; i < full; i += 4, o += 3) {
    const uint32_t v = kShifted[0][p[i]] | kShifted[1][p[i + 1]] | kShifted[2][p[i + 2]] | kShifted[3][p[i + 3]];
    if (v & 0x80000000u) return false;
    q[o] = static_cast<char>(v >> 16);
    q[o + 1] = static_cast<char>(v >> 8);
    q[o + 2] = static_cast<char>(v);
  }
  if (pad) {
    const std::size_t i = full;
    uint32_t v = kShifted[0][p[i]] | kShifted[1][p[i + 1]];
    if (pad == 1) v |= kShifted[2][p[i + 2]];
    // The bits below the last byte must be zero.
    if ((v & 0x80000000u) || (v & (pad == 1 ? 0xFFu : 0xFFFFu))) return false;
    q[o] = static_cast<char>(v >> 16);
    if (pad == 1) q[o + 1] = static_cast<char>(v >> 8);
  }
  return true;
}
}  // namespace

std::variant<std::string, DecodeError> decode(std::string_view in) {
  {
    std::string out;
    if (decode_fast(in, out)) return out;
  }
  const std::size_t n = in.size();
  // Padding may only close the text: at most two "=" at its very end.
  std::size_t pad = 0;
  while (pad < 2 && pad < n && in[n - 1 - pad] == '=') ++pad;
  const std::size_t body = n - pad;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (i < body && kTable[c] < 0) return invalid_symbol(c, i);
  }
  if (n % 4 == 1 && pad == 0) return DecodeError{"Invalid input length: " + std::to_string(n)};
  if (n % 4 != 0) return DecodeError{"Invalid padding"};
  if (pad && body % 4 < 2) {
    // "a===" or "===="-like: a padding byte where a symbol must stand.
    return invalid_symbol('=', body);
  }
  std::string out;
  out.reserve(body / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(kTable[static_cast<unsigned char>(in[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    const std::size_t last = body - 1;
    return DecodeError{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(in[last])) +
                       ", offset " + std::to_string(last) + "."};
  }
  return out;
}

std::optional<std::string> try_decode(std::string_view text) {
  auto r = decode(text);
  if (auto* s = std::get_if<std::string>(&r)) return std::move(*s);
  return std::nullopt;
}
}  // namespace tolvek::base64
