#include "commands/http/body.h"

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "commands/artifacts/store.h"

namespace tolvek::http {
namespace {
constexpr std::size_t kBatch = 256u << 10;      // bytes handed to the disk at a time
constexpr std::size_t kPauseAbove = 8u << 20;    // waiting for the disk: stop reading
constexpr std::size_t kResumeBelow = 2u << 20;   // and go on again
}  // namespace

// The part of a stored body on its way to disk, shared with the disk runner's jobs.
struct BodySink::Spill : std::enable_shared_from_this<Spill> {
  explicit Spill(artifacts::ArtifactWriter w, DiskRunner r) : writer(std::move(w)), run(std::move(r)) {}

  artifacts::ArtifactWriter writer;
  DiskRunner run;
  std::mutex m;
  std::deque<std::string> queue;
  std::size_t pending = 0;
  bool busy = false, finishing = false, failed = false, paused = false;
  // The store failed after the spill began: the body goes on in memory from here, starting with
  // what had reached the disk (read back), so nothing is lost.
  bool in_memory = false;
  std::string recovered;
  std::string error;
  std::optional<std::string> id;
  std::function<void(bool)> done;
  std::function<void()> resume;

  void push(std::string chunk) {
    {
      std::lock_guard lock(m);
      if (in_memory && !busy) {
        recovered.append(chunk);
        if (!finishing) return;
        chunk.clear();
      }
      if (!chunk.empty()) {
        pending += chunk.size();
        queue.push_back(std::move(chunk));
      }
      if (busy) return;
      busy = true;
    }
    schedule();
  }

  // The bytes that reached the disk, or nothing when even they are lost (the failure stands then).
  std::optional<std::string> take_back() {
    try {
      return writer.take_back();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void schedule() {
    if (run)
      run([self = shared_from_this()] { self->drain(); });
    else
      drain();
  }

  void drain() {
    for (;;) {
      std::unique_lock lock(m);
      if (queue.empty()) {
        if (!finishing) {
          busy = false;
          return;
        }
        finishing = false;
        auto fn = std::move(done);
        const bool ok_so_far = !failed;
        lock.unlock();
        bool ok = ok_so_far;
        std::string text;
        std::optional<std::string> stored;
        std::optional<std::string> back;
        if (ok && !in_memory) {
          try {
            stored = writer.finish();
          } catch (const std::exception& e) {
            text = e.what();
            back = take_back();
            ok = back.has_value();
          }
        }
        lock.lock();
        if (stored) id = std::move(stored);
        if (back) in_memory = true, recovered.insert(0, *back);
        if (!ok && !failed) failed = true, error = std::move(text);
        busy = false;
        lock.unlock();
        if (fn) fn(ok);
        return;
      }
      std::string chunk = std::move(queue.front());
      queue.pop_front();
      const bool skip = failed || in_memory;
      lock.unlock();
      std::string text;
      bool ok = true;
      std::optional<std::string> back;
      if (!skip) {
        try {
          writer.write(chunk);
        } catch (const std::exception& e) {
          text = e.what();
          back = take_back();
          ok = back.has_value();
        }
      }
      std::function<void()> wake;
      lock.lock();
      pending -= chunk.size();
      if (back) {
        // What reached the disk, this chunk, then everything still queued, in order.
        in_memory = true;
        recovered.insert(0, *back);
        recovered.insert(back->size(), chunk);
        for (auto& rest : queue) recovered.append(rest);
        for (auto& rest : queue) pending -= rest.size();
        queue.clear();
      } else if (in_memory && !failed) {
        recovered.append(chunk);
      }
      if (!ok && !failed) failed = true, error = std::move(text);
      if (paused && (pending <= kResumeBelow || failed)) {
        paused = false;
        wake = resume;
      }
      lock.unlock();
      if (wake) wake();
    }
  }
};

BodySink::BodySink(std::unique_ptr<BodyDecoder> decoder, std::uint64_t inline_limit, DiskRunner disk)
    : decoder_(std::move(decoder)), limit_(inline_limit), disk_(std::move(disk)) {}

BodySink::~BodySink() = default;

void BodySink::set_resume(std::function<void()> resume) { resume_ = std::move(resume); }

BodySink::Failure BodySink::failure() const {
  if (failure_ != Failure::None) return failure_;
  if (spill_) {
    std::lock_guard lock(spill_->m);
    if (spill_->failed) return Failure::Store;
  }
  return Failure::None;
}

std::string BodySink::failure_text() const {
  if (!spill_) return {};
  std::lock_guard lock(spill_->m);
  return spill_->error;
}

std::optional<std::string> BodySink::artifact_id() const {
  if (!spill_) return std::nullopt;
  std::lock_guard lock(spill_->m);
  if (spill_->in_memory) return std::nullopt;
  return spill_->id;
}

bool BodySink::take(std::string_view d) {
  if (d.empty()) return true;
  size_ += d.size();
  if (preview_.size() < kPreviewBytes) preview_.append(d.substr(0, kPreviewBytes - preview_.size()));
  if (spill_) {
    if (batch_.capacity() < kBatch) batch_.reserve(kBatch);
    batch_.append(d);
    if (batch_.size() >= kBatch) spill_->push(std::exchange(batch_, std::string()));
    return true;
  }
  if (size_ > limit_ && !store_unavailable_) {
    // Past the limit: what we hold goes to the store, and only the preview stays.
    try {
      spill_ = std::make_shared<Spill>(artifacts::ArtifactWriter::open(), disk_);
      spill_->resume = resume_;
    } catch (const std::exception&) {
      // No store: the body stays in memory, as a body that cannot be stored does.
      store_unavailable_ = true;
    }
    if (spill_) {
      bytes_.append(d);
      spill_->push(std::exchange(bytes_, std::string()));
      return true;
    }
  }
  bytes_.append(d);
  return true;
}

BodySink::Step BodySink::write(std::string_view raw) {
  if (failure() != Failure::None) return Step::Failed;
  if (spill_) {
    std::lock_guard lock(spill_->m);
    if (spill_->pending >= kPauseAbove) {
      spill_->paused = true;
      return Step::Pause;
    }
  }
  bool ok;
  if (!decoder_)
    ok = take(raw);
  else if (!(ok = decoder_->feed(raw, [this](std::string_view d) { return take(d); })))
    failure_ = Failure::Decode;
  return ok ? Step::Taken : Step::Failed;
}

void BodySink::finish(std::function<void(bool)> done) {
  if (failure() != Failure::None) {
    done(false);
    return;
  }
  if (decoder_ && !decoder_->finish([this](std::string_view d) { return take(d); })) {
    failure_ = Failure::Decode;
    done(false);
    return;
  }
  if (!spill_) {
    done(true);
    return;
  }
  {
    std::lock_guard lock(spill_->m);
    spill_->finishing = true;
    // A store that failed on the way hands the whole body back; it then travels in memory.
    spill_->done = [this, done = std::move(done)](bool ok) {
      if (ok) {
        std::lock_guard lock(spill_->m);
        if (spill_->in_memory) bytes_ = std::move(spill_->recovered);
      }
      done(ok);
    };
  }
  spill_->push(std::exchange(batch_, std::string()));
}

}  // namespace tolvek::http
