// The appearance watcher's cost on the main thread: each tick the watcher asks the main thread for
// the desktop's appearance (the shell's is_dark_mode); this times that look, tick by tick, against a
// stand-in desktop portal on the session bus, and how long a change of the portal's setting takes to
// be seen. Phases: a portal that answers at once, one that takes 150 ms per answer, and none at all
// (the GSettings fallback). Prints one line per phase: "<phase> median=<us> p95=<us> max=<us> seen=<ms>".
// Run by bench/appearance_bench.sh (a display and a private session bus), never by ctest.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "platform/app_shell.h"

extern char** environ;

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";

// ---- the stand-in portal: Read answers color-scheme, Flip changes it and signals -------------

constexpr char kPortalXml[] = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="Flip"/>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

struct PortalState {
  guint32 scheme = 2;  // light
  int delay_ms = 0;
  GDBusConnection* bus = nullptr;
};

void portal_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer p) {
  auto* s = static_cast<PortalState*>(p);
  if (std::strcmp(method, "Flip") == 0) {
    s->scheme = s->scheme == 1 ? 2 : 1;
    g_dbus_connection_emit_signal(s->bus, nullptr, kPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(s->scheme)),
                                  nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // Read, as older portals answer it: the value wrapped twice.
  GVariant* answer = g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(s->scheme)));
  if (s->delay_ms == 0) {
    g_dbus_method_invocation_return_value(invocation, answer);
    return;
  }
  struct Later {
    GDBusMethodInvocation* invocation;
    GVariant* answer;
  };
  g_timeout_add(static_cast<guint>(s->delay_ms), [](gpointer p) -> gboolean {
    auto* l = static_cast<Later*>(p);
    g_dbus_method_invocation_return_value(l->invocation, l->answer);
    delete l;
    return G_SOURCE_REMOVE;
  }, new Later{invocation, g_variant_ref_sink(answer)});
}

int run_portal(int delay_ms) {
  static PortalState state;
  state.delay_ms = delay_ms;
  state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!state.bus) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
  static const GDBusInterfaceVTable vtable{portal_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(state.bus, kPath, info->interfaces[0], &vtable, &state, nullptr, nullptr);
  g_bus_own_name_on_connection(state.bus, kPortal, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}

// ---- the bench -------------------------------------------------------------------------------

pid_t start_portal(const char* self, int delay_ms) {
  const std::string delay = std::to_string(delay_ms);
  char* args[] = {const_cast<char*>(self), const_cast<char*>("--portal"), const_cast<char*>(delay.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) return 0;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  for (int i = 0; i < 500; i++) {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kPortal),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (r) {
      g_variant_get(r, "(b)", &owned);
      g_variant_unref(r);
    }
    if (owned) return pid;
    g_usleep(10000);
  }
  return pid;
}

void stop_portal(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

struct Phase {
  Phase(const char* n, tolvek::platform::AppShell* s, int t, int ms, bool f)
      : name(n), shell(s), ticks(t), tick_ms(ms), flips(f) {}
  const char* name;
  tolvek::platform::AppShell* shell;
  int ticks;
  int tick_ms;
  bool flips;  // ask the portal to change its setting now and then
  std::vector<double> look_us;
  std::vector<double> seen_ms;
  int done = 0;
  bool last = false;
  bool waiting = false;  // for a flip to be seen
  std::chrono::steady_clock::time_point flipped;
  GMainLoop* loop = nullptr;
};

gboolean tick(gpointer p) {
  auto* ph = static_cast<Phase*>(p);
  const auto t0 = std::chrono::steady_clock::now();
  const bool dark = ph->shell->is_dark_mode();  // the watcher's look on the main thread
  const auto t1 = std::chrono::steady_clock::now();
  ph->look_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  if (ph->waiting && dark != ph->last) {
    ph->seen_ms.push_back(std::chrono::duration<double, std::milli>(t1 - ph->flipped).count());
    ph->waiting = false;
  }
  ph->last = dark;
  if (ph->flips && !ph->waiting && ph->done % 10 == 5) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ph->flipped = std::chrono::steady_clock::now();
    ph->waiting = true;
    g_dbus_connection_call(bus, kPortal, kPath, kSettings, "Flip", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000,
                           nullptr, nullptr, nullptr);
  }
  if (++ph->done >= ph->ticks) {
    g_main_loop_quit(ph->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

double at(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
}

void run_phase(Phase& ph) {
  ph.loop = g_main_loop_new(nullptr, FALSE);
  // Let the shell take in what the bus has for it (a portal that came or went) before timing.
  g_timeout_add(500, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, ph.loop);
  g_main_loop_run(ph.loop);
  ph.last = ph.shell->is_dark_mode();
  g_timeout_add(static_cast<guint>(ph.tick_ms), tick, &ph);
  g_main_loop_run(ph.loop);
  std::printf("%s median=%.1f p95=%.1f max=%.1f seen=%.1f\n", ph.name, at(ph.look_us, 0.5), at(ph.look_us, 0.95),
              at(ph.look_us, 1.0), at(ph.seen_ms, 0.5));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--portal") == 0) return run_portal(argc >= 3 ? std::atoi(argv[2]) : 0);
  const int ticks = argc >= 2 ? std::atoi(argv[1]) : 200;
  const int tick_ms = argc >= 3 ? std::atoi(argv[2]) : 50;

  // The portal is there before the shell starts, as on a desktop.
  pid_t portal = start_portal(argv[0], 0);
  static const tolvek::config::AppContext config = tolvek::config::app_context();
  auto shell = tolvek::platform::create_app_shell(config, tolvek::platform::ShellOptions{}, argc, argv);

  Phase prompt{"portal", shell.get(), ticks, tick_ms, true};
  run_phase(prompt);
  stop_portal(portal);

  portal = start_portal(argv[0], 150);
  Phase slow{"slow-portal", shell.get(), ticks / 4, tick_ms, true};
  run_phase(slow);
  stop_portal(portal);

  Phase none{"no-portal", shell.get(), ticks, tick_ms, false};
  run_phase(none);
  return 0;
}
