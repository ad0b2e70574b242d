// Desktop proxy settings through GIO's proxy resolver (GNOME settings, or
// libproxy where the desktop provides it).
#include <gio/gio.h>

#include <cstring>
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

namespace {
enum class Resolver { None, Gnome, Other };

// GIO picks its resolver once per process.
Resolver resolver_kind() {
  static const Resolver kind = [] {
    GProxyResolver* r = g_proxy_resolver_get_default();
    if (!r || !g_proxy_resolver_is_supported(r)) return Resolver::None;
    const char* type = G_OBJECT_TYPE_NAME(r);
    if (std::strcmp(type, "GDummyProxyResolver") == 0) return Resolver::None;
    return std::strcmp(type, "GProxyResolverGnome") == 0 ? Resolver::Gnome : Resolver::Other;
  }();
  return kind;
}

bool in_desktop_session() {
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"}) {
    const char* v = g_getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// GNOME's proxy mode ("none", "manual", "auto"); empty when its settings are not installed.
std::string gnome_proxy_mode() {
  static GSettings* settings = [] {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (!schema) return static_cast<GSettings*>(nullptr);
    g_settings_schema_unref(schema);
    return g_settings_new("org.gnome.system.proxy");
  }();
  if (!settings) return {};
  gchar* mode = g_settings_get_string(settings, "mode");
  std::string out = mode ? mode : "";
  g_free(mode);
  return out;
}
}  // namespace

ProxyChoice desktop_proxy_at_once(const std::string& url) {
  switch (resolver_kind()) {
    case Resolver::None:
      return {true, std::nullopt};
    case Resolver::Gnome: {
      // Plain settings are read in place; only an automatic configuration script may take time.
      const std::string mode = gnome_proxy_mode();
      if (mode == "none") return {true, std::nullopt};
      if (mode == "manual") return {true, desktop_proxy_for(url)};
      return {};
    }
    default:
      // Other resolvers read a desktop's configuration; outside a desktop session
      // there is none, and the environment variables are already libcurl's.
      if (!in_desktop_session()) return {true, std::nullopt};
      return {};
  }
}

}  // namespace tolvek::platform
