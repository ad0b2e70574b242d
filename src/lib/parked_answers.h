#pragma once
// Large answers of calls that came by script message: the message carries only an id,
// and the page fetches the answer's text through the app scheme, so that the text never
// becomes a script value on the main thread. An answer is handed out once; one that the
// page never fetches (it was reloaded meanwhile) is dropped after a while.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tolvek::ipc {

struct Answer {
  bool resolved = false;
  std::string text;  // JSON text when resolved, the rejection text otherwise
};

class ParkedAnswers {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ParkedAnswers(Clock::duration keep = std::chrono::seconds(120),
                         std::size_t max_bytes = std::size_t{2} << 30);

  // Any thread. Returns the id under which the page fetches the answer.
  std::string park(Answer answer, Clock::time_point now = Clock::now());
  // Any thread. The answer, once; nothing when the id is unknown, taken or expired.
  std::optional<Answer> take(std::string_view id, Clock::time_point now = Clock::now());

  std::size_t size() const;

 private:
  struct Entry {
    Answer answer;
    Clock::time_point parked;
  };
  void drop_old(Clock::time_point now);

  const Clock::duration keep_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::deque<std::string> order_;  // ids, oldest first (taken ones are skipped lazily)
  std::size_t bytes_ = 0;
};

}  // namespace tolvek::ipc
