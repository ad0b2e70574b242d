// Desktop proxy settings through GIO's proxy resolver (GNOME settings, or
// libproxy where the desktop provides it).
#include <gio/gio.h>

#include <string_view>

#include "platform/proxy.h"

namespace tolvek::platform {

std::optional<std::string> desktop_proxy_for(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return std::nullopt;
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  if (!proxies) return std::nullopt;
  std::optional<std::string> out;
  // The first entry the HTTP client can use; "direct://" ends the list's useful part.
  for (gchar** p = proxies; *p && !out; ++p) {
    const std::string_view entry(*p);
    if (entry.starts_with("direct://")) break;
    if (entry.starts_with("socks://")) {
      out = "socks5://" + std::string(entry.substr(8));
    } else if (entry.starts_with("http://") || entry.starts_with("https://") || entry.starts_with("socks4://") ||
               entry.starts_with("socks4a://") || entry.starts_with("socks5://")) {
      out = std::string(entry);
    }
  }
  g_strfreev(proxies);
  return out;
}

}  // namespace tolvek::platform
