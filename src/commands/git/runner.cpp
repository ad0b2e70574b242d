// Runs the git executable: git_execute, git_status and the two detections.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/git/internal.h"
#include "util/process.h"
#include "util/utf8.h"

namespace tolvek {
namespace commands::git {
namespace {

// Settings for one git_execute call; each field left unset falls back to a default in run_git.
struct GitOptions {
  std::optional<std::string> workingDir, gitPath;
  std::optional<std::uint64_t> timeout;
};

}  // namespace
}  // namespace commands::git

template <>
struct ArgTraits<commands::git::GitOptions> {
  static commands::git::GitOptions read(const ValueRef& v) {
    // The reader is given the only three field names this record may carry.
    RecordReader r(v, "GitOptions", {"workingDir", "gitPath", "timeout"});
    commands::git::GitOptions o;
    o.workingDir = r.optional<std::string>("workingDir");
    o.gitPath = r.optional<std::string>("gitPath");
    o.timeout = r.optional<std::uint64_t>("timeout");
    return o;
  }
};

namespace commands::git {
namespace {

// Limit of 60 seconds, used when no timeout is sent and always for git_status.
constexpr std::uint64_t kDefaultLimitMs = 60000;

json failure(std::string text) { return json{{"error", std::move(text)}, {"ok", false}}; }

// The git envelope of one run; never throws for anything the run itself does.
Task<json> run_git(std::vector<std::string> args, std::optional<std::string> working_dir,
                   std::optional<std::string> program, std::optional<std::uint64_t> limit_ms) {
  process::Launch desc;
  desc.program = program.value_or("git");
  // Arguments go over untouched (a message or pathspec may be "~"); only the
  // working folder is home-expanded. The page expands a clone target itself.
  desc.args = std::move(args);
  if (working_dir) desc.cwd = process::expand_home(*working_dir);
  // Output is collected so stdout and stderr can be returned in the envelope.
  desc.capture = true;

  std::optional<std::chrono::milliseconds> limit;
  // A limit too large for milliseconds::rep becomes no limit instead of overflowing in the cast;
  // for example, 2^64-1 leaves `limit` empty.
  const std::uint64_t ms = limit_ms.value_or(kDefaultLimitMs);
  if (ms <= static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()))
    limit = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));

  std::variant<process::Output, process::TimedOut> result;
  // Spawn errors and any other exception turn into an {"ok": false} envelope, so callers never see
  // a throw from the run.
  try {
    auto task = process::run(std::move(desc), limit);
    result = co_await std::move(task);
  } catch (const process::SpawnError& e) {
    co_return failure(e.text);
  } catch (const std::exception& e) {
    co_return failure(e.what());
  }
  if (std::holds_alternative<process::TimedOut>(result)) co_return failure("Git command timed out");

  const auto& out = std::get<process::Output>(result);
  // The exit code is null when the exit carries no code. Output bytes go through utf8_lossy so
  // that non-UTF-8 output still fits in JSON.
  json data{{"exit_code", out.exit.code ? json(*out.exit.code) : json(nullptr)},
            {"stderr", utf8_lossy(out.err)},
            {"stdout", utf8_lossy(out.out)},
            {"success", out.exit.success()}};
  // The envelope is ok even when git exits nonzero; `success` carries that result.
  co_return json{{"data", std::move(data)}, {"ok", true}};
}

}  // namespace

Task<bool> answers_version(std::string program) {
  // Runs with no time limit, so a program that never exits keeps this waiting. A timeout, a spawn
  // error or any other exception gives false.
  try {
    process::Launch desc{std::move(program), {"--version"}, std::nullopt, true};
    auto task = process::run(std::move(desc), std::nullopt);
    auto result = co_await std::move(task);
    if (const auto* out = std::get_if<process::Output>(&result)) co_return out->exit.success();
  } catch (const process::SpawnError&) {
  } catch (const std::exception&) {
  }
  co_return false;
}

Task<json> git_execute(CommandContext& ctx) {
  auto a = ctx.args();
  auto args = a.required<std::vector<std::string>>("args");
  auto options = a.required<GitOptions>("options");
  auto task = run_git(std::move(args), std::move(options.workingDir), std::move(options.gitPath), options.timeout);
  co_return co_await std::move(task);
}

Task<json> git_status(CommandContext& ctx) {
  auto a = ctx.args();
  auto working_dir = a.required<std::string>("workingDir");
  auto git_path = a.optional<std::string>("gitPath");
  // --porcelain gives git's stable machine-readable format, and -uall lists each untracked file
  // one by one rather than only its folder.
  std::vector<std::string> args{"status", "--porcelain", "-uall"};
  auto task = run_git(std::move(args), std::move(working_dir), std::move(git_path), kDefaultLimitMs);
  co_return co_await std::move(task);
}

Task<json> git_check_available(CommandContext& ctx) {
  auto git_path = ctx.args().optional<std::string>("gitPath");
  auto task = answers_version(git_path.value_or("git"));
  const bool ok = co_await std::move(task);
  co_return json{{"data", ok}, {"ok", true}};
}

Task<json> git_detect_path(CommandContext& ctx) {
  // Candidates are tried in order and the first that answers wins, so a copy on PATH beats the
  // fixed paths. When none answers, data is null but ok is still true.
  static const char* const kCandidates[] = {"git", "/usr/bin/git", "/usr/local/bin/git", "/opt/homebrew/bin/git"};
  for (const char* candidate : kCandidates) {
    auto task = answers_version(candidate);
    if (co_await std::move(task)) co_return json{{"data", candidate}, {"ok", true}};
  }
  co_return json{{"data", nullptr}, {"ok", true}};
}

}  // namespace commands::git
}  // namespace tolvek
