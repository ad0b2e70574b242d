#pragma once
// The release feed: its address, and what its document offers this platform.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvek::updater {

inline constexpr std::string_view kFeedPath = "/releases/{{target}}/{{arch}}/latest.json";
inline constexpr std::string_view kEndpointMissingText =
    "Updater endpoint is missing. Set DO_SPACES_CDN_URL environment variable at runtime or build time.";
inline constexpr std::string_view kInsecureText =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoPublicKeyText =
    "This build has no update public key, so it has no update source.";

struct SetupError {
  std::string text;
};

// The feed address with its two placeholders as written. `env` is DO_SPACES_CDN_URL when the
// process has it (an empty value included); otherwise `builtin` is used.
std::variant<std::string, SetupError> feed_address(const std::optional<std::string>& env, std::string_view builtin);

// The placeholders filled in on the text.
std::string fill_placeholders(std::string_view address, std::string_view target, std::string_view arch);

// DO_SPACES_CDN_URL read afresh; nullopt when absent or not valid UTF-8.
std::optional<std::string> feed_base_from_environment();

struct Offer {
  std::string version;
  std::optional<std::string> notes;
  std::string url, signature;
};

struct CheckError {
  std::string text;
};

// The feed's answer: nothing newer (nullopt), an offer, or why it could not be read.
std::variant<std::optional<Offer>, CheckError> read_feed(std::string_view document, std::string_view running_version,
                                                         std::string_view platform_key);

}  // namespace tolvek::updater
