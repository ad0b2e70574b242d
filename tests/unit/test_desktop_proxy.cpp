// The desktop's proxy settings, read through GIO with GNOME's resolver over an
// in-memory settings store.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/proxy.h"

namespace {

// Before GIO starts: GNOME's resolver, settings kept in memory, no proxy variables.
const bool kEnvironment = [] {
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    ::unsetenv(v);
  return true;
}();

void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

struct Settings {
  GSettings* root = g_settings_new("org.gnome.system.proxy");
  GSettings* http = g_settings_new("org.gnome.system.proxy.http");
  GSettings* https = g_settings_new("org.gnome.system.proxy.https");
  GSettings* socks = g_settings_new("org.gnome.system.proxy.socks");
  ~Settings() {
    for (GSettings* s : {root, http, https, socks}) g_object_unref(s);
  }
  static void host(GSettings* s, const char* host, int port) {
    g_settings_set_string(s, "host", host);
    g_settings_set_int(s, "port", port);
  }
};

TEST(DesktopProxy, FollowsTheDesktopSettings) {
  using tolvek::platform::desktop_proxy_for;
  Settings s;
  g_settings_set_string(s.root, "mode", "none");
  settle();
  EXPECT_EQ(desktop_proxy_for("http://api.example.test/x"), std::nullopt);

  g_settings_set_string(s.root, "mode", "manual");
  Settings::host(s.http, "127.0.0.1", 3128);
  const char* ignored[] = {"localhost", "*.internal.test", nullptr};
  g_settings_set_strv(s.root, "ignore-hosts", ignored);
  settle();
  EXPECT_EQ(desktop_proxy_for("http://api.example.test/x"), "http://127.0.0.1:3128");
  EXPECT_EQ(desktop_proxy_for("http://localhost:8080/x"), std::nullopt);
  EXPECT_EQ(desktop_proxy_for("http://db.internal.test/x"), std::nullopt);

  Settings::host(s.https, "10.0.0.2", 8443);
  settle();
  EXPECT_EQ(desktop_proxy_for("https://api.example.test/x"), "http://10.0.0.2:8443");

  // A SOCKS host applies to every scheme that has no proxy of its own; "socks://" becomes SOCKS 5.
  Settings::host(s.http, "", 0);
  Settings::host(s.https, "", 0);
  Settings::host(s.socks, "127.0.0.1", 1080);
  settle();
  EXPECT_EQ(desktop_proxy_for("http://api.example.test/x"), "socks5://127.0.0.1:1080");
}

}  // namespace
