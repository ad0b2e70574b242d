#pragma once
// The sign-in window of the OAuth 2.0 commands: a window of its own that shows a
// provider's page in a web view with no command bridge, no key and no app scheme.
// Every function here runs on the main thread (post it through Shell/on_main).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvek::platform {

struct AuthWindowSpec {
  std::string label;
  std::string title;
  std::string url;  // loaded as an external page
  int width = 0;    // inner size, logical pixels
  int height = 0;
  // Every navigation the view reports (main frame, sub-frames, server redirects and
  // new-window requests), before anything of it is loaded. True lets it proceed;
  // false cancels it. A new-window request never opens a window either way.
  std::function<bool(const std::string& url)> on_navigation;
  // The window has been destroyed, whoever closed it. Called once.
  std::function<void()> on_destroyed;
};

using AuthWindowId = std::uint64_t;

// Builds and shows the window and starts loading its page. Throws
// std::runtime_error with the shell's text, e.g. "a window with label `x` already exists".
AuthWindowId open_auth_window(AuthWindowSpec desc);

// Asks that window to close, as the user would. False when it is already gone.
bool close_auth_window(AuthWindowId id);

// Whether a sign-in window with that label exists.
bool auth_window_exists(std::string_view label);

}  // namespace tolvek::platform
