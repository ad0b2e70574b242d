/*
 * Registers no commands: this family's command list is empty.
 */
#include "lib/command_families.h"

namespace tolvek::commands {
std::span<const CommandEntry> oauth2_commands() { return {}; }
}  // namespace tolvek::commands
