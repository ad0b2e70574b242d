#pragma once
// Long-lived background tasks started by setup.
#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace tolvek {
// Every 500 ms asks the main thread for the appearance; emits "system-appearance-changed" when it
// differs from the last one seen, or from an answer `get_system_theme` gave since the last look.
void start_appearance_watcher(Runtime& runtime, platform::Shell& shell, AppState& state, bool last_seen_dark);
// Once, 2 s after setup: the artifact store's scan, which emits "artifact:disk-scan".
void start_artifact_disk_scan(Runtime& runtime, platform::Shell& shell);
// Once, 5 s after setup; the update checks hook in here.
void start_startup_update_check(Runtime& runtime, platform::Shell& shell);
}  // namespace tolvek
