/*
 * Stores answers under random 32-character hex ids behind one mutex, so any thread may park or
 * take. Each park or take first drops the oldest entries older than keep_, in order_'s order. Park
 * then evicts the oldest entries until the new text fits under max_bytes_. bytes_ always equals
 * the summed text sizes of the stored entries.
 */
#include "lib/parked_answers.h"

#include "util/random.h"

namespace tolvek::ipc {
namespace {
std::string new_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string raw = random_bytes(16);
  std::string id;
  id.reserve(32);
  for (unsigned char c : raw) {
    id.push_back(kHex[c >> 4]);
    id.push_back(kHex[c & 15]);
  }
  return id;
}
}  // namespace

ParkedAnswers::ParkedAnswers(Clock::duration keep, std::size_t max_bytes) : keep_(keep), max_bytes_(max_bytes) {}

std::string ParkedAnswers::park(Answer answer, Clock::time_point now) {
  std::string id = new_id();
  std::lock_guard lock(mutex_);
  drop_old(now);
  const std::size_t n = answer.text.size();
  // The oldest answers give way when the page leaves too many unfetched.
  while (!order_.empty() && bytes_ + n > max_bytes_) {
    auto it = entries_.find(order_.front());
    order_.pop_front();
    // An id already taken has no entry left; popping it from order_ is enough.
    if (it == entries_.end()) continue;
    bytes_ -= it->second.answer.text.size();
    entries_.erase(it);
  }
  // When n alone exceeds max_bytes_, the loop empties the store and the answer is still kept.
  bytes_ += n;
  entries_.emplace(id, Entry{std::move(answer), now});
  order_.push_back(id);
  return id;
}

std::optional<Answer> ParkedAnswers::take(std::string_view id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_old(now);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  Answer a = std::move(it->second.answer);
  bytes_ -= a.text.size();
  entries_.erase(it);
  return a;
}

std::size_t ParkedAnswers::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ParkedAnswers::drop_old(Clock::time_point now) {
  while (!order_.empty()) {
    auto it = entries_.find(order_.front());
    if (it == entries_.end()) {
      order_.pop_front();
      continue;
    }
    // order_ follows parking time on one steady clock, so the first entry young enough ends the
    // sweep.
    if (now - it->second.parked < keep_) break;
    bytes_ -= it->second.answer.text.size();
    entries_.erase(it);
    order_.pop_front();
  }
}

}  // namespace tolvek::ipc
