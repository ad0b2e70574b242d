#pragma once
// The one JSON writer: every object leaves the native side with its keys in
// ascending byte order (nlohmann's default object is an ordered std::map).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tolvek {
using json = nlohmann::json;

// Compact text; invalid UTF-8 inside strings is replaced by U+FFFD.
std::string write_json(const json& value);

// A long string value taken out of a document: where it stood, as a JSON array of the keys and
// indices from the root, and its text (invalid UTF-8 replaced).
struct LiftedString {
  std::string path;
  std::string text;
};

// The same text, except that each string value longer than `above` bytes is written as null and
// appended to `lifted` in document order, so that it can travel beside the document unescaped.
std::string write_json(const json& value, std::size_t above, std::vector<LiftedString>& lifted);
}  // namespace tolvek
