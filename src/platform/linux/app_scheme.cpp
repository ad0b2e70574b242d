// The app scheme tolvek://localhost: the page's files from the asset source, and the call sink's
// paths, whose requests carry calls too large for a script message.
#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/gtk_shell.h"
#include "platform/linux/main_window.h"
#include "platform/linux/page_policy.h"

namespace tolvek::platform::linux_shell {
namespace {

std::string js_string(const char* s) { return s ? std::string(s) : std::string(); }

std::optional<std::string_view> opt_view(const char* s) {
  if (!s) return std::nullopt;
  return std::string_view(s);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

// Main thread. The body is handed over without a copy.
void finish(WebKitURISchemeRequest* request, SchemeResponse r) {
  const auto size = static_cast<gint64>(r.body.size());
  auto* owned = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.reason.c_str());
  if (!r.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Finishes one request of the call sink's paths, on the main thread.
class RequestReply : public SchemeReply {
 public:
  RequestReply(GtkShell& shell, WebKitURISchemeRequest* request)
      : shell_(shell), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~RequestReply() override {
    if (WebKitURISchemeRequest* request = std::exchange(request_, nullptr))
      shell_.post_main([request] { g_object_unref(request); });
  }
  void respond(SchemeResponse response) override {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (!request) return;
    auto done = [request, response = std::move(response)]() mutable {
      finish(request, std::move(response));
      g_object_unref(request);
    };
    // A refusal comes at once, on the main thread; an answer comes from a command's task.
    if (g_main_context_is_owner(g_main_context_default()))
      done();
    else
      shell_.post_main(std::move(done));
  }

 private:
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

void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<MainWindow*>(p);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = js_string(webkit_uri_scheme_request_get_path(request));
  CallSink* calls = self->shell_.calls();
  if (calls && calls->owns(path)) {
    self->pass_scheme_call(request, path);
    return;
  }
  if (!has_prefix(uri, "tolvek://localhost/") && (uri ? std::string_view(uri) : "") != kAppOrigin) {
    finish_not_found(request);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  self->serve_asset(request, std::move(path));
}

void MainWindow::serve_asset(WebKitURISchemeRequest* request, std::string path) {
  AssetSource* assets = shell_.assets();
  auto asset = assets ? assets->load(path) : std::nullopt;
  if (!asset) {
    finish_not_found(request);
    return;
  }
  SchemeResponse r;
  r.content_type = std::move(asset->content_type);
  r.headers.emplace_back("Content-Type", r.content_type);
  if (const char* csp = content_policy(path, shell_.config())) r.headers.emplace_back("Content-Security-Policy", csp);
  r.body = std::move(asset->bytes);
  finish(request, std::move(r));
}

// Main thread: the request's facts go to the call sink, which checks them; the body is read later,
// off the main thread, and only for a call it lets in.
void MainWindow::pass_scheme_call(WebKitURISchemeRequest* request, const std::string& path) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string method = js_string(webkit_uri_scheme_request_get_http_method(request));
  const char* view_uri = webkit_web_view_get_uri(view_);
  SchemeCall call;
  call.method = method;
  call.path = path;
  call.header = [headers](const char* name) -> std::optional<std::string_view> {
    return headers ? opt_view(soup_message_headers_get_one(headers, name)) : std::nullopt;
  };
  call.from_main_view = webkit_uri_scheme_request_get_web_view(request) == view_;
  call.view_uri = view_uri ? view_uri : "";
  call.from_sandbox = from_sandbox(call.header("Referer"));
  call.read_body = body_reader(webkit_uri_scheme_request_get_http_body(request));
  shell_.calls()->on_request(std::move(call), std::make_unique<RequestReply>(shell_, request));
}

}  // namespace tolvek::platform::linux_shell
