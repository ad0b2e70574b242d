// The one start-up scan of the artifact store: which artifacts exist on disk.
#include <dirent.h>
#include <sys/stat.h>

#include <exception>

#include "commands/artifacts/store.h"
#include "core/command_families.h"
#include "platform/paths.h"
#include "util/utf8.h"

namespace tolvek::artifacts {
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
  if (::stat(root.c_str(), &st) != 0) return names;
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

}  // namespace tolvek::artifacts

namespace tolvek::commands {

Task<void> artifacts_disk_scan(platform::Shell& shell, Runtime& runtime) {
  // Directory listing may be slow on network homes; keep it off the workers.
  std::vector<std::string> names = co_await run_blocking(runtime, [] {
    artifacts::remove_stale_temp_files();
    return artifacts::scan_artifact_store();
  });
  if (names.empty()) co_return;
  json payload = json::array();
  for (auto& n : names) payload.push_back(std::move(n));
  try {
    shell.emit("artifact:disk-scan", payload);
  } catch (const std::exception&) {
  }
}

}  // namespace tolvek::commands
