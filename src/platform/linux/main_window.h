#pragma once
// The window "main": a GTK window with the menu bar above the web view that shows the app page.
// Its members are defined by concern: the window itself (main_window.cpp), the page's messages
// (page_messages.cpp), the app scheme (app_scheme.cpp), what the view may load (page_policy.cpp),
// WebDriver sessions (automation.cpp) and the menu bar (menu_bar.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"
#include "platform/shell.h"

namespace tolvek::platform::linux_shell {

class GtkShell;

class MainWindow : public Window {
 public:
  explicit MainWindow(GtkShell& shell);
  ~MainWindow() override;

  bool is_maximized() override;
  void maximize() override;
  void unmaximize() override;
  void minimize() override;
  void close() override;
  bool is_fullscreen() override;
  void set_fullscreen(bool on) override;
  void set_background_color(Rgba colour) override;
  void show() override;
  void set_icon_png(std::string_view png_bytes) override;

  void install_menu_bar(const std::vector<Submenu>& menus, std::function<void(const std::string& id)> on_choice);
  // The shell's own operations the page calls by name; nullopt for a name that is none.
  std::optional<std::string> run_plugin(std::string_view name);
  void start_dragging();
  void evaluate(const std::string& script);
  // Like evaluate, but only while the view shows the app page: answers are for it alone.
  void deliver(const std::string& script);
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  void finish_close();
  void serve_asset(WebKitURISchemeRequest* request, std::string path);
  void pass_scheme_call(WebKitURISchemeRequest* request, const std::string& path);

  GtkShell& shell_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  std::function<void(const std::string&)> menu_choice_;
  std::vector<std::string*> menu_ids_;
  bool fullscreen_ = false;
  bool closing_ = false;
  bool close_now_ = false;
  // The last primary press, for window drags started by the page.
  guint press_button_ = 0;
  guint32 press_time_ = 0;
  int press_x_ = 0, press_y_ = 0;
};

}  // namespace tolvek::platform::linux_shell
