#include "platform/linux/main_window.h"

#include <libsoup/soup.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bridge/answer_script.h"
#include "bridge/assets.h"
#include "core/dispatcher.h"
#include "bridge/ipc_gate.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/downloads.h"
#include "platform/linux/gtk_shell.h"
#include "util/utf8.h"

namespace tolvek::platform::linux_shell {
namespace {

constexpr char kOrigin[] = "tolvek://localhost";
constexpr char kHandler[] = "tolvek";
// The script sandbox: a frame in an opaque origin that may only run its own script and start
// workers from blobs; it connects nowhere. An opaque origin has no 'self' to match, so the frame's
// one script is also named by its address.
constexpr char kSandboxPath[] = "/sandbox.html";
constexpr char kSandboxCsp[] =
    "default-src 'none'; script-src 'self' tolvek://localhost/sandbox.js blob: 'unsafe-eval'; worker-src blob:; "
    "connect-src 'none'";

constexpr char kSealFramesScript[] = R"JS((function () {
  if (window.top === window) return;
  try {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvek;
    if (handler) delete Object.getPrototypeOf(handler).postMessage;
  } catch (e) {}
})();)JS";

bool has_prefix(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool app_uri(const char* uri) { return uri && ipc::is_app_uri(uri); }

// Answers one page call through its WebKit reply, always on the main thread.
class ReplyResponder : public Responder {
 public:
  ReplyResponder(GtkShell& shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  ~ReplyResponder() override {
    if (reply_) send("Echannel closed");
  }
  void resolve(std::string text) override { answer(true, std::move(text)); }
  void resolve_value(const json& value) override {
    std::vector<LiftedString> lifted;
    std::string text = write_json(value, ipc::kLargeText, lifted);
    if (lifted.empty()) return answer(true, std::move(text));
    if (text.size() <= ipc::kLargeText && ipc::strings_fit_reply(lifted))
      return send_parts(std::move(text), std::move(lifted));
    send("D" + shell_.deliver_large_answer(std::move(text), std::move(lifted)));
  }
  void reject(std::string text) override { answer(false, utf8_lossy(text)); }

 private:
  // A large text would become a script value on the main thread; it goes to the page as a
  // script of its own instead, and the message carries only its id.
  void answer(bool resolved, std::string text) {
    if (text.size() > ipc::kLargeText) {
      send("D" + shell_.deliver_large_answer(resolved, std::move(text)));
      return;
    }
    text.insert(0, 1, resolved ? 'R' : 'E');
    send(std::move(text));
  }

  // The document and its ASCII strings in the reply itself: ["L" + document, places, strings...], a string
  // that repeats an earlier one given as that one's index (`body` and `data` of a slice are one text).
  void send_parts(std::string document, std::vector<LiftedString> lifted) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* ctx = std::exchange(ctx_, nullptr);
    if (!reply) return;
    auto parts = std::make_shared<std::vector<LiftedString>>(std::move(lifted));
    auto deliver = [reply, ctx, parts, head = "L" + document] {
      const std::vector<long> same = ipc::repeated_strings(*parts);
      GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
      auto add_text = [&](const std::string& t) {
        GBytes* bytes = g_bytes_new_static(t.data(), t.size());
        g_ptr_array_add(items, jsc_value_new_string_from_bytes(ctx, bytes));
        g_bytes_unref(bytes);
      };
      add_text(head);
      add_text(ipc::places_json(*parts));
      for (std::size_t i = 0; i < parts->size(); i++) {
        if (same[i] >= 0)
          g_ptr_array_add(items, jsc_value_new_number(ctx, static_cast<double>(same[i])));
        else
          add_text((*parts)[i].text);
      }
      JSCValue* v = jsc_value_new_array_from_garray(ctx, items);
      g_ptr_array_unref(items);
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    };
    if (!shell_.post_main(deliver)) {
      // The loop is gone; the page goes with it.
    }
  }

  void send(std::string answer) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* ctx = std::exchange(ctx_, nullptr);
    if (!reply) return;
    auto deliver = [reply, ctx, answer = std::move(answer)] {
      GBytes* bytes = g_bytes_new(answer.data(), answer.size());
      JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    };
    if (!shell_.post_main(deliver)) {
      // The loop is gone; the page goes with it.
    }
  }

  GtkShell& shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

std::string js_string(const char* s) { return s ? std::string(s) : std::string(); }

std::optional<std::string_view> opt_view(const char* s) {
  if (!s) return std::nullopt;
  return std::string_view(s);
}

enum class Outcome { Resolved, Rejected, Delivered };

// Main thread. The body is the text itself, handed over without a copy.
void finish_answer(WebKitURISchemeRequest* request, Outcome outcome, std::string text) {
  const bool resolved = outcome == Outcome::Resolved;
  const auto size = static_cast<gint64>(text.size());
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  const char* type = resolved ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, std::string(ipc::kOutcomeHeader).c_str(),
                              outcome == Outcome::Resolved   ? "resolved"
                              : outcome == Outcome::Rejected ? "rejected"
                                                             : "delivered");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Main thread. A refusal says nothing about why.
void finish_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  GInputStream* stream = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers one call that came through the app scheme; the answer is its response body.
class SchemeResponder : public Responder {
 public:
  SchemeResponder(GtkShell& shell, WebKitURISchemeRequest* request)
      : shell_(shell), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~SchemeResponder() override {
    if (request_) send(false, "channel closed");
  }
  void resolve(std::string text) override { send(true, std::move(text)); }
  void resolve_value(const json& value) override {
    std::vector<LiftedString> lifted;
    std::string text = write_json(value, ipc::kLargeText, lifted);
    if (lifted.empty()) return send(true, std::move(text));
    send(true, std::move(text), std::move(lifted));
  }
  void reject(std::string text) override { send(false, utf8_lossy(text)); }

 private:
  void send(bool resolved, std::string text, std::vector<LiftedString> lifted = {}) {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (!request) return;
    // A response body reaches the page in small pieces, each a turn of the main loop;
    // a large answer goes as a script of its own and the body names it.
    Outcome outcome = resolved ? Outcome::Resolved : Outcome::Rejected;
    if (!lifted.empty()) {
      text = shell_.deliver_large_answer(std::move(text), std::move(lifted));
      outcome = Outcome::Delivered;
    } else if (text.size() > ipc::kLargeText) {
      text = shell_.deliver_large_answer(resolved, std::move(text));
      outcome = Outcome::Delivered;
    }
    shell_.post_main([request, outcome, text = std::move(text)]() mutable {
      finish_answer(request, outcome, std::move(text));
      g_object_unref(request);
    });
  }

  GtkShell& shell_;
  WebKitURISchemeRequest* request_;
};

// The whole request body, read on the blocking pool. Owns the stream until then.
std::function<std::string()> body_reader(GInputStream* body) {
  std::shared_ptr<GInputStream> stream(body, [](GInputStream* s) {
    if (s) g_object_unref(s);
  });
  return [stream] {
    std::string text;
    if (!stream) return text;
    char buf[256 * 1024];
    for (;;) {
      GError* err = nullptr;
      const gssize n = g_input_stream_read(stream.get(), buf, sizeof buf, nullptr, &err);
      if (n < 0) {
        std::string msg = err ? err->message : "the request body could not be read";
        if (err) g_error_free(err);
        throw std::runtime_error(msg);
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  };
}

}  // namespace

MainWindow::MainWindow(GtkShell& shell) : shell_(shell) {
  const auto& cfg = shell.config();
  const auto& opts = shell.options();

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (opts.data_dir + "/data").c_str(), "base-cache-directory",
      (opts.data_dir + "/cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context_, "tolvek", on_scheme_request, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "tolvek");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "tolvek");
  if (opts.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  std::string script(kBridgeScript);
  const auto at = script.find("@KEY@");
  script.replace(at, 5, opts.ipc_key);
  const auto large = script.find("@LARGE@");
  script.replace(large, 7, std::to_string(ipc::kLargeText));
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, us);
  webkit_user_script_unref(us);
  // WebKitGTK tells the message handler nothing of the sending frame, and every frame sees the
  // handler; every frame but the top one loses its way to post before any of its scripts runs.
  WebKitUserScript* seal = webkit_user_script_new(kSealFramesScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, seal);
  webkit_user_script_unref(seal);
  g_signal_connect(content_, "script-message-with-reply-received::tolvek", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", opts.automation ? TRUE : FALSE,
                                       nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  watch_downloads(context_, view_, shell_);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, cfg.main_window.title.c_str());
  gtk_window_set_default_size(window_, cfg.main_window.width, cfg.main_window.height);
  GdkGeometry hints{};
  hints.min_width = cfg.main_window.min_width;
  hints.min_height = cfg.main_window.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, cfg.main_window.resizable);
  gtk_window_set_decorated(window_, cfg.main_window.decorated);
  gtk_window_set_role(window_, "main");
  css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  accel_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accel_);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_widget_show_all(box_);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);

  if (!opts.automation) {
    const std::string start = std::string(kOrigin) + "/" + cfg.main_window.url;
    webkit_web_view_load_uri(view_, start.c_str());
  }
}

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
void MainWindow::set_fullscreen(bool on) {
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
}

void MainWindow::set_background_color(Rgba c) {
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
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &err);
  if (!err) gdk_pixbuf_loader_close(loader, &err);
  if (err) {
    std::string msg = err->message;
    g_error_free(err);
    g_object_unref(loader);
    throw std::runtime_error(msg);
  }
  gtk_window_set_icon(window_, gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
}

void MainWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void MainWindow::deliver(const std::string& script) {
  if (app_uri(webkit_web_view_get_uri(view_))) evaluate(script);
}

void MainWindow::start_dragging() {
  if (!press_button_) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_, press_y_, press_time_);
}

// ---- closing: pending page saves first, at most 2 s ---------------------------

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  if (self->close_now_) return FALSE;
  if (self->closing_) return TRUE;
  self->closing_ = true;
  g_timeout_add(2000, [](gpointer p) -> gboolean {
    static_cast<MainWindow*>(p)->finish_close();
    return G_SOURCE_REMOVE;
  }, self);
  webkit_web_view_call_async_javascript_function(
      self->view_, "if (typeof window.__tolvekBeforeClose === 'function') await window.__tolvekBeforeClose(); return true;",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        if (v) g_object_unref(v);
        static_cast<MainWindow*>(p)->finish_close();
      },
      self);
  return TRUE;
}

void MainWindow::finish_close() {
  if (close_now_) return;
  close_now_ = true;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::on_destroy(GtkWidget*, gpointer p) { static_cast<MainWindow*>(p)->shell_.on_main_window_destroyed(); }

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
  static_cast<MainWindow*>(p)->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<MainWindow*>(p)->shell_.emit("tolvek://window-focus", nullptr);
  return FALSE;
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  if (e->button == 1 && e->type == GDK_BUTTON_PRESS) {
    self->press_button_ = e->button;
    self->press_time_ = e->time;
    self->press_x_ = static_cast<int>(e->x_root);
    self->press_y_ = static_cast<int>(e->y_root);
  }
  return FALSE;
}

// ---- the app scheme --------------------------------------------------------------

void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = js_string(webkit_uri_scheme_request_get_path(request));
  if (ipc::is_bridge_path(path)) {
    self->handle_scheme_call(request, path);
    return;
  }
  if (!has_prefix(uri, "tolvek://localhost/") && std::strcmp(uri ? uri : "", kOrigin) != 0) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  auto body = assets::load(path);
  if (!body) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  const std::size_t size = body->size();
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  const std::string type(assets::content_type(path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (path == "/index.html")
    soup_message_headers_append(headers, "Content-Security-Policy", self->shell_.config().csp.c_str());
  else if (path == kSandboxPath)
    soup_message_headers_append(headers, "Content-Security-Policy", kSandboxCsp);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- navigation: the view stays on the app scheme ---------------------------------

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                      gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with target "_blank": web and mail addresses open in the user's programs.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webkit_navigation_action_is_user_gesture(action) &&
        (has_prefix(uri, "http://") || has_prefix(uri, "https://") || has_prefix(uri, "mailto:") ||
         has_prefix(uri, "tel:")))
      static_cast<MainWindow*>(self)->shell_.open_link(uri);
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (app_uri(uri) || has_prefix(uri, "about:") || has_prefix(uri, "blob:tolvek://localhost/") ||
      has_prefix(uri, "data:"))
    return FALSE;
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// ---- the command bridge -----------------------------------------------------------------

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  // Only our own page, carrying this launch's key, may run commands.
  if (!app_uri(webkit_web_view_get_uri(self->view_))) return FALSE;
  if (!jsc_value_is_array(value)) return FALSE;
  JSCValue* k = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* c = jsc_value_object_get_property_at_index(value, 1);
  JSCValue* a = jsc_value_object_get_property_at_index(value, 2);
  gboolean handled = FALSE;
  if (jsc_value_is_string(k) && jsc_value_is_string(c) && jsc_value_is_string(a)) {
    gchar* key = jsc_value_to_string(k);
    const bool key_ok = key && self->shell_.options().ipc_key == key;
    g_free(key);
    if (key_ok) {
      JSCContext* ctx = jsc_value_get_context(value);
      gchar* name = jsc_value_to_string(c);
      std::string cmd(name ? name : "");
      g_free(name);
      handled = TRUE;
      if (cmd.rfind("plugin:", 0) == 0) {
        self->handle_plugin(cmd, reply, ctx);
      } else {
        Call call;
        call.name = std::move(cmd);
        GBytes* bytes = jsc_value_to_string_as_bytes(a);
        gsize n = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
        call.args_text.assign(data ? data : "", n);
        g_bytes_unref(bytes);
        call.responder = std::make_unique<ReplyResponder>(self->shell_, reply, ctx);
        Dispatcher* d = self->shell_.dispatcher();
        if (!d || !d->invoke(call)) call.responder->reject(not_found_text(call.name));
      }
    }
  }
  g_object_unref(k);
  g_object_unref(c);
  g_object_unref(a);
  return handled;
}

// Main thread: checks and hand-over only; the body is read and the answer written elsewhere.
void MainWindow::handle_scheme_call(WebKitURISchemeRequest* request, const std::string& path) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  ipc::SchemeRequest r;
  r.method = js_string(webkit_uri_scheme_request_get_http_method(request)) == "POST" ? "POST" : "";
  r.path = path;
  r.origin = headers ? opt_view(soup_message_headers_get_one(headers, "Origin")) : std::nullopt;
  r.referer = headers ? opt_view(soup_message_headers_get_one(headers, "Referer")) : std::nullopt;
  r.key = headers ? opt_view(soup_message_headers_get_one(headers, std::string(ipc::kKeyHeader).c_str()))
                  : std::nullopt;
  r.from_main_view = webkit_uri_scheme_request_get_web_view(request) == view_;
  const char* view_uri = webkit_web_view_get_uri(view_);
  r.view_uri = view_uri ? view_uri : "";
  // The sandbox frame is served from the app's origin but runs in an opaque one; nothing it sends
  // reaches a command, whatever it carries.
  const bool from_sandbox = r.referer && r.referer->starts_with(std::string(kOrigin) + kSandboxPath);
  auto target = from_sandbox ? std::nullopt : ipc::admit(r, shell_.options().ipc_key);
  if (!target) {
    finish_status(request, 403, "Forbidden");
    return;
  }
  if (target->name.rfind("plugin:", 0) == 0) {
    SchemeResponder responder(shell_, request);
    handle_plugin(target->name, responder);
    return;
  }
  Call call;
  call.name = std::move(target->name);
  call.read_args = body_reader(webkit_uri_scheme_request_get_http_body(request));
  call.responder = std::make_unique<SchemeResponder>(shell_, request);
  Dispatcher* d = shell_.dispatcher();
  if (!d || !d->invoke(call)) call.responder->reject(not_found_text(call.name));
}

void MainWindow::handle_plugin(const std::string& name, WebKitScriptMessageReply* reply, JSCContext* ctx) {
  ReplyResponder responder(shell_, reply, ctx);
  handle_plugin(name, responder);
}

void MainWindow::handle_plugin(const std::string& name, Responder& responder) {
  if (!shell_.config().granted(name)) {
    responder.reject("Command " + name + " not allowed by ACL");
    return;
  }
  if (name == "plugin:window|start_dragging") {
    start_dragging();
    responder.resolve("null");
  } else if (name == "plugin:window|is_maximized") {
    responder.resolve(is_maximized() ? "true" : "false");
  } else if (name == "plugin:window|is_fullscreen") {
    responder.resolve(is_fullscreen() ? "true" : "false");
  } else if (name == "plugin:app|version") {
    responder.resolve(write_json(shell_.config().version));
  } else if (name == "plugin:app|name") {
    responder.resolve(write_json(shell_.config().product_name));
  } else if (name == "plugin:app|identifier") {
    responder.resolve(write_json(shell_.config().identifier));
  } else if (name == "plugin:os|platform") {
    responder.resolve("\"linux\"");
  } else {
    responder.reject(not_found_text(name));
  }
}

// ---- automation (tests drive the real window through WebDriver) -------------------------

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tolvek");
  webkit_application_info_set_version(info, 1, 1, 8);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), p);
}

WebKitWebView* MainWindow::on_automation_create_view(WebKitAutomationSession*, gpointer p) {
  return static_cast<MainWindow*>(p)->view_;
}

// ---- menu bar -----------------------------------------------------------------------------

namespace {
struct Accel {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
};

Accel parse_accelerator(const std::string& desc) {
  Accel a;
  if (desc.empty()) return a;
  // Full screen is F11 on this desktop.
  if (desc == "Ctrl+CmdOrCtrl+F") return Accel{GDK_KEY_F11, GdkModifierType(0)};
  std::size_t start = 0;
  int mods = 0;
  for (;;) {
    const auto plus = desc.find('+', start);
    if (plus == std::string::npos || plus == desc.size() - 1) break;
    const std::string part = desc.substr(start, plus - start);
    if (part == "CmdOrCtrl" || part == "Ctrl") mods |= GDK_CONTROL_MASK;
    else if (part == "Shift") mods |= GDK_SHIFT_MASK;
    else if (part == "Alt") mods |= GDK_MOD1_MASK;
    start = plus + 1;
  }
  const std::string key = desc.substr(start);
  if (key == ",") a.key = GDK_KEY_comma;
  else if (key == "=") a.key = GDK_KEY_equal;
  else if (key == "-") a.key = GDK_KEY_minus;
  else if (key.size() == 1) a.key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
  else a.key = gdk_keyval_from_name(key.c_str());
  a.mods = GdkModifierType(mods);
  return a;
}

struct StandardSpec {
  const char* label;
  const char* command;
  guint key;
  GdkModifierType mods;
};

StandardSpec standard_spec(StandardItem s) {
  switch (s) {
    case StandardItem::Undo: return {"_Undo", "Undo", GDK_KEY_z, GDK_CONTROL_MASK};
    case StandardItem::Redo: return {"_Redo", "Redo", GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
    case StandardItem::Cut: return {"Cu_t", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, GDK_CONTROL_MASK};
    case StandardItem::Copy: return {"_Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, GDK_CONTROL_MASK};
    case StandardItem::Paste: return {"_Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, GDK_CONTROL_MASK};
    case StandardItem::SelectAll:
      return {"Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, GDK_CONTROL_MASK};
    default: return {"", "", 0, GdkModifierType(0)};
  }
}
}  // namespace

void MainWindow::install_menu_bar(const std::vector<Submenu>& menus,
                                  std::function<void(const std::string& id)> on_choice) {
  menu_choice_ = std::move(on_choice);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& sub : menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_);
    for (const auto& it : sub.items) {
      GtkWidget* w;
      if (it.standard == StandardItem::Separator) {
        w = gtk_separator_menu_item_new();
      } else if (it.standard != StandardItem::None) {
        // Editing items show their keys but leave the keys to the page's editors.
        const StandardSpec desc = standard_spec(it.standard);
        w = gtk_menu_item_new_with_mnemonic(desc.label);
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(w))), desc.key, desc.mods);
        g_object_set_data(G_OBJECT(w), "tolvek-editing-command", const_cast<char*>(desc.command));
        g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
                           auto* self = static_cast<MainWindow*>(p);
                           const char* cmd =
                               static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tolvek-editing-command"));
                           webkit_web_view_execute_editing_command(self->view_, cmd);
                         }),
                         this);
      } else {
        w = gtk_menu_item_new_with_label(it.text.c_str());
        auto* id = new std::string(it.id);
        menu_ids_.push_back(id);
        g_object_set_data(G_OBJECT(w), "tolvek-menu-id", id);
        const Accel a = parse_accelerator(it.accelerator);
        if (a.key) gtk_widget_add_accelerator(w, "activate", accel_, a.key, a.mods, GTK_ACCEL_VISIBLE);
        g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
                           auto* self = static_cast<MainWindow*>(p);
                           auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(item), "tolvek-menu-id"));
                           if (self->menu_choice_ && id) self->menu_choice_(*id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

}  // namespace tolvek::platform::linux_shell
