/*
 * Starts two detached coroutines on the runtime's executor. The first polls the shell's dark-mode
 * setting on the main thread every 500 ms and emits "system-appearance-changed" with "dark" or
 * "light" only when the value differs from the last one seen. The second waits five seconds, then
 * runs the updater's start-up check. Both hold the shell and runtime by reference, so these must
 * outlive the tasks.
 */
#include "lib/background.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "commands/updater/updater.h"
#include "lib/main_thread.h"

namespace tolvek {
namespace asio = boost::asio;

namespace {
Task<void> appearance_watcher(platform::Shell& shell, bool last_seen) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(std::chrono::milliseconds(500));
    co_await timer.async_wait(asio::use_awaitable);
    std::optional<bool> dark = co_await on_main(shell, [&shell] { return shell.is_dark_mode(); });
    if (!dark) co_return;  // the main thread is gone
    // last_seen starts from the caller's value, so the first poll emits nothing unless the setting
    // has already changed.
    if (*dark == last_seen) continue;
    last_seen = *dark;
    shell.emit("system-appearance-changed", last_seen ? "dark" : "light");
  }
}

Task<void> startup_update_check(platform::Shell& shell, Runtime& runtime) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::seconds(5));
  co_await timer.async_wait(asio::use_awaitable);
  auto check = updater::startup_update_check(shell, runtime);
  co_await std::move(check);
}
}  // namespace

void start_appearance_watcher(Runtime& runtime, platform::Shell& shell, bool last_seen_dark) {
  asio::co_spawn(runtime.executor(), appearance_watcher(shell, last_seen_dark), asio::detached);
}

void start_startup_update_check(Runtime& runtime, platform::Shell& shell) {
  asio::co_spawn(runtime.executor(), startup_update_check(shell, runtime), asio::detached);
}
}  // namespace tolvek
