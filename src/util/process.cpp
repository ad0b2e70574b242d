/*
 * Starts children with posix_spawn and follows each one with a detached reaper coroutine that
 * waits on a pidfd and then reaps with waitpid, so a child is reaped whether or not anyone still
 * waits for it. run drains both capture pipes together and then takes the exit from state shared
 * with the reaper, which wakes it by cancelling a timer that never expires. With a limit, run
 * races that collection against a deadline. spawn_detached uses the same start and reaper without
 * pipes.
 */
#include "util/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "util/os_error.h"
#include "util/unique_fd.h"

extern char** environ;

namespace tolvek::process {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

struct Started {
  pid_t pid;
  UniqueFd out, err;  // read ends, when captured
};

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Throws SpawnError for a NUL byte, a failure to make a pipe or open /dev/null, or a failed spawn.
Started start(const Launch& desc) {
  // A C string would silently cut such a value short.
  bool nul = has_nul(desc.program) || (desc.cwd && has_nul(*desc.cwd));
  for (const auto& a : desc.args) nul = nul || has_nul(a);
  if (nul) throw SpawnError{os_error_text(EINVAL)};

  UniqueFd out_r, out_w, err_r, err_w, devnull;
  if (desc.capture) {
    int p[2];
    // O_CLOEXEC keeps the pipe ends out of the child, except where dup2 places the write ends on
    // stdout and stderr, and out of any other process spawned in the meantime.
    if (::pipe2(p, O_CLOEXEC) != 0) throw SpawnError{os_error_text(errno)};
    out_r = UniqueFd(p[0]), out_w = UniqueFd(p[1]);
    if (::pipe2(p, O_CLOEXEC) != 0) throw SpawnError{os_error_text(errno)};
    err_r = UniqueFd(p[0]), err_w = UniqueFd(p[1]);
  } else if (!desc.inherit_output) {
    devnull = UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (devnull.get() < 0) throw SpawnError{os_error_text(errno)};
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (desc.capture || !desc.inherit_output) {
    const int o = desc.capture ? out_w.get() : devnull.get();
    const int e = desc.capture ? err_w.get() : devnull.get();
    posix_spawn_file_actions_adddup2(&fa, o, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, e, STDERR_FILENO);
  }
  if (desc.cwd) posix_spawn_file_actions_addchdir_np(&fa, desc.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with an empty signal mask and with SIGPIPE at its default action, whatever
  // this process blocks or ignores.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(desc.program.c_str()));
  for (const auto& a : desc.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // A name with no slash is searched on PATH by posix_spawnp. An empty name fails with ENOENT
  // without calling either function.
  const bool bare = desc.program.find('/') == std::string::npos;
  int rc;
  if (desc.program.empty())
    rc = ENOENT;
  else
    rc = bare ? ::posix_spawnp(&pid, desc.program.c_str(), &fa, &attr, argv.data(), environ)
              : ::posix_spawn(&pid, desc.program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw SpawnError{os_error_text(rc)};
  return Started{pid, std::move(out_r), std::move(err_r)};
}

Exit decode_status(int status) {
  Exit e;
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

// Waits for the child's exit without holding a thread, then reaps it.
struct Reaper {
  pid_t pid;
  std::optional<Exit> exit;
  std::optional<asio::posix::stream_descriptor> pidfd;
};

Task<Exit> reap(std::shared_ptr<Reaper> r) {
  // When pidfd_open works, the pidfd becomes readable once the child has ended, so the wait holds
  // no thread. If pidfd_open fails, the waitpid below blocks the executor's thread until the child
  // exits.
  const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, r->pid, 0));
  if (pfd >= 0) {
    r->pidfd.emplace(co_await asio::this_coro::executor, pfd);
    boost::system::error_code ec;
    co_await r->pidfd->async_wait(asio::posix::descriptor_base::wait_read,
                                  asio::redirect_error(asio::use_awaitable, ec));
  }
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(r->pid, &status, 0);  // exited already: returns at once
  } while (got < 0 && errno == EINTR);
  r->exit = got == r->pid ? decode_status(status) : Exit{};
  co_return *r->exit;
}

// Returns everything read until end of file or an error. Bytes from a read that also reports an
// error are kept.
Task<std::string> drain(asio::posix::stream_descriptor& sd) {
  std::string data;
  char buf[65536];
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n =
        co_await sd.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    data.append(buf, n);
    if (ec) break;  // eof, or our end was closed
  }
  co_return data;
}

}  // namespace

Task<std::variant<Output, TimedOut>> run(Launch desc, std::optional<std::chrono::milliseconds> limit) {
  auto ex = co_await asio::this_coro::executor;
  Started s = start(desc);
  auto reaper = std::make_shared<Reaper>(Reaper{s.pid, {}, {}});

  // The reaper runs on its own, so a child we stop waiting for is still reaped.
  struct Shared {
    std::optional<Exit> exit;
    std::shared_ptr<asio::steady_timer> exited;
  };
  auto shared = std::make_shared<Shared>();
  // The timer never fires on its own; the reaper cancels it to wake collect once the exit is
  // known.
  shared->exited = std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max());
  asio::co_spawn(
      ex,
      [reaper, shared]() -> Task<void> {
        Exit e = co_await reap(reaper);
        shared->exit = e;
        shared->exited->cancel();
      },
      asio::detached);

  auto out = std::make_shared<asio::posix::stream_descriptor>(ex, s.out.release());
  auto err = std::make_shared<asio::posix::stream_descriptor>(ex, s.err.release());

  auto collect = [out, err, shared]() -> Task<Output> {
    Output o;
    auto [a, b] = co_await (drain(*out) && drain(*err));
    o.out = std::move(a);
    o.err = std::move(b);
    // Both pipes can reach end of file before the reaper has recorded the exit, so collect waits
    // for the cancel only when the exit is still unknown.
    if (!shared->exit) {
      boost::system::error_code ec;
      co_await shared->exited->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    o.exit = shared->exit.value_or(Exit{});
    co_return o;
  };

  const auto now = std::chrono::steady_clock::now();
  // A limit so large that now plus the limit would overflow the time point counts as no limit.
  const bool bounded = limit && *limit < std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::time_point::max() - now);
  if (!bounded) co_return co_await collect();

  asio::steady_timer deadline(ex, now + *limit);
  // The || operator cancels the losing side. On a timeout collect is abandoned while the reaper
  // keeps running, and once our read ends are closed a child that writes to them gets SIGPIPE at
  // its default action.
  auto result = co_await (collect() || deadline.async_wait(asio::use_awaitable));
  if (result.index() == 0) co_return std::move(std::get<0>(result));
  boost::system::error_code ignored;
  out->close(ignored);
  err->close(ignored);
  co_return TimedOut{};
}

void spawn_detached(asio::any_io_executor ex, Launch desc) {
  // Capture is forced off, so output goes to /dev/null or, with inherit_output, to ours.
  desc.capture = false;
  Started s = start(desc);
  auto reaper = std::make_shared<Reaper>(Reaper{s.pid, {}, {}});
  asio::co_spawn(ex, [reaper]() -> Task<void> { co_await reap(reaper); }, asio::detached);
}

std::string expand_home(const std::string& path) {
  // Only "~" and "~/..." expand; "~user" forms come back unchanged. HOME is used when set and
  // non-empty, otherwise the password entry; "~/x" with HOME=/h gives "/h/x".
  if (path != "~" && path.rfind("~/", 0) != 0) return path;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    return path;
  }
  return home + path.substr(1);
}

}  // namespace tolvek::process
