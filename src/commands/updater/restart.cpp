#include "commands/updater/restart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "util/os_error.h"

extern char** environ;

namespace tolvek::updater {
namespace {

std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    auto end = s.find('\0', at);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<char*> c_array(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return split_nul(all);
}

std::vector<std::string> own_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

int start_restart_helper(const RestartPlan& plan) {
  // Everything the child needs is prepared here: after fork it only makes system calls.
  std::vector<std::string> argv = plan.argv, env = plan.env;
  if (argv.empty()) argv.push_back(plan.executable);
  std::vector<char*> cargv = c_array(argv), cenv = c_array(env);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, plan.wait_for_pid, 0));
  if (pidfd < 0) throw std::runtime_error(os_error_text(errno));
  const int limit_ms = static_cast<int>(plan.wait_limit.count());
  const char* exe = plan.executable.c_str();

  // The helper is a grandchild: the middle child exits at once and is reaped here, so the
  // helper belongs to nobody and outlives us without becoming our zombie.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(pidfd);
    throw std::runtime_error(os_error_text(e));
  }
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int e = errno;
    ::close(pidfd);
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error(os_error_text(e));
  }
  if (middle == 0) {
    ::setsid();
    const pid_t helper = ::fork();
    if (helper != 0) {
      const int v = helper > 0 ? static_cast<int>(helper) : -1;
      (void)!::write(report[1], &v, sizeof v);
      ::_exit(0);
    }
    ::close(report[0]);
    ::close(report[1]);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct pollfd p{pidfd, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, limit_ms);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) ::_exit(1);  // still running, or no way to tell: do not start a second instance
    ::close(pidfd);
    // Descriptors of the old process do not travel into the new one.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execve(exe, cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(report[1]);
  ::close(pidfd);
  int helper = -1;
  ssize_t got;
  do {
    got = ::read(report[0], &helper, sizeof helper);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof helper || helper <= 0) throw std::runtime_error("Could not start the restart helper");
  return helper;
}

}  // namespace tolvek::updater
