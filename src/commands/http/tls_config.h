#pragma once
// Trust roots and client identity of one request's client. The system's roots
// are parsed once per process; each request gets its own verification store
// only when it adds roots of its own.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/http/payload.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;
typedef struct evp_pkey_st EVP_PKEY;

namespace tolvek::http {

struct PemBlock {
  std::string label;  // "CERTIFICATE", "PRIVATE KEY", ...
  std::string der;
};
// Every BEGIN/END section of `text` in order; nullopt when a section is unterminated,
// its END label differs, or its body is not base64.
std::optional<std::vector<PemBlock>> parse_pem(std::string_view text);

class TlsSettings {
 public:
  ~TlsSettings();
  TlsSettings(const TlsSettings&) = delete;
  TlsSettings& operator=(const TlsSettings&) = delete;

  bool verify() const { return verify_; }
  bool has_identity() const { return key_ != nullptr; }
  std::size_t extra_root_count() const { return extra_roots_; }
  // Called for every TLS connection of the client (libcurl's SSL_CTX hook). False on failure.
  bool apply(SSL_CTX* ctx) const;

 private:
  friend std::shared_ptr<const TlsSettings> build_tls_settings(const std::vector<ClientCertificate>&, bool);
  TlsSettings() = default;
  bool verify_ = true;
  X509_STORE* store_ = nullptr;  // system roots (shared) or system + extra roots (own)
  std::size_t extra_roots_ = 0;
  std::vector<X509*> chain_;  // identity: leaf first
  EVP_PKEY* key_ = nullptr;
};

// Reads the applicable entries' files (blocking: run it on the blocking pool) and builds
// the settings; throws Rejection("builder error") when a root or the identity is unusable.
std::shared_ptr<const TlsSettings> build_tls_settings(const std::vector<ClientCertificate>& applicable, bool verify);

// True once the system's roots have been parsed (building settings without files then never blocks).
bool system_roots_loaded();

// Whole contents of a file, or nullopt when it cannot be read. A FIFO or device never blocks the read.
std::optional<std::string> read_file_nonblocking(const std::string& path);

}  // namespace tolvek::http
