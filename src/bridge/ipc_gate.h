#pragma once
// The second way into the commands: the page's fetch to the app scheme, for calls whose
// argument or answer is large. The same keys as the message path guard it: this launch's
// key and the app origin, from the main view while it shows the app.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page.h"

namespace tolvek::ipc {

using platform::is_app_uri;
using platform::kAppOrigin;
inline constexpr std::string_view kCallPath = "/ipc/";           // + the command name, percent-encoded
inline constexpr std::string_view kKeyHeader = "Tolvek-Key";
// "resolved" or "rejected" with the answer as the body, or "delivered" with the id of an
// answer that comes as a script of its own.
inline constexpr std::string_view kOutcomeHeader = "Tolvek-Answer";

// Texts above this size go through the scheme; below it the message path is faster.
inline constexpr std::size_t kLargeText = 64 * 1024;

// True for the paths that belong to the bridge; they are never served as assets.
bool is_bridge_path(std::string_view path);

// What the scheme handler knows of one request.
struct SchemeRequest {
  std::string_view method;
  std::string_view path;  // as requested, still percent-encoded
  std::optional<std::string_view> origin;   // the engine sends it for cross-origin requests only
  std::optional<std::string_view> referer;  // the requesting document (or worker script)
  std::optional<std::string_view> key;
  bool from_main_view = false;
  std::string_view view_uri;  // what the requesting view shows now
};

struct Target {
  std::string name;  // the command name
};

// The request's target when every check passes; nothing otherwise (the request is refused
// unread and runs nothing).
std::optional<Target> admit(const SchemeRequest& request, std::string_view launch_key);

// Compares in time that does not depend on where the texts differ.
bool same_key(std::string_view a, std::string_view b);

// Percent-decoding of one path segment; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace tolvek::ipc
