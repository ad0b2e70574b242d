#include "commands/http/proxy.h"

#include <cstdlib>

#include "platform/proxy.h"

namespace tolvek::http {
namespace {

// Proxy environment variables that libcurl reads; when one is set they decide, as libcurl applies them.
bool proxy_environment_set() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

struct DesktopProxyLookup {
  std::string url;
  std::optional<std::string> operator()() const { return platform::desktop_proxy_for(url); }
};

}  // namespace

Task<std::optional<std::string>> hop_proxy(Runtime& rt, std::string url) {
  if (proxy_environment_set()) co_return std::nullopt;
  platform::ProxyChoice choice = platform::desktop_proxy_at_once(url);
  if (!choice.decided) {
    auto lookup = run_blocking(rt, DesktopProxyLookup{url});
    choice.proxy = co_await std::move(lookup);
  }
  co_return std::move(choice.proxy);
}

}  // namespace tolvek::http
