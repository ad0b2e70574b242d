#pragma once
// A headless shell for native tests: a "main thread" of its own, a fake main
// window, recorded events, and synchronous calls through the real dispatcher.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/dispatcher.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "util/json.h"

namespace tolvek::testing {

struct FakeWindow : platform::Window {
  bool maximized = false, minimized = false, closed = false, fullscreen = false, shown = false;
  platform::Rgba background{0, 0, 0, 0};
  bool is_maximized() override { return maximized; }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  void minimize() override { minimized = true; }
  void close() override { closed = true; }
  bool is_fullscreen() override { return fullscreen; }
  void set_fullscreen(bool on) override { fullscreen = on; }
  void set_background_color(platform::Rgba c) override { background = c; }
  void show() override { shown = true; }
  void set_icon_png(std::string_view) override {}
};

struct EmittedEvent {
  std::string name;
  json payload;
};

class HeadlessShell : public platform::Shell {
 public:
  HeadlessShell();
  ~HeadlessShell() override;

  bool post_main(std::function<void()> fn) override;
  bool emit(std::string_view event, const json& payload) override;
  platform::Window* window(std::string_view label) override;
  bool is_dark_mode() override { return dark.load(); }
  void set_window_chrome(bool d, std::optional<std::string> name) override;
  void show_file_dialog(const platform::DialogSpec& desc,
                        std::function<void(std::optional<std::string>)> done) override;

  void install_menu_bar(const std::vector<Submenu>& menus,
                        std::function<void(const std::string& id)> on_choice) override;

  // Stops the main loop: later posts fail.
  void stop_main();
  std::vector<EmittedEvent> events();
  // Waits until an event of that name has been emitted `count` times.
  bool wait_for_event(const std::string& name, std::size_t count, std::chrono::milliseconds limit);

  std::atomic<bool> dark{false};
  bool has_window = true;
  FakeWindow main_window;
  std::vector<std::pair<bool, std::optional<std::string>>> chrome_calls;
  // Answer for the next dialogs: a path, or nullopt for "cancel".
  std::function<std::optional<std::string>(const platform::DialogSpec&)> dialog_answer;
  std::vector<platform::DialogSpec> dialogs;
  std::vector<Submenu> menus;
  std::function<void(const std::string& id)> menu_handler;

 private:
  void loop();
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<EmittedEvent> events_;
  std::thread thread_;
};

struct Outcome {
  bool resolved = false;
  std::string text;  // JSON text when resolved, rejection text otherwise
  json value() const { return json::parse(text); }
};

// Dispatches a call on the shell's main thread, as a page call arrives; the future holds its answer.
std::future<Outcome> dispatch_on_main(platform::Shell& shell, Dispatcher& dispatcher, const std::string& name,
                                      std::string args_text);

class TestApp {
 public:
  TestApp();
  ~TestApp();
  // Dispatches on the headless main thread and waits for the answer.
  Outcome call(const std::string& name, const json& args = json::object(),
               std::chrono::milliseconds limit = std::chrono::seconds(30));
  Outcome call_raw(const std::string& name, const std::string& args_text,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

  AppState state;
  HeadlessShell shell;
  Runtime runtime;
  Dispatcher dispatcher;
};

}  // namespace tolvek::testing
