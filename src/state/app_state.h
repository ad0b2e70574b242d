#pragma once
// The one native state shared by every command.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "state/sharded_map.h"
#include "util/sha256.h"

namespace tolvek {

// Fires at most once; firing or dropping the owner wakes whoever waits on it.
class CancelSignal {
 public:
  virtual ~CancelSignal() = default;
  virtual void fire() = 0;
};
using CancelSender = std::shared_ptr<CancelSignal>;

// The stop handle of a GraphQL subscription session.
using StopSender = std::shared_ptr<CancelSignal>;

struct UploadSession {
  std::string temp_path;
  struct Handle {
    std::mutex lock;
    int fd = -1;
    // The bytes written so far, hashed as they went out: finish then needs no second pass.
    Sha256 digest;
    std::uint64_t written = 0;
    ~Handle();
  };
  std::shared_ptr<Handle> file;  // closed when the last owner lets go
};

struct AppState {
  ShardedMap<CancelSender> inflight_requests;
  ShardedMap<StopSender> graphql_sessions;
  ShardedMap<UploadSession> artifact_uploads;
  std::atomic<bool> update_ready{false};
  std::atomic<bool> download_in_progress{false};
  // The appearance `get_system_theme` last answered (1 dark, 0 light, -1 none since the watcher's
  // last look). Written and taken on the main thread.
  std::atomic<int> appearance_answered{-1};

  // Taken by compare-and-swap; the release store in end_download pairs with it.
  bool try_begin_download() {
    bool expected = false;
    return download_in_progress.compare_exchange_strong(expected, true, std::memory_order_acq_rel,
                                                        std::memory_order_acquire);
  }
  void end_download() { download_in_progress.store(false, std::memory_order_release); }
};

}  // namespace tolvek
