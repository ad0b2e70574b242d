#pragma once
// The native menu bar: its items, and what choosing one does.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace tolvek {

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

std::vector<Submenu> menu_bar();

// Carries out the action of the chosen item (main thread).
void on_menu_event(platform::Shell& shell, std::string_view id);

}  // namespace tolvek
