#pragma once
// Loopback servers for the HTTP engine tests: nginx (TLS, HTTP/2, gzip, brotli,
// client certificates) and the scripted raw server, plus the test PKI.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_app.h"
#include "util/json.h"

namespace tolvek::testing::http {

std::string make_temp_dir(const std::string& prefix);
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
// Runs a program to its end; its exit code (-1 when it could not start).
int run_program(const std::vector<std::string>& argv, const std::string& log_path = "/dev/null");
pid_t spawn_program(const std::vector<std::string>& argv, const std::string& log_path);
// SIGTERM, then SIGKILL if it does not end within a second; always reaped.
void stop_program(pid_t pid);
int free_port();
std::string b64url(std::string_view bytes);
// A file made once per build folder (and shared by the test processes); its path.
std::string cached_file(const std::string& name, const std::function<std::string()>& make);

// Certificates made with openssl once per build folder.
struct Pki {
  std::string dir;
  std::string ca, server, server_key;       // server certificate signed by the test CA
  std::string client_ca;                    // issuer of the client certificates
  std::string client, client_key;           // CN=tolvek-client, O=Tolvek Tests; PKCS #8 key
  std::string second, second_key;           // CN=second-client
  std::string rsa_client, rsa_key;          // CN=rsa-client; PKCS #1 key
  std::string ec_key;                       // client_key as SEC1
  std::string self, self_key;               // self-signed localhost
  std::string expired, expired_key;         // signed by the test CA, expired
};
const Pki& pki();

class Nginx {
 public:
  Nginx();
  ~Nginx();
  int http_port = 0, tls_port = 0, tls12_port = 0, self_port = 0, expired_port = 0;
  std::string dir, www;
  std::string http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http_port) + path; }
  std::string tls(const std::string& path) const { return "https://localhost:" + std::to_string(tls_port) + path; }

 private:
  pid_t pid_ = -1;
};

class RawServer {
 public:
  RawServer();
  ~RawServer();
  int port = 0;
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // A URL whose answer is exactly `response`, with optional extra query (e.g. "delay=100").
  std::string raw(std::string_view response, const std::string& query = "") const;
  json log() const;  // requests seen, oldest first
  void clear() const;
  void release() const;
  int holding() const;

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

// Body of a plain GET to a loopback port (for the servers' control paths).
std::string plain_get(int port, const std::string& path);

// A dispatcher call that answers later.
std::future<Outcome> start_call(TestApp& app, const std::string& name, const json& args);

// Minimal payload for send_request.
json payload(const std::string& method, const std::string& url, json extra = json::object());

}  // namespace tolvek::testing::http
