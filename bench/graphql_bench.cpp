// One GraphQL subscription relaying N `next` messages from a local server,
// measured where the session emits its events (a headless shell that stamps
// each emit with the monotonic clock). The servers stamp every message with the
// same clock when they send it. Anchor: a bare Beast WebSocket client that reads
// the same stream in the same run and stamps each message on arrival without
// parsing it.
//
// Streams: the real graphql-ws server's stamps(n) (burst), the raw server's
// burst (pre-serialised messages as fast as the socket takes them), and the raw
// server's paced stream (one message every gap) for the per-message latency.
//
// Two shells: the headless test shell (each event recorded and its waiters
// notified, which wakes other threads per event, as a real shell's hand-over to
// its main thread does), and the emit point alone (stamp, nothing else).
//
// usage: graphql_bench [runs=5] [messages=10000] [gap_us=200]
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "graphql/node_servers.h"
#include "core/dispatcher.h"
#include "support/test_app.h"

namespace {

using namespace tolvek;
using Clock = std::chrono::steady_clock;

std::int64_t ns_of(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct Sample {
  std::int64_t at_ns, sent_ns;
};

struct RunResult {
  double per_second = 0, p50_us = 0, p99_us = 0;
};

RunResult summarise(std::vector<Sample> s) {
  RunResult r;
  if (s.size() < 2) return r;
  r.per_second = (s.size() - 1) / ((s.back().at_ns - s.front().at_ns) / 1e9);
  std::vector<double> lat;
  lat.reserve(s.size());
  for (const auto& x : s) lat.push_back((x.at_ns - x.sent_ns) / 1e3);
  std::sort(lat.begin(), lat.end());
  r.p50_us = lat[lat.size() / 2];
  r.p99_us = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
  return r;
}

std::int64_t stamp_of(const json& payload) {
  const json* p = &payload;
  if (p->contains("data")) p = &(*p)["data"]["stamps"];
  return std::stoll((*p)["t"].get<std::string>());
}

// The headless shell, stamping each emitted event first; with `record` off the
// event goes no further.
class TimedShell : public testing::HeadlessShell {
 public:
  bool emit(std::string_view event, const json& payload) override {
    const auto at = Clock::now();
    const bool last = payload["type"] != "next";
    {
      std::lock_guard lock(m_);
      if (!last) samples_.push_back({ns_of(at), stamp_of(payload["payload"])});
      done_ = done_ || last;
    }
    if (last) cv_.notify_all();
    return record_ ? HeadlessShell::emit(event, payload) : true;
  }

  void reset(bool record) {
    std::lock_guard lock(m_);
    samples_.clear();
    done_ = false;
    record_ = record;
  }

  std::vector<Sample> wait_done() {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; });
    return samples_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Sample> samples_;
  bool done_ = false;
  std::atomic<bool> record_{true};
};

class PromiseResponder : public Responder {
 public:
  explicit PromiseResponder(std::promise<std::string> p) : p_(std::move(p)) {}
  void resolve(std::string text) override { p_.set_value(text); }
  void reject(std::string text) override { p_.set_value("rejected: " + text); }

 private:
  std::promise<std::string> p_;
};

struct App {
  AppState state;
  TimedShell shell;
  Runtime runtime{4, 8};  // as in the tests' TestApp
  Dispatcher dispatcher{state, shell, runtime, Dispatcher::all_commands()};

  ~App() {
    runtime.stop();
    shell.stop_main();
  }

  std::string call(const std::string& name, const json& args) {
    std::promise<std::string> p;
    auto f = p.get_future();
    auto c = std::make_shared<Call>();
    c->name = name;
    c->args_text = write_json(args);
    c->responder = std::make_unique<PromiseResponder>(std::move(p));
    shell.post_main([this, c] {
      if (!dispatcher.invoke(*c)) c->responder->reject("not found");
    });
    return f.get();
  }
};

RunResult run_tolvek(App& app, const std::string& url, const std::string& query, bool record) {
  static int run = 0;
  app.shell.reset(record);
  const std::string id = "bench-" + std::to_string(++run);
  const std::string r =
      app.call("graphql_subscribe", {{"args", {{"requestId", id}, {"url", url}, {"query", query}}}});
  if (r != R"({"ok":true})") throw std::runtime_error("graphql_subscribe: " + r);
  auto samples = app.shell.wait_done();
  app.call("graphql_unsubscribe", {{"requestId", id}});
  return summarise(std::move(samples));
}

// The anchor: a plain client of the same protocol, no JSON parsing.
RunResult run_bare(int port, const std::string& target, const std::string& query) {
  namespace net = boost::asio;
  namespace ws = boost::beast::websocket;
  net::io_context io;
  ws::stream<net::ip::tcp::socket> s(io);
  s.next_layer().connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  s.next_layer().set_option(net::ip::tcp::no_delay(true));
  s.set_option(ws::stream_base::decorator(
      [](ws::request_type& req) { req.set(boost::beast::http::field::sec_websocket_protocol, "graphql-transport-ws"); }));
  s.handshake("127.0.0.1:" + std::to_string(port), target);
  s.text(true);
  s.write(net::buffer(std::string(R"({"payload":{},"type":"connection_init"})")));
  boost::beast::flat_buffer b;
  s.read(b);
  b.consume(b.size());
  const std::string sub = write_json(
      {{"id", "1"}, {"payload", {{"operationName", nullptr}, {"query", query}, {"variables", nullptr}}}, {"type", "subscribe"}});
  s.write(net::buffer(sub));
  std::vector<Sample> samples;
  for (;;) {
    s.read(b);
    const auto at = Clock::now();
    const std::string text = boost::beast::buffers_to_string(b.data());
    b.consume(b.size());
    const auto t = text.find("\"t\":\"");
    if (t == std::string::npos) break;  // the complete message
    samples.push_back({ns_of(at), std::stoll(text.substr(t + 5))});
  }
  boost::system::error_code ec;
  s.next_layer().close(ec);
  return summarise(std::move(samples));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int n = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int gap_us = argc > 3 ? std::atoi(argv[3]) : 200;

  testing::NodeServers servers(testing::NodeServers::kPlain);
  App app;
  const int gql = servers.port("graphql"), raw = servers.port("raw");
  const std::string stamps = "subscription { stamps(n: " + std::to_string(n) + ") { seq t } }";

  struct Stream {
    std::string name;
    int port;
    std::string target, query;
    bool latency;
  } streams[] = {
      {"graphql-ws burst", gql, "/graphql", stamps, false},
      {"raw burst", raw, "/stamps/b?n=" + std::to_string(n) + "&gap=0", "subscription { x }", false},
      {"raw paced " + std::to_string(gap_us) + " us", raw,
       "/stamps/p?n=" + std::to_string(n) + "&gap=" + std::to_string(gap_us * 1000), "subscription { x }", true},
  };

  std::printf("graphql_bench: %d next messages per run, %d runs, medians; anchor = bare Beast client\n", n, runs);
  std::printf("%-20s %-8s %14s %14s %12s %10s %10s\n", "stream", "figure", "headless-shell", "emit-only", "anchor",
              "ratio-hs", "ratio-emit");
  for (const auto& st : streams) {
    std::vector<double> rate[3], p50[3], p99[3];  // headless shell, emit only, anchor
    const std::string url = "ws://127.0.0.1:" + std::to_string(st.port) + st.target;
    for (int i = 0; i < runs; ++i) {
      const RunResult r[3] = {run_tolvek(app, url, st.query, true), run_tolvek(app, url, st.query, false),
                              run_bare(st.port, st.target, st.query)};
      for (int k = 0; k < 3; ++k) {
        rate[k].push_back(r[k].per_second);
        p50[k].push_back(r[k].p50_us);
        p99[k].push_back(r[k].p99_us);
      }
    }
    auto row = [&](const char* figure, std::vector<double>* v) {
      const double hs = median(v[0]), emit = median(v[1]), anchor = median(v[2]);
      std::printf("%-20s %-8s %14.1f %14.1f %12.1f %10.2f %10.2f\n", st.name.c_str(), figure, hs, emit, anchor,
                  hs / anchor, emit / anchor);
    };
    row("msg/s", rate);
    if (st.latency) {
      row("p50 us", p50);
      row("p99 us", p99);
      std::printf("%-20s added latency per message (minus anchor): headless shell p50 %.1f us, p99 %.1f us; "
                  "emit only p50 %.1f us, p99 %.1f us\n",
                  st.name.c_str(), median(p50[0]) - median(p50[2]), median(p99[0]) - median(p99[2]),
                  median(p50[1]) - median(p50[2]), median(p99[1]) - median(p99[2]));
    }
  }
  return 0;
}
