/*
 * Runs the GraphQL test servers as a Node child process tied to two pipes. The constructor
 * installs dependencies, makes a temporary directory, and with kWithTls creates certificates
 * there. It then forks node and starts a reader thread that parses each stdout line as JSON. The
 * constructor blocks until a line carrying "ports" arrives, and every other object line is
 * appended to a log that `log` and `wait_log` filter by its "tag" field. All shared state is
 * guarded by `m_`, and `cv_` is notified after each line.
 */
#pragma once
// Starts tests/graphql/servers.mjs (after an idempotent npm ci) and collects the
// JSON lines it logs. Shared by the GraphQL subscription tests and benchmark.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/json.h"

namespace tolvek::testing {

// Runs a program to its end with our stdout/stderr; returns its wait status.
inline int run_program(const std::vector<std::string>& argv) {
  // Returns the raw waitpid status, not the exit code, so 0 means a normal exit with code 0. If
  // exec fails, the child exits with 127.
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class NodeServers {
 public:
  enum Options { kPlain, kWithTls };
  static constexpr auto kLimit = std::chrono::seconds(20);

  explicit NodeServers(Options options) {
    const std::string dir = source_dir() + "/tests/graphql";
    if (run_program({"bash", dir + "/ensure_deps.sh"}) != 0) throw std::runtime_error("npm ci failed");
    char templ[] = "/tmp/tolvek-gql-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp");
    tmp_ = templ;
    if (options == kWithTls) make_certificates();

    // Both pipes are close-on-exec so node inherits only the dup2'd copies as fd 0 and 1.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {"node", dir + "/servers.mjs"};
    if (options == kWithTls) argv.insert(argv.end(), {"--tls-dir", tmp_});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    // The parent drops the child's ends. Once node exits, the read end then sees end-of-file and
    // the reader thread stops.
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    reader_ = std::thread([this] { read_lines(); });
    std::unique_lock lock(m_);
    // Waits up to kLimit for the ports line. Checking the predicate under `m_` avoids missing a
    // notification sent before the wait starts.
    if (!cv_.wait_for(lock, kLimit, [this] { return !ports_.is_null(); }))
      throw std::runtime_error("the Node servers did not start");
  }

  // Order matters here. The child is reaped before the join, so the reader's read has already
  // returned 0 and the join cannot hang. stdout is closed only after the join, so the reader never
  // uses a closed descriptor.
  ~NodeServers() {
    close(stdin_fd_);  // the servers leave when their stdin ends
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (reader_.joinable()) reader_.join();
    close(stdout_fd_);
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }

  NodeServers(const NodeServers&) = delete;
  NodeServers& operator=(const NodeServers&) = delete;

  // Without the environment variable, it climbs three levels from this header
  // (tests/graphql/node_servers.h) to the source root.
  static std::string source_dir() {
    if (const char* d = std::getenv("TOLVEK_SOURCE_DIR")) return d;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
  }

  // The name must be a key in the ports object the servers reported.
  int port(const std::string& name) const { return ports_.at(name).get<int>(); }

  // Sends one newline-terminated line in a single write. It returns false on a short or failed
  // write.
  bool command(const std::string& line) {
    const std::string l = line + "\n";
    return write(stdin_fd_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }

  std::vector<json> log(const std::string& tag) {
    std::lock_guard lock(m_);
    return select(tag);
  }

  // The deadline is fixed at entry, so repeated wakeups cannot stretch the wait past kLimit. pred
  // runs with `m_` held and is re-checked after every notification.
  bool wait_log(const std::string& tag, const std::function<bool(const std::vector<json>&)>& pred) {
    const auto until = std::chrono::steady_clock::now() + kLimit;
    std::unique_lock lock(m_);
    for (;;) {
      if (pred(select(tag))) return true;
      if (cv_.wait_until(lock, until) == std::cv_status::timeout) return false;
    }
  }

 private:
  // Callers must hold `m_`. Entries without a "tag" field match only an empty tag.
  std::vector<json> select(const std::string& tag) const {
    std::vector<json> out;
    for (const auto& e : log_)
      if (e.value("tag", "") == tag) out.push_back(e);
    return out;
  }

  // A test CA (trusted through SSL_CERT_FILE), a leaf it signed for localhost and
  // 127.0.0.1, a self-signed leaf, and a CA-signed leaf for another name.
  void make_certificates() {
    const std::string d = tmp_ + "/";
    auto ok = [](int status) {
      if (status != 0) throw std::runtime_error("openssl failed");
    };
    auto req = [&](std::vector<std::string> extra) {
      std::vector<std::string> argv = {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
      argv.insert(argv.end(), extra.begin(), extra.end());
      ok(run_program(argv));
    };
    // The CA is self-signed through -x509, and the two CA-signed leaves below are signed with its
    // key.
    req({"-x509", "-days", "2", "-keyout", d + "ca-key.pem", "-out", d + "ca.pem", "-subj", "/CN=Tolvek Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    req({"-x509", "-days", "2", "-keyout", d + "self-signed-key.pem", "-out", d + "self-signed.pem", "-subj",
         "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // The counter starts at 1 and is pre-incremented, so the leaves get serials 2 and 3.
    int serial = 1;
    for (const auto& [name, san] : std::vector<std::pair<std::string, std::string>>{
             {"trusted", "DNS:localhost,IP:127.0.0.1"}, {"wrong-name", "DNS:other.invalid"}}) {
      req({"-keyout", d + name + "-key.pem", "-out", d + name + ".csr", "-subj", "/CN=" + name});
      {
        std::ofstream ext(d + name + ".ext");
        ext << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
      }
      ok(run_program({"openssl", "x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.pem", "-CAkey",
                      d + "ca-key.pem", "-set_serial", std::to_string(++serial), "-days", "2", "-out",
                      d + name + ".pem", "-extfile", d + name + ".ext"}));
    }
    // setenv changes this process's environment, which processes started afterwards inherit.
    setenv("SSL_CERT_FILE", (d + "ca.pem").c_str(), 1);
  }

  // Bytes are kept in `pending` until a newline arrives, so a line split across reads is parsed
  // whole. Parsing is called without exceptions, and anything that is not an object is dropped.
  void read_lines() {
    std::string pending;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(stdout_fd_, buf, sizeof buf);
      // End-of-file or a read error ends the thread.
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        json line = json::parse(pending.substr(0, nl), nullptr, false);
        pending.erase(0, nl + 1);
        std::lock_guard lock(m_);
        if (line.is_object() && line.contains("ports"))
          ports_ = line["ports"];
        else if (line.is_object())
          log_.push_back(std::move(line));
        cv_.notify_all();
      }
    }
  }

  std::string tmp_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1, stdout_fd_ = -1;
  std::thread reader_;
  std::mutex m_;
  std::condition_variable cv_;
  json ports_;
  std::vector<json> log_;
};

}  // namespace tolvek::testing
