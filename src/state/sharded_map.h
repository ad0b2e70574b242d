#pragma once
// Concurrent hash map split into a fixed power-of-two number of shards, each
// guarded by its own reader-writer lock. Every operation is atomic for its key.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace tolvek {

template <class V, std::size_t Shards = 16>
class ShardedMap {
  static_assert(Shards > 1 && (Shards & (Shards - 1)) == 0, "shard count must be a power of two above one");

 public:
  // Inserts or replaces; returns the value that was replaced, if any.
  std::optional<V> insert(const std::string& key, V value) {
    auto& s = shard(key);
    std::unique_lock lock(s.mutex);
    auto [it, inserted] = s.map.try_emplace(key, std::move(value));
    if (inserted) return std::nullopt;
    std::optional<V> old(std::move(it->second));
    it->second = std::move(value);
    return old;
  }

  std::optional<V> remove(const std::string& key) {
    auto& s = shard(key);
    std::unique_lock lock(s.mutex);
    auto it = s.map.find(key);
    if (it == s.map.end()) return std::nullopt;
    std::optional<V> out(std::move(it->second));
    s.map.erase(it);
    return out;
  }

  // Removes the entry only when `pred` holds for it (under the shard's lock).
  template <class Pred>
  std::optional<V> remove_if(const std::string& key, Pred&& pred) {
    auto& s = shard(key);
    std::unique_lock lock(s.mutex);
    auto it = s.map.find(key);
    if (it == s.map.end() || !pred(it->second)) return std::nullopt;
    std::optional<V> out(std::move(it->second));
    s.map.erase(it);
    return out;
  }

  // Runs `fn(value&)` under the shard's shared lock; false when the key is absent.
  template <class Fn>
  bool with_shared(const std::string& key, Fn&& fn) const {
    const auto& s = shard(key);
    std::shared_lock lock(s.mutex);
    auto it = s.map.find(key);
    if (it == s.map.end()) return false;
    fn(it->second);
    return true;
  }

  bool contains(const std::string& key) const {
    const auto& s = shard(key);
    std::shared_lock lock(s.mutex);
    return s.map.count(key) != 0;
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& s : shards_) {
      std::shared_lock lock(s.mutex);
      n += s.map.size();
    }
    return n;
  }

  static constexpr std::size_t shard_count() { return Shards; }
  static std::size_t shard_of(const std::string& key) { return std::hash<std::string>{}(key) & (Shards - 1); }

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    mutable std::unordered_map<std::string, V> map;
  };
  Shard& shard(const std::string& key) { return shards_[shard_of(key)]; }
  const Shard& shard(const std::string& key) const { return shards_[shard_of(key)]; }

  std::array<Shard, Shards> shards_;
};

}  // namespace tolvek
