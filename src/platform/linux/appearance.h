#pragma once

namespace tolvek::platform::linux_shell {
// The desktop's light/dark setting: the portal's color-scheme, else GSettings
// org.gnome.desktop.interface color-scheme, else a GTK theme name ending in "-dark".
// Main thread; never reads our own window override. Only the first call waits on the bus (for
// the portal's value); later ones take what the portal's signals brought.
bool desktop_prefers_dark();
}
