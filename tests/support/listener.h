#pragma once
// Readiness of a server a test started on a port it picked: a port that was free a moment ago can
// be taken by another test's server meanwhile, and a connect then reaches the wrong one.
#include <sys/types.h>

#include <chrono>

namespace tolvek::testing {
// True once process `pid` itself holds a listening TCP socket (IPv4 or IPv6) on `port`; false when the
// process has exited (a port it could not take) or `limit` passed.
bool wait_for_own_listener(pid_t pid, int port, std::chrono::milliseconds limit);
}  // namespace tolvek::testing
