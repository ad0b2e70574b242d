// Keychain items under the service "tolvek", and the index of the keys that
// Tolvek stored (the store itself cannot list one application's items). All
// store and index work runs on the blocking pool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/blocking_command.h"
#include "core/command_families.h"
#include "platform/paths.h"
#include "platform/secret_store.h"
#include "util/dirs.h"
#include "util/fd_io.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace tolvek::commands {
namespace {

constexpr const char* kService = "tolvek";
constexpr const char* kIndexName = "keychain-index.json";

json ok(json data) { return json{{"data", std::move(data)}, {"ok", true}}; }
json failure(std::string text) { return json{{"error", std::move(text)}, {"ok", false}}; }

// Every read and rewrite of the index happens under this one lock, so two
// changes never overwrite each other and no reader sees a half-written file.
std::mutex& index_lock() {
  static std::mutex m;
  return m;
}

platform::SecretStore& store() { return platform::secret_store(); }

// The first step of every per-key operation. A key with a NUL byte would be
// cut short by the store and silently alias a shorter key.
void make_item(const std::string& key) {
  if (key.empty()) throw Rejection("Attribute user is invalid: cannot be empty");
  if (key.find('\0') != std::string::npos) throw Rejection("Attribute user is invalid: cannot contain NUL characters");
}

// ---- the index ---------------------------------------------------------------

std::string key_index_path() {
  // Private to the user: the file lists what the keychain holds for us.
  try {
    return platform::private_data_dir() + "/" + kIndexName;
  } catch (const std::system_error& e) {
    throw Rejection(os_error_text(e.code().value()));
  } catch (const std::exception& e) {
    throw Rejection(e.what());
  }
}

std::vector<std::string> read_key_index() {
  const std::string path = key_index_path();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw Rejection(os_error_text(errno));
  }
  std::string text;
  const int err = read_to_end(fd, text);
  ::close(fd);
  if (err) throw Rejection(os_error_text(err));

  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    throw Rejection(e.what());
  }
  try {
    return read_value<std::vector<std::string>>(ValueRef{doc, nullptr});
  } catch (const ArgError& e) {
    throw Rejection(e.reason);
  }
}

void write_key_index(const std::vector<std::string>& keys) {
  const std::string path = key_index_path();
  const std::string text = write_json(json(keys));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Rejection(os_error_text(errno));
  ::fchmod(fd, 0600);  // also when an older file was wider
  if (const int err = write_all(fd, text)) {
    ::close(fd);
    throw Rejection(os_error_text(err));
  }
  if (::close(fd) != 0 && errno != EINTR) throw Rejection(os_error_text(errno));
}

// ---- the operations (blocking pool) ------------------------------------------

json get_item(const std::string& key) {
  make_item(key);
  try {
    auto data = store().get(kService, key);
    if (!data) return ok(nullptr);
    if (!is_valid_utf8(*data)) return failure("Data is not UTF-8 encoded");
    return ok(std::move(*data));
  } catch (const platform::SecretStoreError& e) {
    return failure(e.text);
  }
}

json set_item(const std::string& key, const std::string& value) {
  make_item(key);
  std::lock_guard lock(index_lock());
  try {
    store().set(kService, key, value);
  } catch (const platform::SecretStoreError& e) {
    throw Rejection(e.text);
  }
  auto keys = read_key_index();
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    keys.push_back(key);
    write_key_index(keys);
  }
  return ok(true);
}

json delete_item(const std::string& key) {
  make_item(key);
  std::lock_guard lock(index_lock());
  try {
    store().remove(kService, key);  // no such item is fine
  } catch (const platform::SecretStoreError& e) {
    return failure(e.text);
  }
  auto keys = read_key_index();
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
  write_key_index(keys);
  return ok(true);
}

json read_all() {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(index_lock());
    keys = read_key_index();
  }
  for (const auto& key : keys) make_item(key);
  std::map<std::string, std::string> found;
  try {
    found = store().get_many(kService, keys);
  } catch (const platform::SecretStoreError&) {
    // no item readable: every key is left out
  }
  json values = json::object();
  for (auto& [key, data] : found)
    if (is_valid_utf8(data)) values[key] = std::move(data);
  return ok(std::move(values));
}

json clear_all() {
  std::lock_guard lock(index_lock());
  const auto keys = read_key_index();
  for (const auto& key : keys) {
    make_item(key);
    try {
      store().remove(kService, key);
    } catch (const platform::SecretStoreError&) {
    }
  }
  write_key_index({});
  return ok(true);
}

json list_keys() {
  std::lock_guard lock(index_lock());
  return ok(read_key_index());
}

// ---- commands ----------------------------------------------------------------

const CommandEntry kCommands[] = {
    {"keychain_get", blocking_command<get_item, "key">},
    {"keychain_set", blocking_command<set_item, "key", "value">},
    {"keychain_delete", blocking_command<delete_item, "key">},
    {"keychain_read_all", blocking_command<read_all>},
    {"keychain_clear_all", blocking_command<clear_all>},
    {"keychain_list_keys", blocking_command<list_keys>},
};

}  // namespace

std::span<const CommandEntry> keychain_commands() { return kCommands; }

}  // namespace tolvek::commands
