// The credential store over the Secret Service (libsecret): one item per
// (service, account) in the default collection. Items are addressed by their
// D-Bus paths: item proxies cost several calls each, and a password lookup
// answers "no such item" for an item that stays locked.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "platform/secret_store.h"

namespace tolvek::platform {
namespace {

const SecretSchema* schema() {
  // Items are matched by their two attributes alone, so items that other
  // tools store under the same service and account are the same items.
  static const SecretSchema s = {"com.tilgarden.tolvek.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Errors that mean the store could not be reached or used at all: no session
// bus, no service on it, a locked collection, a dismissed prompt.
bool is_access_error(const GError* e) {
  if (e->domain == SECRET_ERROR) return e->code == SECRET_ERROR_IS_LOCKED;
  if (e->domain == G_IO_ERROR) return true;
  if (e->domain == G_DBUS_ERROR) {
    switch (e->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
      case G_DBUS_ERROR_BAD_ADDRESS:
      case G_DBUS_ERROR_NO_NETWORK:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
      default:
        return false;
    }
  }
  return false;
}

[[noreturn]] void raise(GError* e) {
  if (g_dbus_error_is_remote_error(e)) g_dbus_error_strip_remote_error(e);
  std::string text =
      is_access_error(e) ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ";
  text += e->message ? e->message : "unknown error";
  g_error_free(e);
  throw SecretStoreError{std::move(text)};
}

struct Unref {
  void operator()(SecretService* s) const { g_object_unref(s); }
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
  void operator()(SecretValue* v) const { secret_value_unref(v); }
  void operator()(gchar** v) const { g_strfreev(v); }
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

Owned<SecretService> connect() {
  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error) raise(error);
  return Owned<SecretService>(svc);
}

Owned<GHashTable> attributes(const std::string& service, const std::string& account) {
  return Owned<GHashTable>(
      secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
}

struct Paths {
  Owned<gchar*> unlocked, locked;
  bool empty() const { return !(unlocked && *unlocked) && !(locked && *locked); }
};

Paths find(SecretService* svc, const std::string& service, const std::string& account) {
  GError* error = nullptr;
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  auto attrs = attributes(service, account);
  secret_service_search_for_dbus_paths_sync(svc, schema(), attrs.get(), nullptr, &unlocked, &locked, &error);
  Paths p{Owned<gchar*>(unlocked), Owned<gchar*>(locked)};
  if (error) raise(error);
  return p;
}

// Asks the service to unlock (it may prompt the user); a refusal shows up
// later as the locked item's own error.
void try_unlock(SecretService* svc, gchar** paths) {
  if (!paths || !*paths) return;
  GError* error = nullptr;
  gchar** unlocked = nullptr;
  secret_service_unlock_dbus_paths_sync(svc, const_cast<const gchar**>(paths), nullptr, &unlocked, &error);
  g_strfreev(unlocked);
  if (error) g_error_free(error);
}

std::string bytes_of(SecretValue* value) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

class LibsecretStore final : public SecretStore {
 public:
  std::optional<std::string> get(const std::string& service, const std::string& account) override {
    auto svc = connect();
    Paths paths = find(svc.get(), service, account);
    if (paths.empty()) return std::nullopt;
    const gchar* path = paths.unlocked && *paths.unlocked ? *paths.unlocked : nullptr;
    if (!path) {
      try_unlock(svc.get(), paths.locked.get());
      path = *paths.locked;
    }
    GError* error = nullptr;
    Owned<SecretValue> value(secret_service_get_secret_for_dbus_path_sync(svc.get(), path, nullptr, &error));
    if (error) raise(error);
    if (!value) throw SecretStoreError{"Couldn't access platform secure storage: Cannot get secret of a locked object"};
    return bytes_of(value.get());
  }

  std::map<std::string, std::string> get_many(const std::string& service,
                                              const std::vector<std::string>& accounts) override {
    auto svc = connect();
    // All searches in flight at once on a private main context: the service
    // answers each quickly, but one round trip after another adds up.
    struct Search {
      std::string account;
      Owned<gchar*> unlocked;
      int* pending;
      SecretService* svc;
    };
    std::vector<std::unique_ptr<Search>> searches;
    int pending = 0;
    Owned<GMainContext> ctx(g_main_context_new());
    g_main_context_push_thread_default(ctx.get());
    for (const auto& account : accounts) {
      bool seen = false;
      for (const auto& s : searches) seen = seen || s->account == account;
      if (seen) continue;
      searches.push_back(std::make_unique<Search>(Search{account, nullptr, &pending, svc.get()}));
      auto attrs = attributes(service, account);
      ++pending;
      secret_service_search_for_dbus_paths(
          svc.get(), schema(), attrs.get(), nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Search*>(data);
            gchar** unlocked = nullptr;
            GError* error = nullptr;
            secret_service_search_for_dbus_paths_finish(s->svc, result, &unlocked, nullptr, &error);
            s->unlocked.reset(unlocked);
            if (error) g_error_free(error);  // that account is left out
            --*s->pending;
          },
          searches.back().get());
    }
    while (pending > 0) g_main_context_iteration(ctx.get(), TRUE);
    g_main_context_pop_thread_default(ctx.get());

    std::vector<const gchar*> paths;
    for (const auto& s : searches)
      if (s->unlocked && *s->unlocked) paths.push_back(*s->unlocked);
    std::map<std::string, std::string> out;
    if (paths.empty()) return out;
    paths.push_back(nullptr);
    GError* error = nullptr;
    Owned<GHashTable> secrets(secret_service_get_secrets_for_dbus_paths_sync(svc.get(), paths.data(), nullptr, &error));
    if (error) {
      g_error_free(error);
      return out;
    }
    for (const auto& s : searches) {
      if (!s->unlocked || !*s->unlocked) continue;
      if (auto* value = static_cast<SecretValue*>(g_hash_table_lookup(secrets.get(), *s->unlocked)))
        out.emplace(s->account, bytes_of(value));
    }
    return out;
  }

  void set(const std::string& service, const std::string& account, const std::string& data) override {
    Owned<SecretValue> value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
    const std::string label = "Tolvek: " + account;
    GError* error = nullptr;
    // Replaces the data of an item with these attributes in the collection.
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &error,
                                      "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error) raise(error);
  }

  bool remove(const std::string& service, const std::string& account) override {
    // Every matching item, locked ones included: a clear by password skips
    // items it cannot unlock and reports nothing to delete.
    auto svc = connect();
    Paths paths = find(svc.get(), service, account);
    try_unlock(svc.get(), paths.locked.get());
    bool removed = false;
    for (gchar** list : {paths.unlocked.get(), paths.locked.get()}) {
      for (gchar** p = list; p && *p; ++p) {
        GError* error = nullptr;
        removed = secret_service_delete_item_dbus_path_sync(svc.get(), *p, nullptr, &error) || removed;
        if (error) raise(error);
      }
    }
    return removed;
  }
};

}  // namespace

SecretStore& secret_store() {
  static LibsecretStore store;
  return store;
}

}  // namespace tolvek::platform
