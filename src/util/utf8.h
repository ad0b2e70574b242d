#pragma once
#include <string>
#include <string_view>

namespace tolvek {
// Decodes bytes as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Length of the valid UTF-8 sequence that starts at `at`; 0 when none does.
std::size_t valid_utf8_sequence(std::string_view bytes, std::size_t at);
// Length of the longest prefix of `bytes` that ends on a character boundary (<= bytes.size()).
std::size_t utf8_boundary(std::string_view bytes, std::size_t at);
}  // namespace tolvek
