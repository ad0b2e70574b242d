#include "platform/linux/appearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace tolvek::platform::linux_shell {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

// -1 unknown, 0 light, 1 dark: the portal's color-scheme value, unwrapped.
int scheme_of(GVariant* v) {
  if (!v) return -1;
  g_variant_ref(v);
  // Older portals wrap the value once more.
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  int result = -1;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(v);
    if (scheme == 1) result = 1;
    else if (scheme == 2) result = 0;
    // 0 = no preference: the next source decides.
  }
  g_variant_unref(v);
  return result;
}

int scheme_of_reply(GVariant* reply) {
  if (!reply) return -1;
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  const int result = scheme_of(v);
  if (v) g_variant_unref(v);
  return result;
}

GVariant* read_parameters() { return g_variant_new("(ss)", kNamespace, kKey); }

// The portal's value as the main thread sees it. Only the first look (setup's, before the window
// shows) calls the portal and waits; from then on the portal's SettingChanged signal brings every
// change, and a portal that starts again is read once more, its answer taken by the main loop, so
// the watcher's looks never wait on the bus. Main thread only.
struct Portal {
  int scheme = -1;
  // Counts changes the signal brought; a read whose answer comes after one is stale.
  unsigned changes = 0;
};

Portal& portal() {
  static Portal p;
  return p;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                        gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) {
    portal().changes++;
    portal().scheme = scheme_of(value);
  }
  if (value) g_variant_unref(value);
}

void on_read(GObject* bus, GAsyncResult* res, gpointer changes_then) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, nullptr);
  if (portal().changes == GPOINTER_TO_UINT(changes_then)) portal().scheme = scheme_of_reply(reply);
  if (reply) g_variant_unref(reply);
}

void on_portal_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer) {
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", read_parameters(), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 200, nullptr, on_read,
                         GUINT_TO_POINTER(portal().changes));
}

void on_portal_vanished(GDBusConnection*, const gchar*, gpointer) {
  portal().changes++;  // a read still under way answers for the portal that went
  portal().scheme = -1;
}

// The first look: the signal is followed before the value is read, so that no change falls between.
void follow_portal() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;  // kept for good from here on
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kSettings, "Read", read_parameters(),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 200, nullptr,
                                                nullptr);
  portal().scheme = scheme_of_reply(reply);
  if (reply) g_variant_unref(reply);
  g_bus_watch_name_on_connection(bus, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, on_portal_appeared, on_portal_vanished,
                                 nullptr, nullptr);
}

int from_portal() {
  static const bool followed = (follow_portal(), true);
  (void)followed;
  return portal().scheme;
}

int from_gsettings() {
  static GSettings* settings = []() -> GSettings* {
    GSettingsSchemaSource* src = g_settings_schema_source_get_default();
    if (!src) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(src, "org.gnome.desktop.interface", TRUE);
    if (!schema) return nullptr;
    const bool has = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    return has ? g_settings_new("org.gnome.desktop.interface") : nullptr;
  }();
  if (!settings) return -1;
  gchar* value = g_settings_get_string(settings, "color-scheme");
  int result = -1;
  if (value && std::strcmp(value, "prefer-dark") == 0) result = 1;
  else if (value && std::strcmp(value, "prefer-light") == 0) result = 0;
  g_free(value);
  return result;
}

bool from_theme_name() {
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return false;
  gchar* name = nullptr;
  g_object_get(s, "gtk-theme-name", &name, nullptr);
  bool dark = false;
  if (name) {
    const std::string n(name);
    dark = n.size() >= 5 && n.compare(n.size() - 5, 5, "-dark") == 0;
  }
  g_free(name);
  return dark;
}

}  // namespace

bool desktop_prefers_dark() {
  if (int p = from_portal(); p >= 0) return p == 1;
  if (int g = from_gsettings(); g >= 0) return g == 1;
  return from_theme_name();
}

}  // namespace tolvek::platform::linux_shell
