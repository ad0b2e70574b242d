// Window, appearance and opener commands of the page's own title bar.
#include <stdexcept>

#include "core/command_families.h"
#include "core/main_thread.h"
#include "util/process.h"
#include "util/url.h"

namespace tolvek::commands {
namespace {

using platform::Window;

// Runs `op` on "main" on the main thread; null when the window is gone.
template <class Op>
Task<json> with_main_window(CommandContext& ctx, Op op) {
  auto done = co_await on_main(ctx.shell, [&ctx, op]() mutable {
    if (Window* w = ctx.shell.window("main")) op(*w);
  });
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

Task<json> popup_menu(CommandContext& ctx) {
  auto a = ctx.args();
  a.required<std::string>("menuLabel");
  a.required<double>("x");
  a.required<double>("y");
  co_return json{{"ok", true}, {"reason", "native-menu"}};
}

Task<json> get_system_theme(CommandContext& ctx) {
  auto dark = co_await on_main(ctx.shell, [&ctx] {
    const bool d = ctx.shell.is_dark_mode();
    ctx.state.appearance_answered.store(d ? 1 : 0);
    return d;
  });
  co_return dark.value_or(false) ? "dark" : "light";
}

// On the main thread: the event, then the window's chrome. False when the event could not be sent.
bool apply_titlebar_theme(platform::Shell& shell, const std::string& theme) {
  if (shell.window("main") == nullptr) return true;
  if (!shell.emit("titlebar-theme-change", theme)) return false;
  bool dark;
  std::optional<std::string> appearance;
  if (theme == "system") {
    dark = shell.is_dark_mode();
  } else if (theme == "dark") {
    dark = true;
    appearance = "NSAppearanceNameDarkAqua";
  } else {
    dark = false;
    appearance = "NSAppearanceNameAqua";
  }
  if (Window* w = shell.window("main")) {
    try {
      w->set_background_color(dark ? platform::kDarkBackground : platform::kLightBackground);
    } catch (const std::exception&) {
    }
  }
  shell.set_window_chrome(dark, appearance);
  return true;
}

Task<json> set_titlebar_theme(CommandContext& ctx) {
  const auto theme = ctx.args().required<std::string>("theme");
  auto& shell = ctx.shell;
  // The event and the chrome change in one main-thread step, and the answer comes after both: the page
  // sends "system" and then the theme's own kind, and two separate hops could land in the other order.
  auto sent = co_await on_main(shell, [&shell, &theme] { return apply_titlebar_theme(shell, theme); });
  if (sent && !*sent) throw Rejection("failed to emit titlebar-theme-change");
  co_return nullptr;
}

constexpr CommandEntry kCommands[] = {
    {"toggle_maximize", toggle_maximize},       {"minimize_window", minimize_window},
    {"close_window", close_window},             {"open_external", open_external},
    {"popup_menu", popup_menu},                 {"get_system_theme", get_system_theme},
    {"set_titlebar_theme", set_titlebar_theme},
};

}  // namespace

std::span<const CommandEntry> window_commands() { return kCommands; }

}  // namespace tolvek::commands
