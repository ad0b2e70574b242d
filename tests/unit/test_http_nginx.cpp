// send_request against loopback nginx: TLS verification and extra roots, client
// certificates, HTTP/2, gzip and brotli, the 10 MiB boundary and the artifact store.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/artifacts/store.h"
#include "http/support/http_servers.h"
#include "support/listener.h"
#include "support/test_app.h"

namespace tolvek::http {
namespace {

using testing::TestApp;
namespace th = testing::http;

// Bodies of exactly this many bytes (10 * 1024 * 1024) still come back inline; one byte more sends
// them to the artifact store.
constexpr std::size_t kLimit = 10485760;

// The digest goes into a 32-byte buffer and n receives its length, so n is 32 for SHA-256. Each
// byte becomes two lowercase hex digits, high nibble first: 0xa7 gives "a7", for 64 characters in
// all. The tests compare this with the artifactId the store reports.
std::string sha256_hex(const std::string& bytes) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
  return out;
}

// The same n always yields the same letters, so a body built here matches the one nginx serves
// from the cached file. The i / 1000 term shifts the 26-letter cycle every 1000 bytes. For
// example, i = 0 gives 'a', i = 1 gives 'h', and i = 1000 gives (7000 + 1) % 26 = 7, which is 'h'.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  return s;
}

// The entry's id is "c-" plus the domain. Keys in fields are copied over the defaults, so a field
// named id or domain would replace them.
json entry(const std::string& domain, json fields) {
  json e = {{"id", "c-" + domain}, {"domain", domain}};
  for (auto it = fields.begin(); it != fields.end(); ++it) e[it.key()] = it.value();
  return e;
}

class HttpNginx : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the servers and the large files are shared by every test.
  // XDG_DATA_HOME points at a fresh temporary folder; the test at the end of the file relies on
  // this variable to choose where artifacts may be written.
  static void SetUpTestSuite() {
    nginx_ = new th::Nginx;
    raw_ = new th::RawServer;
    data_ = new std::string(th::make_temp_dir("tolvek-data"));
    ::setenv("XDG_DATA_HOME", data_->c_str(), 1);
    const std::string& w = nginx_->www;
    ::mkdir((w + "/gz").c_str(), 0755);
    ::mkdir((w + "/br").c_str(), 0755);
    // The same 50000-byte text is placed in both the gz and br folders. The decoding test expects
    // gzip encoding from the first folder and br from the second.
    text_ = new std::string(pattern(50000));
    th::write_file(w + "/gz/text.txt", *text_);
    th::write_file(w + "/br/text.txt", *text_);
    // The large bodies are made once per build folder; nginx follows the links.
    const std::string exact = th::cached_file("exact.txt", [] { return pattern(kLimit); });
    // One byte past the limit, so it must take the artifact path.
    const std::string over = th::cached_file("over.txt", [] { return pattern(kLimit + 1); });
    // Three links share the over-limit file, so the plain, binary and gz routes must all produce
    // the same artifact hash. A symlink that fails, for example because the link already exists,
    // stops the set-up.
    for (const auto& [link, target] : {std::pair{"/exact.txt", exact}, {"/over.txt", over}, {"/over.bin", over},
                                       {"/gz/over.txt", over}})
      ASSERT_EQ(::symlink(target.c_str(), (w + link).c_str()), 0);
    // The explicit length of 10 keeps the two trailing NUL bytes; building the string from the
    // pointer alone would stop at the first NUL.
    th::write_file(w + "/tiny.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  }
  // Pointers that set-up never assigned are still null, so deleting them does nothing and the
  // folder removal is skipped.
  static void TearDownTestSuite() {
    // Set-up may have stopped part way (a server that did not start).
    delete raw_;
    delete nginx_;
    if (data_) th::run_program({"rm", "-rf", *data_});
  }

  // When the call is not resolved, the failure is recorded with the reply text and null JSON is
  // returned. The checks that follow then fail on that value instead of the test aborting.
  json send(const std::string& url, json extra = json::object(), const std::string& method = "GET") {
    auto r = app_.call("send_request", th::payload(method, url, std::move(extra)));
    EXPECT_TRUE(r.resolved) << r.text;
    return r.resolved ? r.value() : json();
  }
  // An entry that makes the test CA trusted for localhost.
  static json trust() { return entry("localhost", {{"caPath", th::pki().ca}}); }
  std::string tls_url(const std::string& path) const { return nginx_->tls(path); }

  // The static members are shared by all tests, while app_ is created anew for each test.
  static th::Nginx* nginx_;
  static th::RawServer* raw_;
  static std::string *data_, *text_;
  TestApp app_;
};
th::Nginx* HttpNginx::nginx_ = nullptr;
th::RawServer* HttpNginx::raw_ = nullptr;
std::string* HttpNginx::data_ = nullptr;
std::string* HttpNginx::text_ = nullptr;

// With no extra roots, the test CA is unknown to the client, so the handshake fails. The error
// comes back as a value with the "ssl: " cause, not as a rejected call.
TEST_F(HttpNginx, UntrustedServerFailsWithVerification) {
  const std::string url = tls_url("/hello");
  json r = send(url, {{"requestId", "v"}});
  EXPECT_EQ(r, (json{{"cause", "ssl: SSL certificate problem: unable to get local issuer certificate"},
                     {"error", "error sending request for url (" + url + ")"},
                     {"ok", false},
                     {"requestId", "v"}}));
}

TEST_F(HttpNginx, ExtraRootsMakeTheServerTrusted) {
  json r = send(tls_url("/hello"), {{"clientCertificates", {trust()}}});
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["body"], "hello");
  EXPECT_EQ(r["protocolVersion"], "h2");
  // The expected header size is the status line plus one "name: value\r\n" per header plus the
  // closing "\r\n". The status line here is 15 bytes, so the count starts at 17, and a header
  // "server: nginx" adds 6 + 2 + 5 + 2 = 15.
  const std::string status_line = "HTTP/2 200 OK\r\n";
  std::size_t header_bytes = status_line.size() + 2;
  for (auto it = r["headers"].begin(); it != r["headers"].end(); ++it)
    header_bytes += it.key().size() + 2 + it->get<std::string>().size() + 2;
  EXPECT_EQ(r["sizes"]["response"]["headers"], header_bytes);
  const json& tls = r["network"]["tls"];
  EXPECT_EQ(tls["authorized"], true);
  EXPECT_EQ(tls["authorizationError"], nullptr);
  EXPECT_EQ(tls["reused"], false);
  EXPECT_EQ(tls["ephemeralKeyInfo"], json::object());
  EXPECT_EQ(tls["protocol"], "TLSv1.3");
  EXPECT_EQ(tls["cipher"]["version"], "TLSv1/SSLv3");
  EXPECT_EQ(tls["peerCertificate"]["subject"]["commonName"], "localhost");
  EXPECT_EQ(tls["peerCertificate"]["issuer"]["commonName"], "Tolvek Test CA");
  // A verified handshake reports a TLS timing phase.
  EXPECT_TRUE(r["timing"].contains("tlsMs"));
  // An entry for another host adds nothing.
  EXPECT_EQ(send(tls_url("/hello"), {{"clientCertificates", {entry("example.com", {{"caPath", th::pki().ca}})}}})["ok"],
            false);
}

// The loop covers the self-signed, expired and CA-signed servers. Each of them answers with a 200
// status but reports authorized as false and gives the fixed error text.
TEST_F(HttpNginx, VerificationOffAcceptsAnyCertificate) {
  for (int port : {nginx_->self_port, nginx_->expired_port, nginx_->tls_port}) {
    json r = send("https://localhost:" + std::to_string(port) + "/hello", {{"sslVerificationEnabled", false}});
    EXPECT_EQ(r["status"], 200) << port;
    EXPECT_EQ(r["network"]["tls"]["authorized"], false);
    EXPECT_EQ(r["network"]["tls"]["authorizationError"], "SSL verification disabled");
  }
  // By address as well: the name in the certificate does not matter.
  EXPECT_EQ(send("https://127.0.0.1:" + std::to_string(nginx_->self_port) + "/hello", {{"sslVerificationEnabled", false}})["status"],
            200);
}

// Trusting the test CA does not rescue the expired certificate. Only the "ssl: " prefix of the
// cause is checked, not the full message.
TEST_F(HttpNginx, ExpiredAndSelfSignedCertificatesFailWithVerification) {
  const std::string expired = "https://localhost:" + std::to_string(nginx_->expired_port) + "/hello";
  json old_cert = send(expired, {{"clientCertificates", {trust()}}});
  EXPECT_EQ(old_cert["error"], "error sending request for url (" + expired + ")");
  EXPECT_EQ(old_cert["cause"].get<std::string>().rfind("ssl: ", 0), 0u) << old_cert["cause"];
  const std::string self = "https://localhost:" + std::to_string(nginx_->self_port) + "/hello";
  json self_signed = send(self);
  EXPECT_EQ(self_signed["ok"], false);
  EXPECT_EQ(self_signed["cause"].get<std::string>().rfind("ssl: SSL certificate problem: ", 0), 0u) << self_signed["cause"];
  // Trusting the self-signed certificate itself works.
  EXPECT_EQ(send(self, {{"clientCertificates", {entry("localhost", {{"caPath", th::pki().self}})}}})["status"], 200);
}

// The TLS 1.2 port is expected to answer over HTTP/1.1, with both the protocol and the cipher
// version reported as TLSv1.2.
TEST_F(HttpNginx, Tls12Server) {
  json r = send("https://localhost:" + std::to_string(nginx_->tls12_port) + "/hello", {{"clientCertificates", {trust()}}});
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(r["protocolVersion"], "http/1.1");
  EXPECT_EQ(r["network"]["tls"]["protocol"], "TLSv1.2");
  EXPECT_EQ(r["network"]["tls"]["cipher"]["version"], "TLSv1.2");
}

// The /dn route returns "status|subject" for the client certificate the server saw. "NONE|" means
// no client identity was offered.
TEST_F(HttpNginx, ClientCertificatesPerEntryList) {
  const auto& k = th::pki();
  auto dn = [&](json entries) { return send(tls_url("/dn"), {{"clientCertificates", std::move(entries)}})["body"]; };
  const json ca = trust();
  const json client = {{"certPath", k.client}, {"keyPath", k.client_key}};
  const json second = {{"certPath", k.second}, {"keyPath", k.second_key}};
  // The CA-only entry has no certificate or key, so no identity is sent.
  EXPECT_EQ(dn({ca}), "NONE|");
  EXPECT_EQ(dn({ca, entry("localhost", client)}), "SUCCESS|CN=tolvek-client,O=Tolvek Tests");
  // Domain matching ignores case, and an empty domain applies to any host.
  EXPECT_EQ(dn({ca, entry("LOCALHOST", client)}), "SUCCESS|CN=tolvek-client,O=Tolvek Tests");
  EXPECT_EQ(dn({ca, entry("", client)}), "SUCCESS|CN=tolvek-client,O=Tolvek Tests");
  // The last applicable identity wins.
  EXPECT_EQ(dn({ca, entry("localhost", client), entry("localhost", second)}), "SUCCESS|CN=second-client");
  // The entry for other.test does not apply to localhost, so the localhost entry is the last
  // applicable one.
  EXPECT_EQ(dn({ca, entry("localhost", second), entry("other.test", client)}), "SUCCESS|CN=second-client");
  // Disabled entries and entries for other names are never used.
  json disabled = entry("localhost", client);
  disabled["enabled"] = false;
  EXPECT_EQ(dn({ca, disabled}), "NONE|");
  // Neither a suffix of the host name nor a wildcard pattern counts as a match.
  EXPECT_EQ(dn({ca, entry("calhost", client)}), "NONE|");
  EXPECT_EQ(dn({ca, entry("*.localhost", client)}), "NONE|");
  // Other key encodings.
  EXPECT_EQ(dn({ca, entry("localhost", {{"certPath", k.rsa_client}, {"keyPath", k.rsa_key}})}), "SUCCESS|CN=rsa-client");
  EXPECT_EQ(dn({ca, entry("localhost", {{"certPath", k.client}, {"keyPath", k.ec_key}})}),
            "SUCCESS|CN=tolvek-client,O=Tolvek Tests");
  // pfxPath and passphrase are read and have no effect.
  EXPECT_EQ(dn({ca, entry("localhost", {{"pfxPath", "/nonexistent.p12"}, {"passphrase", "x"}})}), "NONE|");
  // A missing key file skips the identity; the request still goes out.
  EXPECT_EQ(dn({ca, entry("localhost", {{"certPath", k.client}, {"keyPath", "/nonexistent.key"}})}), "NONE|");
}

TEST_F(HttpNginx, GzipAndBrotliAreDecoded) {
  for (const char* path : {"/gz/text.txt", "/br/text.txt"}) {
    json r = send(nginx_->http(path));
    // The expected encoding comes from the folder name: characters 1 and 2 of the path, "gz" or
    // "br".
    EXPECT_EQ(r["headers"]["content-encoding"], std::string(path).substr(1, 2) == "gz" ? "gzip" : "br") << path;
    EXPECT_EQ(r["body"], *text_) << path;
    // The size is that of the decoded text (50000), not of the compressed transfer.
    EXPECT_EQ(r["size"], text_->size());
  }
}

TEST_F(HttpNginx, BodiesUpTo10MiBTravelInline) {
  json r = send(nginx_->http("/exact.txt"));
  ASSERT_TRUE(r["body"].is_string());
  EXPECT_EQ(r["body"].get<std::string>().size(), kLimit);
  EXPECT_EQ(r["size"], kLimit);
  json png = send(nginx_->http("/tiny.png"));
  // The PNG bytes are not text, so even a small body comes back as a base64 object.
  EXPECT_EQ(png["body"]["type"], "base64");
}

TEST_F(HttpNginx, LargerBodiesGoToTheArtifactStore) {
  const std::string bytes = pattern(kLimit + 1);
  // The artifact id is the SHA-256 of the full body, so it can be computed here without the store.
  const std::string id = sha256_hex(bytes);
  for (const char* path : {"/over.txt", "/over.bin", "/gz/over.txt"}) {
    json r = send(nginx_->http(path));
    const json& b = r["body"];
    EXPECT_EQ(b["artifactId"], id) << path;
    EXPECT_EQ(b["fullSize"], kLimit + 1);
    EXPECT_EQ(b["truncated"], true);
    // Only the first 512 bytes come back inline as a preview, and truncated marks that the rest is
    // stored.
    EXPECT_EQ(b["preview"], bytes.substr(0, 512));
    EXPECT_EQ(r["size"], kLimit + 1);
  }
  // The file path is derived from the id under the artifacts folder, which the suite pointed at
  // its temporary data folder.
  const std::string file = artifacts::artifact_path(artifacts::artifacts_dir(), id);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_EQ(static_cast<std::size_t>(before.st_size), kLimit + 1);
  EXPECT_EQ(sha256_hex(th::read_file(file)), id);
  // Storing the same body again leaves the file as it is.
  send(nginx_->http("/over.txt"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // An unchanged inode shows that the second store did not replace the file with a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(HttpNginx, ALargeBodyThatCannotBeStoredComesBackAsTheBase64Object) {
  // A regular file stands where the data folder should be, so the store cannot create its folders
  // there.
  const std::string blocker = *data_ + "/not-a-folder";
  th::write_file(blocker, "x");
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  // The variable is restored before any ASSERT can return early, so later tests store under the
  // real data folder again.
  json r = send(nginx_->http("/over.txt"));
  ::setenv("XDG_DATA_HOME", data_->c_str(), 1);
  ASSERT_TRUE(r["body"].is_object());
  EXPECT_EQ(r["body"]["type"], "base64");
  // Base64 uses 4 characters for every 3 bytes, rounded up: 10485761 bytes gives 3495254 groups,
  // which is 13981016 characters.
  EXPECT_EQ(r["body"]["data"].get<std::string>().size(), (kLimit + 1 + 2) / 3 * 4);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["size"], kLimit + 1);
}

TEST_F(HttpNginx, DowngradeRedirectDropsCredentials) {
  const std::string target = raw_->url("/echo");
  // nginx over TLS redirects to the raw server over plain HTTP.
  json r = send(tls_url("/redirect?to=" + target),
                {{"clientCertificates", {trust()}}, {"headers", {{"Authorization", "Bearer t"}, {"Cookie", "c=1"}}}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["finalUrl"], target);
  EXPECT_FALSE(r["network"].contains("tls"));  // the final URL is not https
  // The echo server answers with JSON listing the received headers as [name, value] pairs with
  // lowercase names.
  json echoed = json::parse(r["body"].get<std::string>());
  for (const auto& h : echoed["headers"]) {
    EXPECT_NE(h[0], "authorization");
    EXPECT_NE(h[0], "cookie");
  }
}

TEST_F(HttpNginx, UpgradeRedirectHasTlsWithoutProbeDetails) {
  const std::string target = tls_url("/hello");
  // Entries are chosen by the first URL's host, for which the client is built.
  json r = send(nginx_->http("/redirect?to=" + target), {{"clientCertificates", {trust()}}});
  EXPECT_EQ(r["ok"], false);
  r = send(nginx_->http("/redirect?to=" + target),
           {{"clientCertificates", {entry("127.0.0.1", {{"caPath", th::pki().ca}})}}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["finalUrl"], target);
  const json& tls = r["network"]["tls"];
  // After an upgrade redirect, the TLS object holds only these four fields, with no protocol,
  // cipher or peer certificate.
  EXPECT_EQ(tls, (json{{"authorizationError", nullptr}, {"authorized", true}, {"ephemeralKeyInfo", json::object()},
                       {"reused", false}}));
  // The request header size is the first request's line and host header plus the closing "\r\n".
  // It is measured for the plain HTTP hop, not for the redirected one.
  EXPECT_EQ(r["sizes"]["request"]["headers"],
            std::string("GET /redirect?to=" + target + " HTTP/1.1\r\nhost: 127.0.0.1:" +
                        std::to_string(nginx_->http_port) + "\r\n")
                    .size() +
                2);
}

TEST_F(HttpNginx, AProbeThatGetsNothingLeavesTheFallbackNetwork) {
  // A TLS 1.2 server with a CBC suite: libcurl's defaults offer it, the probe's do not.
  const auto& k = th::pki();
  const std::string log = *data_ + "/s_server.log";
  int port = 0;
  pid_t pid = -1;
  // Another port when one picked free was taken before openssl could bind it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    th::stop_program(pid);
    port = th::free_port();
    pid = th::spawn_program({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", k.server,
                             "-key", k.server_key, "-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256", "-www", "-quiet"},
                            log);
    if (tolvek::testing::wait_for_own_listener(pid, port, std::chrono::seconds(10))) break;
  }
  // A short recheck turns a start that never succeeded into a failure that shows the server log.
  ASSERT_TRUE(tolvek::testing::wait_for_own_listener(pid, port, std::chrono::seconds(1))) << th::read_file(log);
  const std::string url = "https://localhost:" + std::to_string(port) + "/";
  json r = send(url, {{"clientCertificates", {trust()}}});
  // The server is stopped before any ASSERT can leave the test early.
  th::stop_program(pid);
  ASSERT_EQ(r["status"], 200) << r.dump();
  // Only the remote address taken from the URL remains, with no TLS details and no dns, tcp or tls
  // timing phases.
  EXPECT_EQ(r["network"], (json{{"addresses", {{"remote", {{"address", "localhost"}, {"port", port}}}}}}));
  EXPECT_FALSE(r["timing"].contains("dnsMs") || r["timing"].contains("tcpMs") || r["timing"].contains("tlsMs"));
  EXPECT_EQ(r["protocolVersion"], "http/1.1");  // the server answers HTTP/1.0
}

}  // namespace
}  // namespace tolvek::http
