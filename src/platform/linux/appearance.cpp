#include "platform/linux/appearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace tolvek::platform::linux_shell {
namespace {

// nullopt-like tri-state: -1 unknown, 0 light, 1 dark.
int from_portal() {
  static GDBusConnection* bus = [] {
    GError* err = nullptr;
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (err) g_error_free(err);
    return c;
  }();
  static bool portal_missing = false;
  if (!bus || portal_missing) return -1;
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 200, nullptr, &err);
  if (!reply) {
    // No portal on this bus: do not ask again every half second.
    if (err && (g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)))
      portal_missing = true;
    if (err) g_error_free(err);
    return -1;
  }
  int result = -1;
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  // Older portals wrap the value once more.
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(v);
    if (scheme == 1) result = 1;
    else if (scheme == 2) result = 0;
    // 0 = no preference: fall through to the next source.
  }
  if (v) g_variant_unref(v);
  g_variant_unref(reply);
  return result;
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
