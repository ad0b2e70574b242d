/*
 * Installs the menu bar, prepares and shows the main window, then starts the three background
 * tasks.
 */
#include "app/setup.h"

#include <stdexcept>

#include "bridge/assets.h"
#include "app/background.h"
#include "app/menu.h"

namespace tolvek {

void setup(platform::Shell& shell, Runtime& runtime, AppState& state) {
  // The handler captures the shell by reference, so the shell must outlive the menu bar.
  shell.install_menu_bar(menu_bar(), [&shell](const std::string& id) { on_menu_event(shell, id); });

  platform::Window* main = shell.window("main");
  if (!main) throw std::runtime_error("window \"main\" not found");

  if (auto icon = assets::load("/icons/128x128.png")) {
    try {
      main->set_icon_png(*icon);
    } catch (const std::exception&) {
    }
  }
  // The appearance is read once. It sets the background and window chrome, and it seeds the
  // watcher's last-seen value.
  const bool dark = shell.is_dark_mode();
  try {
    main->set_background_color(dark ? platform::kDarkBackground : platform::kLightBackground);
  } catch (const std::exception&) {
  }
  main->show();
  shell.set_window_chrome(dark, std::nullopt);

  start_appearance_watcher(runtime, shell, state, dark);
  start_artifact_disk_scan(runtime, shell);
  start_startup_update_check(runtime, shell);
}

}  // namespace tolvek
