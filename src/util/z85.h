#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvek::z85 {
// ZeroMQ Z85; the input length must be a multiple of 4.
std::optional<std::string> encode(std::string_view bytes);
}
