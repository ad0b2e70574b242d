#include "app/background.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "core/command_families.h"
#include "core/main_thread.h"

namespace tolvek {
namespace asio = boost::asio;

namespace {
struct AppearanceLook {
  bool dark;
  int answered;  // what get_system_theme told since the last look, -1 for nothing
};

AppearanceLook look_at_appearance(platform::Shell& shell, AppState& state) {
  return {shell.is_dark_mode(), state.appearance_answered.exchange(-1)};
}

Task<void> appearance_watcher(platform::Shell& shell, AppState& state, bool last_seen) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(std::chrono::milliseconds(500));
    co_await timer.async_wait(asio::use_awaitable);
    auto look = co_await on_main(shell, [&shell, &state] { return look_at_appearance(shell, state); });
    if (!look) co_return;  // the main thread is gone
    // A flip and back between two looks goes unseen; when the page was told the passing value in
    // between, it would keep it, so an outdated answer is put right too.
    const bool outdated_answer = look->answered >= 0 && (look->answered == 1) != look->dark;
    if (look->dark == last_seen && !outdated_answer) continue;
    last_seen = look->dark;
    shell.emit("system-appearance-changed", last_seen ? "dark" : "light");
  }
}

// A family's start-up work, once, `delay` after setup.
Task<void> later(std::chrono::milliseconds delay, Task<void> (*work)(platform::Shell&, Runtime&),
                 platform::Shell& shell, Runtime& runtime) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  auto op = work(shell, runtime);
  co_await std::move(op);
}
}  // namespace

void start_appearance_watcher(Runtime& runtime, platform::Shell& shell, AppState& state, bool last_seen_dark) {
  asio::co_spawn(runtime.executor(), appearance_watcher(shell, state, last_seen_dark), asio::detached);
}

void start_artifact_disk_scan(Runtime& runtime, platform::Shell& shell) {
  asio::co_spawn(runtime.executor(), later(std::chrono::seconds(2), commands::artifacts_disk_scan, shell, runtime),
                 asio::detached);
}

void start_startup_update_check(Runtime& runtime, platform::Shell& shell) {
  asio::co_spawn(runtime.executor(), later(std::chrono::seconds(5), commands::updater_startup_check, shell, runtime),
                 asio::detached);
}
}  // namespace tolvek
