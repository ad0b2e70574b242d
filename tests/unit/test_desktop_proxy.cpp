// The desktop's proxy settings, read through GIO with GNOME's resolver over an
// in-memory settings store.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "http/support/http_servers.h"
#include "platform/proxy.h"
#include "support/test_app.h"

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

TEST(DesktopProxy, PlainSettingsAreReadWithoutWaiting) {
  using tolvek::platform::desktop_proxy_at_once;
  Settings s;
  g_settings_set_string(s.root, "mode", "none");
  settle();
  auto c = desktop_proxy_at_once("http://api.example.test/x");
  EXPECT_TRUE(c.decided);
  EXPECT_EQ(c.proxy, std::nullopt);
  g_settings_set_string(s.root, "mode", "manual");
  Settings::host(s.http, "127.0.0.1", 3128);
  settle();
  c = desktop_proxy_at_once("http://api.example.test/x");
  EXPECT_TRUE(c.decided);
  EXPECT_EQ(c.proxy, "http://127.0.0.1:3128");
  // An automatic configuration script may have to be fetched: that is for the blocking pool.
  g_settings_set_string(s.root, "mode", "auto");
  settle();
  EXPECT_FALSE(desktop_proxy_at_once("http://api.example.test/x").decided);
}

namespace th = tolvek::testing::http;

// The request's target as the proxy saw it.
std::string target_seen(const tolvek::testing::Outcome& r) {
  EXPECT_TRUE(r.resolved) << r.text;
  if (!r.resolved) return {};
  const tolvek::json v = r.value();
  EXPECT_EQ(v["status"], 200) << r.text;
  return tolvek::json::parse(v["body"].get<std::string>())["target"].get<std::string>();
}

TEST(DesktopProxy, RequestsGoThroughTheDesktopsProxyUnlessTheEnvironmentNamesOne) {
  th::RawServer proxy;
  Settings s;
  g_settings_set_string(s.root, "mode", "manual");
  g_settings_set_strv(s.root, "ignore-hosts", nullptr);
  Settings::host(s.http, "127.0.0.1", proxy.port);
  settle();
  tolvek::testing::TestApp app;
  // Nothing listens on the target itself: only the proxy can answer.
  EXPECT_EQ(target_seen(app.call("send_request", th::payload("GET", "http://127.0.0.2:9/echo?via=desktop", {}))),
            "http://127.0.0.2:9/echo?via=desktop");

  // The environment's proxy comes first; the desktop's (now pointing nowhere) is not asked.
  th::RawServer env_proxy;
  Settings::host(s.http, "127.0.0.1", 9);
  settle();
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(env_proxy.port)).c_str(), 1);
  EXPECT_EQ(target_seen(app.call("send_request", th::payload("GET", "http://127.0.0.2:9/echo?via=env", {}))),
            "http://127.0.0.2:9/echo?via=env");
  ::unsetenv("http_proxy");
  EXPECT_EQ(env_proxy.log().size(), 1u);
}

}  // namespace
