/*
 * Reports to the page, once after start-up, which artifacts exist on disk. The detached coroutine
 * waits 2 s on the runtime's executor. It then runs the stale temp file cleanup and the store scan
 * through run_blocking, and emits the names as one JSON array. The scan walks the store three
 * directory levels deep with list_dir and keeps only third-level names that are valid UTF-8.
 */
#include "app/disk_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>

#include "commands/artifacts/store.h"
#include "platform/paths.h"
#include "util/utf8.h"

namespace tolvek {
namespace {

// Calls `fn(name)` for every entry of `path` but "." and ".."; false when it cannot be listed.
template <class Fn>
bool list_dir(const std::string& path, Fn&& fn) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    fn(std::string(name));
  }
  ::closedir(d);
  return true;
}

Task<void> disk_scan_task(Runtime& runtime, platform::Shell& shell) {
  boost::asio::steady_timer timer(runtime.executor(), std::chrono::seconds(2));
  co_await timer.async_wait(boost::asio::use_awaitable);
  // Directory listing may be slow on network homes; keep it off the workers.
  std::vector<std::string> names = co_await run_blocking(runtime, [] {
    artifacts::remove_stale_temp_files();
    return scan_artifact_store();
  });
  // An empty or missing store sends no event at all, not an empty array.
  if (names.empty()) co_return;
  json payload = json::array();
  for (auto& n : names) payload.push_back(std::move(n));
  // An exception from emit is swallowed, so the task always ends quietly.
  try {
    shell.emit("artifact:disk-scan", payload);
  } catch (const std::exception&) {
  }
}

}  // namespace

std::vector<std::string> scan_artifact_store() {
  std::vector<std::string> names;
  std::string root;
  try {
    root = platform::app_data_dir() + "/artifacts";
  } catch (const std::exception&) {
    return names;
  }
  struct stat st;
  // The stat only tests that the root exists, so a missing store yields an empty list and is never
  // created.
  if (::stat(root.c_str(), &st) != 0) return names;
  // Entries at the first two levels that are not directories fail opendir, so list_dir returns
  // false and they are skipped. For example, root/ab/cd/name yields "name".
  list_dir(root, [&](const std::string& first) {
    const std::string level1 = root + "/" + first;
    list_dir(level1, [&](const std::string& second) {
      list_dir(level1 + "/" + second, [&](const std::string& name) {
        if (is_valid_utf8(name)) names.push_back(name);
      });
    });
  });
  return names;
}

void start_artifact_disk_scan(Runtime& runtime, platform::Shell& shell) {
  boost::asio::co_spawn(runtime.executor(), disk_scan_task(runtime, shell), boost::asio::detached);
}

}  // namespace tolvek
