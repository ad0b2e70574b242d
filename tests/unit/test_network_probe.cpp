// The probe against real loopback servers: openssl s_server pinned to a version
// and suite, plain TCP listeners, and a raw listener that records the ClientHello.
#include "commands/http/network_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commands/http/tls_details.h"
#include "support/listener.h"
#include "util/json.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tolvek::Runtime;
using tolvek::http::ProbeResult;

namespace {

// Per-process folder for certificate files. SetUpTestSuite creates it and TearDownTestSuite
// removes it.
fs::path g_dir;

// Discards all output and asserts exit status 0. A fatal assertion here returns only from this
// helper.
void run_ok(const std::string& command) {
  std::string line = command + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// A server certificate and key made by the openssl tool.
struct Identity {
  std::string cert, key;
};

// Makes a self-signed certificate and key valid for 30 days with a fixed serial, which
// SelfSignedCertificateIsReportedInFull expects back in lowercase hex. key_args is passed straight
// to -newkey.
Identity make_identity(const std::string& name, const std::string& key_args, const std::string& subject,
                       const std::string& san) {
  Identity id{(g_dir / (name + ".crt")).string(), (g_dir / (name + ".key")).string()};
  run_ok("openssl req -x509 -nodes -newkey " + key_args + " -keyout " + id.key + " -out " + id.cert +
         " -days 30 -subj '" + subject + "' -addext 'subjectAltName=" + san + "' -set_serial 0x0A1B2C3D4E5F");
  return id;
}

// Binding ::1 on any port shows whether IPv6 loopback exists, which decides whether the IPv6 cases
// run.
bool ipv6_loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A listening socket on loopback (port 0 = any free port).
int listen_on(int family, std::uint16_t* port) {
  // Binds to the family's loopback address with a backlog of 16. It returns -1 if binding or
  // listening fails, and otherwise reports the chosen port through port.
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len;
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  // A bind to port 0 lets the kernel pick the port, so the real port is read back here.
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

// The port is free only at the moment it is closed, which is why SServer retries.
std::uint16_t free_port(int family = AF_INET) {
  std::uint16_t port = 0;
  int fd = listen_on(family, &port);
  close(fd);
  return port;
}

// openssl s_server for the life of the object.
class SServer {
 public:
  // Each attempt stops any earlier child, picks a port, and starts openssl on it. ready_ ends the
  // loop, after at most five attempts.
  SServer(const Identity& id, std::vector<std::string> extra, int family = AF_INET) {
    // A port picked free can be taken by another test's server before openssl binds it: then openssl
    // exits, and another port is tried.
    for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
      stop();
      port_ = free_port(family);
      std::string host = family == AF_INET6 ? "[::1]" : "127.0.0.1";
      std::vector<std::string> args = {"openssl", "s_server", "-accept", host + ":" + std::to_string(port_),
                                       "-cert",   id.cert,    "-key",    id.key, "-www", "-quiet"};
      args.insert(args.end(), extra.begin(), extra.end());
      // The child sends stdin, stdout and stderr to /dev/null and replaces itself with openssl.
      // _exit(127) ends it if exec fails, without running the test binary's exit handlers.
      pid_ = fork();
      if (pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("openssl", argv.data());
        _exit(127);
      }
      // Takes the result of wait_for_own_listener for this child and port, within 5 seconds; true
      // ends the retry loop.
      ready_ = tolvek::testing::wait_for_own_listener(pid_, port_, 5s);
    }
  }
  ~SServer() { stop(); }
  bool ready() const { return ready_; }
  // The host is the caller's choice, so the same server can be reached by IP or by name.
  std::string url(const std::string& host) const { return "https://" + host + ":" + std::to_string(port_); }
  std::uint16_t port() const { return port_; }

 private:
  // SIGTERM, then waitpid reaps the child. The reset pid makes a second call do nothing.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Accepts one connection, keeps what the client sent first (a whole TLS record
// when it looks like one), then answers `reply` and closes, or holds the
// connection open until release().
class RawServer {
 public:
  // The listener is opened before the thread starts. serve() accepts exactly one connection.
  explicit RawServer(int family = AF_INET, std::string reply = "", bool hold = false)
      : reply_(std::move(reply)), hold_(hold) {
    fd_ = listen_on(family, &port_);
    thread_ = std::thread([this] { serve(); });
  }
  // release() lets a holding serve() finish. shutdown on the listening socket makes an accept()
  // that is still waiting return, so join() cannot block forever.
  ~RawServer() {
    release();
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  void release() { released_ = true; }
  // Waits up to 20 seconds for serve() to record the data; "<no connection>" marks a timeout.
  std::string received() {
    if (done_.wait_for(20s) != std::future_status::ready) return "<no connection>";
    return received_;
  }
  // The client's port as the server saw it, compared with the probe's reported local port.
  std::uint16_t peer_port() {
    if (done_.wait_for(20s) != std::future_status::ready) return 0;
    return peer_port_;
  }
  // While held: whether the client still has its end open.
  bool client_open() {
    if (done_.wait_for(20s) != std::future_status::ready) return false;
    char b;
    ssize_t n = recv(client_.load(), &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  void serve() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int c = accept(fd_, reinterpret_cast<sockaddr*>(&peer), &len);
    // A failed accept still fulfils the promise, so waiters return at once with empty results.
    if (c < 0) {
      ready_.set_value();
      return;
    }
    peer_port_ = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    // A 200 ms receive timeout. The loop stops after ten timed-out reads in all, since idle is
    // never reset.
    timeval tv{0, 200000};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buf[4096];
    for (int idle = 0; idle < 10;) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n > 0) {
        data.append(buf, static_cast<std::size_t>(n));
        // A first byte of 0x16 is taken as the start of a TLS record. Bytes 3 and 4 give its
        // big-endian length, and reading stops once header and body are in; lengths 0x01 0x00 give
        // want = 5 + 256 = 261.
        if (data.size() >= 5 && static_cast<unsigned char>(data[0]) == 0x16) {
          std::size_t want = 5 + ((static_cast<unsigned char>(data[3]) << 8) | static_cast<unsigned char>(data[4]));
          if (data.size() >= want) break;
        }
      } else if (n == 0) {
        break;
      } else {
        ++idle;
      }
    }
    // received_ and client_ are set before the promise is fulfilled, so readers that waited on
    // done_ see them.
    received_ = data;
    client_ = c;
    ready_.set_value();
    while (hold_ && !released_) std::this_thread::sleep_for(5ms);
    // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
    // process.
    if (!reply_.empty()) send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(c);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0, peer_port_ = 0;
  std::string reply_;
  bool hold_;
  std::atomic<bool> released_{false};
  std::atomic<int> client_{-1};
  std::promise<void> ready_;
  // Declared after ready_, so the promise exists when this initializer runs. Shared, so that
  // several accessors can each wait on it.
  std::shared_future<void> done_ = ready_.get_future().share();
  std::string received_;
  std::thread thread_;
};

class Probe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps concurrent test processes from sharing certificate files.
    g_dir = fs::temp_directory_path() / ("tolvek-probe-" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    // The rsa identity's names and addresses cover every host the tests use. named_ carries only
    // DNS:localhost for the server-name test.
    rsa_ = make_identity("rsa", "rsa:2048", "/CN=probe.test/O=Probe Org/C=SE",
                         "DNS:probe.test,DNS:localhost,IP:127.0.0.1,IP:::1");
    ecdsa_ = make_identity("ecdsa", "ec -pkeyopt ec_paramgen_curve:P-256", "/CN=ecdsa.test", "DNS:ecdsa.test");
    ed25519_ = make_identity("ed25519", "ed25519", "/CN=ed25519.test", "DNS:ed25519.test");
    named_ = make_identity("named", "rsa:2048", "/CN=named.test", "DNS:localhost");
  }
  static void TearDownTestSuite() { fs::remove_all(g_dir); }

  // Runs the probe coroutine on the runtime and waits up to 20 seconds. A timeout records a
  // failure and gives nullopt; otherwise the probe's own result is returned, where nullopt means
  // the probe failed.
  std::optional<ProbeResult> probe(const std::string& url) {
    auto fut = asio::co_spawn(rt_.executor(), tolvek::http::run_network_probe(rt_, url), asio::use_future);
    if (fut.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "probe did not finish: " << url;
      return std::nullopt;
    }
    return fut.get();
  }

  // No timeout of its own: handle.wait bounds the wait by limit.
  std::optional<ProbeResult> wait_on(tolvek::http::ProbeHandle& handle, std::chrono::milliseconds limit) {
    auto fut = asio::co_spawn(rt_.executor(), handle.wait(limit), asio::use_future);
    return fut.get();
  }

  static inline Identity rsa_, ecdsa_, ed25519_, named_;
  Runtime rt_{2, 4};
};

// A plain http probe against each available family must report addresses and timings but nothing
// about TLS.
TEST_F(Probe, PlainTcpGivesAddressesAndTimingsOnly) {
  for (int family : {AF_INET, AF_INET6}) {
    if (family == AF_INET6 && !ipv6_loopback()) continue;
    RawServer server(family);
    std::string host = family == AF_INET6 ? "[::1]" : "127.0.0.1";
    auto r = probe("http://" + host + ":" + std::to_string(server.port()) + "/path?q=1");
    ASSERT_TRUE(r) << host;
    EXPECT_FALSE(r->tlsMs);
    EXPECT_FALSE(r->protocol);
    EXPECT_FALSE(r->cipher);
    EXPECT_FALSE(r->peerCertificate);
    std::string ip = family == AF_INET6 ? "::1" : "127.0.0.1";
    EXPECT_EQ(r->remote.ip, ip);
    EXPECT_EQ(r->remote.port, server.port());
    EXPECT_EQ(r->remote.v6, family == AF_INET6);
    ASSERT_TRUE(r->local);
    EXPECT_EQ(r->local->ip, ip);
    EXPECT_EQ(r->local->v6, family == AF_INET6);
    // The probe's local port must match the peer port the server accepted.
    EXPECT_EQ(r->local->port, server.peer_port());
    // Nothing is sent over a plain probe.
    EXPECT_EQ(server.received(), "");
  }
}

TEST_F(Probe, AConnectStillUnderWayIsWaitedFor) {
  // A listener whose accept queue is full drops the probe's first SYN, so its connect is
  // still under way when connect() returns; it completes once the queue has room again.
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // A backlog of 0, which the filler connection below fills.
  ASSERT_EQ(listen(lfd, 0), 0);
  socklen_t len = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::uint16_t port = ntohs(a.sin_port);
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  auto fut = asio::co_spawn(rt_.executor(), tolvek::http::run_network_probe(rt_, "http://127.0.0.1:" + std::to_string(port)),
                            asio::use_future);
  // Gives the probe time to send its SYN, which is dropped, before room is made.
  std::this_thread::sleep_for(300ms);
  // Taking the filler's connection off the queue makes room, so the probe's retried SYN can
  // complete.
  int first = accept(lfd, nullptr, nullptr);
  ASSERT_EQ(fut.wait_for(20s), std::future_status::ready);
  auto r = fut.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->remote.ip, "127.0.0.1");
  EXPECT_EQ(r->remote.port, port);
  ASSERT_TRUE(r->local);
  EXPECT_EQ(r->local->ip, "127.0.0.1");
  close(first);
  close(filler);
  close(lfd);
}

// A non-http scheme with an explicit port still gets a plain TCP probe.
TEST_F(Probe, OtherSchemesProbeTcpOnTheirExplicitPort) {
  RawServer server;
  auto r = probe("ws://127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->tlsMs);
  EXPECT_EQ(r->remote.port, server.port());
}

TEST_F(Probe, FailuresGiveNothing) {
  // Free at this moment with nothing listening, so connections to it are refused.
  std::uint16_t closed = free_port();
  // Answers the ClientHello with HTTP text, so the handshake fails.
  RawServer garbage(AF_INET, "HTTP/1.1 400 Bad Request\r\n\r\n");
  for (const std::string& url : std::vector<std::string>{
           "not a url",
           "",
           "mailto:someone@example.com",                                  // no host
           "file:///etc/hosts",                                           // empty host
           "http://127.0.0.1:" + std::to_string(closed) + "/",            // refused
           "https://127.0.0.1:" + std::to_string(closed) + "/",           // refused before any TLS
           "https://127.0.0.1:" + std::to_string(garbage.port()) + "/",   // not TLS
           "http://nothing.invalid:" + std::to_string(closed) + "/",      // no such name
       }) {
    EXPECT_FALSE(probe(url)) << url;
  }
}

struct TlsCase {
  const char* label;
  Identity* id;
  std::vector<std::string> server_args;
  const char* protocol;
  const char* cipher;
};

// Each server is pinned to one version and one suite; the expected strings are the names the probe
// reports.
TEST_F(Probe, TlsVersionAndSuiteNames) {
  TlsCase cases[] = {
      {"1.2 rsa aes128", &rsa_, {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "TLSv1.2",
       "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
      {"1.2 rsa chacha", &rsa_, {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, "TLSv1.2",
       "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
      {"1.2 ecdsa aes256", &ecdsa_, {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"}, "TLSv1.2",
       "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
      {"1.3 aes128", &rsa_, {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"}, "TLSv1.3",
       "TLS13_AES_128_GCM_SHA256"},
      {"1.3 aes256", &ecdsa_, {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"}, "TLSv1.3",
       "TLS13_AES_256_GCM_SHA384"},
      {"1.3 chacha ed25519", &ed25519_, {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, "TLSv1.3",
       "TLS13_CHACHA20_POLY1305_SHA256"},
  };
  for (auto& c : cases) {
    // A new server for each case, stopped at the end of the iteration.
    SServer server(*c.id, c.server_args);
    ASSERT_TRUE(server.ready()) << c.label;
    auto r = probe(server.url("127.0.0.1") + "/ignored?x");
    ASSERT_TRUE(r) << c.label;
    EXPECT_TRUE(r->tlsMs) << c.label;
    EXPECT_EQ(r->protocol, std::optional<std::string>(c.protocol)) << c.label;
    EXPECT_EQ(r->cipher, std::optional<std::string>(c.cipher)) << c.label;
    EXPECT_TRUE(r->peerCertificate) << c.label;
    EXPECT_EQ(r->remote.ip, "127.0.0.1");
    EXPECT_EQ(r->remote.port, server.port());
    EXPECT_TRUE(r->local);
  }
}

// The server allows only a suite the probe does not offer, so the handshake and the probe fail.
TEST_F(Probe, SuitesOutsideTheOfferedSetFail) {
  SServer server(rsa_, {"-tls1_2", "-cipher", "AES128-SHA256"});
  ASSERT_TRUE(server.ready());
  EXPECT_FALSE(probe(server.url("127.0.0.1")));
}

TEST_F(Probe, SelfSignedCertificateIsReportedInFull) {
  SServer server(rsa_, {"-tls1_3"});
  ASSERT_TRUE(server.ready());
  auto r = probe(server.url("127.0.0.1"));
  ASSERT_TRUE(r && r->peerCertificate);
  const auto& cert = *r->peerCertificate;
  EXPECT_EQ(cert.subject.commonName, std::optional<std::string>("probe.test"));
  EXPECT_EQ(cert.subject.organization, std::optional<std::string>("Probe Org"));
  EXPECT_EQ(cert.subject.country, std::optional<std::string>("SE"));
  EXPECT_FALSE(cert.subject.locality);
  EXPECT_EQ(cert.issuer.commonName, std::optional<std::string>("probe.test"));
  EXPECT_EQ(cert.subjectAlternativeNames,
            std::optional<std::string>("DNS:probe.test, DNS:localhost, IP:127.0.0.1"));
  // The serial set by make_identity, in lowercase hex with its leading zero kept.
  EXPECT_EQ(cert.serialNumber, std::optional<std::string>("0a1b2c3d4e5f"));
  ASSERT_TRUE(cert.fingerprint);
  EXPECT_EQ(cert.fingerprint->size(), 95u);

  // The same certificate read from its file gives the same fields.
  std::string der_path = (g_dir / "rsa.der").string();
  run_ok("openssl x509 -in " + rsa_.cert + " -outform DER -out " + der_path);
  std::ifstream in(der_path, std::ios::binary);
  std::string der{std::istreambuf_iterator<char>(in), {}};
  auto from_file = tolvek::http::format_peer_certificate(der);
  ASSERT_TRUE(from_file);
  EXPECT_EQ(tolvek::http::peer_certificate_json(*from_file), tolvek::http::peer_certificate_json(cert));
}

TEST_F(Probe, ServerNameOnlyForNames) {
  // s_server answers with the second identity only when the client names "localhost".
  SServer server(rsa_, {"-tls1_2", "-servername", "localhost", "-cert2", named_.cert, "-key2", named_.key});
  ASSERT_TRUE(server.ready());
  auto by_ip = probe(server.url("127.0.0.1"));
  ASSERT_TRUE(by_ip && by_ip->peerCertificate);
  EXPECT_EQ(by_ip->peerCertificate->subject.commonName, std::optional<std::string>("probe.test"));

  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  // Skips when localhost does not resolve to IPv4 first, since the server listens only on
  // 127.0.0.1.
  ASSERT_EQ(getaddrinfo("localhost", "443", &hints, &found), 0);
  bool localhost_is_v4 = found->ai_family == AF_INET;
  freeaddrinfo(found);
  if (!localhost_is_v4) GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 first here";
  auto by_name = probe(server.url("localhost"));
  ASSERT_TRUE(by_name && by_name->peerCertificate);
  EXPECT_EQ(by_name->peerCertificate->subject.commonName, std::optional<std::string>("named.test"));
}

TEST_F(Probe, Ipv6Literal) {
  if (!ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback";
  SServer server(rsa_, {"-tls1_3"}, AF_INET6);
  ASSERT_TRUE(server.ready());
  auto r = probe(server.url("[::1]"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->protocol, std::optional<std::string>("TLSv1.3"));
  EXPECT_EQ(r->remote.ip, "::1");
  EXPECT_TRUE(r->remote.v6);
  ASSERT_TRUE(r->local);
  EXPECT_EQ(r->local->ip, "::1");
  auto network = tolvek::http::build_connection_info(*r, server.url("[::1]"), true);
  // The remote address becomes an object with the address, the family name "IPv6" and the numeric
  // port.
  EXPECT_EQ(network["addresses"]["remote"],
            (tolvek::json{{"address", "::1"}, {"family", "IPv6"}, {"port", server.port()}}));
}

// The ClientHello the probe sends, split into what the tests look at.
struct Hello {
  // Suites in the order offered; extension bodies keyed by type, a repeated type keeping the last
  // body.
  std::vector<std::uint16_t> suites;
  std::map<std::uint16_t, std::string> extensions;
};

// Reads a big-endian 16-bit value at the given offset.
std::uint16_t be16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}

// Returns nullopt unless the data starts with a record of type 0x16 carrying message type 1.
// Offset 9 skips the 5-byte record header and the 4-byte message header, and the version and
// random bring it to 43; nullopt also comes back if the extensions block runs past the data.
std::optional<Hello> parse_hello(const std::string& rec) {
  if (rec.size() < 9 || rec[0] != 0x16 || rec[5] != 0x01) return std::nullopt;
  std::size_t p = 9 + 2 + 32;  // record header, handshake header, version, random
  if (p >= rec.size()) return std::nullopt;
  p += 1 + static_cast<unsigned char>(rec[p]);  // session id
  Hello h;
  std::size_t n = be16(rec, p);
  p += 2;
  for (std::size_t i = 0; i < n; i += 2) h.suites.push_back(be16(rec, p + i));
  p += n;
  p += 1 + static_cast<unsigned char>(rec[p]);  // compression methods
  // The end of the extensions block comes from its 2-byte length.
  std::size_t end = p + 2 + be16(rec, p);
  p += 2;
  if (end > rec.size()) return std::nullopt;
  // Each extension is a 2-byte type, a 2-byte length and then the body.
  while (p + 4 <= end) {
    std::uint16_t type = be16(rec, p), len = be16(rec, p + 2);
    h.extensions[type] = rec.substr(p + 4, len);
    p += 4 + len;
  }
  return h;
}

// Reads 16-bit values after skipping a length prefix of skip bytes; a trailing odd byte is
// ignored.
std::vector<std::uint16_t> list16(const std::string& body, std::size_t skip) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = skip; i + 1 < body.size(); i += 2) out.push_back(be16(body, i));
  return out;
}

// The server closes without answering, so the probe fails, but its ClientHello is recorded.
TEST_F(Probe, ClientHelloOffers) {
  RawServer server;
  EXPECT_FALSE(probe("https://127.0.0.1:" + std::to_string(server.port())));
  auto hello = parse_hello(server.received());
  ASSERT_TRUE(hello);

  std::vector<std::uint16_t> suites;
  for (auto s : hello->suites)
    if (s != 0x00ff) suites.push_back(s);  // renegotiation signalling value
  EXPECT_EQ(suites, (std::vector<std::uint16_t>{0x1302, 0x1301, 0x1303, 0xc02c, 0xc02b, 0xcca9, 0xc030, 0xc02f,
                                                0xcca8}));
  // The lists are compared in exact order, as the probe offers them.
  EXPECT_EQ(list16(hello->extensions[0x000d], 2),
            (std::vector<std::uint16_t>{0x0503, 0x0403, 0x0807, 0x0806, 0x0805, 0x0804, 0x0601, 0x0501, 0x0401}));
  EXPECT_EQ(list16(hello->extensions[0x000a], 2), (std::vector<std::uint16_t>{0x001d, 0x0017, 0x0018}));
  std::string versions = hello->extensions[0x002b];
  // This body's list has a one-byte length prefix, so only one byte is skipped.
  EXPECT_EQ(list16(versions, 1), (std::vector<std::uint16_t>{0x0304, 0x0303}));
  EXPECT_FALSE(hello->extensions.count(0x0010)) << "ALPN offered";
  EXPECT_FALSE(hello->extensions.count(0x0000)) << "server name sent for an IP literal";
  EXPECT_FALSE(hello->extensions.count(0x0023)) << "session ticket offered";
}

// The server listens on the family localhost resolves to first, so the probe connects to it.
TEST_F(Probe, ClientHelloNamesDomainHosts) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  ASSERT_EQ(getaddrinfo("localhost", "443", &hints, &found), 0);
  int family = found->ai_family;
  freeaddrinfo(found);
  RawServer server(family);
  // A mixed-case host checks that the name sent is the lower-case form.
  EXPECT_FALSE(probe("https://LocalHost:" + std::to_string(server.port()) + "/"));
  auto hello = parse_hello(server.received());
  ASSERT_TRUE(hello);
  ASSERT_TRUE(hello->extensions.count(0x0000));
  const std::string& sni = hello->extensions[0x0000];
  // list length, name type 0, name length, name: the parser's lower-case form.
  ASSERT_GE(sni.size(), 5u);
  // Byte 2 is the name type, which must be 0.
  EXPECT_EQ(sni[2], 0);
  // substr(5) skips the 2-byte list length, the type byte and the 2-byte name length.
  EXPECT_EQ(sni.substr(5), "localhost");
  EXPECT_FALSE(hello->extensions.count(0x0010));
}

TEST_F(Probe, HandleWaitsAtMostItsLimitAndNeverStopsTheProbe) {
  // Records the ClientHello and then holds the connection silently until released.
  RawServer silent(AF_INET, "", /*hold=*/true);
  auto handle = tolvek::http::start_network_probe(rt_, "https://127.0.0.1:" + std::to_string(silent.port()));
  // The handshake cannot finish, so a 100 ms wait gives nothing.
  EXPECT_FALSE(wait_on(*handle, 100ms));
  EXPECT_FALSE(silent.received().empty());
  // The client end is still open after the wait expired, so the probe is still running.
  EXPECT_TRUE(silent.client_open()) << "the probe was stopped by the wait";
  EXPECT_FALSE(wait_on(*handle, 50ms));
  // Lets the server close, so the held probe can end.
  silent.release();

  // A finished probe answers every later wait, also one with no time at all.
  RawServer plain;
  auto ok = tolvek::http::start_network_probe(rt_, "http://127.0.0.1:" + std::to_string(plain.port()));
  // Both waits return the same finished result, shown by the identical local port.
  auto first = wait_on(*ok, 20s);
  ASSERT_TRUE(first);
  auto again = wait_on(*ok, 0ms);
  ASSERT_TRUE(again && again->local && first->local);
  EXPECT_EQ(again->local->port, first->local->port);
  EXPECT_EQ(again->remote.port, plain.port());
}

}  // namespace
