#pragma once
#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace tolvek {
// Runs once on the main thread after the window "main" exists. Throws on a step
// that must not fail (menu bar, showing the window).
void setup(platform::Shell& shell, Runtime& runtime, AppState& state);
}  // namespace tolvek
