#pragma once
// The one process spawner. Programs start directly (never through a shell) with
// their arguments unchanged; a bare name is looked up on PATH. Every child is
// reaped when it ends, also when nobody waits for it any more.
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/task.h"

namespace tolvek::process {

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  bool capture = true;  // stdout/stderr to pipes; otherwise to /dev/null
  bool inherit_output = false;  // with capture off: our own stdout/stderr instead of /dev/null
};

struct Exit {
  std::optional<int> code;    // null when ended by a signal
  std::optional<int> signal;
  bool success() const { return code && *code == 0; }
};

struct Output {
  Exit exit;
  std::string out, err;  // raw bytes
};

struct TimedOut {};

// Raised when the program cannot be started; text is the I/O error text.
struct SpawnError {
  std::string text;
};

// Runs to the end, or until `limit` passes: then the process is left running
// (not signalled), our pipe ends are closed, and it is reaped whenever it ends.
Task<std::variant<Output, TimedOut>> run(Launch desc, std::optional<std::chrono::milliseconds> limit);

// Starts a process nobody waits for (stdout/stderr to /dev/null, or ours with
// inherit_output); it is reaped when it ends. Throws SpawnError.
void spawn_detached(boost::asio::any_io_executor ex, Launch desc);

// "~" and "~/…" stand for the home folder; anything else is returned unchanged.
std::string expand_home(const std::string& path);

}  // namespace tolvek::process
