// The window "main": the GTK window, its web view and what they are set up with, the window
// operations of the shell, and closing, which lets the page save first.
#include "platform/linux/main_window.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/linux/downloads.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/page_policy.h"

namespace tolvek::platform::linux_shell {

MainWindow::MainWindow(GtkShell& shell) : shell_(shell) {
  const auto& cfg = shell.config();
  const auto& opts = shell.options();

  // With no cache folder given, the cache goes under the data folder; for example, data_dir "/d"
  // gives "/d/cache", and website data goes to "/d/data".
  const std::string cache = opts.cache_dir.empty() ? opts.data_dir + "/cache" : opts.cache_dir;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (opts.data_dir + "/data").c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context was built on the manager, so our own reference can be dropped here.
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context_, "tolvek", on_scheme_request, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_);
  // Marking the app scheme secure and CORS-enabled lets the page under it count as a secure origin
  // and fetch from its own scheme.
  webkit_security_manager_register_uri_scheme_as_secure(sm, "tolvek");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "tolvek");
  // Automation is set up only when the options ask for it, and in that case the start page is not
  // loaded at the end of the constructor.
  if (opts.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  // Both scripts run at document start, before any page script. The page script goes only into the
  // top frame, while the sealing script goes into every frame.
  WebKitUserScript* us = webkit_user_script_new(opts.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, us);
  webkit_user_script_unref(us);
  WebKitUserScript* seal = webkit_user_script_new(kSealFramesScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, seal);
  webkit_user_script_unref(seal);
  const std::string handler(kMessageHandler);
  // The signal's detail is the handler's name, so on_message receives only messages sent to that
  // handler, and each one carries a reply object.
  g_signal_connect(content_, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(), nullptr);

  // The view is made with g_object_new because is-controlled-by-automation can only be set when
  // the view is constructed.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", opts.automation ? TRUE : FALSE,
                                       nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Every download of this context now goes through the save dialog, and downloads started from
  // any other view are cancelled.
  watch_downloads(context_, view_, shell_);
  // Presses are recorded for start_dragging; the handler returns FALSE, so the page still receives
  // them.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, cfg.main_window.title.c_str());
  gtk_window_set_default_size(window_, cfg.main_window.width, cfg.main_window.height);
  GdkGeometry hints{};
  hints.min_width = cfg.main_window.min_width;
  hints.min_height = cfg.main_window.min_height;
  // GDK_HINT_MIN_SIZE makes GTK read only the minimum fields of hints, so the other fields being
  // zero has no effect.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, cfg.main_window.resizable);
  gtk_window_set_decorated(window_, cfg.main_window.decorated);
  gtk_window_set_role(window_, "main");
  // set_background_color reloads this provider, and each load replaces the rule from the previous
  // one.
  css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The menus built in install_menu_bar register their accelerators on this group.
  accel_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accel_);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The view is packed at the end so that a menu bar packed later with pack_start sits above it.
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  // Only the box is shown here; the window itself stays hidden until show() is called.
  gtk_widget_show_all(box_);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);

  // The start address is the app origin followed by "/" and the configured page, so a url of
  // "index.html" gives "<origin>/index.html".
  if (!opts.automation) {
    const std::string start = std::string(kAppOrigin) + "/" + cfg.main_window.url;
    webkit_web_view_load_uri(view_, start.c_str());
  }
}

// The menu item ids are allocated in install_menu_bar and kept by the items as raw pointers, so
// they are freed here.
MainWindow::~MainWindow() {
  for (auto* s : menu_ids_) delete s;
}

// ---- Window ----------------------------------------------------------------

bool MainWindow::is_maximized() { return gtk_window_is_maximized(window_); }
void MainWindow::maximize() { gtk_window_maximize(window_); }
void MainWindow::unmaximize() { gtk_window_unmaximize(window_); }
void MainWindow::minimize() { gtk_window_iconify(window_); }
void MainWindow::close() { gtk_window_close(window_); }
bool MainWindow::is_fullscreen() { return fullscreen_; }
// fullscreen_ is not set here; on_window_state updates it once the window manager reports the
// change.
void MainWindow::set_fullscreen(bool on) {
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
}

void MainWindow::set_background_color(Rgba c) {
  // Each 0–255 channel is scaled to 0–1. The CSS rule keeps r, g and b as integers and gives alpha
  // as a fraction, so a=128 becomes 0.502.
  GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(view_, &rgba);
  char css[128];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
  gtk_css_provider_load_from_data(css_, css, -1, nullptr);
}

void MainWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }

void MainWindow::set_icon_png(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) throw std::runtime_error("no PNG loader");
  GError* err = nullptr;
  // If write fails, close is skipped. An error from either step frees the loader and is thrown
  // with its message.
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &err);
  if (!err) gdk_pixbuf_loader_close(loader, &err);
  if (err) {
    std::string msg = err->message;
    g_error_free(err);
    g_object_unref(loader);
    throw std::runtime_error(msg);
  }
  // The pixbuf belongs to the loader; the window keeps its own reference, so the loader can be
  // released afterwards.
  gtk_window_set_icon(window_, gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
}

void MainWindow::evaluate(const std::string& script) {
  // The script's length is passed, so no terminating NUL is needed. With no callback, the result
  // and any error are dropped.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void MainWindow::deliver(const std::string& script) {
  // Scripts are dropped while the view shows any page other than the app's.
  if (app_uri(webkit_web_view_get_uri(view_))) evaluate(script);
}

void MainWindow::start_dragging() {
  // press_button_ stays 0 until the first primary press, so a drag asked for before any press does
  // nothing.
  if (!press_button_) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_, press_y_, press_time_);
}

// ---- closing: pending page saves first, at most 2 s ---------------------------

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  // The first delete starts the close. Later deletes are swallowed until finish_close sets
  // close_now_, after which the destroy goes ahead.
  if (self->close_now_) return FALSE;
  if (self->closing_) return TRUE;
  self->closing_ = true;
  // Whichever comes first ends the close: this 2 s timer or the page's answer. The second to
  // arrive finds close_now_ set and does nothing.
  g_timeout_add(2000, [](gpointer p) -> gboolean {
    static_cast<MainWindow*>(p)->finish_close();
    return G_SOURCE_REMOVE;
  }, self);
  webkit_web_view_call_async_javascript_function(
      self->view_, "if (typeof window.__tolvekBeforeClose === 'function') await window.__tolvekBeforeClose(); return true;",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        // The result is discarded without checking for errors, so a throwing or missing hook still
        // closes the window.
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        if (v) g_object_unref(v);
        static_cast<MainWindow*>(p)->finish_close();
      },
      self);
  return TRUE;
}

void MainWindow::finish_close() {
  // Guards against the timer and the script answer both reaching this point.
  if (close_now_) return;
  close_now_ = true;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

// The shell marks the window as gone and stops the GTK loop.
void MainWindow::on_destroy(GtkWidget*, gpointer p) { static_cast<MainWindow*>(p)->shell_.on_main_window_destroyed(); }

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
  // The flag is read from the new state's bits on each change, so leaving fullscreen clears it.
  static_cast<MainWindow*>(p)->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer p) {
  // The event is posted through the shell's main queue with a null payload.
  static_cast<MainWindow*>(p)->shell_.emit("tolvek://window-focus", nullptr);
  return FALSE;
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  // Only single presses of the primary button are recorded; double clicks and other buttons leave
  // the last press as it was.
  if (e->button == 1 && e->type == GDK_BUTTON_PRESS) {
    self->press_button_ = e->button;
    self->press_time_ = e->time;
    self->press_x_ = static_cast<int>(e->x_root);
    self->press_y_ = static_cast<int>(e->y_root);
  }
  return FALSE;
}

}  // namespace tolvek::platform::linux_shell
