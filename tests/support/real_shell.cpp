/*
 * Runs the whole test binary against the real GTK shell. The process's main thread sits in
 * gtk_main, while every test runs on a second thread and reaches the shell through posted tasks. A
 * file-scope pointer to the harness built in run_tests_on_real_shell is how real_shell, call_async
 * and on_gtk find it. That pointer is only set between building the harness and tearing it down.
 */
#include "support/real_shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "config/app_config.h"

#include <gtk/gtk.h>

namespace tolvek::testing {
namespace {

RealShell* current = nullptr;

}  // namespace

// Dereferences the file-scope pointer, so it may only be called while run_tests_on_real_shell is
// running the tests.
RealShell& real_shell() { return *current; }

std::future<Outcome> call_async(const std::string& name, const json& args) {
  return dispatch_on_main(*current->shell, *current->dispatcher, name, write_json(args));
}

Outcome answer_of(std::future<Outcome>& f, std::chrono::milliseconds limit) {
  // On timeout the future is left unread, so a caller may wait on it again later.
  if (f.wait_for(limit) != std::future_status::ready) return {false, "<no answer>"};
  return f.get();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The condition is checked before any sleep, so one that is already true returns at once.
  // Polling every 20 ms means the wait can overrun the limit by one sleep plus one call of done.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int run_tests_on_real_shell(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "these tests need a display: run them through scripts/with-display.sh\n");
    return 1;
  }
  static const config::AppContext config = config::app_context();
  RealShell h;
  current = &h;
  platform::ShellOptions options;  // no main window: its page script and data folder stay unused
  h.shell = platform::create_app_shell(config, options, argc, argv);
  h.dispatcher = std::make_unique<Dispatcher>(h.state, *h.shell, h.runtime, Dispatcher::all_commands());
  int rc = 1;
  // The tests cannot run here because gtk_main must own this thread. When they end, the quit is
  // posted to the GTK thread; gtk_main then returns and the join below completes, which also
  // orders the write of rc before it is read.
  std::thread tests([&] {
    rc = RUN_ALL_TESTS();
    h.shell->post_main([] { gtk_main_quit(); });
  });
  gtk_main();
  tests.join();
  // The runtime is stopped only after the GTK loop has ended and the test thread has joined.
  h.runtime.stop();
  current = nullptr;
  return rc;
}

}  // namespace tolvek::testing
