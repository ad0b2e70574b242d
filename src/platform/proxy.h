#pragma once
// The desktop's proxy settings for one URL.
#include <optional>
#include <string>

namespace tolvek::platform {
// The proxy the desktop names for `url` ("http://host:port", "socks5://host:port", ...), or nullopt for a
// direct connection or when the desktop has no settings; the proxy environment variables apply then.
// May block (an automatic configuration script can be fetched): call it off the async workers.
std::optional<std::string> desktop_proxy_for(const std::string& url);

// The same answer when it can be had without waiting (no settings to consult, settings that are
// plain values); `decided` false asks the caller to use desktop_proxy_for off the workers.
struct ProxyChoice {
  bool decided = false;
  std::optional<std::string> proxy;
};
ProxyChoice desktop_proxy_at_once(const std::string& url);
}  // namespace tolvek::platform
