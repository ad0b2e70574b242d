#pragma once
#include "lib/runtime.h"
#include "platform/shell.h"

namespace tolvek {
// Runs once on the main thread after the window "main" exists. Throws on a step
// that must not fail (menu bar, showing the window).
void setup(platform::Shell& shell, Runtime& runtime);
}  // namespace tolvek
