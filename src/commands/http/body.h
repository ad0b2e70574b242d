#pragma once
// Collects the final response's body as it arrives: decoded, counted, held in
// memory up to 10 MiB, and past that streamed into the artifact store so a
// large download never sits in memory whole. Disk work runs on a runner of its
// own; the network side pauses while too much waits for the disk.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/http/decode.h"

namespace tolvek::http {

constexpr std::uint64_t kInlineBodyLimit = 10485760;
constexpr std::size_t kPreviewBytes = 512;

// Runs a job where blocking is allowed (the runtime's blocking pool). Empty: on the calling thread.
using DiskRunner = std::function<void(std::function<void()>)>;

class BodySink {
 public:
  enum class Failure { None, Decode, Store };
  enum class Step { Taken, Pause, Failed };

  // `decoder` null: the bytes are taken as they arrive.
  explicit BodySink(std::unique_ptr<BodyDecoder> decoder, std::uint64_t inline_limit = kInlineBodyLimit,
                    DiskRunner disk = {});
  ~BodySink();

  // Bytes as received. Pause: nothing was taken; offer them again after `resume` has run.
  Step write(std::string_view raw);
  // Called (from any thread) once a paused writer may go on.
  void set_resume(std::function<void()> resume);
  // After the last byte; `done(ok)` once everything has been stored (at once when nothing
  // went to the store; from the disk runner otherwise). False: the coding was cut short or
  // the store failed (see failure()).
  void finish(std::function<void(bool)> done);

  Failure failure() const;
  std::string failure_text() const;

  std::uint64_t size() const { return size_; }
  std::uint64_t inline_limit() const { return limit_; }
  // Set when the body went to the artifact store.
  std::optional<std::string> artifact_id() const;
  const std::string& preview() const { return preview_; }
  // The whole body when it was not stored (at most the limit, unless the store could not be opened).
  std::string& bytes() { return bytes_; }

 private:
  struct Spill;
  bool take(std::string_view decoded);

  std::unique_ptr<BodyDecoder> decoder_;
  std::uint64_t limit_;
  DiskRunner disk_;
  std::uint64_t size_ = 0;
  std::string bytes_, preview_, batch_;
  std::shared_ptr<Spill> spill_;
  std::function<void()> resume_;
  bool store_unavailable_ = false;
  Failure failure_ = Failure::None;
};

}  // namespace tolvek::http
