/*
 * Ignores its arguments and ends the process with status zero.
 */
#include "lib/run.h"

#include <cstdlib>

namespace tolvek {
void run(int, char**) { std::exit(0); }
}
