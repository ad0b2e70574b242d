#pragma once
// A fast reader for well-formed JSON text, used by the argument reader ahead of
// nlohmann's parser. It accepts no more than nlohmann does and builds the same
// DOM; on anything it does not plainly accept it gives up, and the caller reads
// the text again with nlohmann's parser, which explains the error.
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "util/json.h"

namespace tolvek {
// (the object, key) for every key that an object carried twice. The object is named by its
// member map, which stays where it is when the value holding it moves, so no path is kept per
// level and a deeply nested text costs memory in proportion to its size.
using RepeatedKeys = std::set<std::pair<const json::object_t*, std::string>>;

// True with `value` and `repeated` filled (a repeated key keeps its last value); false otherwise.
bool read_json_fast(std::string_view text, json& value, RepeatedKeys& repeated);

}  // namespace tolvek
