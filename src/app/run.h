#pragma once

namespace tolvek {
// Starts Tolvek and never returns: the process ends inside the event loop.
[[noreturn]] void run(int argc, char** argv);
}
