/*
 * Encodes bytes as Z85 text. Every 4 input bytes, read big-endian, become 5 base-85 digits, most
 * significant first.
 */
#include "util/z85.h"

#include <cstdint>

namespace tolvek::z85 {
namespace {
constexpr char kDigits[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::optional<std::string> encode(std::string_view in) {
  // Any length not divisible by 4 yields nullopt. Empty input gives an empty string, and 8 bytes
  // give 10 characters.
  if (in.size() % 4) return std::nullopt;
  std::string out;
  out.reserve(in.size() / 4 * 5);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  for (std::size_t i = 0; i < in.size(); i += 4) {
    uint32_t v = (uint32_t{p[i]} << 24) | (uint32_t{p[i + 1]} << 16) | (uint32_t{p[i + 2]} << 8) | p[i + 3];
    char group[5];
    // Fills the group from the right, so the last remainder taken lands first.
    for (int k = 4; k >= 0; --k) {
      group[k] = kDigits[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}
}  // namespace tolvek::z85
