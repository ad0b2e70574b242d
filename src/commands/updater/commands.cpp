// check_for_updates, download_update and install_update.
#include "commands/updater/check.h"

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/steady_timer.hpp>
#include <variant>

#include "commands/updater/feed.h"
#include "commands/updater/fetch.h"
#include "commands/updater/install.h"
#include "commands/updater/minisign.h"
#include "commands/updater/restart.h"
#include "commands/updater/settings.h"
#include "core/command_families.h"
#include "util/rejection.h"

namespace tolvek::updater {
namespace {

namespace asio = boost::asio;

// Each "update-error" event pairs the exact detail with one of these short texts, chosen by the
// stage that failed: setup, check or download.
constexpr const char* kFriendlySetup = "Could not initialise updater.";
constexpr const char* kFriendlyCheck = "Update check failed.";
constexpr const char* kFriendlyDownload = "Download failed.";

// Builds the body of every "update-error" event, with detail as the specific text and friendly as
// the short stage text above.
json error_payload(const std::string& detail, const char* friendly) {
  return json{{"detail", detail}, {"friendly", friendly}};
}

// The same object is emitted as "update-available" and returned from the command. Missing notes
// become an empty string, so the field is always a string.
json update_info_payload(const std::string& version, const std::string& current, const std::optional<std::string>& notes,
                         const std::string& release_notes_url) {
  return json{{"currentVersion", current},
              {"notes", notes.value_or("")},
              {"releaseNotesUrl", release_notes_url},
              {"version", version}};
}

// What asking the feed came to.
using FeedAnswer = std::variant<SetupError, CheckError, std::optional<Offer>>;

// Gives the feed's answer in three kinds. A SetupError means this build cannot check at all: a bad
// address, or a missing or unreadable public key. Both are found before any network traffic. A
// CheckError means this one check failed. An empty Offer means the running version is current.
Task<FeedAnswer> ask_feed(Runtime& rt, const Settings& s) {
  auto address = feed_address(feed_base_from_environment(), s.builtin_feed_base);
  if (auto* e = std::get_if<SetupError>(&address)) co_return *e;
  // An empty key is a setup error here. startup_update_check runs the same test first, so at
  // start-up it ends silently instead of raising this error.
  if (s.public_key.empty()) co_return SetupError{std::string(kNoPublicKeyText)};
  auto key = parse_public_key(s.public_key);
  if (auto* e = std::get_if<VerifyError>(&key))
    co_return SetupError{"The update public key of this build cannot be read: " + e->text};

  FetchRequest req;
  // The placeholders are filled only after feed_address has validated the unfilled address.
  req.url = fill_placeholders(std::get<std::string>(address), s.target, s.arch);
  req.accept = "application/json";
  req.limit = s.max_feed;
  req.too_large_text = "The release feed's answer is larger than " + std::to_string(s.max_feed) + " bytes";
  auto op = fetch(rt, std::move(req));
  FetchResult got = co_await std::move(op);
  // A failure with no status carries no HTTP code to report, so the fetch's own error text is used
  // as it stands.
  if (!got.ok && got.status == 0) co_return CheckError{got.error};
  // A non-2xx status gets its own message. For example, status 404 yields the feed text followed
  // by status_line(404).
  if (!got.ok && (got.status < 200 || got.status > 299))
    co_return CheckError{"Could not fetch a valid release JSON from the remote: the feed answered with status " +
                         status_line(got.status)};
  // A failure that still has a 2xx status keeps the fetch's text.
  if (!got.ok) co_return CheckError{got.error};
  auto read = read_feed(got.body, s.running_version, s.platform_key());
  if (auto* e = std::get_if<CheckError>(&read)) co_return *e;
  co_return std::get<std::optional<Offer>>(std::move(read));
}

// The job runs detached, so shell, state and rt are held by reference and must outlive it.
// Settings and the offer are copies, fixed at the moment the download was started.
struct DownloadJob {
  platform::Shell& shell;
  AppState& state;
  Runtime& rt;
  Settings settings;
  Offer offer;
};

// Runs the download after download_update has returned. It checks that the install directory can
// take a release, fetches the archive, verifies its signature and unpacks it on the blocking pool.
// Every path reaches end_download exactly once and emits either "update-error" or
// "update-downloaded".
Task<void> download_and_install_update(DownloadJob job) {
  std::optional<std::string> failure;
  {
    const Settings& s = job.settings;
    // This runs before the fetch, so an install directory that cannot take the release fails
    // without downloading anything.
    if (auto e = check_release_installation(s.install_dir)) {
      failure = e->text;
    } else {
      FetchRequest req;
      req.url = job.offer.url;
      req.accept = "application/octet-stream";
      req.limit = s.max_archive;
      // Shifting right by 20 turns bytes into whole MiB, rounded down. For example, 104857600
      // shows as 100 MiB, and a limit under 1 MiB shows as 0.
      req.too_large_text = "The update archive is larger than the limit of " + std::to_string(s.max_archive >> 20) + " MiB";
      platform::Shell* shell = &job.shell;
      // When total is 0 (unknown), percent is reported as 0 instead of dividing by zero. With 5 of
      // 20 bytes, percent is 25.0. bytesPerSecond is always 0.
      req.progress = [shell](std::uint64_t transferred, std::uint64_t total) {
        const double percent = total ? static_cast<double>(transferred) / static_cast<double>(total) * 100.0 : 0.0;
        shell->emit("download-progress", json{{"bytesPerSecond", 0},
                                              {"percent", percent},
                                              {"total", total},
                                              {"transferred", transferred}});
      };
      auto op = fetch(job.rt, std::move(req));
      FetchResult got = co_await std::move(op);
      // Only a failure that has a non-2xx status is described by that status. Every other failure
      // keeps the fetch's text.
      if (!got.ok && got.status != 0 && (got.status < 200 || got.status > 299)) {
        failure = "Download request failed with status: " + status_line(got.status);
      } else if (!got.ok) {
        failure = got.error;
      } else if (auto bad = verify(got.body, job.offer.signature, s.public_key)) {
        // Nothing is unpacked from an archive that fails its signature.
        failure = bad->text;
      } else {
        // The unpack limits on total size and entry count travel with the destination into
        // install_archive.
        InstallTarget target{s.install_dir, s.executable_name, s.max_unpacked, s.max_entries};
        // The archive is moved into shared storage so the blocking task can own it. It is cleared
        // and shrunk right after unpacking, so its memory can be released before the coroutine
        // resumes.
        auto archive = std::make_shared<std::string>(std::move(got.body));
        auto install = run_blocking(job.rt, [archive, target]() -> std::optional<std::string> {
          auto e = install_archive(*archive, target);
          archive->clear();
          archive->shrink_to_fit();
          if (e) return e->text;
          return std::nullopt;
        });
        // nullopt from the blocking task means the install succeeded.
        failure = co_await std::move(install);
      }
    }
  }
  // On failure update_ready stays false, because download_update cleared it before starting, so
  // install_update keeps answering null.
  if (failure) {
    job.state.end_download();
    job.shell.emit("update-error", error_payload(*failure, kFriendlyDownload));
    co_return;
  }
  // The ready flag is set before the download is marked finished, so once it is no longer in
  // progress, install_update already finds the update ready.
  job.state.update_ready.store(true);
  job.state.end_download();
  job.shell.emit("update-downloaded", json{{"notes", job.offer.notes.value_or("")},
                                           {"releaseNotesUrl", job.settings.release_notes_url},
                                           {"version", job.offer.version}});
}

}  // namespace

// Emits "checking-for-update", then exactly one of "update-error", "update-not-available" or
// "update-available". A setup error both emits its event and throws. A check error emits and
// returns {"error": text} as a normal answer.
Task<json> run_update_check(platform::Shell& shell, Runtime& rt) {
  shell.emit("checking-for-update", nullptr);
  // The settings are read once, so the feed request and the payload use the same running version
  // and notes address.
  const Settings s = current_settings();
  auto op = ask_feed(rt, s);
  FeedAnswer answer = co_await std::move(op);
  if (auto* e = std::get_if<SetupError>(&answer)) {
    shell.emit("update-error", error_payload(e->text, kFriendlySetup));
    throw Rejection(e->text);
  }
  if (auto* e = std::get_if<CheckError>(&answer)) {
    shell.emit("update-error", error_payload(e->text, kFriendlyCheck));
    co_return json{{"error", e->text}};
  }
  auto& offer = std::get<std::optional<Offer>>(answer);
  if (!offer) {
    shell.emit("update-not-available", json::object());
    co_return json{{"upToDate", true}};
  }
  json info = update_info_payload(offer->version, s.running_version, offer->notes, s.release_notes_url);
  shell.emit("update-available", info);
  co_return info;
}

// An empty public key returns before any event, not even "checking-for-update". Any other
// exception is swallowed after its "update-error" has already been emitted.
Task<void> startup_update_check(platform::Shell& shell, Runtime& rt) {
  if (current_settings().public_key.empty()) co_return;
  try {
    auto op = run_update_check(shell, rt);
    (void)co_await std::move(op);
  } catch (const std::exception&) {
  }
}

}  // namespace tolvek::updater

namespace tolvek::commands {
namespace {

using namespace tolvek::updater;

Task<json> check_for_updates(CommandContext& ctx) {
  auto op = run_update_check(ctx.shell, ctx.runtime);
  co_return co_await std::move(op);
}

// Starts one download at a time. A call made while one is running returns {"inProgress": true} and
// emits nothing. Each early return below calls end_download itself. On an offer, the detached job
// takes over that duty, and the command answers at once with the update info.
Task<json> download_update(CommandContext& ctx) {
  if (!ctx.state.try_begin_download()) co_return json{{"inProgress", true}};
  // Cleared before the feed is asked, so install_update answers null until this download has
  // installed a release.
  ctx.state.update_ready.store(false);
  const Settings s = current_settings();
  auto op = ask_feed(ctx.runtime, s);
  FeedAnswer answer = co_await std::move(op);
  if (auto* e = std::get_if<SetupError>(&answer)) {
    ctx.state.end_download();
    ctx.shell.emit("update-error", error_payload(e->text, kFriendlySetup));
    throw Rejection(e->text);
  }
  if (auto* e = std::get_if<CheckError>(&answer)) {
    ctx.state.end_download();
    ctx.shell.emit("update-error", error_payload(e->text, kFriendlyCheck));
    co_return json{{"error", e->text}};
  }
  auto& offer = std::get<std::optional<Offer>>(answer);
  if (!offer) {
    ctx.state.end_download();
    ctx.shell.emit("update-not-available", json::object());
    co_return json{{"upToDate", true}};
  }
  json info = update_info_payload(offer->version, s.running_version, offer->notes, s.release_notes_url);
  ctx.shell.emit("update-available", info);
  asio::co_spawn(ctx.runtime.executor(),
                 download_and_install_update(DownloadJob{ctx.shell, ctx.state, ctx.runtime, s, std::move(*offer)}),
                 asio::detached);
  co_return info;
}

Task<json> install_update(CommandContext& ctx) {
  // null means nothing has been downloaded and installed, so there is nothing to restart into.
  if (!ctx.state.update_ready.load()) co_return nullptr;
  const Settings s = current_settings();
  RestartPlan plan;
  // The helper is given the installed executable together with this process's own arguments and
  // environment.
  plan.executable = s.install_dir + "/" + s.executable_name;
  plan.argv = own_arguments();
  plan.env = own_environment();
  // When the restart_wait_pid setting is 0, the helper waits on this process's own pid instead.
  plan.wait_for_pid = s.restart_wait_pid ? s.restart_wait_pid : static_cast<int>(::getpid());
  plan.wait_limit = s.restart_wait;
  try {
    // A helper that cannot be started becomes a Rejection before the window is touched, so the app
    // keeps running.
    start_restart_helper(plan);
  } catch (const std::exception& e) {
    throw Rejection(e.what());
  }
  // Closing "main" lets the page flush its pending saves (at most 2 s) and ends the process;
  // the helper then starts the installed executable.
  platform::Shell& shell = ctx.shell;
  // Window work happens on the main thread. The shell is captured by reference and outlives the
  // posted task.
  shell.post_main([&shell] {
    if (platform::Window* w = shell.window("main")) w->close();
  });
  // Instead of returning, the command waits on a year-long timer, so the page gets no answer
  // before the process ends. redirect_error keeps a cancelled wait from throwing.
  asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24 * 365));
  boost::system::error_code ec;
  co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return nullptr;
}

constexpr CommandEntry kCommands[] = {
    {"check_for_updates", check_for_updates},
    {"download_update", download_update},
    {"install_update", install_update},
};

}  // namespace

std::span<const CommandEntry> updater_commands() { return kCommands; }

// Exposes the start-up check to setup as part of the command family.
Task<void> updater_startup_check(platform::Shell& shell, Runtime& runtime) {
  auto op = startup_update_check(shell, runtime);
  co_await std::move(op);
}

}  // namespace tolvek::commands
