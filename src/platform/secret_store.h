#pragma once
// The desktop's credential store, as the keychain commands need it. Items are
// told apart by (service, account); values are raw bytes. The Linux
// implementation talks to the Secret Service; callers run it on the blocking pool.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvek::platform {

// A failure of the store; `text` is the whole message for the page, e.g.
// "Couldn't access platform secure storage: …" or "Platform secure storage failure: …".
struct SecretStoreError {
  std::string text;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // nullopt when no such item exists. Throws SecretStoreError.
  virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
  // The data of every account that has a readable item; accounts without one
  // (missing, locked, unreadable) are left out. One round of store calls for
  // all of them. Throws SecretStoreError only when the store cannot be used at all.
  virtual std::map<std::string, std::string> get_many(const std::string& service,
                                                      const std::vector<std::string>& accounts) = 0;
  // Replaces the data of an existing item, else adds one to the default collection.
  virtual void set(const std::string& service, const std::string& account, const std::string& data) = 0;
  // False when there was no such item. Throws SecretStoreError.
  virtual bool remove(const std::string& service, const std::string& account) = 0;
};

// The platform's store; lives for the whole process, usable from any thread.
SecretStore& secret_store();

}  // namespace tolvek::platform
