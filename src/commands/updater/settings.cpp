/*
 * Builds the updater's settings once from the application configuration and the running
 * executable's path. current_settings then returns a copy of the test override when
 * set_settings_for_tests has set one, and of that built value otherwise.
 */
#include "commands/updater/settings.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "config/app_config.h"

namespace tolvek::updater {
namespace {

std::mutex g_mutex;
std::optional<Settings> g_override;

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

Settings from_configuration() {
  const config::AppContext c = config::app_context();
  Settings s;
  s.running_version = c.version;
  s.builtin_feed_base = c.update_feed_base;
  s.public_key = c.updater_pubkey;
  s.release_notes_url = c.release_notes_url;
  s.target = "linux";
  s.arch = kArch;
  std::error_code ec;
  // On failure install_dir and executable_name stay empty; for /opt/x/app they become /opt/x and
  // app.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    s.install_dir = exe.parent_path().string();
    s.executable_name = exe.filename().string();
  }
  s.max_archive = c.update_max_archive;
  s.max_feed = 1u << 20;
  // 4ull keeps the shift in 64 bits, giving 4 GiB, where 1u << 20 above is 1 MiB.
  s.max_unpacked = 4ull << 30;
  s.max_entries = 100000;
  return s;
}

}  // namespace

Settings current_settings() {
  static const Settings built = from_configuration();
  std::lock_guard lock(g_mutex);
  return g_override ? *g_override : built;
}

void set_settings_for_tests(std::optional<Settings> s) {
  std::lock_guard lock(g_mutex);
  g_override = std::move(s);
}

}  // namespace tolvek::updater
