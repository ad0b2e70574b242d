/*
 * Registers no commands: this family's command list is empty.
 */
#include "lib/command_families.h"

namespace tolvek::commands {
std::span<const CommandEntry> updater_commands() { return {}; }
}  // namespace tolvek::commands
