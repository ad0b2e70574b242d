// The page's messages to the main window: taken from the script message handler, handed to the call
// sink, and answered through the message's own reply; the shell's own operations the page may call.
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/linux/gtk_shell.h"
#include "platform/linux/main_window.h"
#include "platform/linux/page_policy.h"
#include "util/json.h"

namespace tolvek::platform::linux_shell {
namespace {

// Hands one answer to the page through its WebKit reply, always on the main thread.
class ReplyChannel : public MessageReply {
 public:
  // Takes its own reference on the reply and on the JS context, so both outlive the handler's
  // return; each is released once, on the main thread, by a delivery or by the destructor.
  ReplyChannel(GtkShell& shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  // Dropped unanswered: the references still held are released on the main thread; after a send
  // both fields are already null and nothing is posted.
  ~ReplyChannel() override {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* ctx = std::exchange(ctx_, nullptr);
    if (!reply) return;
    shell_.post_main([reply, ctx] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    });
  }

  // The JS string is built from the answer's bytes and their size, not from a terminator.
  void send(std::string answer) override {
    hand_over([answer = std::move(answer)](JSCContext* ctx) {
      GBytes* bytes = g_bytes_new(answer.data(), answer.size());
      JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
      g_bytes_unref(bytes);
      return v;
    });
  }

  void send_list(std::vector<Item> items) override {
    hand_over([items = std::move(items)](JSCContext* ctx) {
      GPtrArray* values = g_ptr_array_new_with_free_func(g_object_unref);
      for (const auto& item : items) {
        if (const auto* text = std::get_if<std::string>(&item)) {
          // The static bytes borrow the string inside the captured items, which stay alive while
          // this lambda runs.
          GBytes* bytes = g_bytes_new_static(text->data(), text->size());
          g_ptr_array_add(values, jsc_value_new_string_from_bytes(ctx, bytes));
          g_bytes_unref(bytes);
        } else {
          g_ptr_array_add(values, jsc_value_new_number(ctx, std::get<double>(item)));
        }
      }
      // Once the JS array is built from the values, unref'ing the GPtrArray drops each element's
      // wrapper through its g_object_unref free function.
      JSCValue* v = jsc_value_new_array_from_garray(ctx, values);
      g_ptr_array_unref(values);
      return v;
    });
  }

 private:
  // On the main thread: the value `make` builds becomes the reply.
  template <class Make>
  void hand_over(Make make) {
    // Clearing the fields first makes the answer go at most once: a second send, or the destructor
    // afterwards, finds reply_ null and returns.
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* ctx = std::exchange(ctx_, nullptr);
    if (!reply) return;
    // The lambda now holds the references taken in the constructor and drops them once the value
    // has been returned to the page.
    auto deliver = [reply, ctx, make = std::move(make)] {
      JSCValue* v = make(ctx);
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    };
    if (!shell_.post_main(std::move(deliver))) {
      // The loop is gone; the page goes with it.
    }
  }

  GtkShell& shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

// A null result from jsc_value_to_string becomes an empty string.
std::string text_of(JSCValue* v) {
  gchar* s = jsc_value_to_string(v);
  std::string out(s ? s : "");
  g_free(s);
  return out;
}

}  // namespace

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  CallSink* calls = self->shell_.calls();
  // Only our own page, carrying this launch's key, may run anything.
  if (!calls || !app_uri(webkit_web_view_get_uri(self->view_))) return FALSE;
  // Returning FALSE leaves the page's call to the engine, unanswered; a taken message is an array
  // of key, call name and arguments, all strings.
  if (!jsc_value_is_array(value)) return FALSE;
  // Each lookup returns a reference that is released below, whether or not the message is taken.
  JSCValue* k = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* c = jsc_value_object_get_property_at_index(value, 1);
  JSCValue* a = jsc_value_object_get_property_at_index(value, 2);
  gboolean handled = FALSE;
  if (jsc_value_is_string(k) && jsc_value_is_string(c) && jsc_value_is_string(a) && calls->admits(text_of(k))) {
    handled = TRUE;
    std::string name = text_of(c);
    // The arguments are read as bytes with their length, so the JSON text is copied in full rather
    // than up to a first null byte.
    GBytes* bytes = jsc_value_to_string_as_bytes(a);
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    std::string args(data ? data : "", n);
    g_bytes_unref(bytes);
    // Returning TRUE with the reply handed on means the answer comes later, through the
    // ReplyChannel, from whichever thread the sink answers on.
    calls->on_message(std::move(name), std::move(args),
                      std::make_unique<ReplyChannel>(self->shell_, reply, jsc_value_get_context(value)));
  }
  g_object_unref(k);
  g_object_unref(c);
  g_object_unref(a);
  return handled;
}

std::optional<std::string> MainWindow::run_plugin(std::string_view name) {
  const auto& cfg = shell_.config();
  // Each answer is JSON text: dragging answers null, window states the literals true or false,
  // configuration strings pass through write_json so they come out quoted, and an unknown name
  // yields nullopt.
  if (name == "plugin:window|start_dragging") {
    start_dragging();
    return "null";
  }
  if (name == "plugin:window|is_maximized") return is_maximized() ? "true" : "false";
  if (name == "plugin:window|is_fullscreen") return is_fullscreen() ? "true" : "false";
  if (name == "plugin:app|version") return write_json(cfg.version);
  if (name == "plugin:app|name") return write_json(cfg.product_name);
  if (name == "plugin:app|identifier") return write_json(cfg.identifier);
  if (name == "plugin:os|platform") return "\"linux\"";
  return std::nullopt;
}

}  // namespace tolvek::platform::linux_shell
