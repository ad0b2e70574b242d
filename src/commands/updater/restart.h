#pragma once
// Restarting into the installed executable once this process has ended.
#include <chrono>
#include <string>
#include <vector>

namespace tolvek::updater {

struct RestartPlan {
  std::string executable;          // absolute path
  std::vector<std::string> argv;   // argv[0] included
  std::vector<std::string> env;    // "NAME=value"
  int wait_for_pid = 0;            // the process that must end first
  std::chrono::milliseconds wait_limit{10000};
};

// This process's own arguments and environment.
std::vector<std::string> own_arguments();
std::vector<std::string> own_environment();

// Starts a detached helper that waits for `wait_for_pid` to end and then becomes the
// executable. When the process has not ended within the limit the helper gives up, so two
// instances never share the page's storage. Returns the helper's pid, or throws the I/O text.
int start_restart_helper(const RestartPlan& plan);

}  // namespace tolvek::updater
