#pragma once
// The native menu bar: its items, and what choosing one does.
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "platform/shell.h"

namespace tolvek {

using platform::MenuItem;
using platform::StandardItem;
using platform::Submenu;

std::vector<Submenu> menu_bar();

// Carries out the action of the chosen item (main thread).
void on_menu_event(platform::Shell& shell, std::string_view id);

}  // namespace tolvek
