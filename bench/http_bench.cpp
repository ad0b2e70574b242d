// Benchmarks of the HTTP engine against anchors measured in the same run (pass gets, big or
// cancel to run one; raw N or engine N time one side alone, for profiling):
//  1. sequential small GETs through the dispatcher vs a raw libcurl loop (fresh connection each),
//     with anchors that show what the engine's shape costs on this machine: the raw
//     loop plus a probe-like second connection made at the same time on another thread or after
//     it, the raw request run on a runtime worker (alone, and with the probe-like connection
//     after it: the floor of a request that a worker runs), and a trivial command through the
//     same dispatcher,
//  2. a 1 GiB response: wall time and peak memory vs `curl -o`,
//  3. cancel_request latency while 50 requests are held by the server.
#include <curl/curl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "http/support/http_servers.h"
#include "support/test_app.h"

namespace th = tolvek::testing::http;
using tolvek::json;
using tolvek::testing::TestApp;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

long status_kib(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

size_t discard(char*, size_t s, size_t n, void*) { return s * n; }

// Per-request latencies of the last rounds, for the medians next to the round totals.
std::vector<double> g_raw_each, g_engine_each, g_raw_probe_each, g_worker_each;

void raw_get(const std::string& url) {
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  if (curl_easy_perform(h) != CURLE_OK) std::fprintf(stderr, "raw curl request failed\n");
  curl_easy_cleanup(h);
}

double raw_curl_round(const std::string& url, int n) {
  const auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    const auto one = Clock::now();
    raw_get(url);
    g_raw_each.push_back(ms(Clock::now() - one));
  }
  return ms(Clock::now() - t);
}

// What the probe does for a plain URL with an IP host: look-up, connect, local address, close.
void probe_like_connect(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return;
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
    }
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    ::close(fd);
  }
  freeaddrinfo(found);
}

// A thread that makes one probe-like connection each time it is started.
class ParallelConnector {
 public:
  ParallelConnector(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {
    thread_ = std::thread([this] {
      std::unique_lock lock(m_);
      for (;;) {
        cv_.wait(lock, [this] { return stop_ || go_; });
        if (stop_) return;
        go_ = false;
        lock.unlock();
        probe_like_connect(host_, port_);
        lock.lock();
        done_ = true;
        cv_.notify_all();
      }
    });
  }
  ~ParallelConnector() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void start() {
    std::lock_guard lock(m_);
    done_ = false;
    go_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return done_; });
  }

 private:
  std::string host_, port_;
  std::mutex m_;
  std::condition_variable cv_;
  bool go_ = false, done_ = false, stop_ = false;
  std::thread thread_;
};

// The raw request with the probe's second connection made alongside it on another thread.
double raw_with_probe_round(ParallelConnector& side, const std::string& url, int n) {
  const auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    const auto one = Clock::now();
    side.start();
    raw_get(url);
    side.wait();
    g_raw_probe_each.push_back(ms(Clock::now() - one));
  }
  return ms(Clock::now() - t);
}

// The raw request with the probe-like connection made after it on the same thread.
double raw_then_probe_round(const std::string& url, const std::string& port, int n) {
  const auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    raw_get(url);
    probe_like_connect("127.0.0.1", port);
  }
  return ms(Clock::now() - t);
}

// The raw request run where a command task would run (posted, answered through a promise).
double raw_on_worker_round(TestApp& app, const std::string& url, int n, const std::string& probe_port = {}) {
  const auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    const auto one = Clock::now();
    std::promise<void> done;
    auto answered = done.get_future();
    tolvek::Runtime::Placement at = app.runtime.place_task();
    boost::asio::post(at.executor, [&url, &done, &probe_port] {
      raw_get(url);
      if (!probe_port.empty()) probe_like_connect("127.0.0.1", probe_port);
      done.set_value();
    });
    answered.wait();
    if (probe_port.empty()) g_worker_each.push_back(ms(Clock::now() - one));
  }
  return ms(Clock::now() - t);
}

double engine_round(TestApp& app, const std::string& url, int n) {
  // The page sends text; serialising a DOM here is not the engine's cost either.
  const std::string args = th::payload("GET", url).dump();
  const auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    const auto one = Clock::now();
    auto r = app.call_raw("send_request", args);
    g_engine_each.push_back(ms(Clock::now() - one));
    // Checked on the text: parsing the answer into a DOM is not the engine's cost.
    if (!r.resolved || r.text.find("\"status\":200,") == std::string::npos)
      std::fprintf(stderr, "engine request failed: %s\n", r.text.c_str());
  }
  return ms(Clock::now() - t);
}

void bench_small_gets(th::Nginx& nginx, int rounds, int n) {
  const std::string url = nginx.http("/hello");
  TestApp app;
  ParallelConnector side("127.0.0.1", std::to_string(nginx.http_port));
  engine_round(app, url, 50);  // warm-up (roots, resolver, allocator)
  raw_curl_round(url, 50);
  raw_with_probe_round(side, url, 50);
  raw_on_worker_round(app, url, 50);
  const std::string port = std::to_string(nginx.http_port);
  raw_then_probe_round(url, port, 50);
  g_raw_each.clear(), g_engine_each.clear(), g_raw_probe_each.clear(), g_worker_each.clear();
  std::vector<double> raw, engine, raw_probe, raw_serial, worker, worker_probe, trivial;
  for (int r = 0; r < rounds; ++r) {
    raw.push_back(raw_curl_round(url, n));
    engine.push_back(engine_round(app, url, n));
    raw_probe.push_back(raw_with_probe_round(side, url, n));
    worker.push_back(raw_on_worker_round(app, url, n));
    raw_serial.push_back(raw_then_probe_round(url, port, n));
    worker_probe.push_back(raw_on_worker_round(app, url, n, port));
    for (int i = 0; i < n / 5; ++i) {
      const auto one = Clock::now();
      app.call("cancel_request", json{{"requestId", "x"}});
      trivial.push_back(ms(Clock::now() - one));
    }
  }
  const double a = median(raw), e = median(engine), b = median(raw_probe), w = median(worker),
               sp = median(raw_serial), wp = median(worker_probe), tr = median(trivial);
  std::printf("small GETs: %d sequential x %d rounds\n", n, rounds);
  std::printf("  raw libcurl (fresh connection)  median %.1f ms  (%.3f ms/request)\n", a, a / n);
  std::printf("  send_request via dispatcher     median %.1f ms  (%.3f ms/request)\n", e, e / n);
  std::printf("  ratio engine/anchor             %.2f  (target <= 1.3)\n", e / a);
  std::printf("  per request: raw median %.3f p90 %.3f ms; engine median %.3f p90 %.3f ms; ratio of medians %.2f\n",
              median(g_raw_each), percentile(g_raw_each, 0.9), median(g_engine_each), percentile(g_engine_each, 0.9),
              median(g_engine_each) / median(g_raw_each));
  std::printf("  per request on a worker (raw): median %.3f p90 %.3f ms\n", median(g_worker_each),
              percentile(g_worker_each, 0.9));
  std::printf("  what the engine's shape costs here (medians per request):\n");
  std::printf("    raw + probe-like connect on another thread  %.3f ms  (%.2f x raw)\n", b / n, b / a);
  std::printf("    raw on a runtime worker (post + promise)     %.3f ms  (%.2f x raw)\n", w / n, w / a);
  std::printf("    raw + probe-like connect after it            %.3f ms  (%.2f x raw)\n", sp / n, sp / a);
  std::printf("    cancel_request through the dispatcher        %.3f ms\n", tr);
  std::printf("    floor: the two above on a runtime worker    %.3f ms  (%.2f x raw)\n", wp / n, wp / a);
  std::printf("  ratio engine/floor              %.2f\n", e / wp);
}

struct ChildRun {
  double wall_ms;
  long max_rss_kib;
};

ChildRun curl_download(const std::string& url, const std::string& out) {
  const auto t = Clock::now();
  const pid_t pid = th::spawn_program({"curl", "-s", "-o", out, url}, "/dev/null");
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  return {ms(Clock::now() - t), ru.ru_maxrss};
}

void bench_big_body(th::Nginx& nginx, const std::string& data_dir, int rounds) {
  const std::string file = nginx.www + "/big.bin";
  ::truncate(file.c_str(), 0);
  th::write_file(file, "");
  if (::truncate(file.c_str(), 1LL << 30) != 0) {
    std::printf("1 GiB body: cannot create the file\n");
    return;
  }
  const std::string url = nginx.http("/big.bin");
  TestApp app;
  app.call("send_request", th::payload("GET", nginx.http("/hello")));
  std::vector<double> curl_ms, engine_ms;
  long curl_rss = 0, growth = 0;
  for (int r = 0; r < rounds; ++r) {
    ChildRun c = curl_download(url, data_dir + "/curl-out.bin");
    ::unlink((data_dir + "/curl-out.bin").c_str());
    curl_ms.push_back(c.wall_ms);
    curl_rss = std::max(curl_rss, c.max_rss_kib);

    const long before = status_kib("VmRSS:");
    const auto t = Clock::now();
    auto res = app.call("send_request", th::payload("GET", url), std::chrono::minutes(5));
    engine_ms.push_back(ms(Clock::now() - t));
    const long peak = status_kib("VmHWM:");
    growth = std::max(growth, peak - before);
    if (!res.resolved || !res.value()["body"].contains("artifactId"))
      std::fprintf(stderr, "1 GiB request did not store its body: %.200s\n", res.text.c_str());
    th::run_program({"rm", "-rf", data_dir + "/com.tilgarden.tolvek"});
  }
  const double a = median(curl_ms), e = median(engine_ms);
  std::printf("1 GiB body: %d rounds\n", rounds);
  std::printf("  curl -o                         median %.0f ms, peak RSS %ld KiB\n", a, curl_rss);
  std::printf("  send_request (artifact store)   median %.0f ms, peak RSS growth %ld KiB\n", e, growth);
  std::printf("  time ratio engine/anchor        %.2f  (target <= 1.5), RSS growth %.1f MiB (target <= 64)\n", e / a,
              growth / 1024.0);
  ::unlink(file.c_str());
}

void bench_cancel(int rounds) {
  th::RawServer server;
  TestApp app;
  std::vector<double> cancel_ms, resolved_ms;
  for (int r = 0; r < rounds; ++r) {
    std::vector<std::future<tolvek::testing::Outcome>> held;
    for (int i = 0; i < 50; ++i)
      held.push_back(th::start_call(app, "send_request",
                                    th::payload("GET", server.url("/echo?delay=2000"),
                                                {{"requestId", "b" + std::to_string(r) + "-" + std::to_string(i)}})));
    for (int i = 0; i < 50; ++i)
      while (!app.state.inflight_requests.contains("b" + std::to_string(r) + "-" + std::to_string(i)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // heads are awaited now
    for (int i = 0; i < 50; ++i) {
      const auto t = Clock::now();
      auto c = app.call("cancel_request", json{{"requestId", "b" + std::to_string(r) + "-" + std::to_string(i)}});
      cancel_ms.push_back(ms(Clock::now() - t));
      if (!c.resolved || c.value()["canceled"] != true) std::fprintf(stderr, "cancel missed\n");
      held[i].wait();
      resolved_ms.push_back(ms(Clock::now() - t));
    }
  }
  std::printf("cancel_request with 50 requests held 2 s: %d rounds, %zu samples\n", rounds, cancel_ms.size());
  std::printf("  cancel answer    median %.3f ms, p99 %.3f ms (target p99 <= 10 ms)\n", median(cancel_ms),
              percentile(cancel_ms, 0.99));
  std::printf("  request resolved median %.3f ms, p99 %.3f ms\n", median(resolved_ms), percentile(resolved_ms, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "all";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string data = th::make_temp_dir("tolvek-bench");
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  {
    th::Nginx nginx;
    if (only == "all" || only == "gets") bench_small_gets(nginx, 5, 1000);
    if (only == "all" || only == "big") bench_big_body(nginx, data, 3);
    // One side alone, for profiling: "raw N" or "engine N".
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    if (only == "raw") std::printf("raw only: %.3f ms/request\n", raw_curl_round(nginx.http("/hello"), n) / n);
    if (only == "engine") {
      TestApp app;
      engine_round(app, nginx.http("/hello"), 200);
      std::printf("engine only: %.3f ms/request\n", engine_round(app, nginx.http("/hello"), n) / n);
    }
  }
  if (only == "all" || only == "cancel") bench_cancel(3);
  th::run_program({"rm", "-rf", data});
  return 0;
}
