// git_status through the dispatcher against `git status --porcelain -uall`
// started directly, interleaved in one run on one repository of 10,000 files.
// usage: git_bench [runs] [files]
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_app.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// An even count averages the two middle values, e.g. {1,2,3,4} gives 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The command runs through the shell, and any nonzero status ends the bench with exit code 1.
void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// The anchor: spawn git with both streams on pipes, read them to the end, reap.
std::size_t direct_status(const std::string& repo) {
  // stderr is drained as well, so git never stalls on a full stderr pipe while stdout is being
  // read.
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::exit(1);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The child closes its read ends and the parent closes the write ends after the spawn. Once git
  // exits no writer is left, and each read returns end of file.
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  posix_spawn_file_actions_addchdir_np(&fa, repo.c_str());
  const char* argv[] = {"git", "status", "--porcelain", "-uall", nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "git", &fa, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  std::string o, e;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  // The loop runs until both pipes hit end of file or an error. POLLHUP is checked too, because a
  // pipe whose writer has gone may report only that.
  while (open_fds) {
    ::poll(fds, 2, -1);
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(f.fd, buf, sizeof buf);
      if (n > 0) {
        (f.fd == out[0] ? o : e).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(f.fd);
        f.fd = -1;
        --open_fds;
      }
    }
  }
  int status;
  ::waitpid(pid, &status, 0);
  // Only the stdout byte count is returned; git's exit status is not examined.
  return o.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 31;
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;

  char tmpl[] = "/tmp/tolvek-git-bench-XXXXXX";
  const std::string repo = ::mkdtemp(tmpl);
  // Files go 100 to a directory: request-0 to request-99 in c0, and each directory is created at
  // its first file.
  for (int i = 0; i < files; ++i) {
    const std::string dir = repo + "/collections/c" + std::to_string(i / 100);
    if (i % 100 == 0) fs::create_directories(dir);
    std::ofstream(dir + "/request-" + std::to_string(i) + ".json") << "{\"id\":" << i << "}\n";
  }
  // The name and email are passed with -c, so the commit needs no user configuration.
  sh("cd '" + repo + "' && git init -q && git add -A && git -c user.name=b -c user.email=b@b commit -qm init");
  // Some changes, so the answer carries lines: 1% modified, 1% untracked.
  for (int i = 0; i < files; i += 100) {
    std::ofstream(repo + "/collections/c" + std::to_string(i / 100) + "/request-" + std::to_string(i) + ".json")
        << "{\"id\":" << i << ",\"changed\":true}\n";
    std::ofstream(repo + "/collections/c" + std::to_string(i / 100) + "/new-" + std::to_string(i) + ".json") << "{}\n";
  }

  tolvek::testing::TestApp app;
  const tolvek::json args{{"workingDir", repo}};
  // Warm both paths (index refresh, page cache).
  for (int i = 0; i < 3; ++i) {
    direct_status(repo);
    app.call("git_status", args);
  }

  std::vector<double> direct, dispatched;
  std::size_t out_bytes = 0, reply_bytes = 0;
  // The two paths alternate in every iteration, so drift in caches or load reaches both.
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    out_bytes = direct_status(repo);
    direct.push_back(ms_since(t));
    t = Clock::now();
    auto r = app.call("git_status", args);
    dispatched.push_back(ms_since(t));
    // A run counts only if the call resolved and its reply has ok equal to true; otherwise the
    // bench exits with 1.
    if (!r.resolved || r.value()["ok"] != true) {
      std::fprintf(stderr, "git_status failed: %s\n", r.text.c_str());
      return 1;
    }
    reply_bytes = r.text.size();
  }
  const double d = median(direct), g = median(dispatched);
  std::printf("git status on %d files, %d runs (stdout %zu bytes, reply %zu bytes)\n", files, runs, out_bytes,
              reply_bytes);
  std::printf("direct git status --porcelain -uall: median %.2f ms\n", d);
  std::printf("git_status through the dispatcher:   median %.2f ms\n", g);
  std::printf("ratio dispatcher/direct: %.3f (target <= 1.2)\n", g / d);
  std::error_code ec;
  fs::remove_all(repo, ec);
  // Exit code 2 separates "too slow" from failure. A 12 ms dispatch against a 10 ms direct run
  // gives exactly 1.2 and still passes.
  return g / d <= 1.2 ? 0 : 2;
}
