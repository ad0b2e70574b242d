/*
 * Wraps an OpenSSL EVP digest context. The constructor sets it up for SHA-256, update feeds in
 * bytes, and hex finalizes the digest and writes each byte as two lower-case hexadecimal digits.
 */
#include "util/sha256.h"

#include <openssl/evp.h>

#include "util/rejection.h"

namespace tolvek {
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
    // Frees a context that was allocated but failed to initialize; EVP_MD_CTX_free does nothing on
    // null, which covers a failed allocation as well.
    EVP_MD_CTX_free(ctx_);
    throw Rejection("SHA-256 is unavailable");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1) throw Rejection("SHA-256 failed");
}

std::string Sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, md, &len) != 1) throw Rejection("SHA-256 failed");
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(digits[md[i] >> 4]);
    out.push_back(digits[md[i] & 15]);
  }
  return out;
}
}  // namespace tolvek
