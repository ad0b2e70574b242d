/*
 * Draws bytes from OpenSSL's RAND_bytes and formats sixteen of them as a version 4 UUID.
 */
#include "util/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tolvek {
std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error(buf);
  }
  return out;
}

std::string uuid_v4() {
  auto b = random_bytes(16);
  // Sets the version nibble to 4 and the top two variant bits to 10. Hyphens before bytes 4, 6, 8
  // and 10 give groups of 8-4-4-4-12 digits.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto c = static_cast<unsigned char>(b[i]);
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}
}  // namespace tolvek
