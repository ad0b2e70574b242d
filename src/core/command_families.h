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

// The work some families do once in the background after start-up; setup says when.
// The artifact store: what killed processes left is removed, then "artifact:disk-scan" names the
// artifacts on disk (nothing for an empty store).
Task<void> artifacts_disk_scan(platform::Shell& shell, Runtime& runtime);
// The first update check; silent for a build without an update key.
Task<void> updater_startup_check(platform::Shell& shell, Runtime& runtime);
}  // namespace tolvek::commands
