/*
 * Builds the compiled-in AppContext from fixed strings, build-time macros and the shell operation
 * grants. grants() assembles every "plugin:<family>|<op>" string and sorts it, and
 * AppContext::granted relies on that order for its binary search. builtin_update_public_key is
 * weak, so a test executable's own definition replaces the built-in key. updater_endpoints is not
 * set here and stays empty.
 */
#include "config/app_config.h"

#include <algorithm>

namespace tolvek::config {
namespace {

// Each entry joins family and op, e.g. family "http" with op "fetch" gives "plugin:http|fetch".
std::vector<std::string> grants() {
  std::vector<std::string> g;
  auto add = [&g](std::string_view family, std::initializer_list<std::string_view> ops) {
    for (auto op : ops) g.push_back("plugin:" + std::string(family) + "|" + std::string(op));
  };
  add("app", {"name", "version", "identifier", "bundle_type", "framework_version", "register_listener",
              "remove_listener"});
  add("event", {"listen", "unlisten", "emit", "emit_to"});
  add("menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
               "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
               "set_as_help_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled", "is_checked",
               "set_checked", "set_icon", "set_accelerator"});
  add("path", {"resolve", "resolve_directory", "normalize", "join", "dirname", "extname", "basename",
               "is_absolute"});
  add("resources", {"close"});
  add("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_tooltip",
               "set_title", "set_visible", "set_temp_dir_path", "set_show_menu_on_left_click"});
  add("window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                 "outer_size", "title", "theme", "current_monitor", "primary_monitor", "monitor_from_point",
                 "available_monitors", "cursor_position", "is_fullscreen", "is_minimized", "is_maximized",
                 "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
                 "is_visible", "is_enabled", "is_always_on_top", "internal_toggle_maximize", "close", "create",
                 "minimize", "show", "set_title", "set_decorations", "start_dragging", "toggle_maximize"});
  add("dialog", {"open", "save"});
  add("http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"});
  add("os", {"platform"});
  add("opener", {"open_url"});
  add("updater", {"check", "download", "install"});
  // Required: granted() uses binary search, which can miss entries in an unsorted list.
  std::sort(g.begin(), g.end());
  return g;
}

}  // namespace

// Weak symbol: a strong definition linked elsewhere takes precedence over this one.
__attribute__((weak)) std::string_view builtin_update_public_key() { return TOLVEK_UPDATE_PUBKEY; }

bool AppContext::granted(std::string_view cmd) const {
  // Only an exact, case-sensitive match of the full "plugin:family|op" string is granted.
  return std::binary_search(granted_operations.begin(), granted_operations.end(), cmd);
}

AppContext app_context() {
  AppContext c;
  c.product_name = "Tolvek";
  c.version = TOLVEK_VERSION;
  c.identifier = std::string(kIdentifier);
  c.description = "A fast, local-first, no-nonsense API client.";
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  // Fields in declaration order: label, url, title, 1400x900 size, 800x600 minimum, then
  // decorated, resizable, maximizable, minimizable, closable and focus, all true.
  c.main_window = WindowConfig{"main", "index.html", "Tolvek", 1400, 900, 800, 600, true, true, true, true, true, true};
  c.csp = std::string(kCsp);
  c.opener_open = true;
  c.updater_pubkey = std::string(builtin_update_public_key());
  c.update_feed_base = TOLVEK_UPDATE_FEED_BASE;
  c.release_notes_url = TOLVEK_RELEASE_NOTES_URL;
  // Converts MiB to bytes; the cast comes first so the shift by 20 happens in 64 bits, e.g. 256
  // becomes 268435456.
  c.update_max_archive = static_cast<std::uint64_t>(TOLVEK_UPDATE_MAX_ARCHIVE_MIB) << 20;
  c.granted_operations = grants();
  return c;
}

}  // namespace tolvek::config
