#pragma once
// The compiled-in application configuration, built once at start-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::config {

struct WindowConfig {
  std::string label, url, title;
  int width, height, min_width, min_height;
  bool decorated, resizable, maximizable, minimizable, closable, focus;
};

struct AppContext {
  std::string product_name, version, identifier, description;
  std::vector<std::string> icons;
  WindowConfig main_window;
  std::string csp;
  bool opener_open;
  std::vector<std::string> updater_endpoints;
  std::string updater_pubkey;
  std::string update_feed_base, release_notes_url;
  std::uint64_t update_max_archive = 0;  // bytes
  // Shell operations the page in "main" may call ("plugin:<family>|<op>").
  std::vector<std::string> granted_operations;
  bool granted(std::string_view plugin_command) const;
};

AppContext app_context();

// The updater's minisign public key (base64 of its file) as built in; empty: no update source.
// A test executable links its own definition.
std::string_view builtin_update_public_key();

inline constexpr std::string_view kCsp =
    "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: http: https:; img-src 'self' data: blob:; font-src 'self' data:; "
    "media-src 'self' data: blob:; frame-src 'self' data:";
inline constexpr std::string_view kIdentifier = "com.tilgarden.tolvek";

}  // namespace tolvek::config
