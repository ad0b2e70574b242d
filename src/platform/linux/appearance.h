#pragma once

namespace tolvek::platform::linux_shell {
// The desktop's light/dark setting: the portal's color-scheme, else GSettings
// org.gnome.desktop.interface color-scheme, else a GTK theme name ending in "-dark".
// Main thread; never reads our own window override.
bool desktop_prefers_dark();
}
