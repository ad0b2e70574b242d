#pragma once
#include <string>

namespace tolvek {
// "<system description> (os error N)", the one text for file-system and process errors.
std::string os_error_text(int errnum);
}  // namespace tolvek
