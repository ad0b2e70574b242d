#include "support/test_app.h"

#include <future>

namespace tolvek::testing {

// thread_ is declared last in the class, so the mutex, condition variable and queue already exist
// when the loop starts.
HeadlessShell::HeadlessShell() : thread_([this] { loop(); }) {}

HeadlessShell::~HeadlessShell() { stop_main(); }

void HeadlessShell::loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Reached only when stopping_ is set and nothing is queued. Because stop_main clears the
      // queue, tasks still pending at stop are dropped rather than run.
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs outside the lock, so it may itself call post_main or emit without deadlocking.
    fn();
  }
}

void HeadlessShell::stop_main() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  // A task running on the loop thread may call stop_main; joining its own thread would fail, so
  // that case only sets the flag. A second call finds the thread no longer joinable.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool HeadlessShell::post_main(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    if (stopping_) return false;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
  return true;
}

bool HeadlessShell::emit(std::string_view event, const json& payload) {
  {
    std::lock_guard lock(m_);
    events_.push_back({std::string(event), payload});
  }
  // events_ shares cv_ with the loop; the loop's predicate ignores these wake-ups, while
  // wait_for_event rechecks its count on each one.
  cv_.notify_all();
  return true;
}

platform::Window* HeadlessShell::window(std::string_view label) {
  return has_window && label == "main" ? &main_window : nullptr;
}

void HeadlessShell::set_window_chrome(bool d, std::optional<std::string> name) {
  chrome_calls.emplace_back(d, std::move(name));
}

void HeadlessShell::show_file_dialog(const platform::DialogSpec& desc,
                                     std::function<void(std::optional<std::string>)> done) {
  dialogs.push_back(desc);
  // The answer is chosen on the caller's thread, but done always runs on a fresh detached thread,
  // never inside this call.
  auto answer = dialog_answer ? dialog_answer(desc) : std::nullopt;
  std::thread([done = std::move(done), answer] { done(answer); }).detach();
}

void HeadlessShell::install_menu_bar(const std::vector<Submenu>& m,
                                     std::function<void(const std::string& id)> on_choice) {
  menus = m;
  menu_handler = std::move(on_choice);
}

std::vector<EmittedEvent> HeadlessShell::events() {
  std::lock_guard lock(m_);
  return events_;
}

// Counts every matching event recorded since the shell was made, not only new ones: with two
// already emitted, a count of 2 returns true at once.
bool HeadlessShell::wait_for_event(const std::string& name, std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, limit, [&] {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.name == name;
    return n >= count;
  });
}

namespace {
class PromiseResponder : public Responder {
 public:
  explicit PromiseResponder(std::promise<Outcome> p) : p_(std::move(p)) {}
  // Each responder wraps a single promise, so only one of resolve or reject may be called, and
  // only once; a second set_value throws std::future_error.
  void resolve(std::string text) override { p_.set_value({true, std::move(text)}); }
  void reject(std::string text) override { p_.set_value({false, std::move(text)}); }

 private:
  std::promise<Outcome> p_;
};
}  // namespace

TestApp::TestApp() : runtime(4, 8), dispatcher(state, shell, runtime, Dispatcher::all_commands()) {}

// The runtime stops before the main loop. The members are then destroyed in reverse order,
// dispatcher first, and the shell's destructor calls stop_main again harmlessly.
TestApp::~TestApp() {
  runtime.stop();
  shell.stop_main();
}

Outcome TestApp::call(const std::string& name, const json& args, std::chrono::milliseconds limit) {
  return call_raw(name, write_json(args), limit);
}

std::future<Outcome> dispatch_on_main(platform::Shell& shell, Dispatcher& dispatcher, const std::string& name,
                                      std::string args_text) {
  std::promise<Outcome> p;
  auto f = p.get_future();
  // The Call is shared rather than captured by value because std::function needs a copyable task,
  // and the responder is a unique_ptr. Sharing also keeps the responder alive after a caller stops
  // waiting.
  auto call = std::make_shared<Call>();
  call->name = name;
  call->args_text = std::move(args_text);
  call->responder = std::make_unique<PromiseResponder>(std::move(p));
  shell.post_main([&dispatcher, call] {
    // A command name the dispatcher does not know is answered with a rejection, so the future is
    // still fulfilled.
    if (!dispatcher.invoke(*call)) call->responder->reject(not_found_text(call->name));
  });
  return f;
}

Outcome TestApp::call_raw(const std::string& name, const std::string& args_text, std::chrono::milliseconds limit) {
  auto f = dispatch_on_main(shell, dispatcher, name, args_text);
  // A timeout returns a rejection while the posted call may still run later; its answer then goes
  // to the abandoned future.
  if (f.wait_for(limit) != std::future_status::ready) return {false, "<no answer within the limit>"};
  return f.get();
}

}  // namespace tolvek::testing
