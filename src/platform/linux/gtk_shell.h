#pragma once
// The Linux window shell: GTK 3 window "main" with a WebKitGTK view serving the
// embedded UI under tolvek://localhost, the command bridge, menus and dialogs.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "config/app_config.h"
#include "platform/app_shell.h"

namespace tolvek::platform::linux_shell {

class MainWindow;

class GtkShell : public AppShell {
 public:
  GtkShell(const config::AppContext& config, ShellOptions options);
  ~GtkShell() override;

  void set_page(CallSink* calls, AssetSource* assets) override {
    calls_ = calls;
    assets_ = assets;
  }
  void set_link_opener(std::function<void(const std::string& url)> opener) override { opener_ = std::move(opener); }
  void open_link(const std::string& url) const {
    if (opener_) opener_(url);
  }
  // Creates the window "main" from the configuration (not shown yet).
  void create_main_window() override;
  // Runs the event loop until the last window is gone; never returns.
  [[noreturn]] void run_event_loop() override;

  bool post_main(std::function<void()> fn) override;
  bool emit(std::string_view event, const json& payload) override;
  Window* window(std::string_view label) override;
  bool is_dark_mode() override;
  void set_window_chrome(bool dark, std::optional<std::string> appearance_name) override;
  void show_file_dialog(const DialogSpec& desc, std::function<void(std::optional<std::string>)> done) override;
  void install_menu_bar(const std::vector<Submenu>& menus,
                        std::function<void(const std::string& id)> on_choice) override;
  void run_scripts(std::vector<std::string> scripts) override;
  std::optional<std::string> run_plugin(std::string_view name) override;

  // Used by the main window.
  const config::AppContext& config() const { return config_; }
  const ShellOptions& options() const { return options_; }
  CallSink* calls() const { return calls_; }
  AssetSource* assets() const { return assets_; }
  void on_main_window_destroyed();

 private:
  static int drain(void* self);

  const config::AppContext& config_;
  ShellOptions options_;
  CallSink* calls_ = nullptr;
  AssetSource* assets_ = nullptr;
  std::function<void(const std::string&)> opener_;
  std::unique_ptr<MainWindow> main_;
  bool main_alive_ = false;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  bool closed_ = false;
};

}  // namespace tolvek::platform::linux_shell
