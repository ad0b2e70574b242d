#pragma once
// The window shell as start-up sees it: build it, make the main window, run the loop.
#include <functional>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "platform/shell.h"

namespace tolvek {
class Dispatcher;
}

namespace tolvek::platform {

struct ShellOptions {
  std::string ipc_key;       // per-launch key, Z85 text
  std::string data_dir;      // web view storage (IndexedDB, localStorage)
  std::string cache_dir;     // web view caches; empty: "cache" below data_dir
  bool automation = false;   // WebDriver may drive the main view; no URL is loaded by us
};

class AppShell : public Shell {
 public:
  virtual void set_dispatcher(Dispatcher* d) = 0;
  // Opens an address with the system's default handler (links the page opens in a new window).
  virtual void set_link_opener(std::function<void(const std::string& url)> opener) = 0;
  // Creates the window "main" from the configuration, not shown yet. Throws on failure.
  virtual void create_main_window() = 0;
  // Runs the event loop until the last window has closed, then ends the process.
  [[noreturn]] virtual void run_event_loop() = 0;
};

// Initialises the toolkit (may consume toolkit arguments) and builds the shell.
std::unique_ptr<AppShell> create_app_shell(const config::AppContext& config, ShellOptions options, int& argc,
                                           char**& argv);

}  // namespace tolvek::platform
