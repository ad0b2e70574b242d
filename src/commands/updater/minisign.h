#pragma once
// minisign signatures: the public key and the signature arrive as base64 of their files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvek::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_sig{};
};

struct VerifyError {
  std::string text;
};

std::variant<PublicKey, VerifyError> parse_public_key(std::string_view base64_of_file);
std::variant<Signature, VerifyError> parse_signature(std::string_view base64_of_file);

// Nothing on success.
std::optional<VerifyError> verify(std::string_view message, const Signature& sig, const PublicKey& key);
// Parses both and verifies.
std::optional<VerifyError> verify(std::string_view message, std::string_view signature_b64,
                                  std::string_view public_key_b64);

inline constexpr std::string_view kWrongKeyText =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kBadSignatureText = "The signature verification failed";

}  // namespace tolvek::updater
