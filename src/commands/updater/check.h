#pragma once
// Update checks, the download task and the restart, as the commands and setup use them.
#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "util/json.h"

namespace tolvek::updater {

// One check with its two events: {"upToDate": true}, an UpdateInfo or {"error": text};
// throws Rejection with the set-up text when the updater cannot be set up.
Task<json> run_update_check(platform::Shell& shell, Runtime& rt);

// The first check after start-up; a build without an update public key stays silent.
Task<void> startup_update_check(platform::Shell& shell, Runtime& rt);

}  // namespace tolvek::updater
