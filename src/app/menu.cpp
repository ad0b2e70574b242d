/*
 * Describes the native menu bar and carries out a chosen item. Each custom item carries an id.
 * on_menu_event first looks the id up in kEmits and forwards it to the page as an event with a
 * null payload. Only the ids missing from that table, close-window and toggle-fullscreen, act on
 * the main window directly. Standard items have empty text and id and are told apart by their
 * StandardItem kind.
 */
#include "app/menu.h"

namespace tolvek {
namespace {
MenuItem item(std::string text, std::string id, std::string accel = "") {
  return MenuItem{std::move(text), std::move(id), std::move(accel), StandardItem::None};
}
MenuItem standard(StandardItem s) { return MenuItem{"", "", "", s}; }
MenuItem separator() { return standard(StandardItem::Separator); }
}  // namespace

// Every id here must appear in kEmits or be one of the two window ids in on_menu_event; any other
// id makes the item do nothing when chosen.
std::vector<Submenu> menu_bar() {
  return {
      {"Tolvek",
       {item("About Tolvek", "about"), item("Check for Updates\u2026", "check-for-updates"), separator(),
        item("Settings", "settings", "CmdOrCtrl+,")}},
      {"File",
       {item("New Request", "new-request", "CmdOrCtrl+T"), item("New Collection", "new-collection", "CmdOrCtrl+Shift+N"),
        separator(), item("Import\u2026", "import", "CmdOrCtrl+O"), separator(),
        item("Close Window", "close-window", "CmdOrCtrl+Shift+W"), item("Close Tab", "close-tab", "CmdOrCtrl+W")}},
      {"Edit",
       {standard(StandardItem::Undo), standard(StandardItem::Redo), separator(), standard(StandardItem::Cut),
        standard(StandardItem::Copy), standard(StandardItem::Paste), separator(), standard(StandardItem::SelectAll)}},
      {"View",
       {item("Toggle Full Screen", "toggle-fullscreen", "Ctrl+CmdOrCtrl+F"), item("Zoom In", "zoom-in", "CmdOrCtrl+="),
        item("Reset Zoom", "reset-zoom", "CmdOrCtrl+0"), item("Zoom Out", "zoom-out", "CmdOrCtrl+-"), separator(),
        item("Toggle Left Sidebar", "toggle-sidebar", "CmdOrCtrl+B"),
        item("Toggle Console", "toggle-console", "CmdOrCtrl+Shift+C")}},
      {"Help", {item("Documentation", "docs"), item("Release Notes", "release-notes")}},
  };
}

void on_menu_event(platform::Shell& shell, std::string_view id) {
  struct Emit {
    std::string_view id, event;
  };
  // Most events are "menu:" plus the id; "settings" is the one exception and maps to
  // "menu:open-settings".
  static constexpr Emit kEmits[] = {
      {"about", "menu:about"},
      {"check-for-updates", "menu:check-for-updates"},
      {"settings", "menu:open-settings"},
      {"new-request", "menu:new-request"},
      {"new-collection", "menu:new-collection"},
      {"import", "menu:import"},
      {"close-tab", "menu:close-tab"},
      {"zoom-in", "menu:zoom-in"},
      {"reset-zoom", "menu:reset-zoom"},
      {"zoom-out", "menu:zoom-out"},
      {"toggle-sidebar", "menu:toggle-sidebar"},
      {"toggle-console", "menu:toggle-console"},
      {"docs", "menu:docs"},
      {"release-notes", "menu:release-notes"},
  };
  // The table has no duplicate ids, so the first match is the only one.
  for (const auto& e : kEmits) {
    if (e.id == id) {
      shell.emit(e.event, nullptr);  // a failed emit is ignored
      return;
    }
  }
  // When the main window is gone, the two window actions silently do nothing.
  platform::Window* main = shell.window("main");
  if (!main) return;
  // Exceptions from close or set_fullscreen are swallowed.
  try {
    if (id == "close-window") {
      main->close();
    } else if (id == "toggle-fullscreen") {
      // The new state is the opposite of the current one: a window in full screen reports true and
      // is set to false. When is_fullscreen throws, on stays true and the window goes full screen.
      bool on = true;
      try {
        on = !main->is_fullscreen();
      } catch (const std::exception&) {
        on = true;
      }
      main->set_fullscreen(on);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace tolvek
