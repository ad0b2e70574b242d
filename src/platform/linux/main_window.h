#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "app/menu.h"
#include "platform/shell.h"

namespace tolvek {
class Responder;
}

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
  void handle_plugin(const std::string& name, WebKitScriptMessageReply* reply, JSCContext* ctx);
  void handle_plugin(const std::string& name, Responder& responder);
  void handle_scheme_call(WebKitURISchemeRequest* request, const std::string& path);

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
