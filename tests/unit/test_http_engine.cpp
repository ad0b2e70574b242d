// send_request against the scripted raw server: what goes out, the response
// object field by field, redirects, cookies, failures and content decoding.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "commands/http/client.h"
#include "commands/http/status_text.h"
#include "http/support/http_servers.h"
#include "support/test_app.h"
#include "util/base64.h"

namespace tolvek::http {
namespace {

using testing::TestApp;
namespace th = testing::http;

std::string reply(const std::string& status_line, const std::vector<std::string>& headers, const std::string& body,
                  bool length = true) {
  std::string out = status_line + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  if (length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

class HttpEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new th::RawServer;
    // XDG_DATA_HOME is pointed at a fresh temporary directory for the whole process, so app data
    // written during these tests lands there; teardown removes the directory.
    data_ = new std::string(th::make_temp_dir("tolvek-data"));
    ::setenv("XDG_DATA_HOME", data_->c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    th::run_program({"rm", "-rf", *data_});
  }
  // Clearing the log before each test makes seen() list only this test's requests.
  void SetUp() override { server_->clear(); }
  // Restores the 300 s hop limit, because some tests lower it and the setting outlives the test.
  void TearDown() override { set_hop_time_limit_for_tests(std::chrono::seconds(300)); }

  // Expects the call to resolve and returns null on a rejection, so the comparisons that follow
  // fail rather than throw.
  json send(const json& args) {
    auto r = app_.call("send_request", args);
    EXPECT_TRUE(r.resolved) << r.text;
    return r.resolved ? r.value() : json();
  }
  json send(const std::string& method, const std::string& url, json extra = json::object()) {
    return send(th::payload(method, url, std::move(extra)));
  }
  // Returns the raw outcome for tests that expect the call to be rejected and need its text.
  testing::Outcome send_raw(const std::string& method, const std::string& url, json extra = json::object()) {
    return app_.call("send_request", th::payload(method, url, std::move(extra)));
  }
  // The requests that reached the server, as it saw them.
  json seen() { return server_->log(); }
  // The /echo route answers with a JSON description of the request it got, held as a string in the
  // result's body.
  static json echo_of(const json& result) { return json::parse(result["body"].get<std::string>()); }
  // Echoed headers are [name, value] pairs in the order they were sent; only the names are kept,
  // order included.
  static std::vector<std::string> header_names(const json& echoed) {
    std::vector<std::string> names;
    for (const auto& h : echoed["headers"]) names.push_back(h[0]);
    return names;
  }

  static th::RawServer* server_;
  static std::string* data_;
  TestApp app_;
};
th::RawServer* HttpEngine::server_ = nullptr;
std::string* HttpEngine::data_ = nullptr;

TEST_F(HttpEngine, ResponseObjectOfAPlainGet) {
  const std::string url = server_->url("/echo");
  json r = send("GET", url, {{"requestId", "r-1"}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["statusText"], "OK");
  EXPECT_EQ(r["requestId"], "r-1");
  EXPECT_EQ(r["finalUrl"], url);
  EXPECT_EQ(r["protocolVersion"], "http/1.1");
  EXPECT_EQ(r["headers"]["content-type"], "application/json");
  ASSERT_TRUE(r["body"].is_string());
  // size is the body's byte count, and the sizes block repeats it for the response body.
  EXPECT_EQ(r["size"], r["body"].get<std::string>().size());
  EXPECT_EQ(r["sizes"]["response"]["body"], r["size"]);
  EXPECT_EQ(r["sizes"]["request"]["body"], 0);
  EXPECT_FALSE(r.contains("redirectChain") || r.contains("redirectHops") || r.contains("redirectCookies"));
  const json& t = r["timing"];
  // totalMs is exactly ttfbMs plus downloadMs, and time mirrors it. tlsMs and network.tls are
  // absent because the URL is plain http.
  EXPECT_EQ(t["totalMs"], t["ttfbMs"].get<std::uint64_t>() + t["downloadMs"].get<std::uint64_t>());
  EXPECT_EQ(r["time"], t["totalMs"]);
  EXPECT_TRUE(t.contains("dnsMs") && t.contains("tcpMs"));
  EXPECT_FALSE(t.contains("tlsMs"));
  const json& remote = r["network"]["addresses"]["remote"];
  EXPECT_EQ(remote["address"], "127.0.0.1");
  EXPECT_EQ(remote["port"], server_->port);
  EXPECT_EQ(remote["family"], "IPv4");
  EXPECT_EQ(r["network"]["addresses"]["local"]["family"], "IPv4");
  EXPECT_FALSE(r["network"].contains("tls"));
  EXPECT_FALSE(app_.state.inflight_requests.contains("r-1"));
}

TEST_F(HttpEngine, OnlyThePayloadsHeadersAndTheClientDefaultsGoOut) {
  // A lower-case "get" goes out as GET. With no payload headers, the request carries exactly Host
  // and the two defaults, in that order.
  json echoed = echo_of(send("get", server_->url("/echo")));
  EXPECT_EQ(echoed["method"], "GET");
  EXPECT_EQ(echoed["version"], "HTTP/1.1");
  json want = json::array({json::array({"Host", "127.0.0.1:" + std::to_string(server_->port)}),
                           json::array({"accept", "*/*"}), json::array({"accept-encoding", "gzip,deflate,br"})});
  EXPECT_EQ(echoed["headers"], want);

  // A JSON object body is serialised with its keys sorted, so {"b":1,"a":2} goes out as
  // {"a":2,"b":1}. The echo returns the body base64-encoded.
  json body = echo_of(send("post", server_->url("/echo"), {{"body", {{"b", 1}, {"a", 2}}}}));
  EXPECT_EQ(body["method"], "POST");
  EXPECT_EQ(base64::try_decode(body["body"].get<std::string>()), R"({"a":2,"b":1})");
  auto names = header_names(body);
  // A body adds Content-Length after the defaults and nothing else.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "accept", "accept-encoding", "Content-Length"}));
}

TEST_F(HttpEngine, PayloadHeadersReplaceDefaultsAndEmptyValuesAreSent) {
  json echoed = echo_of(send("GET", server_->url("/echo"),
                             {{"headers",
                               {{"Accept", "text/html"},
                                {"ACCEPT-ENCODING", "identity"},
                                {"X-Empty", ""},
                                {"Content-Type", "text/x-mine"},
                                {"bad header", "dropped"},
                                {"x-injected", "a\r\nEvil: 1"}}}}));
  // Payload names are matched against the defaults without regard to case and sent lower-cased
  // after Host, in name order. The empty value is kept, while "bad header" (a space in the name)
  // and the value with CR LF are not sent at all.
  json want = json::array({json::array({"Host", "127.0.0.1:" + std::to_string(server_->port)}),
                           json::array({"accept", "text/html"}), json::array({"accept-encoding", "identity"}),
                           json::array({"content-type", "text/x-mine"}), json::array({"x-empty", ""})});
  EXPECT_EQ(echoed["headers"], want);
}

TEST_F(HttpEngine, LargeBodiesGoOutWithoutExpect) {
  const std::string big(1200 * 1024, 'z');  // above libcurl's threshold for Expect
  json echoed = echo_of(send("PUT", server_->url("/echo"), {{"body", big}}));
  EXPECT_EQ(echoed["method"], "PUT");
  auto names = header_names(echoed);
  // The upload must carry no Expect header, and the decoded echo must be exactly as long as the
  // body sent.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Expect"), 0);
  EXPECT_EQ(base64::try_decode(echoed["body"].get<std::string>())->size(), big.size());
}

// One connection: waits before reading, with a small receive buffer, so that the client has
// to wait until it may write; then answers with the number of body bytes it got.
class SlowReader {
 public:
  // Binds a loopback listener on a port the kernel picks, with a 4096-byte receive buffer set
  // before listen. A single thread serves it.
  SlowReader() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // sin_port was left zero, so getsockname supplies the port the kernel chose.
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down the listener makes the blocked accept fail, so serve returns and the join can
  // finish before the descriptor is closed.
  ~SlowReader() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }

 private:
  void serve() {
    // The probe's connection comes and goes without a request; the request's has one.
    for (;;) {
      // accept fails once the destructor shuts the listener down, which ends the thread.
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      // The 300 ms pause before any read lets the client's writes fill the small buffer, so it has
      // to wait until it may write again.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::string in;
      char buf[65536];
      // want stays npos until the end of the head has been seen.
      std::size_t want = std::string::npos;
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        const auto end = in.find("\r\n\r\n");
        if (want == std::string::npos && end != std::string::npos) {
          const auto at = in.find("Content-Length: ");
          // want is the head length plus Content-Length; the 16 skips the text "Content-Length: ".
          // For example, a head ending at offset 100 with Content-Length 4194304 gives want = 104
          // + 4194304. With no Content-Length before the head's end, the body counts as 0.
          want = end + 4 + (at < end ? std::stoul(in.substr(at + 16)) : 0);
        }
        if (in.size() >= want) break;
      }
      // A connection that closed before a complete head is the probe; it is dropped and the next
      // one accepted.
      if (want == std::string::npos) {
        ::close(fd);
        continue;
      }
      // Answers with the decimal count of bytes after the head, then returns, so only one request
      // is ever served.
      const std::string got = std::to_string(in.size() - (in.find("\r\n\r\n") + 4));
      const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(got.size()) + "\r\nConnection: close\r\n\r\n" + got;
      (void)!::write(fd, out.data(), out.size());
      ::close(fd);
      return;
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpEngine, ABodyThatTheServerTakesSlowlyIsWrittenWhenItCanBe) {
  SlowReader server;
  const std::string big(4 * 1024 * 1024, 'q');
  json result = send("POST", server.url(), {{"body", big}});
  EXPECT_EQ(result["status"], 200);
  // The reply body is the server's own byte count, so it must equal the full 4 MiB.
  EXPECT_EQ(result["body"], std::to_string(big.size()));
}

TEST_F(HttpEngine, MethodsAsSent) {
  struct Case {
    std::string given, sent;
  } cases[] = {{"patch", "PATCH"}, {"get me", "GET"}, {"", "GET"}, {"Delete", "DELETE"}, {"x-thing", "X-THING"},
               {"po\xc5\xbft", "POST"}};
  // Method names are upper-cased, and the cases map "get me" and the empty string to GET.
  for (const auto& c : cases) EXPECT_EQ(echo_of(send(c.given, server_->url("/echo")))["method"], c.sent) << c.given;
  json head = send("HEAD", server_->url("/echo"));
  EXPECT_EQ(head["status"], 200);
  // A HEAD response reports size 0, and the log confirms HEAD was sent as given.
  EXPECT_EQ(head["size"], 0);
  EXPECT_EQ(seen().back()["method"], "HEAD");
}

TEST_F(HttpEngine, BodyFormsOnTheWire) {
  struct Case {
    json body;
    std::string bytes;
  } cases[] = {{42, "42"}, {"", ""}, {json{{"type", "base64"}, {"data", "/wA="}}, std::string("\xff\x00", 2)}};
  for (const auto& c : cases) {
    json r = send("POST", server_->url("/echo"), {{"body", c.body}});
    EXPECT_EQ(base64::try_decode(echo_of(r)["body"].get<std::string>()), c.bytes) << c.body.dump();
    // The reported request body size matches the bytes on the wire in each case.
    EXPECT_EQ(r["sizes"]["request"]["body"], c.bytes.size());
  }
  json none = echo_of(send("POST", server_->url("/echo"), {{"body", nullptr}}));
  auto names = header_names(none);
  // A null body sends no Content-Length at all.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Content-Length"), 0);
}

TEST_F(HttpEngine, RequestSizeIsRebuiltFromThePayload) {
  const std::string port = std::to_string(server_->port);
  json r = send("get", server_->url("/echo?x=1"), {{"headers", {{"X-A", "b"}, {"bad name", "v"}}}, {"body", {{"a", 1}}}});
  // The request size is rebuilt from the payload rather than the wire. The method is upper-cased,
  // the host line is written as lower-case "host", and payload headers are kept as given,
  // including "bad name" even though it is never sent. The +2 is the blank line's CRLF.
  const std::string head = "GET /echo?x=1 HTTP/1.1\r\nhost: 127.0.0.1:" + port + "\r\nX-A: b\r\nbad name: v\r\n";
  EXPECT_EQ(r["sizes"]["request"]["headers"], head.size() + 2);
  // {"a":1} serialises to 7 bytes.
  EXPECT_EQ(r["sizes"]["request"]["body"], 7);
  json with_host = send("x y", server_->url("/echo"), {{"headers", {{"HoSt", "h"}}}});
  // A payload Host header, in any case, replaces the generated host line and keeps its own
  // spelling, while the method "x y" appears as "X Y".
  EXPECT_EQ(with_host["sizes"]["request"]["headers"], std::string("X Y /echo HTTP/1.1\r\nHoSt: h\r\n").size() + 2);
}

TEST_F(HttpEngine, ResponseSizeIsRebuiltFromFoldedHeaders) {
  const std::string raw = reply("HTTP/1.1 599 Server Words", {"Set-Cookie: a=1", "set-cookie: b=2", "X-Odd: caf\xc3\xa9"}, "xyz");
  json r = send("GET", server_->raw(raw));
  EXPECT_EQ(r["status"], 599);
  EXPECT_EQ(r["statusText"], "");
  EXPECT_EQ(r["headers"]["set-cookie"], json::array({"a=1", "b=2"}));
  EXPECT_EQ(r["headers"]["x-odd"], "");
  // The response size is rebuilt as well: the server's reason phrase is dropped after "599 ",
  // names are lower-cased, the non-ASCII value becomes empty, and content-length is included. The
  // +2 is the final CRLF.
  const std::string head = "HTTP/1.1 599 \r\nset-cookie: a=1\r\nset-cookie: b=2\r\nx-odd: \r\ncontent-length: 3\r\n";
  EXPECT_EQ(r["sizes"]["response"]["headers"], head.size() + 2);
  // The two Set-Cookie lines fold into one array, leaving three keys in headers.
  EXPECT_EQ(r["headers"].size(), 3u);
}

TEST_F(HttpEngine, StatusTextComesFromTheTableNotTheServer) {
  struct Case {
    int code;
    std::string text;
  } cases[] = {{200, "OK"}, {201, "Created"}, {204, "No Content"}, {404, "Not Found"}, {418, "I'm a teapot"},
               {451, "Unavailable For Legal Reasons"}, {503, "Service Unavailable"}, {299, ""}, {599, ""}};
  // statusText comes from a fixed table, so codes outside it such as 299 and 599 give an empty
  // string.
  for (const auto& c : cases) {
    json r = send("GET", server_->url("/status/" + std::to_string(c.code)));
    EXPECT_EQ(r["status"], c.code);
    EXPECT_EQ(r["statusText"], c.text) << c.code;
  }
  // Codes that the /status route is not used for here are checked on status_text directly, with 0
  // giving an empty string.
  EXPECT_EQ(status_text(302), "Found");
  EXPECT_EQ(status_text(308), "Permanent Redirect");
  EXPECT_EQ(status_text(100), "Continue");
  EXPECT_EQ(status_text(0), "");
}

TEST_F(HttpEngine, BodiesAreTextOrBase64ByContentType) {
  struct Case {
    std::vector<std::string> headers;
    std::string body;
    json want;
  } cases[] = {
      {{"Content-Type: application/vnd.api+json; charset=utf-8"}, "{}", "{}"},
      {{"Content-Type: TEXT/Plain"}, "hi", "hi"},
      {{"Content-Type: application/x-www-form-urlencoded"}, "a=1", "a=1"},
      {{"Content-Type: image/svg+xml"}, "<svg/>", "<svg/>"},
      {{"Content-Type: text/plain"}, "a\xff" "b", "a\xef\xbf\xbd" "b"},
      {{"Content-Type: image/png"}, std::string("\x89PNG\r\n\x1a\n\x00\x01", 10),
       {{"data", "iVBORw0KGgoAAQ=="}, {"type", "base64"}}},
      {{}, "plain", {{"data", "cGxhaW4="}, {"type", "base64"}}},
      {{"Content-Type: text/pl\xc3\xa4in"}, "x", {{"data", "eA=="}, {"type", "base64"}}},
  };
  for (const auto& c : cases) {
    json r = send("GET", server_->raw(reply("HTTP/1.1 200 OK", c.headers, c.body)));
    EXPECT_EQ(r["body"], c.want) << (c.headers.empty() ? "-" : c.headers[0]);
    EXPECT_EQ(r["size"], c.body.size());
  }
}

TEST_F(HttpEngine, ContentCodingsAreDecoded) {
  // 200 copies of a 26-character sentence give a 5200-character text, large enough to compress.
  const std::string text = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "Tolvek decodes this text. ";
    return s;
  }();
  // Single and stacked codings must all decode to the same text, with the sizes counting decoded
  // bytes.
  for (const char* coding : {"gzip", "deflate", "gzip2", "deflate,gzip", "gzip,gzip"}) {
    json r = send("GET", server_->url(std::string("/encoded/") + coding));
    EXPECT_EQ(r["body"], text) << coding;
    EXPECT_EQ(r["size"], text.size()) << coding;
    EXPECT_EQ(r["sizes"]["response"]["body"], text.size());
  }
  // A coding the client did not ask for passes through unchanged.
  json other = send("GET", server_->raw(reply("HTTP/1.1 200 OK", {"Content-Type: text/plain", "Content-Encoding: zstd"}, "raw")));
  EXPECT_EQ(other["body"], "raw");
  EXPECT_EQ(other["headers"]["content-encoding"], "zstd");
}

TEST_F(HttpEngine, BrokenCodingsRejectTheCall) {
  // A cut or invalid coded body rejects the call with a fixed message rather than resolving a
  // failure object.
  for (const char* path : {"/encoded/gzip,cut", "/encoded/deflate,cut"}) {
    auto r = send_raw("GET", server_->url(path));
    EXPECT_FALSE(r.resolved) << path;
    EXPECT_EQ(r.text, "error decoding response body") << path;
  }
  auto bad = send_raw("GET", server_->raw(reply("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, "this is not gzip")));
  EXPECT_FALSE(bad.resolved);
  EXPECT_EQ(bad.text, "error decoding response body");
  // An empty body under gzip is not an error and resolves with size 0.
  json empty = send("GET", server_->raw(reply("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, "")));
  EXPECT_EQ(empty["size"], 0);
}

TEST_F(HttpEngine, ShortBodyRejectsTheCall) {
  // The reply promises 100 bytes but sends 10 and omits the computed length, so reading falls
  // short and the call is rejected.
  auto r = send_raw("GET", server_->raw(reply("HTTP/1.1 200 OK", {"Content-Length: 100"}, "only ten..", false)));
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "request or response body error");
}

TEST_F(HttpEngine, FailuresResolveTheFailureObject) {
  // A port with no listener, so the connection is refused.
  const int closed = th::free_port();
  // `cause` is the failure's class and libcurl's own text; failures found before libcurl runs have none.
  struct Case {
    std::string url, error, cause_start;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed) + "/x?y#f",
       "error sending request for url (http://127.0.0.1:" + std::to_string(closed) + "/x?y#f)",
       "network: Failed to connect to 127.0.0.1 port " + std::to_string(closed)},
      {"http://x.invalid/", "error sending request for url (http://x.invalid/)", "dns: Could not resolve host: x.invalid"},
      {"not a url", "builder error", ""},
      {"http://", "builder error", ""},
      {"ftp://127.0.0.1/file", "builder error for url (ftp://127.0.0.1/file)", ""},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)", ""},
      {server_->raw("this is not http\r\n\r\n"), "error sending request for url (" + server_->raw("this is not http\r\n\r\n") + ")",
       "error: "},
  };
  for (const auto& c : cases) {
    json r = send("GET", c.url, {{"requestId", "f"}});
    json expected{{"error", c.error}, {"ok", false}, {"requestId", "f"}};
    // cause starts with a class word and libcurl's text, and the rest varies by system, so only
    // the prefix is compared. The actual cause is then copied into expected, so the whole-object
    // comparison still catches any other field.
    if (!c.cause_start.empty()) {
      ASSERT_TRUE(r.contains("cause") && r["cause"].is_string()) << c.url << " " << r.dump();
      EXPECT_EQ(r["cause"].get<std::string>().rfind(c.cause_start, 0), 0u) << r["cause"];
      expected["cause"] = r["cause"];
    }
    EXPECT_EQ(r, expected) << c.url;
  }
  // Failed calls must also leave no entry behind.
  EXPECT_EQ(app_.state.inflight_requests.size(), 0u);
}

TEST_F(HttpEngine, TheTimeLimitAppliesToEachHop) {
  // 600 ms per hop: the 3000 ms delay times out with a "timeout:" cause, and the dripping body is
  // rejected as a body error, so the limit covers body reading too.
  set_hop_time_limit_for_tests(std::chrono::milliseconds(600));
  const std::string slow = server_->url("/echo?delay=3000");
  json timed_out = send("GET", slow);
  EXPECT_EQ(timed_out["error"], "error sending request for url (" + slow + ")");
  EXPECT_EQ(timed_out["cause"].get<std::string>().rfind("timeout: ", 0), 0u) << timed_out["cause"];
  auto body = send_raw("GET", server_->url("/drip/100/50"));
  EXPECT_FALSE(body.resolved);
  EXPECT_EQ(body.text, "request or response body error");
  // Two hops of 400 ms each stay under the limit one by one.
  const std::string second = server_->url("/echo?delay=400");
  const std::string first = server_->raw(reply("HTTP/1.1 302 Found", {"Location: " + second}, ""), "delay=400");
  // Each of the two 400 ms hops stays under the limit, so the chain succeeds even though it takes
  // longer than 600 ms in total.
  EXPECT_EQ(send("GET", first)["status"], 200);
}

// ---------------------------------------------------------------- redirects

TEST_F(HttpEngine, ARedirectChainIsRecordedHopByHop) {
  // /chain/N redirects to /chain/N-1, and /chain/0 answers "done". Three hops are recorded:
  // redirectChain holds absolute targets, while redirectHops keeps each hop's URL, status and raw
  // relative location header.
  const std::string start = server_->url("/chain/3");
  json r = send("GET", start);
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["body"], "done");
  EXPECT_EQ(r["finalUrl"], server_->url("/chain/0"));
  ASSERT_EQ(r["redirectChain"].size(), 3u);
  ASSERT_EQ(r["redirectHops"].size(), 3u);
  EXPECT_EQ(r["redirectChain"][0], (json{{"redirectUrl", server_->url("/chain/2")}, {"statusCode", 302}}));
  EXPECT_EQ(r["redirectHops"][0]["url"], start);
  EXPECT_EQ(r["redirectHops"][0]["statusCode"], 302);
  EXPECT_EQ(r["redirectHops"][0]["headers"]["location"], "/chain/2");
  EXPECT_EQ(r["redirectHops"][2]["url"], server_->url("/chain/1"));
  EXPECT_FALSE(r.contains("redirectCookies"));
  // Sizes still describe the payload's request.
  EXPECT_EQ(r["sizes"]["request"]["headers"],
            std::string("GET /chain/3 HTTP/1.1\r\nhost: 127.0.0.1:" + std::to_string(server_->port) + "\r\n").size() + 2);
}

TEST_F(HttpEngine, TheRedirectLimit) {
  // With the default limit, 20 redirects from /chain/25 stop at /chain/5, whose 302 becomes the
  // final response with its Location left unfollowed.
  json r = send("GET", server_->url("/chain/25"));
  EXPECT_EQ(r["status"], 302);
  EXPECT_EQ(r["redirectChain"].size(), 20u);
  EXPECT_EQ(r["finalUrl"], server_->url("/chain/5"));
  EXPECT_EQ(r["headers"]["location"], "/chain/4");
  EXPECT_EQ(send("GET", server_->url("/chain/3"), {{"maxRedirects", 2}})["finalUrl"], server_->url("/chain/1"));
  // maxRedirects 0 and followRedirects false both return the 302 itself, with no redirect fields.
  for (json extra : {json{{"maxRedirects", 0}}, json{{"followRedirects", false}}}) {
    const std::string url = server_->raw(reply("HTTP/1.1 302 Found", {"Location: /echo", "Content-Type: text/plain"}, "moved"));
    json none = send("GET", url, extra);
    EXPECT_EQ(none["status"], 302);
    EXPECT_EQ(none["body"], "moved");
    EXPECT_EQ(none["finalUrl"], url);
    EXPECT_FALSE(none.contains("redirectChain") || none.contains("redirectHops"));
  }
}

TEST_F(HttpEngine, SeeOtherTurnsIntoGetWithoutBodyForTheRestOfTheChain) {
  const std::string to307 = server_->raw(reply("HTTP/1.1 307 Temporary Redirect", {"Location: /echo"}, ""));
  const std::string to303 = server_->raw(reply("HTTP/1.1 303 See Other", {"Location: " + to307}, ""));
  // The 303 turns POST into a bodyless GET. The following 307 keeps that GET, the log shows no
  // Content-Length on either later request, and X-Keep goes on lower-cased.
  json r = send("POST", to303, {{"body", "payload"}, {"headers", {{"X-Keep", "1"}}}});
  json log = seen();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["body"], base64::encode("payload"));
  for (int i : {1, 2}) {
    EXPECT_EQ(log[i]["method"], "GET");
    EXPECT_EQ(log[i]["body"], "");
    auto names = header_names(log[i]);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Content-Length"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "x-keep"), 1);
  }
  // The reported request size is still the payload's 7 bytes.
  EXPECT_EQ(r["sizes"]["request"]["body"], 7);
}

TEST_F(HttpEngine, TemporaryRedirectKeepsMethodBodyAndHeaders) {
  const std::string to308 = server_->raw(reply("HTTP/1.1 308 Permanent Redirect", {"Location: /echo"}, ""));
  const std::string start = server_->raw(reply("HTTP/1.1 307 Temporary Redirect", {"Location: " + to308}, ""));
  send("PUT", start, {{"body", "same"}, {"headers", {{"X-Keep", "1"}}}});
  json log = seen();
  ASSERT_EQ(log.size(), 3u);
  for (const auto& req : log) {
    EXPECT_EQ(req["method"], "PUT");
    EXPECT_EQ(req["body"], base64::encode("same"));
  }
  // 307 and 308 resend the same method and body, and the final request's headers equal the first
  // one's.
  EXPECT_EQ(log[2]["headers"], log[0]["headers"]);
}

TEST_F(HttpEngine, HeadAnsweredByMovedPermanentlyBecomesGet) {
  // A 301 answering HEAD leads to a GET on the next hop.
  send("HEAD", server_->raw(reply("HTTP/1.1 301 Moved Permanently", {"Location: /echo"}, "")));
  json log = seen();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["method"], "GET");
}

TEST_F(HttpEngine, LocationRules) {
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port);
  struct Case {
    std::string location, next, seen_target;
  } cases[] = {
      {"/echo?q=1", base + "/echo?q=1", "/echo?q=1"},
      {"../echo?r", base + "/echo?r", "/echo?r"},
      {"HTTP://127.0.0.1:" + std::to_string(server_->port) + "/echo", base + "/echo", "/echo"},
      {base + "/echo?q=a b", base + "/echo?q=a b", "/echo?q=a%20b"},
      {"//127.0.0.1:" + std::to_string(server_->port) + "/echo#frag", base + "/echo#frag", "/echo"},
  };
  for (const auto& c : cases) {
    // Clears the log so seen().back() is this case's redirected request.
    server_->clear();
    json r = send("GET", server_->raw(reply("HTTP/1.1 302 Found", {"Location: " + c.location}, "")));
    EXPECT_EQ(r["redirectChain"][0]["redirectUrl"], c.next) << c.location;
    EXPECT_EQ(r["finalUrl"], c.next) << c.location;
    EXPECT_EQ(seen().back()["target"], c.seen_target) << c.location;
  }
}

TEST_F(HttpEngine, RedirectsThatAreFinalResponses) {
  // A missing or non-ASCII Location, and the codes 300, 305 and 304, are not followed: each is the
  // final response after a single request.
  const std::vector<std::string> raws = {
      reply("HTTP/1.1 302 Found", {}, "no location"),
      reply("HTTP/1.1 302 Found", {"Location: /ech\xc3\xb6"}, "odd location"),
      reply("HTTP/1.1 300 Multiple Choices", {"Location: /echo"}, "300"),
      reply("HTTP/1.1 305 Use Proxy", {"Location: /echo"}, "305"),
      reply("HTTP/1.1 304 Not Modified", {"Location: /echo"}, "", false),
  };
  for (const auto& raw : raws) {
    const std::string url = server_->raw(raw);
    json r = send("GET", url);
    EXPECT_EQ(r["finalUrl"], url);
    EXPECT_FALSE(r.contains("redirectChain"));
    EXPECT_EQ(seen().size(), 1u);
    server_->clear();
  }
}

TEST_F(HttpEngine, CookiesPerHop) {
  const std::string second = server_->raw(reply("HTTP/1.1 302 Found", {"Location: /echo"}, ""));
  const std::string first = server_->raw(reply(
      "HTTP/1.1 302 Found", {"Set-Cookie: a=1; Path=/", "Set-Cookie: odd=\xe2\x82\xac", "Set-Cookie: b=2", "Location: " + second},
      ""));
  json r = send("GET", first);
  // Only the first hop sets cookies, so there is one entry, keyed by its URL. The non-ASCII cookie
  // is left out of redirectCookies and shows as "" in the hop's own headers.
  ASSERT_EQ(r["redirectCookies"].size(), 1u);
  EXPECT_EQ(r["redirectCookies"][0], (json{{"cookies", {"a=1; Path=/", "b=2"}}, {"url", first}}));
  EXPECT_EQ(r["redirectChain"].size(), 2u);
  EXPECT_EQ(r["redirectHops"].size(), 2u);
  EXPECT_EQ(r["redirectHops"][0]["headers"]["set-cookie"], json::array({"a=1; Path=/", "", "b=2"}));
  // Cookies received during the chain are never sent back on later hops.
  for (const auto& req : seen()) {
    auto names = header_names(req);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Cookie") + std::count(names.begin(), names.end(), "cookie"), 0);
  }
}

TEST_F(HttpEngine, CredentialsStayWithTheirOrigin) {
  const json headers = {{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"Proxy-Authorization", "Basic x"}, {"X-Other", "1"}};
  // Each check re-reads the server log, looking for exactly one header of the given name in
  // request i.
  auto names_at = [&](std::size_t i) { return header_names(seen()[i]); };
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::count(names.begin(), names.end(), n) == 1;
  };
  // Same origin: kept.
  send("GET", server_->raw(reply("HTTP/1.1 302 Found", {"Location: /echo"}, "")), {{"headers", headers}});
  EXPECT_TRUE(has(names_at(1), "authorization") && has(names_at(1), "cookie") && has(names_at(1), "proxy-authorization"));
  server_->clear();
  // Another host name for the same server is another origin; once dropped they stay dropped.
  const std::string back = server_->raw(reply("HTTP/1.1 302 Found", {"Location: " + server_->url("/echo")}, ""));
  const std::string other = "http://localhost:" + std::to_string(server_->port) + "/raw/" +
                            th::b64url(reply("HTTP/1.1 302 Found", {"Location: " + back}, ""));
  send("GET", server_->raw(reply("HTTP/1.1 302 Found", {"Location: " + other}, "")), {{"headers", headers}});
  ASSERT_EQ(seen().size(), 4u);
  EXPECT_TRUE(has(names_at(0), "authorization"));
  for (std::size_t i : {1u, 2u, 3u}) {
    auto n = names_at(i);
    EXPECT_FALSE(has(n, "authorization") || has(n, "cookie") || has(n, "proxy-authorization")) << i;
    EXPECT_TRUE(has(n, "x-other")) << i;
  }
}

TEST_F(HttpEngine, RedirectToAnUnusableUrlFails) {
  json r = send("GET", server_->raw(reply("HTTP/1.1 302 Found", {"Location: ftp://127.0.0.1/x"}, "")), {{"requestId", "u"}});
  // A redirect to a non-http scheme resolves a failure object naming the URL. An empty host
  // instead gives a plain "builder error" with no URL.
  EXPECT_EQ(r, (json{{"error", "builder error for url (ftp://127.0.0.1/x)"}, {"ok", false}, {"requestId", "u"}}));
  json empty_host = send("GET", server_->raw(reply("HTTP/1.1 302 Found", {"Location: http://"}, "")));
  EXPECT_EQ(empty_host["error"], "builder error");
}

TEST_F(HttpEngine, UpperCaseSchemeIsKeptInFinalUrl) {
  const std::string url = "HTTP://127.0.0.1:" + std::to_string(server_->port) + "/echo";
  json r = send("GET", url);
  // A payload URL keeps its upper-case scheme in finalUrl, unlike URLs taken from Location, which
  // come out lower-cased.
  EXPECT_EQ(r["finalUrl"], url);
  EXPECT_EQ(r["status"], 200);
}

TEST_F(HttpEngine, IPv6Loopback) {
  const std::string url = "http://[::1]:" + std::to_string(server_->port) + "/echo";
  json r = send("GET", url);
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["network"]["addresses"]["remote"]["address"], "::1");
  EXPECT_EQ(r["network"]["addresses"]["remote"]["family"], "IPv6");
  // The host line in the rebuilt request size keeps the brackets around the IPv6 address.
  EXPECT_EQ(r["sizes"]["request"]["headers"],
            std::string("GET /echo HTTP/1.1\r\nhost: [::1]:" + std::to_string(server_->port) + "\r\n").size() + 2);
}

}  // namespace
}  // namespace tolvek::http
