// The subscription session: connect (TCP, TLS for wss), the opening handshake,
// then one pass at a time over "stop requested" and "next item from the server".
#include "commands/graphql/session.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "commands/graphql/websocket_frames.h"
#include "util/os_error.h"
#include "util/random.h"

namespace tolvek::graphql {

// State shared by both ends of a stop channel, all of it guarded by m. The receiver sets wake, and
// the sender calls it under the lock when message or closed becomes true.
struct StopCore {
  std::mutex m;
  bool message = false;
  bool closed = false;  // the sending end is gone
  // Once set, fire returns early and the destructor finds no wake to call.
  bool receiver_gone = false;
  std::function<void()> wake;
};

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

class StopHandle final : public CancelSignal {
 public:
  explicit StopHandle(std::shared_ptr<StopCore> core) : core_(std::move(core)) {}
  // Dropping the sender counts as a stop: stopped() is true from then on, and the waker runs just
  // as it does for fire.
  ~StopHandle() override {
    std::lock_guard lock(core_->m);
    core_->closed = true;
    if (core_->wake) core_->wake();
  }
  // Capacity 1 and one message per handle: this never has to wait. Once the
  // session has ended the send fails, which the callers ignore.
  void fire() override {
    std::lock_guard lock(core_->m);
    if (core_->receiver_gone || core_->message) return;
    core_->message = true;
    if (core_->wake) core_->wake();
  }

 private:
  std::shared_ptr<StopCore> core_;
};

}  // namespace

// A moved-from receiver has no core. The callback is moved out under the lock and destroyed after
// the lock is released, so its captures are never torn down while the channel's lock is held.
StopReceiver::~StopReceiver() {
  if (!core_) return;
  std::function<void()> wake;
  {
    std::lock_guard lock(core_->m);
    core_->receiver_gone = true;
    wake = std::move(core_->wake);
    core_->wake = nullptr;
  }
}

// Neither flag is ever cleared, so once true this stays true.
bool StopReceiver::stopped() const {
  std::lock_guard lock(core_->m);
  return core_->message || core_->closed;
}

// Replaces any earlier callback. A stop that happened before this call does not run it; such a
// stop is seen only through stopped().
void StopReceiver::on_stop(std::function<void()> wake) {
  std::lock_guard lock(core_->m);
  core_->wake = std::move(wake);
}

std::pair<StopSender, StopReceiver> make_stop_channel() {
  auto core = std::make_shared<StopCore>();
  return {std::make_shared<StopHandle>(core), StopReceiver(core)};
}

// With byte-ordered keys this gives {"payload":{},"type":"connection_init"}.
std::string connection_init_message() {
  json m = json::object();
  m["payload"] = json::object();
  m["type"] = "connection_init";
  return write_json(m);
}

std::string subscribe_message(const std::string& id, const SessionInputs& in) {
  json payload = json::object();
  // Absent values are sent as JSON null rather than left out: no variables gives "variables":null.
  payload["operationName"] = in.operation_name ? json(*in.operation_name) : json(nullptr);
  payload["query"] = in.query;
  payload["variables"] = in.variables ? *in.variables : json(nullptr);
  json m = json::object();
  m["id"] = id;
  m["payload"] = std::move(payload);
  m["type"] = "subscribe";
  return write_json(m);
}

std::string pong_message() { return R"({"type":"pong"})"; }

std::string complete_message(const std::string& id) {
  json m = json::object();
  m["id"] = id;
  m["type"] = "complete";
  return write_json(m);
}

namespace {

// OS error numbers are turned into text by os_error_text; any other category uses the error_code's
// own message.
std::string io_text(const error_code& ec) {
  if (ec.category() == boost::system::system_category()) return "IO error: " + os_error_text(ec.value());
  return "IO error: " + ec.message();
}

// The peer ending the stream shows up as plain TCP EOF, as a TLS stream cut without close_notify,
// or as Beast's end of stream in a header read.
bool is_end_of_stream(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == http::error::end_of_stream;
}

// A failure while reading from an open connection.
std::string read_failure_text(const error_code& ec) {
  if (is_end_of_stream(ec)) return "WebSocket protocol error: Connection reset without closing handshake";
  if (ec.category() == asio::error::get_ssl_category()) return "TLS error: " + ec.message();
  return io_text(ec);
}

// The checks run in order: end of stream or a cut-off header, then the header size limit, then
// TLS, then system and misc errors. Whatever is left comes from Beast's HTTP parser.
std::string handshake_read_text(const error_code& ec) {
  if (is_end_of_stream(ec) || ec == http::error::partial_message)
    return "WebSocket protocol error: Handshake not finished";
  if (ec == http::error::header_limit) return "Space limit exceeded: Handshake response header too large";
  if (ec.category() == asio::error::get_ssl_category()) return "TLS error: " + ec.message();
  if (ec.category() == boost::system::system_category() || ec.category() == asio::error::get_misc_category())
    return io_text(ec);
  return "HTTP format error: " + ec.message();
}

// A known code gets the standard reason phrase and an unknown code gets the server's own. 404
// gives "404 Not Found", 599 sent with "Custom" gives "599 Custom", and 599 with no reason gives
// "599".
std::string status_text(const http::response_header<>& res) {
  const unsigned code = res.result_int();
  std::string text = std::to_string(code);
  const auto status = http::int_to_status(code);
  const std::string reason =
      status == http::status::unknown ? std::string(res.reason()) : std::string(http::obsolete_reason(status));
  if (!reason.empty()) text += " " + reason;
  return text;
}

std::string ascii_lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Holds either a non-empty error or the addresses. Both can be empty when the resolver returns
// only non-IP families.
struct Resolved {
  std::vector<tcp::endpoint> endpoints;
  std::string error;
};

// A blocking getaddrinfo with the port as a numeric service string. EAI_SYSTEM means the reason is
// in errno. IPv4 and IPv6 results are kept in the resolver's order.
Resolved resolve_now(const std::string& host, std::uint16_t port) {
  Resolved out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    out.error = rc == EAI_SYSTEM ? "IO error: " + os_error_text(errno)
                                 : "IO error: failed to lookup address information: " + std::string(gai_strerror(rc));
    return out;
  }
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    tcp::endpoint ep;
    // The sockaddr is copied as raw bytes, and resize sets the endpoint's length to match, which
    // decides between the IPv4 and IPv6 forms.
    std::memcpy(ep.data(), ai->ai_addr, ai->ai_addrlen);
    ep.resize(ai->ai_addrlen);
    out.endpoints.push_back(ep);
  }
  ::freeaddrinfo(list);
  return out;
}

// A plain function, so the look-up's inputs are never captured from a coroutine frame.
auto resolve(Runtime& rt, const std::string& host, std::uint16_t port) {
  return run_blocking(rt, [host, port] { return resolve_now(host, port); });
}

// Each thread has its own generator, seeded once. relay uses it to choose fairly between a stop
// request and an item waiting to be handled.
bool coin_flip() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::bernoulli_distribution(0.5)(gen);
}

// All members are used only by the run coroutine and the waker's posted job, and both run on
// strand_.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Runtime& rt, platform::Shell& shell, SessionInputs in, StopReceiver stop)
      : runtime_(rt),
        shell_(shell),
        in_(std::move(in)),
        stop_(std::move(stop)),
        strand_(asio::make_strand(rt.executor())),
        socket_(strand_) {}

  const asio::strand<asio::any_io_executor>& strand() const { return strand_; }

  // The self argument keeps the session alive for as long as the coroutine runs. A connect failure
  // or any escaped exception becomes a single "error" event. Either way the socket is closed and
  // the receiver is released, so a later fire returns early.
  Task<void> run(std::shared_ptr<Session> self) {
    try {
      std::optional<std::string> failure = co_await connect();
      if (failure) {
        emit_failure(*failure);
      } else {
        co_await relay();
      }
    } catch (const std::exception& e) {
      emit_failure(e.what());
    }
    drop();
    stop_.reset();
  }

 private:
  // ---- connecting ----------------------------------------------------------

  Task<std::optional<std::string>> connect() {
    const TargetUri& target = in_.request.target;
    // A path-only target has no authority and so no host.
    if (!target.host) co_return "URL error: No host name in the URL";
    if (target.host->empty()) co_return "URL error: URL contains empty host name";
    const std::string scheme = ascii_lower(target.scheme.value_or(""));
    const bool ws = scheme == "ws", wss = scheme == "wss";
    if (!target.port && !ws && !wss) co_return "URL error: URL scheme not supported";
    const std::uint16_t port = target.port ? *target.port : (wss ? 443 : 80);
    // Brackets of an IPv6 literal are removed here, so "[::1]" is resolved as "::1".
    const std::string host = target.host_for_connect();

    Resolved resolved = co_await resolve(runtime_, host, port);
    if (!resolved.error.empty()) co_return resolved.error;
    if (resolved.endpoints.empty()) co_return "IO error: could not resolve to any address";
    error_code ec;
    // Tries each address in turn. A socket left open by a failed attempt is closed first, so the
    // next connect reopens it for that address's family. ec keeps only the last attempt's error.
    for (const auto& ep : resolved.endpoints) {
      error_code ignored;
      if (socket_.is_open()) socket_.close(ignored);
      co_await socket_.async_connect(ep, asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) break;
    }
    if (ec) co_return io_text(ec);
    error_code ignored;
    // Small frames then go out without Nagle delay; a failure here is ignored.
    socket_.set_option(tcp::no_delay(true), ignored);

    if (!ws && !wss) co_return "URL error: URL scheme not supported";
    if (wss) {
      std::optional<std::string> tls_failure = co_await tls_handshake(host);
      if (tls_failure) co_return tls_failure;
    }
    std::optional<std::string> ws_failure = co_await opening_handshake();
    co_return ws_failure;
  }

  // Only the system's trust roots; the host name (or IP address) must match.
  Task<std::optional<std::string>> tls_handshake(const std::string& host) {
    // A new context is made for each call, with the default trust paths, peer verification and TLS
    // 1.2 or later. After a failed handshake the verify result is checked first, so a rejected
    // certificate gets its own text.
    tls_context_.emplace(asio::ssl::context::tls_client);
    error_code ec;
    tls_context_->set_default_verify_paths(ec);
    if (ec) co_return "TLS error: " + ec.message();
    tls_context_->set_verify_mode(asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(tls_context_->native_handle(), TLS1_2_VERSION);
    // tls_ wraps socket_ by reference. From here on, every read and write goes through tls_,
    // because each I/O helper checks whether it is set.
    tls_.emplace(socket_, *tls_context_);
    SSL* ssl = tls_->native_handle();
    error_code not_ip;
    // Only the error matters: it is clear for an IP literal, which is then matched against the
    // certificate's addresses with no SNI sent.
    asio::ip::make_address(host, not_ip);
    if (!not_ip) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, host.c_str());
      // Partial wildcards such as "w*.example.com" are refused when matching the name.
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(ssl, host.c_str());
    }
    co_await tls_->async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) co_return std::nullopt;
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK)
      co_return "TLS error: invalid peer certificate: " + std::string(X509_verify_cert_error_string(verify));
    if (is_end_of_stream(ec)) co_return "TLS error: connection closed during the TLS handshake";
    if (ec.category() == asio::error::get_ssl_category()) co_return "TLS error: " + ec.message();
    co_return io_text(ec);
  }

  // Reads only the response header, with an empty body. Frame bytes that came in the same read
  // stay in buffer_, where the frame reader starts.
  Task<std::optional<std::string>> opening_handshake() {
    const std::string head = in_.request.serialize();
    error_code ec = co_await write_bytes(head);
    // A failed write gets the same wording as a failure on an open connection.
    if (ec) co_return read_failure_text(ec);

    http::response_parser<http::empty_body> parser;
    if (tls_)
      co_await http::async_read_header(*tls_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
    else
      co_await http::async_read_header(socket_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return handshake_read_text(ec);

    const auto& res = parser.get();
    // Any status other than 101, such as 200 or 401, ends the session here.
    if (res.result_int() != 101) co_return "HTTP error: " + status_text(res);
    // token_list compares case-insensitively over a comma list, so "WebSocket" and "keep-alive,
    // Upgrade" both pass.
    if (!http::token_list{res[http::field::upgrade]}.exists("websocket"))
      co_return "WebSocket protocol error: No \"Upgrade: websocket\" in the server's answer";
    if (!http::token_list{res[http::field::connection]}.exists("upgrade"))
      co_return "WebSocket protocol error: No \"Connection: upgrade\" in the server's answer";
    // The value must match byte for byte the digest of the key that was sent.
    if (res[http::field::sec_websocket_accept] != accept_for_key(in_.request.key))
      co_return "WebSocket protocol error: Key mismatch in \"Sec-WebSocket-Accept\" header";

    // There must be exactly one Sec-WebSocket-Protocol header, equal to kSubprotocol. selected
    // reflects only the last header, but with two headers the count already rejects the answer. No
    // header gives the "no subprotocol" text; one with "graphql-ws" gives "invalid".
    std::size_t protocols = 0;
    bool selected = false;
    const auto [first, last] = res.equal_range(http::field::sec_websocket_protocol);
    for (auto it = first; it != last; ++it) {
      ++protocols;
      selected = it->value() == kSubprotocol;
    }
    if (protocols == 0) co_return "WebSocket protocol error: SubProtocol error: Server sent no subprotocol";
    if (protocols != 1 || !selected)
      co_return "WebSocket protocol error: SubProtocol error: Server sent an invalid subprotocol";
    co_return std::nullopt;
  }

  // ---- the open connection -------------------------------------------------

  struct Pending {
    // Empty when the entry stands for a failure instead.
    std::optional<websocket::Item> item;
    std::string failure;  // set when there is no item: the error event's text
  };

  // connection_init goes first; subscribe waits for the server's connection_ack. On each pass, at
  // most one item is taken from the buffered bytes. When there is neither a stop nor an item, more
  // bytes are read. A stop with nothing waiting always wins; a stop and an item together are
  // settled by coin_flip, so neither is starved.
  Task<void> relay() {
    install_waker();
    const std::string init = websocket::client_frame(websocket::Opcode::Text, connection_init_message());
    co_await write_bytes(init);
    // One id per session, used by both subscribe and complete.
    subscription_id_ = uuid_v4();

    for (;;) {
      if (!pending_) take_next();
      const bool stop = stop_->stopped();
      if (!stop && !pending_) {
        co_await read_more();
        continue;
      }
      // With an item waiting, a stop wins half the time.
      if (stop && (!pending_ || coin_flip())) {
        co_await stop_and_close();
        co_return;
      }
      // Moved out and cleared before handling, so the next pass takes a fresh item.
      Pending next = std::move(*pending_);
      pending_.reset();
      const bool go_on = co_await handle(next);
      if (!go_on) co_return;
    }
  }

  // The next item from the bytes already received, else the read failure that ended them.
  void take_next() {
    // buffer_ is consumed by used even on NeedMore, because fragments already taken into the
    // reader's message are counted. A read error is reported only once no item is left, so items
    // that arrived before the connection broke are handled first.
    const auto data = buffer_.data();
    const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    std::size_t used = 0;
    auto result = reader_.next(bytes, used);
    buffer_.consume(used);
    if (auto* item = std::get_if<websocket::Item>(&result))
      pending_ = Pending{std::move(*item), {}};
    else if (auto* failure = std::get_if<websocket::Failure>(&result))
      pending_ = Pending{std::nullopt, std::move(failure->text)};
    else if (read_error_)
      pending_ = Pending{std::nullopt, read_failure_text(*read_error_)};
  }

  // Waits for more bytes; a stop request cancels the wait (see install_waker).
  Task<void> read_more() {
    // Asks for at least 64 KiB and at most one largest frame plus 14 bytes. If the reader wants 2
    // bytes, 64 KiB is prepared; if it wants 1 MiB, 1 MiB is prepared.
    const std::size_t want =
        std::clamp<std::size_t>(reader_.wanted(), 64 * 1024, websocket::MessageReader::kMaxFrame + 14);
    const auto space = buffer_.prepare(want);
    error_code ec;
    std::size_t n = 0;
    // Tells the waker that a cancel would hit a read and not a write.
    reading_ = true;
    if (tls_)
      n = co_await tls_->async_read_some(space, asio::redirect_error(asio::use_awaitable, ec));
    else
      n = co_await socket_.async_read_some(space, asio::redirect_error(asio::use_awaitable, ec));
    reading_ = false;
    buffer_.commit(n);
    // A cancel caused by a stop is not an error: the next pass sees stopped() and closes. Any
    // other error is kept for take_next to report once the buffered bytes run out.
    if (ec && !(ec == asio::error::operation_aborted && stop_->stopped())) read_error_ = ec;
  }

  // A stop request interrupts a pending read, so the next pass sees it. Reads are
  // the only operation that can be pending then: sends are awaited to their end.
  void install_waker() {
    // The callback holds only a weak_ptr, so the channel does not keep the session alive. It posts
    // to the strand, so the cancel never runs on the sender's thread. socket_.cancel also
    // interrupts a TLS read, since tls_ wraps socket_.
    std::weak_ptr<Session> weak = weak_from_this();
    auto strand = strand_;
    stop_->on_stop([weak, strand] {
      asio::post(strand, [weak] {
        auto self = weak.lock();
        if (!self || !self->reading_) return;
        error_code ignored;
        self->socket_.cancel(ignored);
      });
    });
  }

  // Handles one item to its end; false when the session is over.
  Task<bool> handle(Pending& next) {
    // A failure ends the session with an error event and no close frame; run then drops the
    // connection.
    if (!next.item) {
      emit_failure(next.failure);
      co_return false;
    }
    websocket::Item& item = *next.item;
    switch (item.kind) {
      case websocket::Item::Kind::Ping: {
        // Echoes the payload, which the reader has already limited to 125 bytes.
        const std::string pong = websocket::client_frame(websocket::Opcode::Pong, item.payload);
        co_await write_bytes(pong);
        co_return true;
      }
      case websocket::Item::Kind::Close: {
        // A server close gets an empty close frame back, and the session ends without an error
        // event.
        const std::string reply = websocket::client_frame(websocket::Opcode::Close, "");
        co_await write_bytes(reply);
        co_return false;
      }
      case websocket::Item::Kind::Binary:
      case websocket::Item::Kind::Pong:
        co_return true;
      case websocket::Item::Kind::Text:
        break;
    }
    // Exceptions are turned off, so invalid JSON yields a discarded value, which is not an object.
    json message = json::parse(item.payload, nullptr, false);
    if (!message.is_object()) co_return true;  // not JSON, or no `type` member to read
    const auto type_it = message.find("type");
    // A missing or non-string type becomes "", which matches no branch and is ignored.
    const std::string type = type_it != message.end() && type_it->is_string() ? type_it->get<std::string>() : "";
    if (type == "connection_ack") {
      // Only the first acknowledgement sends subscribe; later ones are ignored.
      if (!subscribed_) {
        subscribed_ = true;
        const std::string subscribe =
            websocket::client_frame(websocket::Opcode::Text, subscribe_message(subscription_id_, in_));
        co_await write_bytes(subscribe);
      }
    } else if (type == "ping") {
      const std::string pong = websocket::client_frame(websocket::Opcode::Text, pong_message());
      co_await write_bytes(pong);
    } else if (type == "next" || type == "error" || type == "complete") {
      const auto payload_it = message.find("payload");
      // Forwarded with the message's payload, or with null when it has none.
      emit(type, payload_it != message.end() ? std::move(*payload_it) : json(nullptr));
      if (type == "complete") co_return false;  // dropped without a close frame
    }
    co_return true;
  }

  // The complete message, then a close frame without code; the server's answer is not awaited.
  Task<void> stop_and_close() {
    const std::string complete =
        websocket::client_frame(websocket::Opcode::Text, complete_message(subscription_id_));
    co_await write_bytes(complete);
    const std::string close = websocket::client_frame(websocket::Opcode::Close, "");
    co_await write_bytes(close);
  }

  // bytes must outlive the write. Callers pass a local that lives across the co_await. Errors are
  // returned, not thrown.
  Task<error_code> write_bytes(const std::string& bytes) {
    error_code ec;
    const asio::const_buffer buf(bytes.data(), bytes.size());
    if (tls_)
      co_await asio::async_write(*tls_, buf, asio::redirect_error(asio::use_awaitable, ec));
    else
      co_await asio::async_write(socket_, buf, asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
  }

  // Closes the TCP connection at once: no close frame, no TLS close_notify.
  void drop() {
    error_code ignored;
    socket_.close(ignored);
  }

  // Sends {"payload":…,"requestId":…,"type":…}. An exception from the shell is dropped.
  void emit(const std::string& type, json payload) {
    json event = json::object();
    event["payload"] = std::move(payload);
    event["requestId"] = in_.request_id;
    event["type"] = type;
    try {
      shell_.emit(kMessageEvent, event);
    } catch (...) {
    }
  }

  // Reaches the web views with the same type as a server "error" message, with payload {"message":
  // text}.
  void emit_failure(const std::string& text) {
    json payload = json::object();
    payload["message"] = text;
    emit("error", std::move(payload));
  }

  Runtime& runtime_;
  platform::Shell& shell_;
  SessionInputs in_;
  // Optional so that run can release the receiver when it ends.
  std::optional<StopReceiver> stop_;
  asio::strand<asio::any_io_executor> strand_;
  tcp::socket socket_;
  std::optional<asio::ssl::context> tls_context_;
  // Borrows socket_, so closing socket_ also ends the TLS stream.
  std::optional<asio::ssl::stream<tcp::socket&>> tls_;
  // Shared by the handshake reader and the frame reader, in that order.
  boost::beast::flat_buffer buffer_;
  websocket::MessageReader reader_;
  bool reading_ = false;
  // The read error that ended the stream, held until the buffered bytes are used up.
  std::optional<error_code> read_error_;
  std::optional<Pending> pending_;
  std::string subscription_id_;
  bool subscribed_ = false;
};

}  // namespace

// The coroutine's self argument is the only lasting reference, so the session is destroyed when
// run finishes.
void start_session(Runtime& runtime, platform::Shell& shell, SessionInputs inputs, StopReceiver stop) {
  auto session = std::make_shared<Session>(runtime, shell, std::move(inputs), std::move(stop));
  asio::co_spawn(session->strand(), session->run(session), asio::detached);
}

}  // namespace tolvek::graphql
