#pragma once
// The one JSON writer: every object leaves the native side with its keys in
// ascending byte order (nlohmann's default object is an ordered std::map).
#include <nlohmann/json.hpp>
#include <string>

namespace tolvek {
using json = nlohmann::json;

// Compact text; invalid UTF-8 inside strings is replaced by U+FFFD.
std::string write_json(const json& value);
}  // namespace tolvek
