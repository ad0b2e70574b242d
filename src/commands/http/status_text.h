#pragma once
#include <string_view>

namespace tolvek::http {
// The registered reason phrase of an HTTP status code, or "" for a code without one.
std::string_view status_text(long code);
}  // namespace tolvek::http
