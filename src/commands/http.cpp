/*
 * Hands out an empty command list for this family.
 */
#include "lib/command_families.h"

namespace tolvek::commands {
std::span<const CommandEntry> http_commands() { return {}; }
}  // namespace tolvek::commands
