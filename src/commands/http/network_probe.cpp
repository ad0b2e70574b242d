#include "commands/http/network_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <mutex>
#include <utility>
#include <vector>

#include "util/unique_fd.h"
#include "util/url.h"

namespace tolvek::http {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms(Clock::time_point since) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Handshake signature schemes the probe offers, strongest first.
constexpr const char* kSignatureSchemes =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:"
    "rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";
constexpr const char* kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";

// One context for every probe: it holds only fixed settings (no roots, no
// client identity) and caches no sessions, so probes share nothing that matters.
asio::ssl::context* probe_context() {
  static asio::ssl::context* context = []() -> asio::ssl::context* {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) == 1 &&
              SSL_CTX_set_ciphersuites(ctx, kTls13Suites) == 1 && SSL_CTX_set_cipher_list(ctx, kTls12Suites) == 1 &&
              SSL_CTX_set1_groups_list(ctx, kGroups) == 1;
    if (!ok) {
      SSL_CTX_free(ctx);
      return nullptr;
    }
    // Every certificate is accepted: the probe only reports what the server shows.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Lives for the process; probes still running at exit hold references to it.
    return new asio::ssl::context(ctx);
  }();
  return context;
}

bool is_dns_name(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  char prev = '.';
  for (char c : host) {
    if (c == '.') {
      if (label == 0 || prev == '-') return false;
      label = 0;
    } else {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-' && c != '_') return false;
      if (c == '-' && label == 0) return false;
      if (++label > 63) return false;
    }
    prev = c;
  }
  return prev != '-';
}

SocketAddress to_socket_address(const tcp::endpoint& ep) {
  SocketAddress out;
  out.port = ep.port();
  out.v6 = ep.address().is_v6();
  char text[INET6_ADDRSTRLEN] = {};
  if (out.v6) {
    // Without the scope id: the standard form of the address alone.
    auto bytes = ep.address().to_v6().to_bytes();
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  } else {
    auto bytes = ep.address().to_v4().to_bytes();
    inet_ntop(AF_INET, bytes.data(), text, sizeof text);
  }
  out.ip = text;
  return out;
}

// The system resolver's first address for host and port. A name may wait on the
// network (run it on the blocking pool); an IP literal is only parsed.
struct FirstAddress {
  std::string host, port;
  bool literal = false;
  std::optional<tcp::endpoint> operator()() const {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (literal) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
    std::optional<tcp::endpoint> first;
    if (found->ai_addr && found->ai_addrlen <= sizeof(sockaddr_storage) &&
        (found->ai_family == AF_INET || found->ai_family == AF_INET6)) {
      tcp::endpoint ep;
      std::memcpy(ep.data(), found->ai_addr, found->ai_addrlen);
      first = ep;
    }
    freeaddrinfo(found);
    return first;
  }
};

std::optional<std::string> cipher_name(const SSL_CIPHER* cipher) {
  if (!cipher) return std::nullopt;
  const char* standard = SSL_CIPHER_standard_name(cipher);
  if (!standard) return std::nullopt;
  std::string name = standard;
  if (name.empty() || name == "(NONE)") return std::nullopt;
  // TLS 1.3 suites (0x13xx) carry the version in their name: TLS13_AES_128_GCM_SHA256.
  if ((SSL_CIPHER_get_protocol_id(cipher) >> 8) == 0x13 && name.starts_with("TLS_")) name = "TLS13_" + name.substr(4);
  return name;
}

std::optional<std::string> protocol_name(const SSL* ssl) {
  switch (SSL_version(ssl)) {
    case TLS1_2_VERSION:
      return "TLSv1.2";
    case TLS1_3_VERSION:
      return "TLSv1.3";
    default: {
      const char* v = SSL_get_version(ssl);
      if (!v || std::string_view(v) == "unknown") return std::nullopt;
      return std::string(v);
    }
  }
}

std::optional<PeerCertificateInfo> peer_certificate(const SSL* ssl) {
  X509* leaf = SSL_get0_peer_certificate(ssl);
  if (!leaf) return std::nullopt;
  unsigned char* der = nullptr;
  int len = i2d_X509(leaf, &der);
  if (len <= 0) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return format_peer_certificate(bytes);
}

// Connects a new socket to `ep`. A loopback or nearby server has usually accepted by the
// time connect() returns, so readiness is looked at once, and only a connect still under
// way takes the socket into the reactor to wait for it.
Task<bool> connect_to(UniqueFd& sock, const tcp::endpoint& ep) {
  sock = UniqueFd(::socket(ep.protocol().family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (sock.get() < 0) co_return false;
  if (::connect(sock.get(), ep.data(), static_cast<socklen_t>(ep.size())) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) co_return false;
    pollfd p{sock.get(), POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) {
      auto ex = co_await asio::this_coro::executor;
      tcp::socket waiter(ex);
      boost::system::error_code ec;
      const int fd = sock.release();
      waiter.assign(ep.protocol(), fd, ec);
      if (ec) {
        ::close(fd);
        co_return false;
      }
      auto writable = waiter.async_wait(tcp::socket::wait_write, asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(writable);
      if (ec) co_return false;
      sock = UniqueFd(waiter.release(ec));
      if (ec) co_return false;
    }
  }
  int err = 0;
  socklen_t len = sizeof err;
  co_return ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

std::optional<tcp::endpoint> local_address(int fd) {
  tcp::endpoint ep;
  socklen_t len = static_cast<socklen_t>(ep.capacity());
  if (::getsockname(fd, ep.data(), &len) != 0) return std::nullopt;
  ep.resize(len);
  if (ep.data()->sa_family != AF_INET && ep.data()->sa_family != AF_INET6) return std::nullopt;
  return ep;
}

// Handshake over the connected socket; fills the TLS fields or gives false.
Task<bool> tls_handshake(tcp::socket& socket, const url::Url& target, ProbeResult& result) {
  asio::ssl::context* context = probe_context();
  if (!context) co_return false;
  std::string host = target.host_for_connect();
  bool send_name = !target.host_is_ip();
  if (send_name && !is_dns_name(host)) co_return false;

  asio::ssl::stream<tcp::socket> tls(std::move(socket), *context);
  SSL* ssl = tls.native_handle();
  if (SSL_set1_sigalgs_list(ssl, kSignatureSchemes) != 1) co_return false;
  if (send_name) {
    if (host.back() == '.') host.pop_back();
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) co_return false;
  }

  boost::system::error_code ec;
  auto started = Clock::now();
  co_await tls.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  result.tlsMs = elapsed_ms(started);
  result.protocol = protocol_name(ssl);
  result.cipher = cipher_name(SSL_get_current_cipher(ssl));
  result.peerCertificate = peer_certificate(ssl);
  // Closed without close_notify: nothing but the handshake goes over this connection.
  tls.next_layer().close(ec);
  co_return true;
}

// Completion shared by the probe task and its waiters.
class ProbeState final : public ProbeHandle, public std::enable_shared_from_this<ProbeState> {
 public:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void probe_done() = 0;
  };

  void finish(std::optional<ProbeResult> result) {
    std::vector<std::weak_ptr<Waiter>> waiting;
    {
      std::lock_guard lock(m_);
      result_ = std::move(result);
      done_ = true;
      waiting.swap(waiters_);
    }
    for (auto& w : waiting)
      if (auto live = w.lock()) live->probe_done();
  }

  // Registers a waiter; false when the result is already there (nothing registered).
  bool add(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(m_);
    if (done_) return false;
    std::erase_if(waiters_, [](const std::weak_ptr<Waiter>& w) { return w.expired(); });
    waiters_.push_back(waiter);
    return true;
  }

  bool done() {
    std::lock_guard lock(m_);
    return done_;
  }

  std::optional<ProbeResult> current() {
    std::lock_guard lock(m_);
    return done_ ? result_ : std::nullopt;
  }

  Task<std::optional<ProbeResult>> wait(std::chrono::milliseconds limit) override;

 private:
  std::mutex m_;
  bool done_ = false;
  std::optional<ProbeResult> result_;
  std::vector<std::weak_ptr<Waiter>> waiters_;
};

// One wait: resumed once, by the probe's completion or by its timer, whichever comes first.
// The timer belongs to the waiting side: it is armed before the waiter is registered and
// cancelled only on the waiting coroutine's executor, so it is never used from two threads.
template <class Handler>
class TimedWaiter final : public ProbeState::Waiter, public std::enable_shared_from_this<TimedWaiter<Handler>> {
 public:
  TimedWaiter(Handler handler, const asio::any_io_executor& ex) : handler_(std::move(handler)), timer_(ex) {}

  void start(std::chrono::milliseconds limit) {
    timer_.expires_after(limit);
    timer_.async_wait([self = this->shared_from_this()](const boost::system::error_code&) {
      if (!self->fired_.exchange(true)) std::move(self->handler_)();
    });
  }

  // From the probe's thread, or at once when the probe ended while the wait was being set up.
  void probe_done() override {
    if (fired_.exchange(true)) return;
    auto ex = asio::get_associated_executor(handler_);
    asio::post(ex, [self = this->shared_from_this()]() mutable {
      self->timer_.cancel();
      std::move(self->handler_)();
    });
  }

 private:
  Handler handler_;
  asio::steady_timer timer_;
  std::atomic<bool> fired_{false};
};

auto wait_for_probe(std::shared_ptr<ProbeState> state, std::chrono::milliseconds limit) {
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [](auto handler, std::shared_ptr<ProbeState> state, std::chrono::milliseconds limit) {
        using H = decltype(handler);
        auto ex = asio::get_associated_executor(handler);
        auto waiter = std::make_shared<TimedWaiter<H>>(std::move(handler), ex);
        waiter->start(limit);
        if (!state->add(waiter)) waiter->probe_done();
      },
      asio::use_awaitable, std::move(state), limit);
}

Task<std::optional<ProbeResult>> ProbeState::wait(std::chrono::milliseconds limit) {
  auto self = shared_from_this();
  // A probe that has already ended needs no timer.
  if (!self->done()) {
    auto waiting = wait_for_probe(self, limit);
    co_await std::move(waiting);
  }
  co_return self->current();
}

Task<std::optional<ProbeResult>> probe_steps(Runtime& rt, std::string url_text) {
  auto parsed = url::try_parse(url_text);
  if (!parsed) co_return std::nullopt;
  const url::Url& target = *parsed;
  bool tls = target.scheme == "https";
  if (!target.host || target.host->empty()) co_return std::nullopt;
  std::uint16_t port = target.port ? *target.port : (tls ? 443 : 80);

  ProbeResult result;
  auto lookup_started = Clock::now();
  FirstAddress resolve{target.host_for_connect(), std::to_string(port), target.host_is_ip()};
  std::optional<tcp::endpoint> first;
  if (resolve.literal) {
    first = resolve();
  } else {
    auto lookup = run_blocking(rt, std::move(resolve));
    first = co_await std::move(lookup);
  }
  result.dnsMs = elapsed_ms(lookup_started);
  if (!first) co_return std::nullopt;

  UniqueFd sock;
  auto connect_started = Clock::now();
  bool connected = co_await connect_to(sock, *first);
  if (!connected) co_return std::nullopt;
  result.tcpMs = elapsed_ms(connect_started);
  result.remote = to_socket_address(*first);
  if (auto local = local_address(sock.get())) result.local = to_socket_address(*local);

  if (!tls) co_return result;  // closed with `sock`
  auto ex = co_await asio::this_coro::executor;
  tcp::socket socket(ex);
  boost::system::error_code ec;
  const int fd = sock.release();
  socket.assign(first->protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    co_return std::nullopt;
  }
  bool shook = co_await tls_handshake(socket, target, result);
  if (!shook) co_return std::nullopt;
  co_return result;
}

bool names_tls(std::string_view url_text) {
  constexpr std::string_view https = "https:";
  if (url_text.size() < https.size()) return false;
  for (std::size_t i = 0; i < https.size(); ++i)
    if ((url_text[i] | 0x20) != https[i]) return false;
  return true;
}

}  // namespace

Task<std::optional<ProbeResult>> run_network_probe(Runtime& rt, std::string url_text) {
  try {
    auto steps = probe_steps(rt, std::move(url_text));
    co_return co_await std::move(steps);
  } catch (...) {
    co_return std::nullopt;
  }
}

std::shared_ptr<ProbeHandle> start_network_probe(Runtime& rt, std::string url_text, asio::any_io_executor near) {
  auto state = std::make_shared<ProbeState>();
  asio::any_io_executor ex = near;
  if (!near || names_tls(url_text)) {
    ex = rt.executor();
    if (near && ex == near) ex = rt.executor();  // workers are taken in turn: the next one is another
  }
  // Posted, not started here: co_spawn would run the probe on the caller's thread up to
  // its first wait, and a loopback connect never waits, so the request would go out only
  // after the whole probe.
  auto launch = [&rt, ex, state, url_text = std::move(url_text)]() mutable {
    asio::co_spawn(ex, run_network_probe(rt, std::move(url_text)),
                   [state](std::exception_ptr, std::optional<ProbeResult> result) {
                     state->finish(std::move(result));
                   });
  };
  asio::post(ex, std::move(launch));
  return state;
}

}  // namespace tolvek::http
