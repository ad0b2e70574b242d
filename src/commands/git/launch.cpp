// Opening the sync folder in the file manager or in an editor's `code` tool.
// The started programs are not waited for; only whether they started counts.
#include <string>

#include "commands/git/internal.h"
#include "util/process.h"

namespace tolvek::commands::git {
namespace {

// The desktop's opener, looked up on PATH first; the fallback is the same
// tool by its usual full path, as the shell's own opener starts it.
constexpr const char* kOpener = "xdg-open";
constexpr const char* kFallbackOpener = "/usr/bin/xdg-open";

}  // namespace

Task<json> git_open_in_editor(CommandContext& ctx) {
  const std::string path = process::expand_home(ctx.args().required<std::string>("dirPath"));
  try {
    process::Launch desc{kOpener, {path}, std::nullopt, false};
    desc.inherit_output = true;
    process::spawn_detached(ctx.runtime.executor(), std::move(desc));
    co_return json{{"data", "open"}, {"ok", true}};
  } catch (const process::SpawnError&) {
  }
  try {
    process::spawn_detached(ctx.runtime.executor(), process::Launch{kFallbackOpener, {path}, std::nullopt, false});
  } catch (const process::SpawnError& e) {
    throw Rejection(e.text);
  }
  co_return json{{"data", "shell"}, {"ok", true}};
}

Task<json> git_open_in_vscode(CommandContext& ctx) {
  const std::string path = process::expand_home(ctx.args().required<std::string>("dirPath"));
  try {
    process::Launch desc{"code", {path}, std::nullopt, false};
    desc.inherit_output = true;
    process::spawn_detached(ctx.runtime.executor(), std::move(desc));
  } catch (...) {  // whatever kept it from starting
    co_return json{{"error", "code CLI not found"}, {"ok", false}};
  }
  co_return json{{"ok", true}};
}

Task<json> git_detect_vscode(CommandContext& ctx) {
  auto task = answers_version("code");
  const bool ok = co_await std::move(task);
  co_return json{{"data", ok}, {"ok", true}};
}

}  // namespace tolvek::commands::git
