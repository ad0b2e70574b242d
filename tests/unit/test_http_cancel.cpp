// Cancellation by request id, replacement under the same id, and a dispatcher
// that keeps answering while many slow requests are in flight.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <thread>

#include "commands/http/client.h"

#include "http/support/http_servers.h"
#include "support/test_app.h"

namespace tolvek::http {
namespace {

using testing::Outcome;
using testing::TestApp;
namespace th = testing::http;
using namespace std::chrono_literals;

// Builds the exact object that a cancelled send_request resolves with. Tests compare whole results
// against it, so an extra or missing field makes the comparison fail.
json cancelled(const std::string& id) { return json{{"error", "Request cancelled"}, {"ok", false}, {"requestId", id}}; }

// Every test in the suite shares one RawServer, created once, while each test gets its own
// TestApp.
class HttpCancel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new th::RawServer; }
  static void TearDownTestSuite() { delete server_; }
  // Releases whatever /hold requests a test left at the server, so they do not stay held into the
  // next test.
  void TearDown() override { server_->release(); }

  // Returns a future because the call stays unresolved while the server holds it. The requestId in
  // the payload is the key that cancel_request looks up.
  std::future<Outcome> start(const std::string& url, const std::string& id) {
    return th::start_call(app_, "send_request", th::payload("GET", url, {{"requestId", id}}));
  }
  // cancel_request resolves whether or not it found anything; the "canceled" field in its value
  // tells which.
  json cancel(const std::string& id) {
    auto r = app_.call("cancel_request", json{{"requestId", id}});
    EXPECT_TRUE(r.resolved) << r.text;
    return r.value();
  }
  // Waits at most 30 s. A call that never answers yields "<no answer>" instead of blocking, and a
  // rejected call yields its text, so the comparison that follows fails with something readable.
  static json result(std::future<Outcome>& f) {
    if (f.wait_for(30s) != std::future_status::ready) return json("<no answer>");
    Outcome o = f.get();
    EXPECT_TRUE(o.resolved) << o.text;
    return o.resolved ? o.value() : json(o.text);
  }
  // Waits until the server holds `n` requests (the requests are then surely waiting for their heads).
  void wait_holding(int n) {
    // Polls every 5 ms for up to 3000 rounds (about 15 s), then asserts, so a request that never
    // arrives fails the test instead of hanging it.
    for (int i = 0; i < 3000 && server_->holding() < n; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(server_->holding(), n);
  }
  void wait_registered(const std::string& id) {
    // A request held at the server is a separate fact from its entry in inflight_requests, so
    // registration is waited for on its own, at 1 ms steps.
    for (int i = 0; i < 3000 && !app_.state.inflight_requests.contains(id); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(app_.state.inflight_requests.contains(id));
  }

  static th::RawServer* server_;
  TestApp app_;
};
th::RawServer* HttpCancel::server_ = nullptr;

TEST_F(HttpCancel, CancelWhileWaitingForTheHead) {
  auto f = start(server_->url("/hold"), "c1");
  wait_holding(1);
  EXPECT_EQ(cancel("c1"), json::parse(R"({"canceled":true,"ok":true})"));
  EXPECT_EQ(result(f), cancelled("c1"));
  EXPECT_FALSE(app_.state.inflight_requests.contains("c1"));
  // The id is gone after the first cancel, so a second cancel finds nothing and answers ok with
  // canceled false.
  EXPECT_EQ(cancel("c1"), json::parse(R"({"canceled":false,"ok":true})"));
}

TEST_F(HttpCancel, CancelDuringRedirectsStopsTheChain) {
  // The second hop is held; cancelling there ends the whole request.
  const std::string held = server_->url("/hold");
  // The first hop is a scripted 302 whose Location is /hold, so once one request is held it is the
  // second hop that waits.
  auto f = start(server_->raw("HTTP/1.1 302 Found\r\nLocation: " + held + "\r\nContent-Length: 0\r\n\r\n"), "c2");
  wait_holding(1);
  EXPECT_EQ(cancel("c2")["canceled"], true);
  EXPECT_EQ(result(f), cancelled("c2"));
}

TEST_F(HttpCancel, TooLateOnceTheBodyIsBeingRead) {
  auto f = start(server_->url("/drip/20/25"), "c3");
  // The entry goes away when the head has arrived; the body takes half a second more.
  for (int i = 0; i < 2000; ++i) {
    if (f.wait_for(0s) == std::future_status::ready) break;
    if (!app_.state.inflight_requests.contains("c3") && server_->log().size() == 1) break;
    std::this_thread::sleep_for(1ms);
  }
  // After the head the entry is gone, so the cancel misses and the call still ends with status 200
  // and the full 20-byte body.
  EXPECT_EQ(cancel("c3"), json::parse(R"({"canceled":false,"ok":true})"));
  json r = result(f);
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["body"], std::string(20, 'x'));
}

TEST_F(HttpCancel, ASecondRequestUnderTheSameIdReplacesTheFirst) {
  auto first = start(server_->url("/hold"), "tab");
  wait_holding(1);
  // Starting a second request under the id "tab" cancels the first, which resolves with the
  // cancelled object for that same id.
  auto second = start(server_->url("/hold?n=2"), "tab");
  EXPECT_EQ(result(first), cancelled("tab"));
  // Two held requests at the server show the second has reached it too; only then is the entry
  // under "tab" expected to exist.
  wait_holding(2);
  ASSERT_TRUE(app_.state.inflight_requests.contains("tab"));
  EXPECT_EQ(cancel("tab")["canceled"], true);
  EXPECT_EQ(result(second), cancelled("tab"));
}

TEST_F(HttpCancel, CancelRacesEndConsistently) {
  // Cancels sent right after the request: either they reach it (and it ends cancelled)
  // or they come before its registration or after its head (and it ends normally).
  for (int i = 0; i < 30; ++i) {
    const std::string id = "race-" + std::to_string(i);
    // The delay cycles through 0, 10 and 20 by i % 3, and odd i also sleep i % 5 ms before
    // cancelling. For example, i = 7 gets delay=10 and a 2 ms sleep, which spreads the cancels
    // over registration, waiting and the head.
    auto f = start(server_->url("/echo?delay=" + std::to_string(i % 3 * 10)), id);
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(i % 5));
    const bool hit = cancel(id)["canceled"].get<bool>();
    json r = result(f);
    if (hit) {
      // A cancel that found its entry may still lose to a head that already arrived, so both
      // endings are accepted here.
      EXPECT_TRUE(r == cancelled(id) || r["status"] == 200) << r.dump();
    } else {
      EXPECT_EQ(r["status"], 200) << i;
    }
    // Whichever way the race went, the entry must be gone once the call has answered.
    EXPECT_FALSE(app_.state.inflight_requests.contains(id));
  }
}

TEST_F(HttpCancel, TheDispatcherAnswersWhileFiftyRequestsAreHeld) {
  std::vector<std::future<Outcome>> held;
  for (int i = 0; i < 50; ++i) held.push_back(start(server_->url("/hold"), "slow-" + std::to_string(i)));
  wait_holding(50);
  for (int i = 0; i < 50; ++i) wait_registered("slow-" + std::to_string(i));

  // Other commands, and other requests, are answered while all fifty still wait.
  EXPECT_EQ(cancel("nobody")["canceled"], false);
  // app_.call blocks until the command resolves, so getting a 200 back here shows the dispatcher
  // is not stuck behind the fifty held requests.
  auto quick = app_.call("send_request", th::payload("GET", server_->url("/echo"), {{"requestId", "quick"}}));
  ASSERT_TRUE(quick.resolved);
  EXPECT_EQ(quick.value()["status"], 200);
  // A zero wait reporting timeout shows that none of the fifty has finished yet.
  for (auto& f : held) EXPECT_EQ(f.wait_for(0s), std::future_status::timeout);

  for (int i = 0; i < 25; ++i) EXPECT_EQ(cancel("slow-" + std::to_string(i))["canceled"], true);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(result(held[i]), cancelled("slow-" + std::to_string(i)));
  // Only the first 25 were cancelled; releasing the server lets the other 25 finish with the
  // server's "released" body.
  server_->release();
  for (int i = 25; i < 50; ++i) {
    json r = result(held[i]);
    EXPECT_EQ(r["status"], 200);
    EXPECT_EQ(r["body"], "released");
  }
  EXPECT_EQ(app_.state.inflight_requests.size(), 0u);
}


// A client whose first hop finishes on another thread, and resumes the engine into
// its next hop, before start_hop has returned; the next hop then waits forever.
class EagerClient final : public HttpClient {
 public:
  // The "next" hop records that it started and returns without calling done, so only a cancel can
  // end it. Any other hop calls done with a redirect head from a detached thread, then blocks
  // until the next hop has started (at most 5 s). The engine is therefore already inside the next
  // hop before this call returns.
  void start_hop(HopRequest req, std::function<void(HeadOutcome)> done) override {
    if (req.url == "next") {
      std::lock_guard lock(m_);
      next_started_ = true;
      cv_.notify_all();
      return;  // held: only a cancel ends it
    }
    std::thread([done] {
      HeadOutcome o;
      o.kind = HeadOutcome::Kind::Head;
      o.redirect = true;
      done(std::move(o));
    }).detach();
    std::unique_lock lock(m_);
    cv_.wait_for(lock, 5s, [this] { return next_started_; });
    first_returned_ = true;
    cv_.notify_all();
  }
  // Body, abort and close do nothing, because the test only exercises hop heads.
  void on_body(std::function<void(BodyOutcome)>) override {}
  void abort_hop() override {}
  void close() override {}
  // Lets the test wait until the first start_hop has returned, which by then means the next hop is
  // already held.
  void wait_first_returned() {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, 5s, [this] { return first_returned_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  // Both flags are read and written only under m_, and cv_ wakes the waiters on either one.
  bool next_started_ = false, first_returned_ = false;
};

// Runs two hops on one shared CancelFlag and returns the second hop's outcome kind as an int, so
// the test can check that a fire after the first hop reaches the second.
Task<int> two_hops(std::shared_ptr<HttpClient> client, std::shared_ptr<CancelFlag> cancel) {
  HopRequest first;
  first.url = "first";
  auto a = async_hop_head(client, std::move(first), cancel);
  HeadOutcome o = co_await std::move(a);
  cancel->clear_listener();
  HopRequest next;
  next.url = "next";
  auto b = async_hop_head(client, std::move(next), cancel);
  o = co_await std::move(b);
  co_return static_cast<int>(o.kind);
}

TEST(HopCancel, ReachesTheNextHopWhenTheFirstEndedBeforeItsStartReturned) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::vector<std::thread> threads;
  // Two threads run the io_context, so the coroutine can be resumed on one thread while start_hop
  // still blocks on another.
  for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
  auto client = std::make_shared<EagerClient>();
  auto cancel = std::make_shared<CancelFlag>();
  std::promise<int> kind;
  auto got = kind.get_future();
  // The completion handler ignores any exception and passes only the kind to the promise.
  boost::asio::co_spawn(io, two_hops(client, cancel), [&kind](std::exception_ptr, int k) { kind.set_value(k); });
  client->wait_first_returned();
  // The flag fires only after the first start_hop has returned, at a point where just the next hop
  // can still be ended by it.
  std::this_thread::sleep_for(20ms);
  cancel->fire();
  // If the cancel never reaches the next hop, the future stays empty and the test fails after 5 s
  // instead of hanging.
  const bool answered = got.wait_for(5s) == std::future_status::ready;
  EXPECT_TRUE(answered);
  if (answered) {
    EXPECT_EQ(got.get(), static_cast<int>(HeadOutcome::Kind::Cancelled));
  }
  // The work guard is dropped and the context stopped before joining, otherwise the runner threads
  // would never return.
  work.reset();
  io.stop();
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace tolvek::http
