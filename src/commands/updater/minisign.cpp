/*
 * Parses minisign public keys and signatures, each given as base64 of the whole file, and checks
 * signatures with libsodium. The outer base64 is decoded to the file's text, split into lines, and
 * the key or signature lines are decoded a second time into fixed-size fields. verify first
 * compares key ids. It then checks the Ed25519 signature over the message, or over its BLAKE2b
 * digest, and last the global signature that binds the trusted comment. The three-argument verify
 * parses the key before the signature.
 */
#include "commands/updater/minisign.h"

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "util/base64.h"

namespace tolvek::updater {
namespace {

// sodium_init runs once per process through a function-local static, whose initialisation C++
// makes thread-safe.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Lines of a minisign file, "\r\n" or "\n", trailing empty lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Surrounding whitespace, such as a trailing newline, is trimmed before decoding.
std::variant<std::string, VerifyError> file_text(std::string_view b64, std::string_view what) {
  std::string trimmed(b64);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  std::size_t start = 0;
  while (start < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[start]))) ++start;
  auto decoded = base64::decode(std::string_view(trimmed).substr(start));
  if (auto* e = std::get_if<base64::DecodeError>(&decoded))
    return VerifyError{"The " + std::string(what) + " is not valid base64: " + e->message};
  return std::get<std::string>(std::move(decoded));
}

// nullopt means invalid base64, which every caller reports as a malformed file.
std::optional<std::string> decode_line(std::string_view line) { return base64::try_decode(line); }

}  // namespace

std::variant<PublicKey, VerifyError> parse_public_key(std::string_view b64) {
  auto text = file_text(b64, "public key");
  if (auto* e = std::get_if<VerifyError>(&text)) return *e;
  auto lines = lines_of(std::get<std::string>(text));
  // A key file has exactly a comment line and a key line.
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    return VerifyError{"The public key is not a minisign public key"};
  auto raw = decode_line(lines[1]);
  // 42 bytes = 2 algorithm bytes + 8 key id + 32 key; only the "Ed" algorithm is accepted.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return VerifyError{"The public key is not a minisign Ed25519 public key"};
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

std::variant<Signature, VerifyError> parse_signature(std::string_view b64) {
  auto text = file_text(b64, "signature");
  if (auto* e = std::get_if<VerifyError>(&text)) return *e;
  auto lines = lines_of(std::get<std::string>(text));
  constexpr std::string_view kTrusted = "trusted comment: ";
  // A signature file has exactly four lines: comment, signature, trusted comment, and global
  // signature.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return VerifyError{"The signature is not a minisign signature"};
  auto raw = decode_line(lines[1]);
  // 74 bytes = 2 algorithm bytes + 8 key id + 64 signature.
  if (!raw || raw->size() != 74) return VerifyError{"The signature is not a minisign signature"};
  Signature s;
  if (raw->compare(0, 2, "ED") == 0)
    s.prehashed = true;
  else if (raw->compare(0, 2, "Ed") != 0)
    return VerifyError{"The signature uses an unsupported algorithm"};
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.sig.data(), raw->data() + 10, 64);
  // Stored without its prefix; verify appends it to the signature bytes when checking the global
  // signature.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_line(lines[3]);
  if (!global || global->size() != 64) return VerifyError{"The signature is not a minisign signature"};
  std::memcpy(s.global_sig.data(), global->data(), 64);
  return s;
}

std::optional<VerifyError> verify(std::string_view message, const Signature& sig, const PublicKey& key) {
  if (!sodium_ready()) return VerifyError{"The signature library could not be initialised"};
  // The ids are compared before any cryptography, so a signature made with another key gets its
  // own message.
  if (sig.key_id != key.key_id) return VerifyError{std::string(kWrongKeyText)};
  int rc;
  if (sig.prehashed) {
    // crypto_generichash_BYTES_MAX is 64 bytes, so the unkeyed digest is BLAKE2b-512, matching the
    // "ED" form.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, sizeof digest);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_generichash_final(&st, digest, sizeof digest);
    rc = crypto_sign_verify_detached(sig.sig.data(), digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.sig.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data());
  }
  if (rc != 0) return VerifyError{std::string(kBadSignatureText)};
  // The trusted comment is bound to the signature by the global signature.
  std::string global_message(reinterpret_cast<const char*>(sig.sig.data()), sig.sig.size());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_sig.data(), reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return VerifyError{std::string(kBadSignatureText)};
  return std::nullopt;
}

std::optional<VerifyError> verify(std::string_view message, std::string_view signature_b64,
                                  std::string_view public_key_b64) {
  auto key = parse_public_key(public_key_b64);
  if (auto* e = std::get_if<VerifyError>(&key)) return *e;
  auto sig = parse_signature(signature_b64);
  if (auto* e = std::get_if<VerifyError>(&sig)) return *e;
  return verify(message, std::get<Signature>(sig), std::get<PublicKey>(key));
}

}  // namespace tolvek::updater
