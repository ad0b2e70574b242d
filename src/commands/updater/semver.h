#pragma once
// Semantic versions (2.0.0): parsing and precedence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  // Build metadata is parsed and ignored for precedence.
};

// Strict: no "v" prefix, no leading zeros, exactly three numbers.
std::optional<Version> parse_version(std::string_view text);

// <0, 0, >0 in precedence order.
int compare(const Version& a, const Version& b);

}  // namespace tolvek::updater
