#pragma once
// One table per command family; the dispatcher merges them at start-up.
#include <span>

#include "core/command.h"

namespace tolvek::commands {
std::span<const CommandEntry> window_commands();
std::span<const CommandEntry> files_commands();
std::span<const CommandEntry> http_commands();
std::span<const CommandEntry> artifacts_commands();
std::span<const CommandEntry> graphql_ws_commands();
std::span<const CommandEntry> oauth2_commands();
std::span<const CommandEntry> git_commands();
std::span<const CommandEntry> keychain_commands();
std::span<const CommandEntry> updater_commands();
}  // namespace tolvek::commands
