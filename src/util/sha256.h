#pragma once
// Incremental SHA-256 (OpenSSL), written as 64 lower-case hexadecimal digits.
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tolvek {
class Sha256 {
 public:
  Sha256();  // throws Rejection("SHA-256 is unavailable")
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);  // throws Rejection("SHA-256 failed")
  std::string hex();                    // ends the digest; throws Rejection("SHA-256 failed")

 private:
  evp_md_ctx_st* ctx_;
};
}  // namespace tolvek
