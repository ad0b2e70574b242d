/*
 * Builds one request client's TLS trust store and client identity from PEM files, then installs
 * them on each OpenSSL context through apply. The system's roots are read once from the default
 * certificate file, or from the path named by its environment variable, into a process-wide store.
 * build_tls_settings shares that store by reference count when the request adds no roots, and
 * otherwise builds a new store holding the system roots plus the extra ones. parse_pem,
 * read_file_nonblocking and the decode helpers turn files into X509 and EVP_PKEY objects, which
 * TlsSettings owns and frees in its destructor.
 */
#include "commands/http/tls_config.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <variant>

#include "util/base64.h"
#include "util/fd_io.h"
#include "util/rejection.h"

namespace tolvek::http {
namespace {

// TRUSTED_FIRST prefers store certificates while building a chain, and PARTIAL_CHAIN lets a
// certificate that is not self-signed act as the anchor when it is in the store.
constexpr unsigned long kStoreFlags = X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN;

// Throws straight away, so callers free any OpenSSL objects they hold before calling it.
[[noreturn]] void builder_error() { throw Rejection("builder error"); }

// Strips spaces, tabs and CR from both ends, so CRLF files and indented markers still match.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The system's roots, parsed once per process and never re-read.
struct SystemRoots {
  std::vector<X509*> certs;
  X509_STORE* store = nullptr;
};

// Set only after the shared store exists; system_roots_loaded reads it to tell whether building
// settings would still have to read the roots file.
std::atomic<bool> g_roots_loaded{false};

const SystemRoots& system_roots() {
  // A function-local static is initialised once even under concurrent first calls; the object is
  // never deleted, so stores shared from it stay valid.
  static SystemRoots* roots = [] {
    auto* r = new SystemRoots;
    const char* env = std::getenv(X509_get_default_cert_file_env());
    // An empty environment value counts as unset.
    const char* file = env && *env ? env : X509_get_default_cert_file();
    // When the file cannot be opened or parsed, certs stays empty and an empty store is still
    // created.
    if (BIO* bio = BIO_new_file(file, "r")) {
      if (STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr)) {
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
          X509_INFO* info = sk_X509_INFO_value(infos, i);
          if (info->x509) {
            // Takes its own reference before pop_free frees the X509_INFO entries along with their
            // certificates.
            X509_up_ref(info->x509);
            r->certs.push_back(info->x509);
          }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
      }
      BIO_free(bio);
    }
    r->store = X509_STORE_new();
    // The store takes its own references, and r->certs keeps its own for copying into per-request
    // stores.
    for (X509* c : r->certs) X509_STORE_add_cert(r->store, c);
    X509_STORE_set_flags(r->store, kStoreFlags);
    g_roots_loaded.store(true);
    return r;
  }();
  return *roots;
}

X509* decode_certificate(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  // d2i_X509 advances p; stopping short of the end means trailing bytes, so the input is not
  // exactly one certificate.
  if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(x);
    return nullptr;
  }
  return x;
}

EVP_PKEY* decode_key(const PemBlock& block) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.der.data());
  const long n = static_cast<long>(block.der.size());
  // Traditional labels decode as their key type; any other label (callers pass only is_key_label
  // ones) is read as unencrypted PKCS#8.
  if (block.label == "RSA PRIVATE KEY") return d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, n);
  if (block.label == "EC PRIVATE KEY") return d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, n);
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, n);
  if (!info) return nullptr;
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  PKCS8_PRIV_KEY_INFO_free(info);
  return key;
}

bool is_key_label(const std::string& label) {
  return label == "RSA PRIVATE KEY" || label == "PRIVATE KEY" || label == "EC PRIVATE KEY";
}

}  // namespace

bool system_roots_loaded() { return g_roots_loaded.load(); }

std::optional<std::vector<PemBlock>> parse_pem(std::string_view text) {
  std::vector<PemBlock> out;
  bool inside = false;
  std::string label, b64;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!inside) {
      // The markers "-----BEGIN " (11 chars) and "-----" (5) leave a label of size-16: "-----BEGIN
      // CERTIFICATE-----" has 27 chars, giving the 11-char "CERTIFICATE". Lines outside a section
      // are skipped.
      if (line.starts_with("-----BEGIN ") && line.ends_with("-----") && line.size() >= 16) {
        inside = true;
        label.assign(line.substr(11, line.size() - 16));
        b64.clear();
      }
      continue;
    }
    if (line.starts_with("-----END ")) {
      // An END line must be "-----END " (9) plus the same label plus "-----" (5): 25 chars for
      // CERTIFICATE.
      if (line.size() != label.size() + 14 || line.substr(9, label.size()) != label || !line.ends_with("-----"))
        return std::nullopt;
      auto der = base64::decode(b64);
      if (std::holds_alternative<base64::DecodeError>(der)) return std::nullopt;
      out.push_back({label, std::get<std::string>(std::move(der))});
      inside = false;
      continue;
    }
    for (char c : line)
      if (c != ' ' && c != '\t') b64.push_back(c);
  }
  // Text that ends inside a section is refused; empty text yields an empty list.
  if (inside) return std::nullopt;
  return out;
}

std::optional<std::string> read_file_nonblocking(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then refuses anything but a
  // regular file before a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  const int err = read_to_end(fd, out);
  ::close(fd);
  // Any read failure becomes nullopt; the error value is not passed on.
  if (err) return std::nullopt;
  return out;
}

TlsSettings::~TlsSettings() {
  // store_ is either the settings' own store or one reference on the shared system store.
  if (store_) X509_STORE_free(store_);
  for (X509* x : chain_) X509_free(x);
  if (key_) EVP_PKEY_free(key_);
}

bool TlsSettings::apply(SSL_CTX* ctx) const {
  // The trust store is installed only when verifying; set1 adds a reference, so store_ keeps its
  // own.
  if (verify_ && store_ && SSL_CTX_set1_verify_cert_store(ctx, store_) != 1) return false;
  if (key_) {
    STACK_OF(X509)* rest = sk_X509_new_null();
    if (!rest) return false;
    // chain_ is non-empty whenever key_ is set; the leaf goes separately and the rest in a
    // temporary stack whose free leaves the certificates alone.
    for (std::size_t i = 1; i < chain_.size(); ++i) sk_X509_push(rest, chain_[i]);
    const int ok = SSL_CTX_use_cert_and_key(ctx, chain_[0], key_, rest, 1);
    sk_X509_free(rest);
    if (ok != 1) return false;
  }
  return true;
}

// Entries are processed in order, and a later usable cert/key pair replaces the earlier identity.
// Missing files, or a pair without a certificate or key, are skipped; an undecodable certificate
// or a key that does not match its leaf throws.
std::shared_ptr<const TlsSettings> build_tls_settings(const std::vector<ClientCertificate>& applicable, bool verify) {
  std::shared_ptr<TlsSettings> s(new TlsSettings);
  s->verify_ = verify;
  std::vector<X509*> extra;
  // Frees the extra roots on every exit, including throws; stores built from them hold their own
  // references.
  struct Guard {
    std::vector<X509*>& v;
    ~Guard() {
      for (X509* x : v) X509_free(x);
    }
  } guard{extra};

  for (const auto& entry : applicable) {
    if (entry.caPath) {
      if (auto text = read_file_nonblocking(*entry.caPath)) {
        auto blocks = parse_pem(*text);
        // An unreadable CA file is skipped, but one that is readable and not valid PEM throws.
        if (!blocks) builder_error();
        for (const auto& b : *blocks) {
          if (b.label != "CERTIFICATE") continue;
          X509* x = decode_certificate(b.der);
          if (!x) builder_error();
          extra.push_back(x);
        }
      }
    }
    if (entry.certPath && entry.keyPath) {
      auto cert = read_file_nonblocking(*entry.certPath);
      auto key = read_file_nonblocking(*entry.keyPath);
      if (!cert || !key) continue;
      // The newline keeps a cert file with no final newline from gluing its END line to the key's
      // BEGIN line.
      auto blocks = parse_pem(*cert + "\n" + *key);
      if (!blocks) continue;
      std::vector<const PemBlock*> certs;
      const PemBlock* last_key = nullptr;
      bool other = false;
      for (const auto& b : *blocks) {
        if (b.label == "CERTIFICATE")
          certs.push_back(&b);
        else if (is_key_label(b.label))
          last_key = &b;
        else
          other = true;
      }
      // Any block that is neither a certificate nor a key makes the whole pair be skipped.
      if (other || certs.empty() || !last_key) continue;
      std::vector<X509*> chain;
      for (const PemBlock* b : certs) {
        X509* x = decode_certificate(b->der);
        if (!x) {
          for (X509* c : chain) X509_free(c);
          builder_error();
        }
        chain.push_back(x);
      }
      EVP_PKEY* pkey = decode_key(*last_key);
      // The leaf must carry the public half of the chosen key.
      if (!pkey || X509_check_private_key(chain[0], pkey) != 1) {
        if (pkey) EVP_PKEY_free(pkey);
        for (X509* c : chain) X509_free(c);
        builder_error();
      }
      for (X509* x : s->chain_) X509_free(x);
      if (s->key_) EVP_PKEY_free(s->key_);
      s->chain_ = std::move(chain);
      s->key_ = pkey;
    }
  }

  const SystemRoots& roots = system_roots();
  if (extra.empty()) {
    // With no extra roots, the shared store gets one more reference and extra_roots_ stays 0.
    X509_STORE_up_ref(roots.store);
    s->store_ = roots.store;
  } else {
    X509_STORE* store = X509_STORE_new();
    if (!store) builder_error();
    for (X509* c : roots.certs) X509_STORE_add_cert(store, c);
    for (X509* c : extra) X509_STORE_add_cert(store, c);
    X509_STORE_set_flags(store, kStoreFlags);
    s->store_ = store;
    s->extra_roots_ = extra.size();
  }
  return s;
}

}  // namespace tolvek::http
