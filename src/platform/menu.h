#pragma once
// The menu bar as the shell shows it: submenus of items, each chosen by its id.
#include <string>
#include <vector>

namespace tolvek::platform {

// The platform's standard editing items, whose keys and actions are its own.
enum class StandardItem { None, Undo, Redo, Cut, Copy, Paste, SelectAll, Separator };

struct MenuItem {
  std::string text, id, accelerator;  // accelerator in "CmdOrCtrl+Shift+N" notation
  StandardItem standard = StandardItem::None;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

}  // namespace tolvek::platform
