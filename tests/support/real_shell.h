#pragma once
// The real GTK shell, runtime and dispatcher for tests that need a display: GTK owns the process's
// main thread, as in the application, and the tests drive it from another thread.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/dispatcher.h"
#include "core/runtime.h"
#include "platform/app_shell.h"
#include "state/app_state.h"
#include "support/test_app.h"
#include "util/json.h"

namespace tolvek::testing {

struct RealShell {
  AppState state;
  Runtime runtime{4, 4};
  std::unique_ptr<platform::AppShell> shell;
  std::unique_ptr<Dispatcher> dispatcher;
};

// The harness `run_tests_on_real_shell` built; valid while the tests run.
RealShell& real_shell();

// Dispatches a command on the GTK main thread, as a page call arrives.
std::future<Outcome> call_async(const std::string& name, const json& args);
// The answer, or a rejection "<no answer>" when none came within the limit.
Outcome answer_of(std::future<Outcome>& f, std::chrono::milliseconds limit = std::chrono::seconds(60));

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Runs `fn` on the GTK main thread and returns its value.
template <class F>
auto on_gtk(F fn) {
  using R = decltype(fn());
  auto p = std::make_shared<std::promise<R>>();
  auto f = p->get_future();
  real_shell().shell->post_main([p, fn] { p->set_value(fn()); });
  return f.get();
}

// The body of main(): builds the shell (no main window) and runs every test beside GTK's loop.
int run_tests_on_real_shell(int argc, char** argv);

}  // namespace tolvek::testing
