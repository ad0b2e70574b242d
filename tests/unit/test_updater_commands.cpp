// check_for_updates, download_update and install_update through the dispatcher, against a
// loopback HTTPS feed, with releases signed by minisign and a fake installation folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "commands/updater/feed.h"
#include "commands/updater/install.h"
#include "commands/updater/minisign.h"
#include "commands/updater/settings.h"
#include "commands/updater/check.h"
#include "support/test_app.h"
#include "updater/updater_fixtures.h"

namespace tolvek::updater {
namespace {

namespace tu = tolvek::testing::updater;
namespace th = tolvek::testing::http;
namespace fs = std::filesystem;
using testing::TestApp;

// Fixture for the updater commands: the feed server, its folder, its port and two key pairs are
// static and shared by the whole suite. Each test gets a fresh installation under root_, its own
// Settings installed with set_settings_for_tests, and its own TestApp. Tests publish archives into
// www_, call commands through app_, and read the events emitted after a mark taken before the
// call.
class UpdaterCommands : public ::testing::Test {
 protected:
  // Runs once before the suite. The environment is set before any TLS use. The server writes its
  // port to .port, and this polls for that file for up to 6000 × 10 ms = 60 s. If the file never
  // appears, port_ stays 0 and each test's SetUp fails its assertion instead of the suite
  // aborting.
  static void SetUpTestSuite() {
    // The test CA is the only trust root of this process (read once, on the first TLS use).
    ::setenv("SSL_CERT_FILE", th::pki().ca.c_str(), 1);
    ::unsetenv("DO_SPACES_CDN_URL");
    // Assigned once here and then read by every test and by TearDownTestSuite; .port and
    // .server.log sit inside it, so removing the folder removes them too.
    www_ = new std::string(th::make_temp_dir("tolvek-feed"));
    const std::string port_file = *www_ + "/.port";
    // The server is given the feed folder, the server certificate and key, and the file to write
    // its port to; its log goes inside the feed folder.
    server_ = th::spawn_program({"python3", std::string(TOLVEK_UPDATER_TEST_DIR) + "/feed_server.py", *www_,
                                 th::pki().server, th::pki().server_key, port_file},
                                *www_ + "/.server.log");
    // Python with TLS can take a while to come up on a loaded machine.
    for (int i = 0; i < 6000 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A port of 0 marks a server that never reported in; SetUp checks for this.
    port_ = fs::exists(port_file) ? std::stoi(th::read_file(port_file)) : 0;
    // keys_ signs every release by default and its public key goes into Settings; other_ only
    // produces signatures that the build must reject as made with the wrong key.
    keys_ = new tu::KeyPair(tu::make_keys("feed"));
    other_ = new tu::KeyPair(tu::make_keys("other"));
    // This path matches the target "linux" and arch "x86_64" set in SetUp; write_feed writes
    // latest.json here.
    fs::create_directories(*www_ + "/releases/linux/x86_64");
  }
  // The server is stopped before its folder is deleted, so nothing writes into the folder while rm
  // -rf runs.
  static void TearDownTestSuite() {
    th::stop_program(server_);
    th::run_program({"rm", "-rf", *www_});
  }

  // Each test starts from a new installation whose snapshot becomes before_. The running version
  // 1.1.8 is below the 1.2.0 and 1.3.0 that tests publish, so those are offers, while 1.1.8 and
  // 1.0.0 are not.
  void SetUp() override {
    // ASSERT ends the test here, before any installation is created, if the suite's server never
    // started.
    ASSERT_GT(port_, 0) << "the feed server did not start";
    root_ = th::make_temp_dir("tolvek-installed");
    dir_ = tu::make_installation(root_);
    before_ = tu::snapshot(root_);
    Settings s;
    s.running_version = "1.1.8";
    s.builtin_feed_base = base();
    s.public_key = keys_->pub_b64();
    s.release_notes_url = "https://tolvek.invalid/releases";
    s.target = "linux";
    s.arch = "x86_64";
    s.install_dir = dir_;
    s.executable_name = "tolvek";
    // 8u << 20 is the 8 MiB archive cap named in the "larger than the limit of 8 MiB" error; the
    // feed cap is 1 MiB, the unpacked cap 1 GiB, and the archive may hold at most 1000 entries.
    s.max_archive = 8u << 20;
    s.max_feed = 1u << 20;
    s.max_unpacked = 1u << 30;
    s.max_entries = 1000;
    // Kept so a test can change one field and install the settings again with
    // set_settings_for_tests.
    settings_ = s;
    set_settings_for_tests(s);
  }
  // Clears the settings override and DO_SPACES_CDN_URL so neither carries into the next test, then
  // removes the installation root, including any argv file the stub wrote.
  void TearDown() override {
    set_settings_for_tests(std::nullopt);
    ::unsetenv("DO_SPACES_CDN_URL");
    th::run_program({"rm", "-rf", root_});
  }

  // Built from port_, so it is only meaningful after SetUpTestSuite has read the port.
  static std::string base() { return "https://localhost:" + std::to_string(port_); }

  // A signed release archive in the feed folder; the feed offers it as `version`.
  std::string publish(const std::string& version, const std::string& query = "", bool legacy = false,
                      const tu::KeyPair* signer = nullptr, json entries = nullptr) {
    // A null entries, the default, gives the standard release tree whose executable is
    // stub_script. The query goes only on the feed URL, not on the file name, so the server can
    // change how it answers that one request (slow, status, truncate, length, nolength). Each
    // publish overwrites latest.json, so only the last release published is offered. The returned
    // archive bytes are used for size checks.
    if (entries.is_null()) entries = tu::release_entries("tolvek-" + version, stub_script());
    const std::string name = "tolvek-" + version + ".tar.gz";
    const std::string bytes = tu::make_archive(entries, *www_ + "/" + name);
    const std::string sig = tu::sign(signer ? *signer : *keys_, *www_ + "/" + name, legacy);
    write_feed(json{{"version", version},
                    {"notes", "## New\n- faster"},
                    {"pub_date", "2026-12-01T00:00:00Z"},
                    {"platforms", {{"linux-x86_64", {{"url", base() + "/" + name + query}, {"signature", sig}}}}}});
    return bytes;
  }
  // Overwrites the single feed file with compact JSON; a test can also call it directly to offer a
  // version with no archive behind it.
  void write_feed(const json& doc) { th::write_file(*www_ + "/releases/linux/x86_64/latest.json", doc.dump()); }

  // The new executable: records its arguments.
  std::string stub_script() const {
    // The arguments go to argv.tmp first and are then renamed to argv, so a test polling for argv
    // only sees it once it is complete. With no arguments, printf still prints one newline.
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + root_ + "/argv.tmp\"\nmv \"" + root_ + "/argv.tmp\" \"" + root_ +
           "/argv\"\n";
  }

  // Copies the events after index `from`; clamping to the size makes a mark beyond the end give an
  // empty list instead of an invalid iterator.
  std::vector<testing::EmittedEvent> events_since(std::size_t from) {
    auto all = app_.shell.events();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  // Drops download-progress, whose count depends on how the body is chunked, so event sequences
  // can be compared exactly.
  static std::vector<std::string> names(const std::vector<testing::EmittedEvent>& ev) {
    std::vector<std::string> n;
    for (auto& e : ev)
      if (e.name != "download-progress") n.push_back(e.name);
    return n;
  }
  // Waits for the download task to end with one of its two events.
  testing::EmittedEvent wait_download_end(std::size_t from) {
    // Polls for up to 1000 × 20 ms = 20 s. Only an update-error whose friendly text is "Download
    // failed." counts as an end; an update-error from the check step carries a different friendly
    // text and does not stop the wait. On a timeout it records a failure and returns an empty
    // event, so the caller's name check also fails.
    for (int i = 0; i < 1000; ++i) {
      for (auto& e : events_since(from))
        if (e.name == "update-downloaded" || (e.name == "update-error" && e.payload["friendly"] == "Download failed."))
          return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the download did not end";
    return {};
  }
  // Passes only if the installation tree equals before_ and no temporary folders are left under
  // root_.
  void expect_untouched() {
    EXPECT_EQ(tu::snapshot(root_), before_);
    EXPECT_EQ(tu::temp_folders(root_), 0);
  }

  static std::string* www_;
  static int port_;
  static pid_t server_;
  static tu::KeyPair *keys_, *other_;
  // root_ is this test's temporary folder; dir_ is the installation inside it that a successful
  // install replaces, and the stub writes argv into root_.
  std::string root_, dir_;
  // The baseline for expect_untouched; cases that change the tree on purpose take it again.
  std::map<std::string, std::string> before_;
  Settings settings_;
  TestApp app_;
};
// Static members start zero-initialised, so port_ is 0 until SetUpTestSuite sets it.
std::string* UpdaterCommands::www_;
int UpdaterCommands::port_;
pid_t UpdaterCommands::server_;
tu::KeyPair *UpdaterCommands::keys_, *UpdaterCommands::other_;

// The dispatcher table holds 48 commands in total, and each updater command appears exactly once.
// A fresh app answers install_update with null and starts with both flags false.
TEST(UpdaterCommandTable, TheThreeCommandsCompleteTheTableAndStartIdle) {
  auto all = Dispatcher::all_commands();
  EXPECT_EQ(all.size(), 48u);
  for (const char* name : {"check_for_updates", "download_update", "install_update"})
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const CommandEntry& c) { return c.name == name; }), 1) << name;
  TestApp fresh;
  EXPECT_EQ(fresh.call("install_update").text, "null");
  EXPECT_FALSE(fresh.state.update_ready.load());
  EXPECT_FALSE(fresh.state.download_in_progress.load());
}

TEST_F(UpdaterCommands, EveryCheckEmitsTwoEventsAndAnswersWhatItEmitted) {
  publish("1.2.0");
  // Events emitted before this index belong to earlier calls; events_since(mark) returns only this
  // call's events.
  std::size_t mark = app_.shell.events().size();
  auto r = app_.call("check_for_updates");
  ASSERT_TRUE(r.resolved) << r.text;
  auto ev = events_since(mark);
  ASSERT_EQ(names(ev), (std::vector<std::string>{"checking-for-update", "update-available"}));
  EXPECT_TRUE(ev[0].payload.is_null());
  // The answer is the same JSON the update-available event carried.
  EXPECT_EQ(r.value(), ev[1].payload);
  EXPECT_EQ(r.text, R"({"currentVersion":"1.1.8","notes":"## New\n- faster","releaseNotesUrl":"https://tolvek.invalid/releases","version":"1.2.0"})");
  EXPECT_FALSE(app_.state.download_in_progress.load());

  // The feed request fills the placeholders on the text.
  EXPECT_NE(th::read_file(*www_ + "/requests.log").find("GET /releases/linux/x86_64/latest.json accept=application/json"),
            std::string::npos);

  // A string feed is written as raw text (the "x" case), and a null feed leaves the file absent,
  // so the server answers 404. An env of "-" unsets the variable; any other value is set,
  // including "". Empty, blank and slash-only overrides count as missing and do not fall back to
  // the built-in base. An http override is rejected as insecure. Trailing slashes on an override
  // still reach the feed.
  struct Case {
    const char* what;
    json feed;            // null: no feed file
    std::string env;      // "-": DO_SPACES_CDN_URL unset
    std::string second;   // the second event
    std::string answer;   // the answer text, or "reject:<text>"
  } cases[] = {
      {"same version", json{{"version", "1.1.8"}}, "-", "update-not-available", R"({"upToDate":true})"},
      {"older version", json{{"version", "1.0.0"}}, "-", "update-not-available", R"({"upToDate":true})"},
      {"no feed", nullptr, "-", "update-error",
       R"({"error":"Could not fetch a valid release JSON from the remote: the feed answered with status 404 Not Found"})"},
      {"not JSON", "x", "-", "update-error",
       R"({"error":"Could not fetch a valid release JSON from the remote: the answer is not a JSON object"})"},
      {"empty base", json{{"version", "1.2.0"}}, "", "update-error", "reject:" + std::string(kEndpointMissingText)},
      {"spaces and slashes", json{{"version", "1.2.0"}}, "  ///  ", "update-error",
       "reject:" + std::string(kEndpointMissingText)},
      {"http base", json{{"version", "1.2.0"}}, "http://localhost:1", "update-error", "reject:" + std::string(kInsecureText)},
      {"base with trailing slashes", json{{"version", "1.1.8"}}, base() + "///", "update-not-available",
       R"({"upToDate":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((*www_ + "/releases/linux/x86_64/latest.json").c_str());
    if (c.feed.is_string())
      th::write_file(*www_ + "/releases/linux/x86_64/latest.json", c.feed.get<std::string>());
    else if (!c.feed.is_null())
      write_feed(c.feed);
    if (c.env == "-")
      ::unsetenv("DO_SPACES_CDN_URL");
    else
      ::setenv("DO_SPACES_CDN_URL", c.env.c_str(), 1);
    mark = app_.shell.events().size();
    auto got = app_.call("check_for_updates");
    ev = events_since(mark);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "checking-for-update");
    EXPECT_EQ(ev[1].name, c.second);
    // Set-up faults reject the call and report "Could not initialise updater." with the rejection
    // text as detail. Fetch and parse failures instead resolve with {error} and report "Update
    // check failed.".
    if (c.answer.starts_with("reject:")) {
      EXPECT_FALSE(got.resolved);
      EXPECT_EQ(got.text, c.answer.substr(7));
      EXPECT_EQ(ev[1].payload, (json{{"detail", c.answer.substr(7)}, {"friendly", "Could not initialise updater."}}));
    } else {
      ASSERT_TRUE(got.resolved) << got.text;
      EXPECT_EQ(got.text, c.answer);
      if (c.second == "update-error") {
        EXPECT_EQ(ev[1].payload, (json{{"detail", got.value()["error"]}, {"friendly", "Update check failed."}}));
      }
      if (c.second == "update-not-available") {
        EXPECT_EQ(ev[1].payload, json::object());
      }
    }
  }
}

// Without a public key, the start-up check emits nothing, while explicit check and download calls
// reject and leave the download flag clear.
TEST_F(UpdaterCommands, ABuildWithoutAPublicKeyHasNoUpdateSource) {
  publish("1.2.0");
  settings_.public_key = "";
  set_settings_for_tests(settings_);
  // The start-up check says nothing.
  std::size_t mark = app_.shell.events().size();
  // use_future makes co_spawn return a std::future; get() blocks until the coroutine finishes on
  // the runtime's executor and rethrows anything it threw.
  auto done = boost::asio::co_spawn(app_.runtime.executor(), startup_update_check(app_.shell, app_.runtime),
                                    boost::asio::use_future);
  done.get();
  EXPECT_TRUE(events_since(mark).empty());
  // An explicit check reports the set-up failure.
  auto r = app_.call("check_for_updates");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, kNoPublicKeyText);
  // The mark from before the start-up check still applies; the start-up check emitted nothing, so
  // the two events come from the explicit check.
  auto ev = events_since(mark);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].payload["friendly"], "Could not initialise updater.");
  r = app_.call("download_update");
  EXPECT_FALSE(r.resolved);
  EXPECT_FALSE(app_.state.download_in_progress.load());

  // With a key, the start-up check runs the ordinary check.
  set_settings_for_tests(std::nullopt);
  settings_.public_key = keys_->pub_b64();
  set_settings_for_tests(settings_);
  mark = app_.shell.events().size();
  boost::asio::co_spawn(app_.runtime.executor(), startup_update_check(app_.shell, app_.runtime), boost::asio::use_future)
      .get();
  EXPECT_EQ(names(events_since(mark)), (std::vector<std::string>{"checking-for-update", "update-available"}));
}

TEST_F(UpdaterCommands, DownloadVerifiesInstallsAndRestartsIntoTheNewExecutable) {
  // The filler file adds comma-separated numbers from a fixed formula so the archive spans more
  // than two 64 KiB chunks, and ?slow=5 makes the server deliver it slowly. This way the second
  // call arrives while the first download is still running.
  const std::string archive = publish("1.2.0", "?slow=5", /*legacy=*/false, nullptr,
                                      [&] {
                                        json e = tu::release_entries("tolvek-1.2.0", stub_script());
                                        std::string filler;
                                        for (int i = 0; i < 120000; ++i) filler += std::to_string((i * 7919 + i / 7 * 104729) % 1000003) + ",";
                                        e.push_back(tu::file_entry("tolvek-1.2.0/share/data.txt", filler));
                                        return e;
                                      }());
  ASSERT_GT(archive.size(), 65536u * 2) << "the archive should arrive in several chunks";
  const std::size_t mark = app_.shell.events().size();
  // The first call resolves at once with the offer while the download goes on in the background;
  // the second finds the download in progress and answers {"inProgress":true}.
  auto first = app_.call("download_update");
  auto second = app_.call("download_update");
  ASSERT_TRUE(first.resolved) << first.text;
  EXPECT_EQ(first.value()["version"], "1.2.0");
  ASSERT_TRUE(second.resolved);
  EXPECT_EQ(second.text, R"({"inProgress":true})");
  const auto end = wait_download_end(mark);
  ASSERT_EQ(end.name, "update-downloaded") << end.payload.dump();
  EXPECT_EQ(end.payload, (json{{"notes", "## New\n- faster"}, {"releaseNotesUrl", "https://tolvek.invalid/releases"},
                               {"version", "1.2.0"}}));
  EXPECT_TRUE(app_.state.update_ready.load());
  EXPECT_FALSE(app_.state.download_in_progress.load());

  auto ev = events_since(mark);
  // No "checking-for-update" on the way, and the second call emitted nothing.
  EXPECT_EQ(names(ev), (std::vector<std::string>{"update-available", "update-downloaded"}));
  std::vector<json> progress;
  for (auto& e : ev)
    if (e.name == "download-progress") progress.push_back(e.payload);
  // Every progress event reports an integer bytesPerSecond of 0 and the full archive size as
  // total. Its transferred count rises strictly, and percent is exactly 100 × transferred / total.
  // For example, 65536 bytes of 200000 gives 32.768. The last event reports the whole archive.
  ASSERT_GE(progress.size(), 3u);
  std::uint64_t last = 0;
  for (auto& p : progress) {
    EXPECT_EQ(p["bytesPerSecond"], 0);
    EXPECT_TRUE(p["bytesPerSecond"].is_number_integer());
    EXPECT_EQ(p["total"], archive.size());
    EXPECT_GT(p["transferred"].get<std::uint64_t>(), last);
    last = p["transferred"];
    EXPECT_DOUBLE_EQ(p["percent"].get<double>(), 100.0 * static_cast<double>(last) / static_cast<double>(archive.size()));
  }
  EXPECT_EQ(last, archive.size());
  // The archive request keeps the query from the feed URL and sends Accept:
  // application/octet-stream.
  EXPECT_NE(th::read_file(*www_ + "/requests.log").find("tolvek-1.2.0.tar.gz?slow=5 accept=application/octet-stream"),
            std::string::npos);

  // Installed in place: the new tree under the old folder's name, no scratch left.
  EXPECT_EQ(th::read_file(dir_ + "/tolvek"), stub_script());
  EXPECT_EQ(th::read_file(dir_ + "/share/readme.txt"), "new readme\n");
  EXPECT_EQ(tu::temp_folders(root_), 0);

  // install_update: the window closes (the page flushes first) and, once the old process has
  // ended, the helper starts the installed executable with this process's arguments.
  const pid_t old = ::fork();
  if (old == 0) {
    ::usleep(300 * 1000);
    ::_exit(0);
  }
  settings_.restart_wait_pid = old;
  set_settings_for_tests(settings_);
  // Started without blocking, because install_update is expected never to answer: the window
  // closes and the call is still pending.
  auto pending = th::start_call(app_, "install_update", json::object());
  for (int i = 0; i < 200 && !app_.shell.main_window.closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(app_.shell.main_window.closed);
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "install_update answered";
  int status;
  ::waitpid(old, &status, 0);
  for (int i = 0; i < 300 && !fs::exists(root_ + "/argv"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(root_ + "/argv"));
  std::string expected;
  // /proc/self/cmdline holds each argument followed by a NUL byte. It is split here, argv[0] is
  // skipped, and the rest are joined one per line. For example, "prog\0--x\0" gives "--x\n". With
  // no arguments, the stub's printf still writes a single newline, hence "\n".
  auto own = th::read_file("/proc/self/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < own.size();) {
    auto z = own.find('\0', at);
    args.push_back(own.substr(at, z - at));
    at = z + 1;
  }
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  if (args.size() == 1) expected = "\n";
  EXPECT_EQ(th::read_file(root_ + "/argv"), expected);
}

// Each case publishes a release that must fail somewhere between download and install. The check
// still succeeds, so download_update resolves with the offer, and the failure arrives later as
// update-error. detail is a prefix: the truncated body only requires some non-empty text. The
// flipped byte toggles one bit in the middle of the archive after signing. ?length announces a
// Content-Length above the 8 MiB cap. Deleting .tolvek-release retakes the snapshot because that
// deletion is part of the setup.
TEST_F(UpdaterCommands, FailedDownloadsInstallNothing) {
  struct Case {
    const char* what;
    std::function<void()> publish;
    std::string detail;  // prefix
  } cases[] = {
      {"404", [&] { publish("1.2.0"); write_feed(json{{"version", "1.2.0"}, {"url", base() + "/missing.tar.gz"}, {"signature", "eA=="}}); },
       "Download request failed with status: 404 Not Found"},
      {"599", [&] { publish("1.2.0", "?status=599"); }, "Download request failed with status: 599 <unknown status code>"},
      {"flipped byte", [&] {
         publish("1.2.0");
         std::string b = th::read_file(*www_ + "/tolvek-1.2.0.tar.gz");
         b[b.size() / 2] ^= 1;
         th::write_file(*www_ + "/tolvek-1.2.0.tar.gz", b);
       }, std::string(kBadSignatureText)},
      {"another key", [&] { publish("1.2.0", "", false, other_); }, std::string(kWrongKeyText)},
      {"legacy signature, another key", [&] { publish("1.2.0", "", true, other_); }, std::string(kWrongKeyText)},
      {"truncated body", [&] { publish("1.2.0", "?truncate=100"); }, ""},
      {"announced length over the limit", [&] { publish("1.2.0", "?length=999999999"); },
       "The update archive is larger than the limit of 8 MiB"},
      {"signed archive with an escaping link", [&] {
         json e = tu::release_entries("tolvek-1.2.0", stub_script());
         e.push_back(json{{"name", "tolvek-1.2.0/x"}, {"type", "symlink"}, {"target", "../../../etc"}});
         publish("1.2.0", "", false, nullptr, e);
       }, "The update archive holds a link leaving its folder"},
      {"not a release installation", [&] {
         publish("1.2.0");
         ::unlink((dir_ + "/.tolvek-release").c_str());
         before_ = tu::snapshot(root_);
       }, std::string(kNotAReleaseText)},
  };
  // Cases run one after another in the same fixture; each publish overwrites both the archive and
  // the feed, so no case inherits the previous one's release.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.publish();
    const std::size_t mark = app_.shell.events().size();
    auto r = app_.call("download_update");
    ASSERT_TRUE(r.resolved) << r.text;
    EXPECT_EQ(r.value()["version"], "1.2.0");
    auto end = wait_download_end(mark);
    ASSERT_EQ(end.name, "update-error");
    EXPECT_EQ(end.payload["friendly"], "Download failed.");
    EXPECT_TRUE(end.payload["detail"].get<std::string>().starts_with(c.detail)) << end.payload.dump();
    EXPECT_FALSE(end.payload["detail"].get<std::string>().empty());
    // After any failed download, both flags are clear, install_update answers null and leaves the
    // window open, and the installation tree is unchanged.
    EXPECT_FALSE(app_.state.update_ready.load());
    EXPECT_FALSE(app_.state.download_in_progress.load());
    auto install = app_.call("install_update");
    EXPECT_EQ(install.text, "null");
    EXPECT_FALSE(app_.shell.main_window.closed);
    expect_untouched();
  }
}

// Without a Content-Length, every progress event reports a total of 0 and a percent of 0.0, while
// transferred still reaches the full archive size.
TEST_F(UpdaterCommands, ADownloadWithoutALengthReportsZeroTotals) {
  const std::string archive = publish("1.2.0", "?nolength=1");
  const std::size_t mark = app_.shell.events().size();
  ASSERT_TRUE(app_.call("download_update").resolved);
  ASSERT_EQ(wait_download_end(mark).name, "update-downloaded");
  std::uint64_t last = 0;
  for (auto& e : events_since(mark)) {
    if (e.name != "download-progress") continue;
    EXPECT_EQ(e.payload["total"], 0);
    EXPECT_EQ(e.payload["percent"], 0.0);
    last = e.payload["transferred"];
  }
  EXPECT_EQ(last, archive.size());
}

// Redirects in front of the feed and of the archive: https ones are followed, five at the
// most; the redirects' own bodies are never reported as progress; a hop that leaves https is
// refused unsent.
TEST_F(UpdaterCommands, FeedAndArchiveFollowHttpsRedirectsOnly) {
  // plain is the http address that the /to-http route redirects to. It appears in the refusal
  // text, showing the hop is refused without being requested. /hop/N puts N redirects in front of
  // the target; the sixth is not followed, so its 302 status surfaces as the error.
  const std::string archive = publish("1.2.0");
  const std::string name = "tolvek-1.2.0.tar.gz";
  const std::string feed_path = "/releases/linux/x86_64/latest.json";
  const std::string plain = "http://127.0.0.1:" + std::to_string(port_);
  json feed = json::parse(th::read_file(*www_ + feed_path));

  struct FeedCase {
    const char* what;
    std::string base;
    std::string answer;  // "" : the offer
  } feed_cases[] = {
      {"three redirects", base() + "/hop/3", ""},
      {"five redirects", base() + "/hop/5", ""},
      {"six redirects", base() + "/hop/6",
       R"({"error":"Could not fetch a valid release JSON from the remote: the feed answered with status 302 Found"})"},
      {"to http", base() + "/to-http",
       json{{"error", "Refusing to fetch a non-https address: " + plain + feed_path}}.dump()},
  };
  for (const auto& c : feed_cases) {
    SCOPED_TRACE(c.what);
    ::setenv("DO_SPACES_CDN_URL", c.base.c_str(), 1);
    const std::size_t mark = app_.shell.events().size();
    auto r = app_.call("check_for_updates");
    ASSERT_TRUE(r.resolved) << r.text;
    auto ev = events_since(mark);
    ASSERT_EQ(ev.size(), 2u);
    if (c.answer.empty()) {
      EXPECT_EQ(ev[1].name, "update-available");
      EXPECT_EQ(r.value()["version"], "1.2.0");
    } else {
      EXPECT_EQ(ev[1].name, "update-error");
      EXPECT_EQ(r.text, c.answer);
    }
  }
  ::unsetenv("DO_SPACES_CDN_URL");

  struct DownloadCase {
    const char* what;
    std::string url;
    std::string detail;  // "" : installed
  } cases[] = {
      {"six redirects", base() + "/hop/6/" + name, "Download request failed with status: 302 Found"},
      {"to http", base() + "/to-http/" + name, "Refusing to fetch a non-https address: " + plain + "/" + name},
      {"three redirects", base() + "/hop/3/" + name, ""},
      {"five redirects", base() + "/hop/5/" + name, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The snapshot is retaken for each case because the later cases do install and change the
    // tree.
    before_ = tu::snapshot(root_);
    feed["platforms"]["linux-x86_64"]["url"] = c.url;
    write_feed(feed);
    const std::size_t mark = app_.shell.events().size();
    ASSERT_TRUE(app_.call("download_update").resolved);
    const auto end = wait_download_end(mark);
    std::vector<json> progress;
    for (auto& e : events_since(mark))
      if (e.name == "download-progress") progress.push_back(e.payload);
    if (!c.detail.empty()) {
      ASSERT_EQ(end.name, "update-error");
      EXPECT_EQ(end.payload["detail"], c.detail);
      // A refused or unfollowed redirect produces no progress events, so redirect bodies are never
      // counted.
      EXPECT_TRUE(progress.empty());
      expect_untouched();
      continue;
    }
    ASSERT_EQ(end.name, "update-downloaded") << end.payload.dump();
    ASSERT_FALSE(progress.empty());
    std::uint64_t last = 0;
    for (auto& p : progress) {
      EXPECT_EQ(p["total"], archive.size());
      EXPECT_GT(p["transferred"].get<std::uint64_t>(), last);
      last = p["transferred"];
    }
    EXPECT_EQ(last, archive.size());
  }
}

// An archive that announces no length is stopped at the size cap, also behind redirects;
// progress never reports more than the cap.
TEST_F(UpdaterCommands, ABodyWithoutALengthStopsAtTheSizeCap) {
  // With a 1 MiB cap, the noise is (3 << 20) / 16 rounds × 16 hex digits = 3 MiB of text that gzip
  // can hardly shrink, so the archive stays above 1 MiB, as the assertion checks. buf holds 16
  // digits plus the NUL.
  settings_.max_archive = 1u << 20;
  set_settings_for_tests(settings_);
  json entries = tu::release_entries("tolvek-1.2.0", stub_script());
  std::string noise;  // hexadecimal of a xorshift sequence: it hardly compresses
  std::uint64_t x = 88172645463325252ull;
  char buf[17];
  for (int i = 0; i < (3 << 20) / 16; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(x));
    noise += buf;
  }
  entries.push_back(tu::file_entry("tolvek-1.2.0/share/noise.txt", noise));
  const std::string archive = publish("1.2.0", "?nolength=1", false, nullptr, entries);
  ASSERT_GT(archive.size(), std::size_t{1} << 20);
  json feed = json::parse(th::read_file(*www_ + "/releases/linux/x86_64/latest.json"));
  const std::string name = "tolvek-1.2.0.tar.gz";

  // The same archive without a length is tried directly and behind two redirects; both must stop
  // at the cap and never report more than 1 << 20 = 1048576 bytes transferred.
  for (const std::string& url : {base() + "/" + name + "?nolength=1", base() + "/hop/2/" + name + "?nolength=1"}) {
    SCOPED_TRACE(url);
    feed["platforms"]["linux-x86_64"]["url"] = url;
    write_feed(feed);
    const std::size_t mark = app_.shell.events().size();
    ASSERT_TRUE(app_.call("download_update").resolved);
    const auto end = wait_download_end(mark);
    ASSERT_EQ(end.name, "update-error");
    EXPECT_EQ(end.payload["detail"], "The update archive is larger than the limit of 1 MiB");
    for (auto& e : events_since(mark)) {
      if (e.name != "download-progress") continue;
      EXPECT_EQ(e.payload["total"], 0);
      EXPECT_LE(e.payload["transferred"].get<std::uint64_t>(), std::uint64_t{1} << 20);
    }
    expect_untouched();
  }

  // Under a cap it fits, the same archive behind the same redirects installs whole.
  settings_.max_archive = 8u << 20;
  set_settings_for_tests(settings_);
  const std::size_t mark = app_.shell.events().size();
  ASSERT_TRUE(app_.call("download_update").resolved);
  ASSERT_EQ(wait_download_end(mark).name, "update-downloaded");
  std::uint64_t last = 0;
  for (auto& e : events_since(mark))
    if (e.name == "download-progress") last = e.payload["transferred"];
  EXPECT_EQ(last, archive.size());
}

// The flags across calls: download_update releases its in-progress flag when nothing is offered
// and when the check fails. A new download clears update_ready as soon as it starts.
TEST_F(UpdaterCommands, FlagsAcrossDownloads) {
  EXPECT_EQ(app_.call("install_update").text, "null");

  // The feed no longer offers anything: the flag is released at once.
  write_feed(json{{"version", "1.1.8"}});
  std::size_t mark = app_.shell.events().size();
  auto r = app_.call("download_update");
  // With no newer version, download_update answers upToDate and emits only update-not-available,
  // with no checking-for-update before it.
  EXPECT_EQ(r.text, R"({"upToDate":true})");
  EXPECT_EQ(names(events_since(mark)), (std::vector<std::string>{"update-not-available"}));
  EXPECT_EQ(app_.call("download_update").text, R"({"upToDate":true})");

  // A failed check answers {error} and releases the flag too.
  ::unlink((*www_ + "/releases/linux/x86_64/latest.json").c_str());
  r = app_.call("download_update");
  ASSERT_TRUE(r.resolved);
  EXPECT_TRUE(r.value().contains("error"));
  EXPECT_FALSE(app_.state.download_in_progress.load());

  // After a finished download, a second one clears update_ready at once.
  publish("1.2.0");
  mark = app_.shell.events().size();
  ASSERT_TRUE(app_.call("download_update").resolved);
  ASSERT_EQ(wait_download_end(mark).name, "update-downloaded");
  ASSERT_TRUE(app_.state.update_ready.load());
  before_ = tu::snapshot(root_);
  // ?slow=200 keeps the second download running long enough to check that update_ready is cleared,
  // that install_update answers null and that a further call answers inProgress.
  publish("1.3.0", "?slow=200");
  mark = app_.shell.events().size();
  ASSERT_TRUE(app_.call("download_update").resolved);
  EXPECT_FALSE(app_.state.update_ready.load());
  EXPECT_EQ(app_.call("install_update").text, "null");
  EXPECT_EQ(app_.call("download_update").text, R"({"inProgress":true})");
  ASSERT_EQ(wait_download_end(mark).name, "update-downloaded");
  EXPECT_TRUE(app_.state.update_ready.load());
}

}  // namespace
}  // namespace tolvek::updater
