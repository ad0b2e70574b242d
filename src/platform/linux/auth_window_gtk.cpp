// Sign-in windows: a GTK window with a WebKit view of its own. Its web context is
// not the main window's: an ephemeral one shared by the sign-ins of this launch
// (no tolvek:// scheme, nothing of the provider's kept on disk), and each view has
// a content manager of its own with no bridge script and no message handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "platform/auth_window.h"

namespace tolvek::platform {
namespace {

struct AuthWindow {
  AuthWindowId id = 0;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool closing = false;
  std::function<bool(const std::string&)> on_navigation;
  std::function<void()> on_destroyed;
};

// Main thread only.
std::map<AuthWindowId, std::unique_ptr<AuthWindow>>& windows() {
  static std::map<AuthWindowId, std::unique_ptr<AuthWindow>> all;
  return all;
}
AuthWindowId next_id = 1;

WebKitWebContext* sign_in_context() {
  static WebKitWebContext* context = webkit_web_context_new_ephemeral();
  return context;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer p) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* w = static_cast<AuthWindow*>(p);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool proceed = false;
  try {
    proceed = !w->on_navigation || w->on_navigation(uri ? uri : "");
  } catch (...) {
    // Nothing is loaded that could not be checked.
    proceed = false;
  }
  if (proceed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_destroy(GtkWidget* widget, gpointer p) {
  auto* w = static_cast<AuthWindow*>(p);
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_signal_handlers_disconnect_by_data(widget, w);
  auto node = windows().extract(w->id);  // keeps `w` alive until we are done
  auto done = std::move(w->on_destroyed);
  if (done) done();
}

}  // namespace

AuthWindowId open_auth_window(AuthWindowSpec desc) {
  if (auth_window_exists(desc.label))
    throw std::runtime_error("a window with label `" + desc.label + "` already exists");
  if (!gdk_display_get_default()) throw std::runtime_error("no display to open the window on");

  auto w = std::make_unique<AuthWindow>();
  w->id = next_id++;
  w->label = desc.label;
  w->on_navigation = std::move(desc.on_navigation);
  w->on_destroyed = std::move(desc.on_destroyed);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sign_in_context(),
                                         "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, desc.title.c_str());
  gtk_window_set_default_size(w->window, desc.width, desc.height);
  gtk_window_set_role(w->window, desc.label.c_str());
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w.get());

  AuthWindow* raw = w.get();
  windows().emplace(raw->id, std::move(w));
  gtk_widget_show_all(GTK_WIDGET(raw->window));
  webkit_web_view_load_uri(raw->view, desc.url.c_str());
  return raw->id;
}

bool close_auth_window(AuthWindowId id) {
  auto it = windows().find(id);
  if (it == windows().end()) return false;
  AuthWindow& w = *it->second;
  if (w.closing) return true;
  w.closing = true;
  if (gtk_widget_get_realized(GTK_WIDGET(w.window)))
    gtk_window_close(w.window);  // the ordinary closing: delete-event, then destroy
  else
    gtk_widget_destroy(GTK_WIDGET(w.window));
  return true;
}

bool auth_window_exists(std::string_view label) {
  for (const auto& [id, w] : windows())
    if (w->label == label) return true;
  return false;
}

}  // namespace tolvek::platform
