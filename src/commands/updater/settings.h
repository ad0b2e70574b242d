#pragma once
// What the updater works with: build settings, the running installation, limits.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvek::updater {

struct Settings {
  std::string running_version;
  std::string builtin_feed_base;
  std::string public_key;  // base64 of the minisign public-key file; empty: no update source
  std::string release_notes_url;
  std::string target, arch;  // the feed's placeholders; the platform key is target-arch
  std::string install_dir;   // the folder of the running executable
  std::string executable_name;
  std::uint64_t max_archive = 0, max_feed = 0, max_unpacked = 0, max_entries = 0;
  int restart_wait_pid = 0;  // 0: this process
  std::chrono::milliseconds restart_wait{10000};

  std::string platform_key() const { return target + "-" + arch; }
};

// Built from the application configuration on first use (the installation as found then).
Settings current_settings();
void set_settings_for_tests(std::optional<Settings> s);

}  // namespace tolvek::updater
