#pragma once
// The window shell as start-up sees it: build it, make the main window, run the loop.
#include <functional>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "platform/page.h"
#include "platform/shell.h"

namespace tolvek::platform {

struct ShellOptions {
  std::string page_script;   // run at document start in the main view's top frame
  std::string data_dir;      // web view storage (IndexedDB, localStorage)
  std::string cache_dir;     // web view caches; empty: "cache" below data_dir
  bool automation = false;   // WebDriver may drive the main view; no URL is loaded by us
};

class AppShell : public Shell, public PageHost {
 public:
  // Where the main view's calls go and where its files come from; set before the main window is
  // made, and kept for the life of the process.
  virtual void set_page(CallSink* calls, AssetSource* assets) = 0;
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
