// Window, appearance and opener commands of the page's own title bar.
#include <stdexcept>

#include "lib/command_families.h"
#include "lib/main_thread.h"
#include "util/process.h"
#include "util/url.h"

namespace tolvek::commands {
namespace {

using platform::Window;

// Runs `op` on "main" on the main thread; null when the window is gone.
template <class Op>
Task<json> with_main_window(CommandContext& ctx, Op op) {
  // op is copied into the closure; ctx is captured by reference, which holds because the coroutine
  // awaits the closure's answer before going on.
  auto done = co_await on_main(ctx.shell, [&ctx, op]() mutable {
    if (Window* w = ctx.shell.window("main")) op(*w);
  });
  // on_main gives nullopt when the main thread could not take the closure or its answer was lost;
  // a missing window still counts as done.
  if (!done) throw Rejection("channel closed");
  co_return nullptr;
}

Task<json> toggle_maximize(CommandContext& ctx) {
  co_return co_await with_main_window(ctx, [](Window& w) {
    if (w.is_maximized())
      w.unmaximize();
    else
      w.maximize();
  });
}

Task<json> minimize_window(CommandContext& ctx) {
  co_return co_await with_main_window(ctx, [](Window& w) { w.minimize(); });
}

Task<json> close_window(CommandContext& ctx) {
  co_return co_await with_main_window(ctx, [](Window& w) { w.close(); });
}

// A URL that does not parse or is not https answers with ok false instead of rejecting, and
// nothing is launched.
Task<json> open_external(CommandContext& ctx) {
  const auto url = ctx.args().required<std::string>("url");
  const auto parsed = url::try_parse(url);
  if (!parsed || parsed->scheme != "https")
    co_return json{{"error", "Only https:// URLs are allowed"}, {"ok", false}};
  try {
    // The text exactly as sent; xdg-open picks the default handler.
    process::spawn_detached(ctx.runtime.executor(), process::Launch{"xdg-open", {url}, std::nullopt, false});
  } catch (const process::SpawnError& e) {
    throw Rejection(e.text);
  }
  co_return json{{"ok", true}};
}

// Only checks that the three arguments are present and typed, rejecting otherwise, and answers a
// fixed value; no menu is shown here.
Task<json> popup_menu(CommandContext& ctx) {
  auto a = ctx.args();
  a.required<std::string>("menuLabel");
  a.required<double>("x");
  a.required<double>("y");
  co_return json{{"ok", true}, {"reason", "native-menu"}};
}

Task<json> get_system_theme(CommandContext& ctx) {
  auto dark = co_await on_main(ctx.shell, [&ctx] { return ctx.shell.is_dark_mode(); });
  // An unanswered query falls back to light.
  co_return dark.value_or(false) ? "dark" : "light";
}

Task<json> set_titlebar_theme(CommandContext& ctx) {
  const auto theme = ctx.args().required<std::string>("theme");
  auto& shell = ctx.shell;
  auto exists = co_await on_main(shell, [&shell] { return shell.window("main") != nullptr; });
  // With no main window, or no answer from the main thread, nothing is emitted and the call
  // answers null.
  if (!exists || !*exists) co_return nullptr;
  if (!shell.emit("titlebar-theme-change", theme)) throw Rejection("failed to emit titlebar-theme-change");

  bool dark;
  std::optional<std::string> appearance;
  // system follows the shell's dark mode and leaves the appearance name unset; dark sets the dark
  // name; every other text counts as light.
  if (theme == "system") {
    auto d = co_await on_main(shell, [&shell] { return shell.is_dark_mode(); });
    dark = d.value_or(false);
  } else if (theme == "dark") {
    dark = true;
    appearance = "NSAppearanceNameDarkAqua";
  } else {
    dark = false;
    appearance = "NSAppearanceNameAqua";
  }
  // Fire and forget: the answer does not wait for the chrome change.
  shell.post_main([&shell, dark, appearance] {
    // The window may be gone by the time this runs; a failed background colour is ignored and the
    // chrome is still set.
    if (Window* w = shell.window("main")) {
      try {
        w->set_background_color(dark ? platform::kDarkBackground : platform::kLightBackground);
      } catch (const std::exception&) {
      }
    }
    shell.set_window_chrome(dark, appearance);
  });
  co_return nullptr;
}

constexpr CommandEntry kCommands[] = {
    {"toggle_maximize", toggle_maximize},       {"minimize_window", minimize_window},
    {"close_window", close_window},             {"open_external", open_external},
    {"popup_menu", popup_menu},                 {"get_system_theme", get_system_theme},
    {"set_titlebar_theme", set_titlebar_theme},
};

}  // namespace

// The table is a static array, so the span stays valid for the whole program.
std::span<const CommandEntry> window_commands() { return kCommands; }

}  // namespace tolvek::commands
