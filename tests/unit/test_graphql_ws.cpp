// GraphQL subscriptions through the real dispatcher, against loopback servers in
// Node (tests/graphql/servers.mjs): a real graphql-ws server, a raw `ws` server
// that logs every frame and misbehaves on request, and wss servers.
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

#include "commands/graphql/handshake.h"
#include "commands/graphql/session.h"
#include "commands/graphql/websocket_frames.h"
#include "graphql/node_servers.h"
#include "support/test_app.h"
#include "util/base64.h"

using namespace tolvek;
using namespace std::chrono_literals;
using tolvek::testing::NodeServers;
using tolvek::testing::Outcome;
using tolvek::testing::TestApp;

namespace {

// Upper bound for every wait on app events in this file. wait_events gives up and returns false
// after it, so a hung session fails an ASSERT instead of blocking the run.
constexpr auto kLimit = 20s;

// Matches a lowercase version-4 UUID, where the third group starts with 4 and the fourth starts
// with 8, 9, a or b. The ids the client puts in its subscribe and complete messages are checked
// against it.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// The Node servers with their wss variants, started once per test process.
class Servers {
 public:
  // The function-local static starts the servers lazily on the first call from any test. The
  // language makes that initialization happen once even under concurrent calls, and every later
  // call returns the same object and ports.
  static NodeServers& get() {
    static NodeServers s(NodeServers::kWithTls);
    return s;
  }
};

// Appends the process id and a running counter so request ids and server log tags never repeat,
// within one process or across processes sharing the Node servers. For example, unique("dbl") may
// give "dbl-4242-7". The counter is atomic, so concurrent calls still get distinct numbers.
std::string unique(const std::string& base) {
  static std::atomic<int> n{0};
  return base + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

// Rescans the whole shell event log on each call. It keeps, in arrival order, the payloads of
// subscription messages whose requestId equals id. Events without a requestId compare as "", so
// they never match a real id.
std::vector<json> events_for(TestApp& app, const std::string& id) {
  std::vector<json> out;
  for (const auto& e : app.shell.events())
    if (e.name == "graphql-subscription-message" && e.payload.value("requestId", "") == id) out.push_back(e.payload);
  return out;
}

// Polls until at least n events exist for id. Each pass lets the shell wait up to 50 ms for one
// more event of any request, then recounts by id. Once kLimit has passed it returns false, so
// callers wrap it in ASSERT_TRUE.
bool wait_events(TestApp& app, const std::string& id, std::size_t n) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  while (events_for(app, id).size() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    // The target is the current total plus one, meaning "any new event", not n. Events for other
    // ids therefore also wake the loop, which then recounts.
    app.shell.wait_for_event("graphql-subscription-message", app.shell.events().size() + 1, 50ms);
  }
  return true;
}

// Gives stray events a chance to show before a test checks that there are none.
void settle() { std::this_thread::sleep_for(300ms); }

// Expected shape of an error the client raises itself, such as a TLS, protocol or connect failure.
// The payload is an object holding only the message text.
json error_event(const std::string& id, const std::string& message) {
  return json{{"payload", {{"message", message}}}, {"requestId", id}, {"type", "error"}};
}

// Expected shape of a relayed server message. type is the graphql-transport-ws message type, and
// payload is passed on unchanged, null included.
json message_event(const std::string& id, const std::string& type, json payload) {
  return json{{"payload", std::move(payload)}, {"requestId", id}, {"type", type}};
}

// The dispatcher takes the subscription arguments under an "args" key, as either an object or a
// positional array.
Outcome subscribe(TestApp& app, const json& args) { return app.call("graphql_subscribe", {{"args", args}}); }

// Builds a request with only the required fields; operationName, variables and headers are
// omitted.
Outcome subscribe(TestApp& app, const std::string& id, const std::string& url,
                  const std::string& query = "subscription { x }") {
  return subscribe(app, json{{"requestId", id}, {"url", url}, {"query", query}});
}

// Unlike subscribe, requestId sits at the top level of the call arguments here.
Outcome unsubscribe(TestApp& app, const std::string& id) {
  return app.call("graphql_unsubscribe", {{"requestId", id}});
}

// The first path segment picks how the raw server behaves on this connection. The second is the
// tag its log is kept under, so each test reads only its own traffic.
std::string raw_url(const std::string& mode, const std::string& tag) {
  return "ws://127.0.0.1:" + std::to_string(Servers::get().port("raw")) + "/" + mode + "/" + tag;
}

std::string graphql_url() {
  return "ws://127.0.0.1:" + std::to_string(Servers::get().port("graphql")) + "/graphql";
}

// What the client sent, as the raw server logged it: "text:<data>", "binary:<data>", "close:<code>".
std::vector<std::string> client_traffic(const std::string& tag) {
  std::vector<std::string> out;
  // Upgrade and other log entries are skipped, so an empty result means the client sent no
  // WebSocket frame after the handshake.
  for (const auto& e : Servers::get().log(tag)) {
    const std::string ev = e["ev"];
    if (ev == "text" || ev == "binary") out.push_back(ev + ":" + e["data"].get<std::string>());
    if (ev == "close") out.push_back("close:" + std::to_string(e["code"].get<int>()));
    if (ev == "raw-data") out.push_back("raw-data");
  }
  return out;
}

bool has_event(const std::vector<json>& log, const std::string& ev) {
  for (const auto& e : log)
    if (e["ev"] == ev) return true;
  return false;
}

// Accepts either a "close" or a "closed" log entry, so a connection counts as finished whether or
// not a close frame arrived.
bool wait_closed(const std::string& tag) {
  return Servers::get().wait_log(tag, [](const auto& l) { return has_event(l, "close") || has_event(l, "closed"); });
}

// Counts the text frames the client sent. For example, n = 2 waits for connection_init plus the
// next text message, normally the subscribe.
bool wait_text_count(const std::string& tag, std::size_t n) {
  return Servers::get().wait_log(tag, [n](const auto& l) {
    std::size_t k = 0;
    // The comparison yields a bool, which adds 0 or 1.
    for (const auto& e : l) k += e["ev"] == "text";
    return k >= n;
  });
}

// A CancelSignal whose fire does nothing. Inserting one under an id already in use drops the
// previous handle, which lets a test stop a session without calling unsubscribe.
class NoopSignal : public CancelSignal {
 public:
  void fire() override {}
};

}  // namespace

// ---- pieces ----------------------------------------------------------------------

TEST(GraphqlHandshake, TargetForms) {
  struct Case {
    std::string url;
    std::optional<std::string> scheme, host;
    std::optional<std::uint16_t> port;
    std::string target;
  } cases[] = {
      {"ws://example.com/graphql?x=1#frag", "ws", "example.com", std::nullopt, "/graphql?x=1"},
      {"WSS://Example.com:8443", "WSS", "Example.com", 8443, "/"},
      {"ws://user:pw@h:1?q", "ws", "h", 1, "/?q"},
      {"wss://[::1]:9/a", "wss", "[::1]", 9, "/a"},
      {"localhost:4000", std::nullopt, "localhost", 4000, "/"},
      {"/graphql?x", std::nullopt, std::nullopt, std::nullopt, "/graphql?x"},
      {"ws://:80/", "ws", "", 80, "/"},
      {"ws://h/a{b}|c", "ws", "h", std::nullopt, "/a{b}|c"},
  };
  for (const auto& c : cases) {
    auto t = graphql::parse_target(c.url);
    EXPECT_EQ(t.scheme, c.scheme) << c.url;
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    EXPECT_EQ(t.path_and_query, c.target) << c.url;
  }
  // The brackets stay in host but are removed from the address used for connecting.
  EXPECT_EQ(graphql::parse_target("wss://[::1]:9/a").host_for_connect(), "::1");
}

TEST(GraphqlHandshake, RequestHeadAndAcceptKey) {
  // The caller passes a lowercase "host". The expected head shows it is sent as an extra header
  // rather than replacing the generated Host, and the "u@" userinfo never reaches Host.
  auto req = graphql::build_handshake_request("ws://u@127.0.0.1:4000/g?x=1", {{"X-A", "1"}, {"host", "other"}});
  // Six generated headers plus the two from the caller.
  ASSERT_EQ(req.headers.size(), 8u);
  EXPECT_EQ(req.headers[0], (std::pair<std::string, std::string>{"Host", "127.0.0.1:4000"}));
  // The key must be base64 of exactly 16 bytes. A second request is built below to check that each
  // request gets a fresh key.
  auto decoded = base64::try_decode(req.key);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 16u);
  // Generated headers come first in a fixed order, then caller headers in the order given. Lines
  // end in CRLF, and an empty line closes the head.
  EXPECT_EQ(req.serialize(), "GET /g?x=1 HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                                 req.key +
                                 "\r\nSec-WebSocket-Protocol: graphql-transport-ws\r\nX-A: 1\r\nhost: other\r\n\r\n");
  EXPECT_NE(graphql::build_handshake_request("ws://h", {}).key, req.key);
  // With no port in the URL, the Host value is the bare host name.
  EXPECT_EQ(graphql::build_handshake_request("ws://h", {}).headers[0].second, "h");
  EXPECT_EQ(graphql::build_handshake_request("/p", {}).headers[0].first, "Connection");  // no host, no Host
  // Checks the accept computation against a fixed key and the accept value the WebSocket handshake
  // defines for it.
  EXPECT_EQ(graphql::accept_for_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(GraphqlMessages, CompactWithKeysInByteOrder) {
  // The messages are compact, and object keys come out sorted by byte value at every depth. So in
  // the nested object below, "a" precedes "b" and "c" precedes "d".
  graphql::SessionInputs in;
  in.query = "subscription { x }";
  EXPECT_EQ(graphql::connection_init_message(), R"({"payload":{},"type":"connection_init"})");
  // operationName and variables are unset but still appear, as null.
  EXPECT_EQ(graphql::subscribe_message("id-1", in),
            R"({"id":"id-1","payload":{"operationName":null,"query":"subscription { x }","variables":null},"type":"subscribe"})");
  in.operation_name = "Op";
  in.variables = json::parse(R"({"b":1,"a":{"d":[1,2],"c":"é"}})");
  EXPECT_EQ(graphql::subscribe_message("id-1", in),
            R"({"id":"id-1","payload":{"operationName":"Op","query":"subscription { x }","variables":{"a":{"c":"é","d":[1,2]},"b":1}},"type":"subscribe"})");
  EXPECT_EQ(graphql::pong_message(), R"({"type":"pong"})");
  EXPECT_EQ(graphql::complete_message("id-1"), R"({"id":"id-1","type":"complete"})");
}

TEST(WebSocketFrames, ClientFramesAreMasked) {
  // The masked "Hello" of RFC 6455, section 5.7.
  const std::string hello = websocket::client_frame(websocket::Opcode::Text, "Hello", {0x37, 0xfa, 0x21, 0x3d});
  // The 11 bytes are two header bytes, the four mask bytes and the five masked payload bytes.
  EXPECT_EQ(hello, std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
  // An empty close frame still sets the mask bit and carries all four mask bytes, with length 0.
  EXPECT_EQ(websocket::client_frame(websocket::Opcode::Close, "", {1, 2, 3, 4}), std::string("\x88\x80\x01\x02\x03\x04", 6));
  const std::string mid = websocket::client_frame(websocket::Opcode::Binary, std::string(300, 'a'), {0, 0, 0, 0});
  // 300 exceeds 125, so the length byte is 126 with the mask bit set (0xfe). The next two bytes
  // hold 300 big-endian (0x012c).
  EXPECT_EQ(mid.substr(0, 4), std::string("\x82\xfe\x01\x2c", 4));
  const std::string big = websocket::client_frame(websocket::Opcode::Text, std::string(70000, 'a'), {0, 0, 0, 0});
  // 70000 does not fit in 16 bits, so 127 with the mask bit (0xff) is followed by an eight-byte
  // length, 0x11170.
  EXPECT_EQ(big.substr(0, 10), std::string("\x81\xff\x00\x00\x00\x00\x00\x01\x11\x70", 10));
}

TEST(WebSocketFrames, ReaderReassemblesAndChecks) {
  // Builds unmasked frames as a server would send them. b0 is the whole first byte (FIN, reserved
  // bits and opcode). The length uses only the 7-bit or 16-bit form, which covers every payload
  // here.
  auto server = [](unsigned b0, std::string payload) {
    std::string f(1, static_cast<char>(b0));
    if (payload.size() < 126) {
      f.push_back(static_cast<char>(payload.size()));
    } else {
      f.push_back(126);
      f.push_back(static_cast<char>(payload.size() >> 8));
      f.push_back(static_cast<char>(payload.size() & 0xff));
    }
    return f + payload;
  };
  websocket::MessageReader reader;
  // A text message is split over a start frame and a continuation, with a ping between the two
  // pieces. Binary, pong and close frames follow.
  const std::string stream = server(0x01, "{\"a\":") + server(0x89, "p") + server(0x80, std::string(200, ' ') + "1}") +
                             server(0x82, "\xff") + server(0x8A, "") + server(0x88, "\x03\xe8");
  std::vector<std::pair<websocket::Item::Kind, std::string>> seen;
  // at is the first byte the reader has not yet consumed.
  std::size_t at = 0;
  // Byte by byte, to cover every split point.
  for (std::size_t end = 1; end <= stream.size(); ++end) {
    // Offers all unconsumed bytes up to end. An Item means a frame or message was completed, so
    // the loop tries again on what is left. Any other result ends the pass and waits for one more
    // byte.
    for (;;) {
      std::size_t used = 0;
      auto r = reader.next(std::string_view(stream).substr(at, end - at), used);
      at += used;
      ASSERT_FALSE(std::holds_alternative<websocket::Failure>(r));
      if (auto* item = std::get_if<websocket::Item>(&r)) {
        seen.emplace_back(item->kind, item->payload);
        continue;
      }
      break;
    }
  }
  using K = websocket::Item::Kind;
  // The ping is reported before the text message it interrupted. The message appears once, fully
  // reassembled, and the close payload is returned raw.
  const std::vector<std::pair<K, std::string>> want = {
      {K::Ping, "p"}, {K::Text, "{\"a\":" + std::string(200, ' ') + "1}"}, {K::Binary, "\xff"}, {K::Pong, ""},
      {K::Close, "\x03\xe8"}};
  EXPECT_EQ(seen, want);
  // Every byte was consumed, so no frame was left half read.
  EXPECT_EQ(at, stream.size());

  struct Bad {
    std::string bytes, text;
  } bad[] = {
      {server(0x81, "\xff\xfe"), "UTF-8 encoding error"},
      {server(0x01, "\xe2\x82") + server(0x80, "\x28"), "UTF-8 encoding error"},
      {server(0xC1, "x"), "WebSocket protocol error: Reserved bits are non-zero"},
      {server(0x83, "x"), "WebSocket protocol error: Unknown opcode 3"},
      {std::string("\x81\x81\x00\x00\x00\x00x", 7), "WebSocket protocol error: Received a masked frame from the server"},
      {server(0x09, "x"), "WebSocket protocol error: Fragmented control frame"},
      {server(0x89, std::string(126, 'x')),
       "WebSocket protocol error: Control frame too big (payload must be 125 bytes or less)"},
      {server(0x80, "x"), "WebSocket protocol error: Continuation frame but nothing to continue"},
      {server(0x01, "x") + server(0x81, "y"), "WebSocket protocol error: Expected a continuation frame, got a new data frame"},
      {std::string("\x81\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), "WebSocket protocol error: Invalid frame length"},
      {std::string("\x81\x7f\x00\x00\x00\x00\x01\x10\x00\x00", 10),
       "Space limit exceeded: Frame too long: 17825792 > 16777216"},
  };
  for (const auto& b : bad) {
    websocket::MessageReader r;
    std::size_t used = 0;
    auto res = r.next(b.bytes, used);
    // A two-frame case may get through its first frame without failing, so the bytes after used
    // are fed once more. Single-frame cases fail on the first call.
    if (!std::holds_alternative<websocket::Failure>(res)) res = r.next(std::string_view(b.bytes).substr(used), used);
    ASSERT_TRUE(std::holds_alternative<websocket::Failure>(res)) << b.text;
    EXPECT_EQ(std::get<websocket::Failure>(res).text, b.text);
  }
}

TEST(WebSocketFrames, MessageLimitCountsAllFragments) {
  websocket::MessageReader reader;
  const std::size_t chunk = websocket::MessageReader::kMaxFrame;  // five full frames pass the 64 MiB message limit
  // 0x01 starts a text message without FIN, and 0x7f selects the eight-byte length written
  // big-endian below.
  std::string head("\x01\x7f", 2);
  for (int shift = 56; shift >= 0; shift -= 8) head.push_back(static_cast<char>((chunk >> shift) & 0xff));
  const std::string frame = head + std::string(chunk, 'a');
  std::string cont = frame;
  // Opcode 0 without FIN continues the same message.
  cont[0] = 0x00;
  std::size_t used = 0;
  // One full 16 MiB frame is within the frame limit, so the reader only asks for more.
  auto r = reader.next(frame, used);
  ASSERT_TRUE(std::holds_alternative<websocket::NeedMore>(r));
  // After four frames the message holds 4 × 16777216 = 67108864 bytes. That equals the limit and
  // is still accepted.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::holds_alternative<websocket::NeedMore>(reader.next(cont, used)));
  // The fifth frame would make 5 × 16777216 = 83886080 > 67108864, so it fails even though FIN
  // never appeared. The total is checked as fragments arrive, not only at the end.
  r = reader.next(cont, used);
  ASSERT_TRUE(std::holds_alternative<websocket::Failure>(r));
  EXPECT_EQ(std::get<websocket::Failure>(r).text, "Space limit exceeded: Message too long: 83886080 > 67108864");
}

// ---- commands ----------------------------------------------------------------------

TEST(GraphqlCommands, UnsubscribeUnknownIdAnswersOk) {
  TestApp app;
  // Unsubscribing an id that was never subscribed still resolves with ok.
  auto r = unsubscribe(app, "never-subscribed");
  ASSERT_TRUE(r.resolved) << r.text;
  EXPECT_EQ(r.text, R"({"ok":true})");
  // Without requestId the call is rejected before the command runs, and the message names the
  // missing key.
  auto missing = app.call("graphql_unsubscribe", json::object());
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.text,
            "invalid args `requestId` for command `graphql_unsubscribe`: command graphql_unsubscribe missing required "
            "key requestId");
}

TEST(GraphqlCommands, ArgumentErrors) {
  TestApp app;
  const std::string prefix = "invalid args `args` for command `graphql_subscribe`: ";
  struct Case {
    // call_raw sends the JSON text as written, which keeps the duplicate "url" key that a json
    // object could not hold. The last case sends three positional items where six are needed.
    std::string args, error;
  } cases[] = {
      {R"({})", "command graphql_subscribe missing required key args"},
      {R"({"args":{"requestId":"a","query":"q"}})", "missing field `url`"},
      {R"({"args":{"requestId":"a","url":"ws://h","query":"q","headers":{"x":5}}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"args":{"requestId":"a","url":"ws://h","query":"q","operationName":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"args":{"requestId":"a","url":"ws://h","url":"ws://i","query":"q"}})", "duplicate field `url`"},
      {R"({"args":{"requestId":7,"url":"ws://h","query":"q"}})", "invalid type: integer `7`, expected a string"},
      {R"({"args":["a","ws://h","q"]})", "invalid length 3, expected struct GraphQLSubscribeArgs with 6 elements"},
  };
  for (const auto& c : cases) {
    auto r = app.call_raw("graphql_subscribe", c.args);
    EXPECT_FALSE(r.resolved) << c.args;
    EXPECT_EQ(r.text, prefix + c.error) << c.args;
  }
  EXPECT_EQ(app.state.graphql_sessions.size(), 0u);  // argument errors come before anything else
}

TEST(GraphqlCommands, HandshakeRequestRejections) {
  TestApp app;
  // These URL and header problems reject the call itself, leaving resolved false and text holding
  // the bare message.
  struct Case {
    std::string url;
    json headers;
    std::string error;
  } cases[] = {
      {"ws://exa mple.com/", nullptr, "invalid uri character"},
      {"ws://host/a b", nullptr, "invalid uri character"},
      {"ws://h\xc3\xa9/", nullptr, "invalid uri character"},
      {"", nullptr, "empty string"},
      {"ws://host:99999/", nullptr, "invalid port"},
      {"ws://host:x/", nullptr, "invalid port"},
      {"ws://host:/", nullptr, "invalid port"},
      {"://host/", nullptr, "invalid scheme"},
      {"1ws://host/", nullptr, "invalid scheme"},
      {std::string(65, 'w') + "://host/", nullptr, "scheme too long"},
      {"ws://[::1/", nullptr, "invalid authority"},
      {"ws://[nope]/", nullptr, "invalid authority"},
      {"ws://a@b@c/", nullptr, "invalid authority"},
      {"ws://a:1:2/", nullptr, "invalid authority"},
      {"ws:///x", nullptr, "authority missing"},
      {"localhost:4000/graphql", nullptr, "scheme missing"},
      {"?x", nullptr, "invalid format"},
      {"ws://h/" + std::string(65530, 'a'), nullptr, "uri too long"},
      {"ws://h/", {{"bad name", "v"}}, "invalid HTTP header name"},
      {"ws://h/", {{"", "v"}}, "invalid HTTP header name"},
      {"ws://h/", {{"X-Ok", "line\nfeed"}}, "failed to parse header value"},
      {"ws://h/", {{"X-Ok", std::string("nul\0", 4)}}, "failed to parse header value"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh id, so the registration check below cannot see an earlier case's
    // entry.
    const std::string id = unique("reject");
    json args = {{"requestId", id}, {"url", c.url}, {"query", "subscription { x }"}};
    if (!c.headers.is_null()) args["headers"] = c.headers;
    auto r = subscribe(app, args);
    EXPECT_FALSE(r.resolved) << c.url;
    EXPECT_EQ(r.text, c.error) << c.url;
    // The handle stays registered without a session until the id is unsubscribed.
    EXPECT_TRUE(app.state.graphql_sessions.contains(id));
    // Unsubscribe clears the registration left by the rejected call.
    EXPECT_TRUE(unsubscribe(app, id).resolved);
    EXPECT_FALSE(app.state.graphql_sessions.contains(id));
  }
  // Tabs and other valid header values pass; a URL that parses with any scheme is accepted.
  const std::string id = unique("accept");
  // "/graphql" passes the request check but has no host. The session therefore fails afterwards
  // and reports one event instead of a rejected call.
  auto ok = subscribe(app, json{{"requestId", id},
                                {"url", "/graphql"},
                                {"query", "q"},
                                {"headers", {{"X-Tab", "a\tb"}, {"X-Utf8", "caf\xc3\xa9"}}}});
  ASSERT_TRUE(ok.resolved) << ok.text;
  EXPECT_EQ(ok.text, R"({"ok":true})");
  ASSERT_TRUE(wait_events(app, id, 1));
  settle();
  // This counts every event, not just this id's, so it also shows that none of the rejected cases
  // above emitted one.
  EXPECT_EQ(app.shell.events().size(), 1u);  // only the accepted one reported anything
}

TEST(GraphqlCommands, ArrayFormAndHeadersReachTheServer) {
  TestApp app;
  const std::string id = unique("array"), tag = unique("hdr");
  // Positional order is id, URL, query, two nulls for the optional fields, and then the headers.
  auto r = subscribe(app, json::array({id, raw_url("no-ack", tag) + "?x=1", "subscription { x }", nullptr, nullptr,
                                       {{"X-Trace", "abc"}, {"sec-websocket-protocol", "extra"}}}));
  ASSERT_TRUE(r.resolved) << r.text;
  // Once the first text frame is logged, the upgrade entry at the head of the log is already
  // there.
  ASSERT_TRUE(wait_text_count(tag, 1));
  auto log = Servers::get().log(tag);
  ASSERT_EQ(log[0]["ev"], "upgrade");
  EXPECT_EQ(log[0]["url"], "/no-ack/" + tag + "?x=1");
  // rawHeaders alternates name and value, so 16 entries are 8 headers, with names at even indexes.
  std::vector<std::string> raw = log[0]["rawHeaders"];
  ASSERT_EQ(raw.size(), 16u);
  const std::vector<std::string> names = {raw[0], raw[2], raw[4], raw[6], raw[8], raw[10], raw[12], raw[14]};
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
                                             "Sec-WebSocket-Key", "Sec-WebSocket-Protocol", "X-Trace",
                                             "sec-websocket-protocol"}));
  EXPECT_EQ(raw[1], "127.0.0.1:" + std::to_string(Servers::get().port("raw")));
  EXPECT_EQ(raw[3], "Upgrade");
  EXPECT_EQ(raw[5], "websocket");
  EXPECT_EQ(raw[7], "13");
  EXPECT_EQ(base64::try_decode(raw[9]).value_or("").size(), 16u);
  EXPECT_EQ(raw[11], "graphql-transport-ws");
  EXPECT_EQ(raw[13], "abc");
  // The caller's lowercase sec-websocket-protocol goes out as its own header after the generated
  // one; it is not merged into it.
  EXPECT_EQ(raw[15], "extra");
  EXPECT_TRUE(unsubscribe(app, id).resolved);
}

// ---- the real graphql-transport-ws server --------------------------------------------

TEST(GraphqlSession, RelaysTicksThenCompleteFromRealServer) {
  TestApp app;
  const std::string id = unique("ticks");
  // ticks(n: 3) should yield next messages carrying 0, 1 and 2, then complete: four events in
  // total.
  auto r = subscribe(app, id, graphql_url(), "subscription { ticks(n: 3) }");
  ASSERT_TRUE(r.resolved) << r.text;
  EXPECT_EQ(r.text, R"({"ok":true})");
  ASSERT_TRUE(wait_events(app, id, 4));
  // The wait ensures that comparing the full list below also catches extra late events.
  settle();
  const std::vector<json> want = {
      message_event(id, "next", {{"data", {{"ticks", 0}}}}), message_event(id, "next", {{"data", {{"ticks", 1}}}}),
      message_event(id, "next", {{"data", {{"ticks", 2}}}}), message_event(id, "complete", nullptr)};
  EXPECT_EQ(events_for(app, id), want);
  // The ended session keeps its entry until it is unsubscribed.
  EXPECT_TRUE(app.state.graphql_sessions.contains(id));
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  EXPECT_FALSE(app.state.graphql_sessions.contains(id));
}

TEST(GraphqlSession, VariablesOperationNameAndServerErrors) {
  TestApp app;
  const std::string id = unique("vars"), bad = unique("invalid");
  auto r = subscribe(app, json{{"requestId", id},
                               {"url", graphql_url()},
                               {"query", "subscription Count($n: Int!) { ticks(n: $n) }"},
                               {"variables", {{"n", 2}}},
                               {"operationName", "Count"}});
  ASSERT_TRUE(r.resolved) << r.text;
  // Subscribes on a field the server does not know, so that subscription gets an error message
  // rather than data.
  ASSERT_TRUE(subscribe(app, bad, graphql_url(), "subscription { nope }").resolved);
  // With n = 2 this gives two next events and one complete.
  ASSERT_TRUE(wait_events(app, id, 3));
  ASSERT_TRUE(wait_events(app, bad, 1));
  EXPECT_EQ(events_for(app, id)[1], message_event(id, "next", {{"data", {{"ticks", 1}}}}));
  EXPECT_EQ(events_for(app, id)[2]["type"], "complete");
  const json err = events_for(app, bad)[0];
  EXPECT_EQ(err["type"], "error");
  ASSERT_TRUE(err["payload"].is_array());
  // The server's error payload is an array of errors, and the first names the unknown field.
  EXPECT_NE(err["payload"][0]["message"].get<std::string>().find("nope"), std::string::npos);
  EXPECT_TRUE(unsubscribe(app, bad).resolved);
}

TEST(GraphqlSession, WssWithTrustedCertificate) {
  TestApp app;
  const int port = Servers::get().port("trusted");
  // Both a host name and an IP literal are accepted against the trusted server's certificate.
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    const std::string id = unique("wss");
    ASSERT_TRUE(subscribe(app, id, "wss://" + host + ":" + std::to_string(port) + "/graphql",
                          "subscription { ticks(n: 2) }")
                    .resolved);
    // On timeout, the first event is printed, which normally holds the TLS error.
    ASSERT_TRUE(wait_events(app, id, 3)) << host << " " << (events_for(app, id).empty() ? "" : events_for(app, id)[0].dump());
    EXPECT_EQ(events_for(app, id)[0], message_event(id, "next", {{"data", {{"ticks", 0}}}}));
    EXPECT_EQ(events_for(app, id)[2], message_event(id, "complete", nullptr));
  }
}

TEST(GraphqlSession, WssRefusesUntrustedCertificates) {
  TestApp app;
  struct Case {
    std::string server, error;
  } cases[] = {
      {"self-signed", "TLS error: invalid peer certificate: self-signed certificate"},
      {"wrong-name", "TLS error: invalid peer certificate: hostname mismatch"},
  };
  // Each untrusted server produces exactly one error event and nothing else.
  for (const auto& c : cases) {
    const std::string id = unique("untrusted");
    const std::string url = "wss://localhost:" + std::to_string(Servers::get().port(c.server)) + "/graphql";
    ASSERT_TRUE(subscribe(app, id, url).resolved);
    ASSERT_TRUE(wait_events(app, id, 1));
    settle();
    EXPECT_EQ(events_for(app, id), std::vector<json>{error_event(id, c.error)}) << c.server;
  }
  // TLS against a plain server fails in the TLS layer.
  const std::string id = unique("plain");
  // Connects with wss to the raw server, which does not speak TLS.
  ASSERT_TRUE(subscribe(app, id, "wss://127.0.0.1:" + std::to_string(Servers::get().port("raw")) + "/x").resolved);
  ASSERT_TRUE(wait_events(app, id, 1));
  // rfind at position 0 is a prefix test, since the rest of the message depends on the TLS layer.
  EXPECT_EQ(events_for(app, id)[0]["payload"]["message"].get<std::string>().rfind("TLS error: ", 0), 0u);
}

// ---- the raw server: exact wire traffic and misbehaving peers -------------------------

TEST(GraphqlSession, NoAckThenStopSendsCompleteAndCloseFrame) {
  TestApp app;
  const std::string id = unique("noack"), tag = unique("noack");
  // The no-ack server never acknowledges, so the client sends connection_init and never a
  // subscribe.
  ASSERT_TRUE(subscribe(app, id, raw_url("no-ack", tag)).resolved);
  ASSERT_TRUE(wait_text_count(tag, 1));
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  ASSERT_TRUE(wait_closed(tag));
  const auto traffic = client_traffic(tag);
  // The expected frames are connection_init, then complete, then a close frame.
  ASSERT_EQ(traffic.size(), 3u);
  EXPECT_EQ(traffic[0], R"(text:{"payload":{},"type":"connection_init"})");
  // substr(5) removes the "text:" prefix that client_traffic adds.
  const json complete = json::parse(traffic[1].substr(5));
  // complete carries a UUID id even though no subscribe with that id was ever sent.
  EXPECT_EQ(traffic[1], "text:" + graphql::complete_message(complete["id"]));
  EXPECT_TRUE(std::regex_match(complete["id"].get<std::string>(), kUuid));
  EXPECT_EQ(traffic[2], "close:1005");  // a close frame without status code
  // A stop requested by the caller emits no event.
  EXPECT_TRUE(events_for(app, id).empty());
}

// The double-ack server acknowledges twice. Four frames (init, subscribe, complete, close) show
// that the second ack does not cause a second subscribe.
TEST(GraphqlSession, OneSubscribePerSessionWithExactMessage) {
  TestApp app;
  struct Case {
    json variables, operation;
    std::string payload;
  } cases[] = {
      {nullptr, nullptr, R"({"operationName":null,"query":"subscription { x }","variables":null})"},
      {json::parse(R"({"z":[1,{"b":true,"a":null}],"y":"\u00e9"})"), "Op",
       R"({"operationName":"Op","query":"subscription { x }","variables":{"y":"é","z":[1,{"a":null,"b":true}]}})"},
  };
  for (const auto& c : cases) {
    const std::string id = unique("dbl"), tag = unique("dbl");
    json args = {{"requestId", id}, {"url", raw_url("double-ack", tag)}, {"query", "subscription { x }"}};
    if (!c.variables.is_null()) args["variables"] = c.variables;
    if (!c.operation.is_null()) args["operationName"] = c.operation;
    ASSERT_TRUE(subscribe(app, args).resolved);
    // Waits for connection_init and the subscribe before stopping.
    ASSERT_TRUE(wait_text_count(tag, 2));
    EXPECT_TRUE(unsubscribe(app, id).resolved);
    ASSERT_TRUE(wait_closed(tag));
    const auto traffic = client_traffic(tag);
    ASSERT_EQ(traffic.size(), 4u) << ::testing::PrintToString(traffic);
    const json sub = json::parse(traffic[1].substr(5));
    const std::string sid = sub["id"];
    EXPECT_TRUE(std::regex_match(sid, kUuid));
    EXPECT_EQ(traffic[1], "text:{\"id\":\"" + sid + "\",\"payload\":" + c.payload + ",\"type\":\"subscribe\"}");
    EXPECT_EQ(traffic[2], "text:" + graphql::complete_message(sid));
    EXPECT_EQ(traffic[3], "close:1005");
  }
}

TEST(GraphqlSession, PingMessageWithPayloadGetsBarePong) {
  TestApp app;
  const std::string id = unique("ping"), tag = unique("ping");
  ASSERT_TRUE(subscribe(app, id, raw_url("ping-payload", tag)).resolved);
  // The server's ping message carries a payload. The client's second text frame is a pong without
  // that payload, and no event is raised.
  ASSERT_TRUE(wait_text_count(tag, 2));
  EXPECT_EQ(client_traffic(tag)[1], R"(text:{"type":"pong"})");
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  ASSERT_TRUE(wait_closed(tag));
  EXPECT_TRUE(events_for(app, id).empty());
}

TEST(GraphqlSession, SkipsOtherMessagesAndDropsAfterComplete) {
  TestApp app;
  const std::string id = unique("junk"), tag = unique("junk");
  ASSERT_TRUE(subscribe(app, id, raw_url("junk", tag)).resolved);
  // Only next, error and complete messages are relayed, with payloads unchanged. The junk server's
  // other messages are skipped, and nothing after complete is relayed.
  ASSERT_TRUE(wait_events(app, id, 4));
  ASSERT_TRUE(wait_closed(tag));
  settle();
  const std::vector<json> want = {message_event(id, "next", {{"n", 6}}),
                                  message_event(id, "error", json::parse(R"([{"message":"bad"}])")),
                                  message_event(id, "next", nullptr), message_event(id, "complete", {{"done", true}})};
  EXPECT_EQ(events_for(app, id), want);
  // Nothing after the subscribe: no complete, no close frame (1006: the connection just ended).
  const auto traffic = client_traffic(tag);
  // The client sent only init and subscribe. The server then logged 1006 because the connection
  // ended without a close frame.
  ASSERT_EQ(traffic.size(), 3u) << ::testing::PrintToString(traffic);
  EXPECT_EQ(traffic[1].rfind("text:{\"id\":", 0), 0u);
  EXPECT_EQ(traffic[2], "close:1006");
  // After the session ended by itself, unsubscribing still answers ok and removes the entry.
  EXPECT_TRUE(app.state.graphql_sessions.contains(id));
  // After a session ends by itself, unsubscribe still answers ok and removes the entry.
  EXPECT_EQ(unsubscribe(app, id).text, R"({"ok":true})");
  EXPECT_FALSE(app.state.graphql_sessions.contains(id));
}

TEST(GraphqlSession, ServerCloseFrameEndsWithoutEvent) {
  TestApp app;
  const std::string id = unique("closing"), tag = unique("closing");
  // The close-frame server sends one next, then a close frame. Ending this way raises no error
  // event.
  ASSERT_TRUE(subscribe(app, id, raw_url("close-frame", tag)).resolved);
  ASSERT_TRUE(wait_events(app, id, 1));
  ASSERT_TRUE(wait_closed(tag));
  settle();
  EXPECT_EQ(events_for(app, id), std::vector<json>{message_event(id, "next", 1)});
}

TEST(GraphqlSession, TransportFailuresGiveOneErrorEvent) {
  TestApp app;
  struct Case {
    std::string mode, error;
    // after_next marks modes where the server sends one next before the failure, so the expected
    // list starts with it.
    bool after_next;
  } cases[] = {
      {"abrupt", "WebSocket protocol error: Connection reset without closing handshake", true},
      {"bad-utf8", "UTF-8 encoding error", false},
      {"masked", "WebSocket protocol error: Received a masked frame from the server", false},
      {"rsv", "WebSocket protocol error: Reserved bits are non-zero", false},
      {"opcode", "WebSocket protocol error: Unknown opcode 3", false},
      {"big-control", "WebSocket protocol error: Control frame too big (payload must be 125 bytes or less)", false},
      {"lone-continuation", "WebSocket protocol error: Continuation frame but nothing to continue", false},
      {"huge-frame", "Space limit exceeded: Frame too long: 17825792 > 16777216", false},
  };
  for (const auto& c : cases) {
    const std::string id = unique(c.mode), tag = unique(c.mode);
    ASSERT_TRUE(subscribe(app, id, raw_url(c.mode, tag)).resolved);
    const std::size_t n = c.after_next ? 2 : 1;
    ASSERT_TRUE(wait_events(app, id, n)) << c.mode;
    ASSERT_TRUE(wait_closed(tag)) << c.mode;
    settle();
    std::vector<json> want;
    if (c.after_next) want.push_back(message_event(id, "next", 1));
    want.push_back(error_event(id, c.error));
    EXPECT_EQ(events_for(app, id), want) << c.mode;
    // When the client detects the fault, it sends no close frame, so the server logs 1006.
    if (!c.after_next) {
      EXPECT_EQ(client_traffic(tag).back(), "close:1006") << c.mode;
    }
  }
}

TEST(GraphqlSession, FragmentsAndControlFrames) {
  TestApp app;
  const std::string id = unique("frag"), tag = unique("frag"), pid = unique("cping"), ptag = unique("cping");
  ASSERT_TRUE(subscribe(app, id, raw_url("fragments", tag)).resolved);
  ASSERT_TRUE(subscribe(app, pid, raw_url("control-ping", ptag)).resolved);
  // The fragmented message arrives as one next with the joined text, followed by complete.
  ASSERT_TRUE(wait_events(app, id, 2));
  EXPECT_EQ(events_for(app, id)[0], message_event(id, "next", {{"parts", "a-b-c"}}));
  EXPECT_EQ(events_for(app, id)[1], message_event(id, "complete", nullptr));
  ASSERT_TRUE(wait_events(app, pid, 1));
  // The control-ping server sends a ping frame before its next message. The message still arrives
  // intact.
  EXPECT_EQ(events_for(app, pid)[0], message_event(pid, "next", "after-ping"));
  // The client answers ping frames itself, with their payload.
  EXPECT_TRUE(Servers::get().wait_log(tag, [](const auto& l) { return has_event(l, "pong"); }));
  EXPECT_TRUE(Servers::get().wait_log(ptag, [](const auto& l) { return has_event(l, "pong"); }));
  // Each pong payload matches its ping: "mid" on the fragments connection and "abc" on the
  // control-ping one.
  for (const auto& [t, data] : std::vector<std::pair<std::string, std::string>>{{tag, "mid"}, {ptag, "abc"}})
    for (const auto& e : Servers::get().log(t))
      if (e["ev"] == "pong") {
        EXPECT_EQ(e["data"], data);
      }
  EXPECT_TRUE(unsubscribe(app, pid).resolved);
}

TEST(GraphqlSession, HandshakeRefusals) {
  TestApp app;
  struct Case {
    std::string mode, error;
  } cases[] = {
      {"status-404", "HTTP error: 404 Not Found"},
      {"status-200", "HTTP error: 200 OK"},
      {"status-426", "HTTP error: 426 Upgrade Required"},
      {"status-500", "HTTP error: 500 Internal Server Error"},
      {"no-protocol", "WebSocket protocol error: SubProtocol error: Server sent no subprotocol"},
      {"wrong-protocol", "WebSocket protocol error: SubProtocol error: Server sent an invalid subprotocol"},
      {"bad-accept", "WebSocket protocol error: Key mismatch in \"Sec-WebSocket-Accept\" header"},
  };
  for (const auto& c : cases) {
    const std::string id = unique(c.mode), tag = unique(c.mode);
    ASSERT_TRUE(subscribe(app, id, raw_url(c.mode, tag)).resolved);
    ASSERT_TRUE(wait_events(app, id, 1)) << c.mode;
    // Only non-status modes wait for the server to log the close before traffic is checked.
    if (c.mode.rfind("status-", 0) != 0) {
      ASSERT_TRUE(wait_closed(tag)) << c.mode;
    }
    settle();
    EXPECT_EQ(events_for(app, id), std::vector<json>{error_event(id, c.error)}) << c.mode;
    EXPECT_TRUE(client_traffic(tag).empty()) << c.mode;  // no further traffic
  }
}

TEST(GraphqlSession, ConnectFailures) {
  TestApp app;
  // A port that nothing listens on.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the OS choose a free port, which getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string closed_port = std::to_string(ntohs(addr.sin_port));
  // The socket never listened, and once it is closed nothing holds the port, so a connect there is
  // refused.
  close(fd);
  const std::string raw_port = std::to_string(Servers::get().port("raw"));

  struct Case {
    std::string url, error;
  } cases[] = {
      {"ws://127.0.0.1:" + closed_port + "/", "IO error: Connection refused (os error 111)"},
      {"http://127.0.0.1:" + raw_port + "/x", "URL error: URL scheme not supported"},
      {"http://127.0.0.1/x", "URL error: URL scheme not supported"},
      {"localhost:" + raw_port, "URL error: URL scheme not supported"},
      {"/graphql", "URL error: No host name in the URL"},
      {"ws://:1234/", "URL error: URL contains empty host name"},
      {"ws://u@/", "URL error: URL contains empty host name"},
  };
  for (const auto& c : cases) {
    const std::string id = unique("connect");
    auto r = subscribe(app, id, c.url);
    ASSERT_TRUE(r.resolved) << c.url << " " << r.text;
    ASSERT_TRUE(wait_events(app, id, 1)) << c.url;
    settle();
    EXPECT_EQ(events_for(app, id), std::vector<json>{error_event(id, c.error)}) << c.url;
  }
}

// ---- stopping -------------------------------------------------------------------------

TEST(GraphqlSession, SecondSubscribeStopsTheFirst) {
  TestApp app;
  const std::string id = unique("twice"), first = unique("first"), second = unique("second");
  // The same id is subscribed twice; the second call stops the first session.
  ASSERT_TRUE(subscribe(app, id, raw_url("no-ack", first)).resolved);
  ASSERT_TRUE(wait_text_count(first, 1));
  ASSERT_TRUE(subscribe(app, id, raw_url("no-ack", second)).resolved);
  ASSERT_TRUE(wait_closed(first));
  const auto traffic = client_traffic(first);
  // The first connection sees init, complete, and a 1005 close frame, the same sequence an
  // unsubscribe produces.
  ASSERT_EQ(traffic.size(), 3u);
  EXPECT_EQ(traffic[1].rfind("text:{\"id\":", 0), 0u);
  EXPECT_EQ(traffic[2], "close:1005");
  ASSERT_TRUE(wait_text_count(second, 1));
  // One entry per id remains, now belonging to the second session.
  EXPECT_EQ(app.state.graphql_sessions.size(), 1u);
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  ASSERT_TRUE(wait_closed(second));
  EXPECT_EQ(client_traffic(second).back(), "close:1005");
}

TEST(GraphqlSession, ReplacedHandleStopsItsSession) {
  TestApp app;
  const std::string id = unique("replaced"), tag = unique("replaced");
  ASSERT_TRUE(subscribe(app, id, raw_url("no-ack", tag)).resolved);
  ASSERT_TRUE(wait_text_count(tag, 1));
  // As an overlapping subscribe would: the old handle is dropped without a message.
  app.state.graphql_sessions.insert(id, std::make_shared<NoopSignal>());
  // Dropping the old handle alone stops its session, with the same complete and close that
  // unsubscribe gives.
  ASSERT_TRUE(wait_closed(tag));
  const auto traffic = client_traffic(tag);
  ASSERT_EQ(traffic.size(), 3u);
  EXPECT_EQ(traffic[1].rfind("text:{\"id\":", 0), 0u);
  EXPECT_EQ(traffic[2], "close:1005");
}

TEST(GraphqlSession, StopWhileConnectingActsAfterConnectionInit) {
  TestApp app;
  const std::string id = unique("hold"), tag = unique("hold");
  // The hold server delays its upgrade reply until a release command arrives, keeping the client
  // in the handshake.
  ASSERT_TRUE(subscribe(app, id, raw_url("hold", tag)).resolved);
  ASSERT_TRUE(Servers::get().wait_log(tag, [](const auto& l) { return has_event(l, "upgrade"); }));
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  // Releasing lets the handshake finish after the stop was already requested.
  EXPECT_TRUE(Servers::get().command("release " + tag));
  ASSERT_TRUE(wait_closed(tag));
  const auto traffic = client_traffic(tag);
  // The pending stop is acted on only after connection_init goes out: then complete and close
  // follow, and no subscribe is sent.
  ASSERT_EQ(traffic.size(), 3u);
  EXPECT_EQ(traffic[0], R"(text:{"payload":{},"type":"connection_init"})");
  EXPECT_EQ(traffic[1].rfind("text:{\"id\":", 0), 0u);
  EXPECT_EQ(traffic[2], "close:1005");
}

TEST(GraphqlSession, RejectedSubscribeHasStoppedTheEarlierSession) {
  TestApp app;
  const std::string id = unique("rej"), tag = unique("rej");
  // The next-then-wait server sends one next and then keeps the connection open.
  ASSERT_TRUE(subscribe(app, id, raw_url("next-then-wait", tag)).resolved);
  ASSERT_TRUE(wait_events(app, id, 1));
  // Re-subscribing the same id with an invalid URL is rejected, yet the earlier session has
  // already been stopped.
  auto r = subscribe(app, id, "ws://bad host/");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "invalid uri character");
  ASSERT_TRUE(wait_closed(tag));
  EXPECT_EQ(client_traffic(tag).back(), "close:1005");
  settle();
  EXPECT_EQ(events_for(app, id), std::vector<json>{message_event(id, "next", "first")});
  // The id stays registered after the rejection until it is unsubscribed.
  EXPECT_TRUE(app.state.graphql_sessions.contains(id));
  EXPECT_TRUE(unsubscribe(app, id).resolved);
  EXPECT_FALSE(app.state.graphql_sessions.contains(id));
}

TEST(GraphqlStopChannel, MessageOrDroppedSenderStops) {
  {
    // The sender is held through a pointer, and fire on it marks the receiver stopped.
    auto [sender, receiver] = graphql::make_stop_channel();
    EXPECT_FALSE(receiver.stopped());
    sender->fire();
    EXPECT_TRUE(receiver.stopped());
    sender->fire();  // one message per handle; a second send is not an error
  }
  {
    auto [sender, receiver] = graphql::make_stop_channel();
    int wakes = 0;
    // The callback registered before the drop runs exactly once when the sender is released, and
    // the receiver reports stopped.
    receiver.on_stop([&] { ++wakes; });
    sender.reset();
    EXPECT_TRUE(receiver.stopped());
    EXPECT_EQ(wakes, 1);
  }
  {
    auto channel = graphql::make_stop_channel();
    { auto gone = std::move(channel.second); }
    channel.first->fire();  // the receiving end is gone: the send fails quietly
  }
}
