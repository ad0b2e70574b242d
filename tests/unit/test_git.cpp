// The git family through the real dispatcher: real git in temp repositories,
// stand-in programs on PATH for what git itself cannot show, a temp tree for
// the file commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_app.h"

using namespace tolvek;
using tolvek::testing::TestApp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Reads with plain read(): /proc files of processes that end meanwhile fail with ESRCH,
// which the stream library turns into an exception; here that reads as "gone" (empty).
std::string read_file(const std::string& p) {
  std::string out;
  // A path that cannot be opened, such as the stat file of a process that has already ended,
  // yields an empty string. Callers read that empty value as "no such process".
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  // The loop ends only on end of file, when read returns 0. Each partial read is appended as it
  // arrives, so files longer than the 4096-byte buffer are read in full.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      // An interrupted read is retried. Any other error throws away what was read so far, so a
      // half-read /proc file never looks like valid content.
      if (errno == EINTR) continue;
      out.clear();
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Truncates any existing file. An ofstream that cannot open stays silent rather than throwing, so
// callers that depend on the file check for it themselves.
void write_file(const std::string& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// Adds the /bin/sh interpreter line and makes the file executable (0755). It can then be run
// directly as a gitPath or found by name on PATH.
void write_script(const std::string& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
}

// Fails the current test when the shell command does not exit with 0. ASSERT inside this void
// helper returns only from the helper, so the calling test keeps running.
void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// Waits for something that happens outside our control (a detached process
// writing its record); the limit only keeps a broken run from hanging.
template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 20s) {
  // Polls f every 10 ms until it returns true, and returns false once the deadline has passed.
  // With the default 20 s that is roughly 2000 polls at most.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The state letter of /proc/<pid>/stat, or 0 when there is no such process.
char proc_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself contain ')' or spaces, so the search runs from the end. The
  // state letter sits one space after the last ')'; for example "123 (sh) S 1 ..." gives 'S'.
  const auto close = stat.rfind(')');
  // A missing or truncated stat text, from an ended process or a failed read, gives 0 instead of
  // indexing past the end.
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// Children of this process (all, or only those that ended and were never reaped).
std::set<pid_t> children(bool zombies_only = true) {
  std::set<pid_t> out;
  // Visits every numeric entry of /proc and parses its stat. Processes that end during the scan
  // read as empty and are skipped.
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // After the last ')' the text is " <state> <ppid> ...". Starting two characters on, %c takes
    // the state letter and %d the parent pid.
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) != 2) continue;
    // Only direct children of the test process count. With zombies_only, only those in state Z
    // count, that is, ended but never waited for; this is what the reaping checks look for.
    if (ppid == ::getpid() && (state == 'Z' || !zombies_only)) out.insert(std::stoi(name));
  }
  return out;
}

pid_t read_pid(const std::string& file) {
  std::string text;
  // The script writes the pid with echo, so the file can be seen empty or half-written. Only a
  // text ending in a newline counts as complete.
  EXPECT_TRUE(eventually([&] {
    text = read_file(file);
    return !text.empty() && text.back() == '\n';
  })) << file;
  // Gives -1 when nothing was ever read. Otherwise stoi parses the leading digits and stops at the
  // newline.
  return text.empty() ? -1 : std::stoi(text);
}

// Sets an environment variable for its own lifetime. On destruction it restores the earlier value,
// or removes the variable when there was none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied here because the pointer returned by getenv may not stay valid after
    // the setenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Keeps the caller's pointer, not a copy, so the name must outlive this object. Every use here
  // passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Each test gets a fresh temporary root holding home and bin folders, with HOME pointed at home.
// Commands given "~" paths therefore act inside the root, and TearDown removes everything
// afterwards.
class GitTest : public ::testing::Test {
 protected:
  // Processes started outside the run under test (a stand-in's background child); ended in TearDown.
  std::vector<pid_t> owned;

  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so tmpl afterwards holds the name of the folder it
    // created.
    char tmpl[] = "/tmp/tolvek-git-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    home = root + "/home";
    bin = root + "/bin";
    fs::create_directories(home);
    fs::create_directories(bin);
    // HOME is replaced for the whole test so that "~" in any command argument resolves below the
    // temporary root.
    home_env.emplace("HOME", home);
  }
  void TearDown() override {
    // Every process a test started ends before its folder goes: a loop that waits for a file in
    // the folder would otherwise wait for ever.
    for (const pid_t pid : owned) {
      ::kill(pid, SIGKILL);
      // Waits up to 5 s until the killed process is gone or a zombie. A zombie no longer runs, so
      // it can no longer touch the folder removed below.
      eventually([&] { const char s = proc_state(pid); return s == 0 || s == 'Z'; }, 5s);
    }
    // HOME is restored before the tree goes. path_env, if set, is restored later, when the
    // fixture's members are destroyed.
    home_env.reset();
    std::error_code ec;
    // Owner rights are added back so remove_all can enter every folder. Errors land in ec and are
    // ignored, so cleanup itself never fails a test.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  // A directory on PATH holding only what the test puts there (plus the
  // system folders when asked, for the tools the scripts use).
  void path_with_bin(bool system_too) { path_env.emplace("PATH", system_too ? bin + ":/usr/bin:/bin" : bin); }

  // Expects the command to resolve with ok true and returns its data. It returns null JSON both
  // when the call did not resolve and when the answer has no data key.
  json ok_data(const std::string& cmd, const json& args) {
    auto r = app.call(cmd, args);
    EXPECT_TRUE(r.resolved) << cmd << " " << args.dump() << ": " << r.text;
    if (!r.resolved) return nullptr;
    auto v = r.value();
    EXPECT_EQ(v["ok"], true) << r.text;
    return v.contains("data") ? v["data"] : json();
  }

  // Writes body to one fixed script path in bin and passes it as gitPath. Each call overwrites the
  // previous script, so cases in a loop run strictly one after another.
  json run_script(const std::string& body, json options = json::object(), json args = json::array()) {
    const std::string script = bin + "/stand-in-git";
    write_script(script, body);
    options["gitPath"] = script;
    auto r = app.call("git_execute", {{"args", args}, {"options", options}});
    EXPECT_TRUE(r.resolved) << r.text;
    // Returns the whole answer, ok plus data or error, so tests can check timeouts and start
    // failures that ok_data would flag.
    return r.resolved ? r.value() : json();
  }

  // root is the folder made by mkdtemp; home and bin are its subfolders.
  std::string root, home, bin;
  // Optional so the environment changes only while set, and goes back to its earlier state when
  // reset or destroyed.
  std::optional<ScopedEnv> home_env, path_env;
  TestApp app;
};

// ---- runner ------------------------------------------------------------------

TEST_F(GitTest, StatusOfAFolderThatIsNoRepository) {
  const std::string dir = root + "/plain";
  fs::create_directories(dir);
  // Stops git's repository search at the temporary root. A repository that happens to enclose /tmp
  // therefore cannot make the plain folder part of it.
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", root);
  auto r = app.call("git_status", {{"workingDir", dir}});
  ASSERT_TRUE(r.resolved) << r.text;
  auto v = r.value();
  EXPECT_EQ(v["ok"], true);
  // git exits with 128 here, yet the command still answers ok true. A failing git run is a result,
  // not an error.
  EXPECT_EQ(v["data"]["exit_code"], 128);
  EXPECT_EQ(v["data"]["success"], false);
  EXPECT_EQ(v["data"]["stdout"], "");
  EXPECT_NE(v["data"]["stderr"].get<std::string>().find("not a git repository"), std::string::npos);
  // Checks the serialized text and not only the parsed value. data comes first and its keys appear
  // in sorted order, exit_code before stderr.
  EXPECT_EQ(r.text.find("{\"data\":{\"exit_code\":128,\"stderr\":"), 0u) << r.text;
}

TEST_F(GitTest, StatusListsEveryUntrackedFileBelowTheHomeFolder) {
  const std::string repo = home + "/sync";
  fs::create_directories(repo + "/collections/c1");
  sh("git init -q '" + repo + "'");
  write_file(repo + "/manifest.json", "{}");
  write_file(repo + "/collections/c1/collection.json", "{}");
  // A name with a space and non-ASCII bytes, to check how git quotes such names in its status
  // lines.
  write_file(repo + "/collections/c1/r é.json", "{}");

  // "~/sync" resolves against the test's HOME. A null gitPath falls back to the git found on PATH.
  auto data = ok_data("git_status", {{"workingDir", "~/sync"}, {"gitPath", nullptr}});
  EXPECT_EQ(data["success"], true);
  EXPECT_EQ(data["exit_code"], 0);
  EXPECT_EQ(data["stderr"], "");
  // -uall lists files one by one, not their folder; git quotes the non-ASCII name.
  EXPECT_EQ(data["stdout"],
            "?? collections/c1/collection.json\n?? \"collections/c1/r \\303\\251.json\"\n?? manifest.json\n");
}

TEST_F(GitTest, ExecuteRunsRealGitWithArgumentsAndWorkingFolder) {
  const std::string repo = root + "/repo";
  fs::create_directories(repo);
  sh("git init -q '" + repo + "'");
  // rev-parse prints the repository's top folder, which shows the child really ran in workingDir.
  auto data = ok_data("git_execute", {{"args", {"rev-parse", "--show-toplevel"}}, {"options", {{"workingDir", repo}}}});
  EXPECT_EQ(data["stdout"], repo + "\n");
  EXPECT_EQ(data["success"], true);

  // A failing git command is a normal result.
  data = ok_data("git_execute", {{"args", {"log", "-n", "1"}}, {"options", {{"workingDir", repo}}}});
  EXPECT_EQ(data["success"], false);
  EXPECT_EQ(data["exit_code"], 128);
  EXPECT_FALSE(data["stderr"].get<std::string>().empty());
}

TEST_F(GitTest, OnlyTheWorkingFolderIsHomeExpanded) {
  fs::create_directories(home + "/work");
  // The new repository appears under home/work, so only workingDir was expanded. The "--" keeps
  // git from reading "cloned" as an option.
  auto data = ok_data("git_execute", {{"args", {"init", "-q", "--", "cloned"}}, {"options", {{"workingDir", "~/work"}}}});
  EXPECT_EQ(data["success"], true) << data.dump();
  EXPECT_TRUE(fs::is_directory(home + "/work/cloned/.git"));
}

TEST_F(GitTest, ArgumentsReachTheProgramUnchanged) {
  // Each argument holds something a shell would change: spaces, an empty string, a glob, a
  // variable, quotes, a separator, tildes, a dash or a backslash. The script prints each one in
  // brackets, so any change shows.
  const json args = {"a b", "", "*", "$HOME", "'q'", "; ls", "--x=1", "\xc3\xbc", "~user", "a~/b", "-", "\\n"};
  auto v = run_script("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", json::object(), args);
  std::string expected;
  for (const auto& a : args) expected += "[" + a.get<std::string>() + "]\n";
  EXPECT_EQ(v["data"]["stdout"], expected);

  // A commit message or pathspec of "~" is not a folder.
  v = run_script("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", json::object(), {"~", "~/x"});
  // A leading "~" in args arrives as typed, unlike the same text in workingDir.
  EXPECT_EQ(v["data"]["stdout"], "[~]\n[~/x]\n");
}

TEST_F(GitTest, ExitCodesSignalsAndLossyOutput) {
  // The rows cover normal exits, including 255, then SIGKILL and SIGTERM, which give a null exit
  // code and success false while keeping output written before the signal. The last row has
  // invalid UTF-8 on both streams, which comes back replaced rather than failing the run.
  struct Case {
    std::string body;
    // JSON null when the child was ended by a signal instead of exiting.
    json exit_code;
    bool success;
    std::string out, err;
  } cases[] = {
      {"printf out; printf err >&2", 0, true, "out", "err"},
      {"echo partial; exit 3", 3, false, "partial\n", ""},
      {"exit 255", 255, false, "", ""},
      {"printf 'x'; kill -KILL $$", nullptr, false, "x", ""},
      {"kill -TERM $$", nullptr, false, "", ""},
      {"printf '\\377ok\\n'; printf 'e\\303(' >&2", 0, true, "\xef\xbf\xbdok\n", "e\xef\xbf\xbd("},
  };
  // Each case runs one script and compares all four result fields against the row.
  for (const auto& c : cases) {
    auto v = run_script(c.body);
    EXPECT_EQ(v["ok"], true) << c.body;
    EXPECT_EQ(v["data"]["exit_code"], c.exit_code) << c.body;
    EXPECT_EQ(v["data"]["success"], c.success) << c.body;
    EXPECT_EQ(v["data"]["stdout"], c.out) << c.body;
    EXPECT_EQ(v["data"]["stderr"], c.err) << c.body;
  }
  // Every run must have been waited for, so no ended child of the test process may remain a
  // zombie.
  EXPECT_TRUE(children().empty());
}

TEST_F(GitTest, LargeOutputOnBothStreamsIsReadInFull) {
  // About 100 KB go to stdout and 3000 lines to stderr, more than a default Linux pipe buffer
  // holds. Both pipes must be drained while the child runs, or it blocks on a write and never
  // ends.
  auto v = run_script(
      "i=0; while [ $i -lt 3000 ]; do echo \"line $i of stdout padding padding\"; "
      "echo \"line $i of stderr\" >&2; i=$((i+1)); done");
  const auto out = v["data"]["stdout"].get<std::string>();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3000);
  EXPECT_NE(out.find("line 2999 of stdout"), std::string::npos);
  const auto err = v["data"]["stderr"].get<std::string>();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3000);
}

TEST_F(GitTest, ChildKeepsOurStandardInputAndStartsInTheGivenFolder) {
  const std::string dir = root + "/work";
  fs::create_directories(dir);
  // The script prints the target of its fd 0 and its current folder. These must match the test
  // process's own stdin and the given workingDir.
  auto v = run_script("readlink /proc/$$/fd/0; pwd", {{"workingDir", dir}});
  std::error_code ec;
  // If reading the link fails, the expected stdin part is simply an empty string.
  const std::string own_stdin = fs::read_symlink("/proc/self/fd/0", ec).string();
  EXPECT_EQ(v["data"]["stdout"], own_stdin + "\n" + dir + "\n");

  // No working folder: the application's own current folder.
  v = run_script("pwd");
  // Without workingDir the child inherits the test process's current folder.
  EXPECT_EQ(v["data"]["stdout"], fs::current_path().string() + "\n");
}

TEST_F(GitTest, TimedOutRunIsLeftRunningAndReapedLater) {
  const std::string pidfile = root + "/pid", release = root + "/release";
  // The script records its pid and then loops until the release file appears, so it outlives the
  // 150 ms limit.
  auto v = run_script(
      "echo $$ > '" + pidfile + "'; echo started; while [ ! -e '" + release + "' ]; do sleep 0.02; done; echo finished",
      {{"timeout", 150}});
  // A timeout answers ok false with a fixed message and no partial output, even though "started"
  // was already printed.
  EXPECT_EQ(v, json({{"error", "Git command timed out"}, {"ok", false}}));
  const pid_t pid = read_pid(pidfile);
  ASSERT_GT(pid, 0);
  // The process must still be running, neither gone nor a zombie, which shows a timeout does not
  // kill it.
  const char state = proc_state(pid);
  EXPECT_NE(state, 0) << "the timed-out process was ended";
  EXPECT_NE(state, 'Z');
  // Creating the release file lets the script leave its loop.
  write_file(release, "");
  // Ends by itself (its last write goes to a closed pipe) and is reaped: no zombie remains.
  EXPECT_TRUE(eventually([&] { return proc_state(pid) == 0; })) << "state " << proc_state(pid);
}

TEST_F(GitTest, GrandchildHoldingTheOutputMeansTheRunHasNotEnded) {
  const std::string pidfile = root + "/pid", release = root + "/release", subpid = root + "/subpid";
  // The background subshell keeps the script's stdout pipe open after the script itself exits at
  // once. The run is therefore still open when the 300 ms limit ends it. The subshell also stops
  // on its own once root has been deleted.
  auto v = run_script(
      "( while [ ! -e '" + release + "' ] && [ -d '" + root + "' ]; do sleep 0.02; done ) & echo $! > '" + subpid +
          "'; echo $$ > '" + pidfile + "'; echo hi; exit 0",
      {{"timeout", 300}});
  // The subshell's pid goes into owned so TearDown kills it even if an expectation below fails.
  owned.push_back(read_pid(subpid));
  EXPECT_EQ(v, json({{"error", "Git command timed out"}, {"ok", false}}));
  const pid_t pid = read_pid(pidfile);
  ASSERT_GT(pid, 0);
  // The stand-in itself exited long ago; it must not stay a zombie.
  EXPECT_TRUE(eventually([&] { return proc_state(pid) == 0; })) << "state " << proc_state(pid);
  // Releases the subshell. TearDown's kill still covers it if it has not stopped yet.
  write_file(release, "");
}

TEST_F(GitTest, StartFailuresAnswerOkFalse) {
  const std::string no_exec = bin + "/not-executable";
  // Has an interpreter line but no execute right, for the Permission denied row.
  write_file(no_exec, "#!/bin/sh\n");
  const std::string file = root + "/a-file";
  write_file(file, "");
  // Each row fails to start the child: a missing or empty program path, a file without execute
  // right, a missing or non-folder working folder, or an argument with an embedded NUL. Each
  // answers ok false with the OS message and its errno.
  struct Case {
    json options;
    json args;
    std::string error;
  } cases[] = {
      {{{"gitPath", root + "/missing/git"}}, {"--version"}, "No such file or directory (os error 2)"},
      {{{"gitPath", ""}}, {"--version"}, "No such file or directory (os error 2)"},
      {{{"gitPath", no_exec}}, {"--version"}, "Permission denied (os error 13)"},
      {{{"workingDir", root + "/missing"}}, {"--version"}, "No such file or directory (os error 2)"},
      {{{"workingDir", file}}, {"--version"}, "Not a directory (os error 20)"},
      {json::object(), {std::string("a\0b", 3)}, "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto r = app.call("git_execute", {{"args", c.args}, {"options", c.options}});
    ASSERT_TRUE(r.resolved) << r.text;
    // Compares the whole answer, so no data key may accompany the error.
    EXPECT_EQ(r.value(), json({{"error", c.error}, {"ok", false}})) << c.options.dump();
  }
}

TEST_F(GitTest, NoGitOnThePath) {
  // PATH holds only the empty bin folder, so a bare "git" cannot be found.
  path_with_bin(false);
  auto r = app.call("git_execute", {{"args", {"--version"}}, {"options", json::object()}});
  EXPECT_EQ(r.value(), json({{"error", "No such file or directory (os error 2)"}, {"ok", false}}));
  r = app.call("git_status", {{"workingDir", root}});
  EXPECT_EQ(r.value(), json({{"error", "No such file or directory (os error 2)"}, {"ok", false}}));
  // Unavailability comes back as data false, not as an error.
  EXPECT_EQ(ok_data("git_check_available", json::object()), false);
  // The fixed candidates after "git" are tried by their full paths.
  auto detected = ok_data("git_detect_path", json::object());
  // Which candidate wins depends on the host. Without /usr/bin/git the test only checks that the
  // bare name is not returned.
  if (fs::exists("/usr/bin/git")) {
    EXPECT_EQ(detected, "/usr/bin/git");
  } else {
    EXPECT_TRUE(detected.is_null() || detected.get<std::string>() != "git");
  }
}

TEST_F(GitTest, OptionsFormsAndLimits) {
  const std::string script = bin + "/stand-in-git";
  write_script(script, "pwd");
  const std::string dir = root + "/w";
  fs::create_directories(dir);
  // The array form in field order.
  auto data = ok_data("git_execute", {{"args", json::array()}, {"options", {dir, script, nullptr}}});
  EXPECT_EQ(data["stdout"], dir + "\n");
  // A limit too large for a deadline means none.
  data = ok_data("git_execute",
                 {{"args", json::array()}, {"options", {{"gitPath", script}, {"timeout", 18446744073709551615ull}}}});
  // Both the u64 maximum and the i64 maximum are tried. Each must let the quick script finish
  // successfully instead of timing out at once.
  EXPECT_EQ(data["success"], true);
  data = ok_data("git_execute",
                 {{"args", json::array()}, {"options", {{"gitPath", script}, {"timeout", 0x7fffffffffffffffll}}}});
  EXPECT_EQ(data["success"], true);
  // Unknown keys are ignored; null means unset.
  data = ok_data("git_execute",
                 {{"args", json::array()}, {"options", {{"gitPath", script}, {"workingDir", nullptr}, {"extra", 1}}}});
  // With workingDir null the child runs in the current folder, and the unknown "extra" key causes
  // no error.
  EXPECT_EQ(data["stdout"], fs::current_path().string() + "\n");
}

TEST_F(GitTest, ArgumentErrorsReject) {
  // Prefix shared by errors in the options argument. Each message names the argument and command
  // in backticks before the parser's own text.
  const std::string pre = "invalid args `options` for command `git_execute`: ";
  struct Case {
    std::string cmd, args, error;
  } cases[] = {
      {"git_execute", R"({"args":["status"]})", pre + "command git_execute missing required key options"},
      {"git_execute", R"({"options":{}})",
       "invalid args `args` for command `git_execute`: command git_execute missing required key args"},
      {"git_execute", R"({"args":"status","options":{}})",
       "invalid args `args` for command `git_execute`: invalid type: string \"status\", expected a sequence"},
      {"git_execute", R"({"args":[1],"options":{}})",
       "invalid args `args` for command `git_execute`: invalid type: integer `1`, expected a string"},
      {"git_execute", R"({"args":[],"options":{"timeout":-1}})", pre + "invalid value: integer `-1`, expected u64"},
      {"git_execute", R"({"args":[],"options":{"timeout":1.5}})",
       pre + "invalid type: floating point `1.5`, expected u64"},
      {"git_execute", R"({"args":[],"options":{"timeout":"5"}})", pre + "invalid type: string \"5\", expected u64"},
      {"git_execute", R"({"args":[],"options":{"timeout":1,"timeout":2}})", pre + "duplicate field `timeout`"},
      {"git_execute", R"({"args":[],"options":["a","b"]})",
       pre + "invalid length 2, expected struct GitOptions with 3 elements"},
      {"git_execute", R"({"args":[],"options":null})", pre + "invalid type: null, expected struct GitOptions"},
      {"git_status", R"({})",
       "invalid args `workingDir` for command `git_status`: command git_status missing required key workingDir"},
      {"git_status", R"({"workingDir":"/","gitPath":3})",
       "invalid args `gitPath` for command `git_status`: invalid type: integer `3`, expected a string"},
      {"git_check_available", R"({"gitPath":false})",
       "invalid args `gitPath` for command `git_check_available`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    // call_raw sends the JSON text as written, which is how the duplicate timeout key reaches the
    // parser.
    auto r = app.call_raw(c.cmd, c.args);
    // Bad arguments reject the call outright, with the message as text. Runtime failures instead
    // resolve with ok false.
    EXPECT_FALSE(r.resolved) << c.args;
    EXPECT_EQ(r.text, c.error) << c.args;
  }
}

TEST_F(GitTest, AvailabilityAndDetection) {
  write_script(bin + "/ok-git", "echo git version 9");
  write_script(bin + "/bad-git", "exit 1");
  write_script(bin + "/killed-git", "kill -KILL $$");
  // Scripts that exit 1 or kill themselves count as unavailable, as do a missing path and an empty
  // one.
  struct Case {
    json git_path;
    bool available;
  } cases[] = {
      {nullptr, true},  // the real git on PATH
      {bin + "/ok-git", true},
      {bin + "/bad-git", false},
      {bin + "/killed-git", false},
      {bin + "/missing-git", false},
      {"", false},
  };
  for (const auto& c : cases) {
    json args = json::object();
    // For the null row the key is left out entirely, so the default git is checked.
    if (!c.git_path.is_null()) args["gitPath"] = c.git_path;
    EXPECT_EQ(ok_data("git_check_available", args), c.available) << c.git_path;
  }
  // With the real git reachable on PATH, detection returns the bare name.
  EXPECT_EQ(ok_data("git_detect_path", json::object()), "git");

  // A "git" on PATH that fails is passed over for the next candidate.
  write_script(bin + "/git", "exit 1");
  // bin comes first on PATH, so the failing bin/git hides any system git behind the same name.
  path_with_bin(true);
  auto detected = ok_data("git_detect_path", json::object());
  if (fs::exists("/usr/bin/git")) {
    EXPECT_EQ(detected, "/usr/bin/git");
  }
  // Once bin/git exits 0, the bare name is chosen again.
  write_script(bin + "/git", "exit 0");
  EXPECT_EQ(ok_data("git_detect_path", json::object()), "git");
  // No detection or availability probe may leave a zombie child.
  EXPECT_TRUE(children().empty());
}

// ---- files ---------------------------------------------------------------------

TEST_F(GitTest, DirExists) {
  fs::create_directories(root + "/d");
  write_file(root + "/f", "x");
  // A dangling link and a link to a folder. The expected results show links are judged by their
  // targets.
  fs::create_symlink(root + "/nowhere", root + "/dangling");
  fs::create_symlink(root + "/d", root + "/link-to-d");
  // Files count as existing, like folders. An empty path, a path below a file or one with a NUL
  // gives false rather than an error.
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {root + "/d", true},
      {root + "/f", true},
      {root + "/missing", false},
      {root + "/dangling", false},
      {root + "/link-to-d", true},
      {"~", true},
      {root + "/f/below", false},
      {"", false},
      {std::string("/\0x", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ok_data("git_dir_exists", {{"dirPath", c.path}}), c.exists) << c.path;
}

TEST_F(GitTest, CreateDir) {
  auto r = app.call("git_create_dir", {{"dirPath", root + "/a/b/c"}});
  EXPECT_EQ(r.text, R"({"ok":true})");
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
  // A folder that already exists, given with a trailing slash, still succeeds.
  EXPECT_EQ(app.call("git_create_dir", {{"dirPath", root + "/a/b/c/"}}).text, R"({"ok":true})");
  EXPECT_EQ(app.call("git_create_dir", {{"dirPath", "~/x/y"}}).text, R"({"ok":true})");
  EXPECT_TRUE(fs::is_directory(home + "/x/y"));
  fs::create_symlink(root + "/a", root + "/link-to-a");
  // A link to an existing folder also counts as already there.
  EXPECT_EQ(app.call("git_create_dir", {{"dirPath", root + "/link-to-a"}}).text, R"({"ok":true})");

  // umask can only be read by setting it, so it is set to 0 and immediately put back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat((root + "/a/b").c_str(), &st), 0);
  // Intermediate folders get 0777 minus the umask, for example 0755 under umask 022.
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);

  write_file(root + "/file", "");
  // Unlike the git commands, these failures reject the call with the bare OS message as text.
  struct Case {
    std::string path, error;
  } cases[] = {
      {root + "/file", "File exists (os error 17)"},
      {root + "/file/sub", "Not a directory (os error 20)"},
      {std::string("/tmp/\0x", 7), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto rej = app.call("git_create_dir", {{"dirPath", c.path}});
    EXPECT_FALSE(rej.resolved) << c.path;
    EXPECT_EQ(rej.text, c.error);
  }
}

TEST_F(GitTest, WriteAndReadFiles) {
  const std::string file = root + "/existing/one/two/request.json";
  fs::create_directories(root + "/existing");
  const std::string content = "{\"name\":\"Grüße ✓\"}\n";
  // The missing parent folders one and two are created on the way.
  EXPECT_EQ(app.call("git_write_file", {{"filePath", file}, {"content", content}}).text, R"({"ok":true})");
  EXPECT_EQ(read_file(file), content);
  // Emptied first, then written.
  EXPECT_EQ(app.call("git_write_file", {{"filePath", file}, {"content", "x"}}).text, R"({"ok":true})");
  EXPECT_EQ(read_file(file), "x");
  // git_read_file answers with the file's content as data.
  EXPECT_EQ(app.call("git_read_file", {{"filePath", file}}).value(), json({{"data", "x"}, {"ok", true}}));
  EXPECT_EQ(app.call("git_write_file", {{"filePath", "~/top.json"}, {"content", ""}}).text, R"({"ok":true})");
  EXPECT_EQ(ok_data("git_read_file", {{"filePath", "~/top.json"}}), "");
  EXPECT_EQ(ok_data("git_read_file", {{"filePath", file}}), "x");

  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // New files get 0666 minus the umask, for example 0644 under 022.
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

  // Writes that reject.
  write_file(root + "/plain", "");
  // A file standing where a parent folder should be gives File exists when it is the direct
  // parent, and Not a directory one level further down.
  struct Case {
    std::string path, error;
  } rejects[] = {
      {root + "/existing", "Is a directory (os error 21)"},
      {root + "/plain/inner.json", "File exists (os error 17)"},
      {root + "/plain/deeper/inner.json", "Not a directory (os error 20)"},
  };
  for (const auto& c : rejects) {
    auto r = app.call("git_write_file", {{"filePath", c.path}, {"content", "x"}});
    EXPECT_FALSE(r.resolved) << c.path;
    EXPECT_EQ(r.text, c.error);
  }

  // Reads that answer ok false.
  write_file(root + "/latin1.json", "caf\xe9");
  fs::create_symlink(root + "/nowhere", root + "/dangling");
  // A lone non-UTF-8 byte, a missing file, a dangling link and a folder. Reads resolve with ok
  // false, while the write failures above reject.
  Case failures[] = {
      {root + "/latin1.json", "stream did not contain valid UTF-8"},
      {root + "/missing.json", "No such file or directory (os error 2)"},
      {root + "/dangling", "No such file or directory (os error 2)"},
      {root + "/existing", "Is a directory (os error 21)"},
  };
  for (const auto& c : failures) {
    auto r = app.call("git_read_file", {{"filePath", c.path}});
    ASSERT_TRUE(r.resolved) << r.text;
    EXPECT_EQ(r.value(), json({{"error", c.error}, {"ok", false}})) << c.path;
  }
}

TEST_F(GitTest, RemoveDirNeverFollowsLinks) {
  const std::string outside = root + "/outside";
  fs::create_directories(outside);
  write_file(outside + "/keep.txt", "keep");
  const std::string tree = root + "/tree";
  fs::create_directories(tree + "/a/b/.hidden");
  write_file(tree + "/a/b/.hidden/f", "");
  write_file(tree + "/top", "");
  // A link to an outside folder, one to an outside file and a dangling link, all inside the tree.
  fs::create_symlink(outside, tree + "/a/link-to-outside");
  fs::create_symlink(outside + "/keep.txt", tree + "/file-link");
  fs::create_symlink(root + "/nowhere", tree + "/dangling");
  EXPECT_EQ(app.call("git_remove_dir", {{"dirPath", tree}}).text, R"({"ok":true})");
  // symlink_status checks the entry itself, not what it would point to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  // The outside file reached through a link keeps its content.
  EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");

  // The path itself a link: the link goes, its target stays.
  fs::create_symlink(outside, root + "/dir-link");
  EXPECT_EQ(app.call("git_remove_dir", {{"dirPath", root + "/dir-link"}}).text, R"({"ok":true})");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/dir-link")));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

  fs::create_directories(home + "/gone");
  EXPECT_EQ(app.call("git_remove_dir", {{"dirPath", "~/gone"}}).text, R"({"ok":true})");
  EXPECT_FALSE(fs::exists(home + "/gone"));

  struct Case {
    std::string path, error;
  } cases[] = {
      {root + "/missing", "No such file or directory (os error 2)"},
      {outside + "/keep.txt", "Not a directory (os error 20)"},
  };
  // A missing path and a plain file both answer ok false rather than rejecting.
  for (const auto& c : cases) {
    auto r = app.call("git_remove_dir", {{"dirPath", c.path}});
    ASSERT_TRUE(r.resolved);
    EXPECT_EQ(r.value(), json({{"error", c.error}, {"ok", false}})) << c.path;
  }
}

TEST_F(GitTest, DeleteFileStaysInsideTheRepositoryComponentByComponent) {
  const std::string repo = root + "/repo", repo2 = root + "/repo2";
  fs::create_directories(repo + "/collections");
  fs::create_directories(repo2);
  write_file(repo + "/collections/a.json", "a");
  write_file(repo + "/collections/b.json", "b");
  write_file(repo2 + "/x.json", "x");
  write_file(root + "/secret.json", "s");
  fs::create_symlink(root + "/secret.json", repo + "/collections/link-out.json");
  fs::create_symlink(repo + "/collections/b.json", repo + "/link-in.json");
  fs::create_symlink(repo, root + "/repo-link");

  // The rows cover a plain delete, a file in a sibling repo, two ".." escapes, a link pointing
  // outside, a missing file, a missing repo, the repo folder itself and a NUL in the path. The
  // errors show both paths are resolved before they are compared.
  struct Case {
    std::string file, repo;
    std::optional<std::string> error;  // none: deleted
  } cases[] = {
      {repo + "/collections/a.json", repo, std::nullopt},
      {repo2 + "/x.json", repo, "File path is outside the repository directory"},
      {repo + "/../repo2/x.json", repo, "File path is outside the repository directory"},
      {repo + "/collections/../../secret.json", repo, "File path is outside the repository directory"},
      {repo + "/collections/link-out.json", repo, "File path is outside the repository directory"},
      {repo + "/collections/missing.json", repo, "Invalid file path: No such file or directory (os error 2)"},
      {repo + "/collections/a.json", root + "/no-repo", "Invalid repo path: No such file or directory (os error 2)"},
      {repo, repo, "Is a directory (os error 21)"},
      {std::string("/tmp\0", 5), repo, "Invalid file path: Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto r = app.call("git_delete_file", {{"filePath", c.file}, {"repoPath", c.repo}});
    ASSERT_TRUE(r.resolved) << r.text;
    if (c.error)
      EXPECT_EQ(r.value(), json({{"error", *c.error}, {"ok", false}})) << c.file;
    else
      EXPECT_EQ(r.text, R"({"ok":true})") << c.file;
  }
  // Only a.json went. The outside files named by the refused rows all remain.
  EXPECT_FALSE(fs::exists(repo + "/collections/a.json"));
  EXPECT_TRUE(fs::exists(repo2 + "/x.json"));
  EXPECT_TRUE(fs::exists(root + "/secret.json"));

  // A link inside: its target goes, the link stays; the repository may be given through a link.
  EXPECT_EQ(app.call("git_delete_file", {{"filePath", repo + "/link-in.json"}, {"repoPath", root + "/repo-link"}}).text,
            R"({"ok":true})");
  EXPECT_FALSE(fs::exists(repo + "/collections/b.json"));
  // The link stays in the repository, now pointing at nothing.
  EXPECT_TRUE(fs::is_symlink(repo + "/link-in.json"));

  // "~" on both sides.
  fs::create_directories(home + "/sync");
  write_file(home + "/sync/e.json", "");
  EXPECT_EQ(app.call("git_delete_file", {{"filePath", "~/sync/e.json"}, {"repoPath", "~/sync"}}).text,
            R"({"ok":true})");
  EXPECT_FALSE(fs::exists(home + "/sync/e.json"));
}

TEST_F(GitTest, ListDir) {
  const std::string dir = root + "/list";
  fs::create_directories(dir + "/sub");
  write_file(dir + "/a.json", "");
  write_file(dir + "/.hidden", "");
  write_file(dir + "/caf\xe9.json", "");  // not UTF-8: left out
  write_file(dir + "/\xc3\xa9t\xc3\xa9.json", "");
  // A dangling link is still listed by its name.
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  auto data = ok_data("git_list_dir", {{"dirPath", dir}});
  ASSERT_TRUE(data.is_array());
  // Order is not checked. Comparing the set, with equal sizes, also shows no name appears twice.
  std::set<std::string> names(data.begin(), data.end());
  EXPECT_EQ(data.size(), names.size());
  EXPECT_EQ(names, (std::set<std::string>{"sub", "a.json", ".hidden", "\xc3\xa9t\xc3\xa9.json", "dangling"}));

  fs::create_directories(root + "/empty");
  // An empty folder gives an empty array, checked on the exact text.
  EXPECT_EQ(app.call("git_list_dir", {{"dirPath", root + "/empty"}}).text, R"({"data":[],"ok":true})");
  fs::create_directories(home + "/h");
  write_file(home + "/h/only", "");
  EXPECT_EQ(ok_data("git_list_dir", {{"dirPath", "~/h"}}), json({"only"}));

  struct Case {
    std::string path, error;
  } cases[] = {
      {root + "/missing", "No such file or directory (os error 2)"},
      {dir + "/a.json", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    auto r = app.call("git_list_dir", {{"dirPath", c.path}});
    ASSERT_TRUE(r.resolved);
    EXPECT_EQ(r.value(), json({{"error", c.error}, {"ok", false}})) << c.path;
  }
}

TEST_F(GitTest, ScanDir) {
  const std::string dir = root + "/scan";
  fs::create_directories(dir + "/collections/Shop/Admin");
  fs::create_directories(dir + "/.git/objects");
  fs::create_directories(root + "/outside");
  write_file(dir + "/manifest.json", "{}");
  write_file(dir + "/collections/Shop/a.json", "12345");
  write_file(dir + "/collections/Shop/Admin/folder.json", "");
  write_file(dir + "/.git/HEAD", "ref");
  write_file(dir + "/caf\xe9.json", "");  // not UTF-8: left out
  write_file(root + "/outside/secret.json", "s");
  // Links to an outside folder and an outside file, placed inside the scanned tree.
  fs::create_symlink(root + "/outside", dir + "/collections/linked-dir");
  fs::create_symlink(root + "/outside/secret.json", dir + "/collections/linked.json");
  auto scan = [&](const std::string& path) {
    std::map<std::string, std::pair<std::uint64_t, std::string>> out;
    // Each entry is [relative path, size, stamp], keyed here by path.
    for (const auto& e : ok_data("git_scan_dir", {{"dirPath", path}})) out[e[0]] = {e[1], e[2]};
    return out;
  };
  auto files = scan(dir);
  std::set<std::string> names;
  for (const auto& [k, v] : files) names.insert(k);
  // Links are not followed nor listed, so nothing outside the folder shows; .git is skipped.
  EXPECT_EQ(names, (std::set<std::string>{"manifest.json", "collections/Shop/a.json", "collections/Shop/Admin/folder.json"}));
  // Size in bytes of "12345".
  EXPECT_EQ(files["collections/Shop/a.json"].first, 5u);

  // An edit changes the stamp even at the same size; an untouched file keeps it.
  const auto before = files;
  // Short sleep so the rewrite happens at a later time than the first write.
  std::this_thread::sleep_for(5ms);
  write_file(dir + "/collections/Shop/a.json", "54321");
  files = scan(dir);
  EXPECT_EQ(files["collections/Shop/a.json"].first, 5u);
  EXPECT_NE(files["collections/Shop/a.json"].second, before.at("collections/Shop/a.json").second);
  // manifest.json was not touched, so both its size and its stamp are unchanged.
  EXPECT_EQ(files["manifest.json"], before.at("manifest.json"));

  fs::create_directories(home + "/sync/environments");
  write_file(home + "/sync/environments/Dev.json", "");
  EXPECT_EQ(scan("~/sync").count("environments/Dev.json"), 1u);
  fs::create_directories(root + "/empty");
  EXPECT_EQ(app.call("git_scan_dir", {{"dirPath", root + "/empty"}}).text, R"({"data":[],"ok":true})");

  struct Case {
    std::string path, error;
  } cases[] = {
      {root + "/missing", "No such file or directory (os error 2)"},
      {dir + "/manifest.json", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    auto r = app.call("git_scan_dir", {{"dirPath", c.path}});
    ASSERT_TRUE(r.resolved);
    EXPECT_EQ(r.value(), json({{"error", c.error}, {"ok", false}})) << c.path;
  }
}

TEST_F(GitTest, WriteFiles) {
  const std::string dir = root + "/batch";
  fs::create_directories(dir + "/collections");
  fs::create_directories(root + "/outside");
  write_file(root + "/outside/secret.json", "keep");
  fs::create_symlink(root + "/outside/secret.json", dir + "/collections/l.json");
  fs::create_symlink(root + "/outside", dir + "/collections/linked-dir");
  auto write = [&](const std::string& repo, const std::vector<std::string>& paths, const std::vector<std::string>& contents) {
    return app.call("git_write_files", {{"repoPath", repo}, {"paths", paths}, {"contents", contents}});
  };
  // paths and contents pair up by index. The answer has one entry per path, in the same order.
  auto r = write(dir, {"collections/Shop/Admin/folder.json", "manifest.json", "collections/l.json", "collections/linked-dir/x.json"},
                 {"{\"id\":\"f1\"}", "{}", "mine", "no"});
  ASSERT_TRUE(r.resolved) << r.text;
  // Each answer is either [size, stamp] or an object with an error.
  const json answers = r.value()["data"];
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(read_file(dir + "/collections/Shop/Admin/folder.json"), "{\"id\":\"f1\"}");
  EXPECT_EQ(read_file(dir + "/manifest.json"), "{}");
  // A link in the file's place is replaced by the file; what it pointed at stays as it was.
  EXPECT_FALSE(fs::is_symlink(dir + "/collections/l.json"));
  EXPECT_EQ(read_file(dir + "/collections/l.json"), "mine");
  EXPECT_EQ(read_file(root + "/outside/secret.json"), "keep");
  // A link where a folder should be is not followed: that file fails, nothing lands outside.
  EXPECT_TRUE(answers[3].is_object()) << answers.dump();
  EXPECT_EQ(answers[3]["error"], "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(root + "/outside/x.json"));

  // Each written file is answered with the size and stamp a scan gives it.
  std::map<std::string, json> scanned;
  // Scan entries are reshaped into [size, stamp] so they compare directly with the write answers.
  for (const auto& e : ok_data("git_scan_dir", {{"dirPath", dir}})) scanned[e[0]] = json::array({e[1], e[2]});
  EXPECT_EQ(answers[0], scanned["collections/Shop/Admin/folder.json"]);
  EXPECT_EQ(answers[1], scanned["manifest.json"]);
  // 11 is the byte length of {"id":"f1"}.
  EXPECT_EQ(answers[0][0], 11);

  // Paths that are not plain relative paths reject the whole call; nothing is written.
  for (const std::string bad : {"../x.json", "/abs.json", "a/../../b.json", "a//b.json", "", ".git/config", "a/.git/x", "x/", "./x.json"}) {
    // Each bad path follows a good one. fine.json still missing afterwards shows that every path
    // is checked before any is written.
    auto rr = write(dir, {"fine.json", bad}, {"1", "2"});
    EXPECT_FALSE(rr.resolved) << bad;
    EXPECT_FALSE(fs::exists(dir + "/fine.json")) << bad;
  }
  // Fewer contents than paths rejects the call.
  EXPECT_FALSE(write(dir, {"a.json"}, {}).resolved);
  fs::create_directories(home + "/sync");
  // repoPath "~/sync" resolves to home/sync.
  ASSERT_TRUE(write("~/sync", {"environments/Dev.json"}, {"e"}).resolved);
  EXPECT_EQ(read_file(home + "/sync/environments/Dev.json"), "e");
}

TEST_F(GitTest, ReadFiles) {
  const std::string dir = root + "/batch-read";
  fs::create_directories(dir + "/collections/Shop");
  fs::create_directories(root + "/outside");
  write_file(root + "/outside/secret.json", "private");
  write_file(dir + "/collections/Shop/a.json", "{\"id\":\"a\"}");
  write_file(dir + "/manifest.json", "{}");
  write_file(dir + "/collections/bad.json", "caf\xe9");
  fs::create_symlink(root + "/outside/secret.json", dir + "/collections/l.json");
  fs::create_symlink(root + "/outside", dir + "/collections/linked-dir");
  // Six paths: two plain files, a link at the file's place, a path through a linked folder,
  // invalid UTF-8 and a missing file. One answer comes back for each, a string or an error object.
  auto r = app.call("git_read_files", {{"repoPath", dir},
                                       {"paths", {"collections/Shop/a.json", "manifest.json", "collections/l.json",
                                                  "collections/linked-dir/secret.json", "collections/bad.json", "missing.json"}}});
  ASSERT_TRUE(r.resolved) << r.text;
  // No link is followed, at the file's place or on the way: nothing from outside the folder is read.
  EXPECT_EQ(r.value()["data"], json::parse(R"j([
    "{\"id\":\"a\"}", "{}",
    {"error": "Too many levels of symbolic links (os error 40)"},
    {"error": "Not a directory (os error 20)"},
    {"error": "stream did not contain valid UTF-8"},
    {"error": "No such file or directory (os error 2)"}])j"));
  // An escaping, absolute, .git or empty path rejects the whole call.
  for (const std::string bad : {"../outside/secret.json", "/etc/hostname", "a/../../x", ".git/config", ""}) {
    EXPECT_FALSE(app.call("git_read_files", {{"repoPath", dir}, {"paths", {bad}}}).resolved) << bad;
  }
  fs::create_directories(home + "/sync");
  write_file(home + "/sync/m.json", "m");
  EXPECT_EQ(ok_data("git_read_files", {{"repoPath", "~/sync"}, {"paths", {"m.json"}}}), json({"m"}));
}

TEST_F(GitTest, FileCommandArgumentErrorsReject) {
  struct Case {
    std::string cmd, args, key;
  } cases[] = {
      {"git_dir_exists", R"({})", "dirPath"},
      {"git_create_dir", R"({"dirPath":1})", "dirPath"},
      {"git_write_file", R"({"filePath":"/x"})", "content"},
      {"git_read_file", R"({})", "filePath"},
      {"git_remove_dir", R"({"dirPath":null})", "dirPath"},
      {"git_delete_file", R"({"filePath":"/x"})", "repoPath"},
      {"git_list_dir", R"({"dirPath":[]})", "dirPath"},
      {"git_scan_dir", R"({})", "dirPath"},
      {"git_write_files", R"({"repoPath":"/x","paths":["a"]})", "contents"},
      {"git_read_files", R"({"repoPath":"/x"})", "paths"},
      {"git_open_in_editor", R"({})", "dirPath"},
      {"git_open_in_vscode", R"({})", "dirPath"},
  };
  for (const auto& c : cases) {
    auto r = app.call_raw(c.cmd, c.args);
    EXPECT_FALSE(r.resolved) << c.cmd;
    // rfind with position 0 can only match at the start, so this checks the text begins with the
    // prefix naming the offending key.
    EXPECT_EQ(r.text.rfind("invalid args `" + c.key + "` for command `" + c.cmd + "`: ", 0), 0u) << r.text;
  }
}

// ---- launching -------------------------------------------------------------------

class LaunchTest : public GitTest {
 protected:
  // A stand-in that records its arguments, where its stdout goes and its pid,
  // then exits with `code`.
  void fake(const std::string& name, int code = 0) {
    // The old record is removed so record() waits for this run, not a previous one.
    const std::string rec = root + "/" + name + ".rec";
    fs::remove(rec);
    // Writes to a .tmp file and renames it, so the record appears complete in one step. Its last
    // two lines are the target of fd 1 and the pid.
    write_script(bin + "/" + name,
                 "out=$(readlink /proc/$$/fd/1); { for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo \"$out\"; "
                 "echo $$; } > '" +
                     rec + ".tmp'; mv '" + rec + ".tmp' '" + rec + "'; exit " + std::to_string(code));
  }
  // The recorded lines; waits until the stand-in has run, ended and been reaped.
  std::vector<std::string> record(const std::string& name) {
    const std::string rec = root + "/" + name + ".rec";
    EXPECT_TRUE(eventually([&] { return fs::exists(rec); })) << name << " never ran";
    std::vector<std::string> lines;
    std::istringstream in(read_file(rec));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // An empty record has no pid line to wait on.
    if (lines.empty()) return lines;
    const pid_t pid = std::stoi(lines.back());
    lines.pop_back();
    // Waits until the pid is gone entirely, meaning the launching code also reaped it.
    EXPECT_TRUE(eventually([&] { return proc_state(pid) == 0; })) << name << " left a zombie";
    return lines;
  }
  static std::string own_stdout() {
    // A failed read leaves an empty path, which then becomes the expected value.
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/1", ec).string();
  }
};

TEST_F(LaunchTest, OpenInEditorStartsTheDesktopOpener) {
  fake("xdg-open", 4);  // its exit status is never looked at
  path_with_bin(true);
  // The folder need not exist, and "~" is expanded before launch.
  auto r = app.call("git_open_in_editor", {{"dirPath", "~/does-not-exist"}});
  // data is "open" here and "shell" in the full-path fallback below.
  EXPECT_EQ(r.text, R"({"data":"open","ok":true})");
  // The opener got the expanded path as its only argument and writes to the test's own stdout.
  EXPECT_EQ(record("xdg-open"), (std::vector<std::string>{home + "/does-not-exist", own_stdout()}));
}

TEST_F(LaunchTest, OpenInEditorFallsBackToTheOpenerByFullPath) {
  if (!fs::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "no /usr/bin/xdg-open";
  path_with_bin(false);  // no opener on PATH
  auto r = app.call("git_open_in_editor", {{"dirPath", root + "/missing-folder"}});
  // With no opener on PATH the data changes, showing /usr/bin/xdg-open was launched by its full
  // path.
  EXPECT_EQ(r.text, R"({"data":"shell","ok":true})");
  // The real opener gives up on a missing path; it is reaped once it has.
  EXPECT_TRUE(eventually([] { return children(false).empty(); }));
}

TEST_F(LaunchTest, OpenInVSCode) {
  // The script exits 1, yet the answer is ok true, so the exit status of code is not checked.
  fake("code", 1);
  path_with_bin(true);
  // A path with a space and a component starting with "-" must reach code unchanged.
  const std::string odd = root + "/with space/-dash";
  auto r = app.call("git_open_in_vscode", {{"dirPath", "~"}});
  EXPECT_EQ(r.text, R"({"ok":true})");
  EXPECT_EQ(record("code"), (std::vector<std::string>{home, own_stdout()}));
  fake("code", 0);
  EXPECT_EQ(app.call("git_open_in_vscode", {{"dirPath", odd}}).text, R"({"ok":true})");
  EXPECT_EQ(record("code"), (std::vector<std::string>{odd, own_stdout()}));

  // With code gone from PATH the command answers ok false with a fixed message.
  fs::remove(bin + "/code");
  r = app.call("git_open_in_vscode", {{"dirPath", root}});
  EXPECT_EQ(r.text, R"({"error":"code CLI not found","ok":false})");
}

TEST_F(LaunchTest, DetectVSCode) {
  path_with_bin(true);
  // Nothing named code is on PATH yet, so data is false.
  EXPECT_EQ(app.call("git_detect_vscode").text, R"({"data":false,"ok":true})");
  fake("code", 0);
  EXPECT_EQ(app.call("git_detect_vscode").text, R"({"data":true,"ok":true})");
  auto lines = record("code");
  ASSERT_FALSE(lines.empty());
  // Detection runs code with --version as its first argument.
  EXPECT_EQ(lines.front(), "--version");
  fake("code", 2);
  // A non-zero exit means code is not detected.
  EXPECT_EQ(app.call("git_detect_vscode").text, R"({"data":false,"ok":true})");
  EXPECT_TRUE(children().empty());
}

}  // namespace
