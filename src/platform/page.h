#pragma once
// The page in the main view and what passes between it and the layers above the shell. The shell
// only carries: the page's calls go to a call sink, its files come from an asset source, and the
// answers go back through the replies below. What a call means, which calls are let in and how an
// answer is shaped is decided above; start-up hands both sources in before the window is made.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolvek::platform {

// The origin the shell serves the page from (the app scheme).
inline constexpr std::string_view kAppOrigin = "tolvek://localhost";
// The page posts its messages to window.webkit.messageHandlers.<this name>.
inline constexpr std::string_view kMessageHandler = "tolvek";

// True when `uri` is the app's own page (the origin, or a path under it).
inline bool is_app_uri(std::string_view uri) {
  if (uri == kAppOrigin) return true;
  return uri.size() > kAppOrigin.size() && uri.substr(0, kAppOrigin.size()) == kAppOrigin &&
         uri[kAppOrigin.size()] == '/';
}

// The answer to one message of the page, handed to it on the main thread. Any thread, at most once;
// dropped unanswered, the page's call is left to the engine.
class MessageReply {
 public:
  using Item = std::variant<std::string, double>;
  virtual ~MessageReply() = default;
  // The answer as one string.
  virtual void send(std::string text) = 0;
  // The answer as an array of strings and numbers.
  virtual void send_list(std::vector<Item> items) = 0;
};

// A response of the app scheme.
struct SchemeResponse {
  int status = 200;
  std::string reason = "OK";
  std::string content_type;
  // Header lines; with none, the response carries no header list of its own.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Finishes one request of the app scheme. Any thread, once.
class SchemeReply {
 public:
  virtual ~SchemeReply() = default;
  virtual void respond(SchemeResponse response) = 0;
};

// One request to a path of the app scheme that the call sink owns, as the shell saw it. The views
// hold while the sink's handler runs.
struct SchemeCall {
  std::string_view method;
  std::string_view path;  // as requested, still percent-encoded
  // A header of the request, when it has one.
  std::function<std::optional<std::string_view>(const char* name)> header;
  bool from_main_view = false;
  std::string_view view_uri;  // what the main view shows now
  // Sent by the page's script sandbox, which may reach nothing.
  bool from_sandbox = false;
  // Reads the whole request body; to be called off the main thread.
  std::function<std::string()> read_body;
};

// Where the page's calls go.
class CallSink {
 public:
  virtual ~CallSink() = default;
  // Main thread. Whether a message of the main view's page that carries `key` is taken; one that is
  // not is left to the engine, unanswered.
  virtual bool admits(std::string_view key) = 0;
  // Main thread. A taken message: the call `name` with its arguments as JSON text.
  virtual void on_message(std::string name, std::string args, std::unique_ptr<MessageReply> reply) = 0;
  // Whether a path of the app scheme carries calls; such a path is never served as a file.
  virtual bool owns(std::string_view path) = 0;
  // Main thread. A request to such a path; its reply is always answered.
  virtual void on_request(SchemeCall call, std::unique_ptr<SchemeReply> reply) = 0;
};

// The files of the page.
struct Asset {
  std::string bytes;
  std::string content_type;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file at the URL path `path`, or nullopt when there is none.
  virtual std::optional<Asset> load(std::string_view path) = 0;
};

// What the shell does for the call sink.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Any thread. Runs the scripts in the main view, in order, one per idle turn of the main loop, each
  // only while the view shows the app page.
  virtual void run_scripts(std::vector<std::string> scripts) = 0;
  // Main thread. The shell's own operation `name` ("plugin:window|is_maximized", ...): its answer as
  // JSON text, or nullopt when the shell has no such operation.
  virtual std::optional<std::string> run_plugin(std::string_view name) = 0;
};

}  // namespace tolvek::platform
