#include "platform/linux/page_policy.h"

#include <string>

#include "platform/linux/gtk_shell.h"
#include "platform/linux/main_window.h"

namespace tolvek::platform::linux_shell {
namespace {

// An opaque origin has no 'self' to match, so the frame's one script is also named by its address.
constexpr char kSandboxCsp[] =
    "default-src 'none'; script-src 'self' tolvek://localhost/sandbox.js blob: 'unsafe-eval'; worker-src blob:; "
    "connect-src 'none'";

}  // namespace

const char kSealFramesScript[] = R"JS((function () {
  if (window.top === window) return;
  try {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvek;
    if (handler) delete Object.getPrototypeOf(handler).postMessage;
  } catch (e) {}
})();)JS";

const char* content_policy(std::string_view path, const config::AppContext& config) {
  if (path == "/index.html") return config.csp.c_str();
  if (path == kSandboxPath) return kSandboxCsp;
  return nullptr;
}

bool from_sandbox(std::optional<std::string_view> referer) {
  return referer && referer->starts_with(std::string(kAppOrigin) + kSandboxPath);
}

// The view stays on the app scheme; links the page opens in a new window go to the user's programs.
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

}  // namespace tolvek::platform::linux_shell
