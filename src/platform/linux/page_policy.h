#pragma once
// What the main view may load and run: the app page and its script sandbox under their content
// policies, navigations that stay on the app scheme, and the command bridge for the top frame only.
#include <cstring>
#include <optional>
#include <string_view>

#include "config/app_config.h"
#include "platform/page.h"

namespace tolvek::platform::linux_shell {

inline bool has_prefix(const char* s, const char* prefix) {
  return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}
inline bool app_uri(const char* uri) { return uri && is_app_uri(uri); }

// The page's script sandbox: a frame in an opaque origin that may only run its own script and
// start workers from blobs; it connects nowhere.
inline constexpr char kSandboxPath[] = "/sandbox.html";

// The Content-Security-Policy header of a file the app scheme serves, or nullptr for none.
const char* content_policy(std::string_view path, const config::AppContext& config);

// True for a request the sandbox frame sent (by its referrer): served from the app's origin but
// running in an opaque one, it may reach nothing.
bool from_sandbox(std::optional<std::string_view> referer);

// Run at document start in every frame. WebKitGTK tells the message handler nothing of the sending
// frame, and every frame sees the handler; every frame but the top one loses its way to post
// before any of its scripts runs.
extern const char kSealFramesScript[];

}  // namespace tolvek::platform::linux_shell
