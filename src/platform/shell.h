#pragma once
// What the portable native side needs from the desktop window shell. The Linux
// implementation lives in platform/linux; tests use a headless one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "util/json.h"

namespace tolvek::platform {

struct Rgba {
  std::uint8_t r, g, b, a;
};
inline constexpr Rgba kDarkBackground{43, 45, 48, 255};
inline constexpr Rgba kLightBackground{247, 248, 250, 255};

// Operations on one window. Main thread only; failures throw std::runtime_error.
class Window {
 public:
  virtual ~Window() = default;
  virtual bool is_maximized() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void minimize() = 0;
  virtual void close() = 0;  // as if the user closed it
  virtual bool is_fullscreen() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void set_background_color(Rgba colour) = 0;  // window and its web view
  virtual void show() = 0;
  virtual void set_icon_png(std::string_view png_bytes) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class DialogKind { PickFile, PickFolder, SaveFile };

struct DialogSpec {
  DialogKind kind = DialogKind::PickFile;
  std::optional<std::string> title;
  std::optional<std::string> directory;  // folder the dialog opens in
  std::optional<std::string> file_name;  // proposed name (save)
  std::vector<FileFilter> filters;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Any thread. Runs `fn` on the main thread, in posting order. False when the
  // main loop is gone (then `fn` is dropped without running).
  virtual bool post_main(std::function<void()> fn) = 0;

  // Any thread. Sends the event to every web view, in emit order.
  virtual bool emit(std::string_view event, const json& payload) = 0;

  // ---- main thread only ----
  virtual Window* window(std::string_view label) = 0;
  // Desktop light/dark setting, never our own override.
  virtual bool is_dark_mode() = 0;
  // Window chrome of the current main window; no name = follow the system.
  virtual void set_window_chrome(bool dark, std::optional<std::string> appearance_name) = 0;
  // Shows a native file dialog; `done` runs on a short-lived thread of its own
  // with the chosen path (nullopt: cancelled). The dialog is owned by the shell.
  virtual void show_file_dialog(const DialogSpec& desc,
                                std::function<void(std::optional<std::string>)> done) = 0;
  // Installs the application's menu bar; `on_choice` gets the chosen item's id.
  virtual void install_menu_bar(const std::vector<Submenu>& menus,
                                std::function<void(const std::string& id)> on_choice) = 0;
};

}  // namespace tolvek::platform
