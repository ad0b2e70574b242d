#pragma once
// The one start-up scan of the artifact store: which artifacts exist on disk.
#include <string>
#include <vector>

#include "core/runtime.h"
#include "platform/shell.h"

namespace tolvek {

// Names found at the third level of the store, in listing order. Never creates
// the store; empty when it is missing or unreadable.
std::vector<std::string> scan_artifact_store();

// Waits 2 s on the runtime, then emits "artifact:disk-scan" with the names
// (nothing for an empty store). Runs once per call; setup calls it once.
void start_artifact_disk_scan(Runtime& runtime, platform::Shell& shell);

}  // namespace tolvek
