#pragma once
// Pieces of the file-dialog commands that are worth testing on their own.
#include <optional>
#include <string>

#include "util/json.h"

namespace tolvek::commands {
// Bytes that save_file writes: base64-decoded when asked and valid, else the text itself.
std::string save_file_bytes(const std::string& content, bool decode);
// Writes (create or truncate, 0666 & ~umask) and builds save_file's answer.
json write_saved_file(const std::string& path, const std::string& bytes);
}  // namespace tolvek::commands
