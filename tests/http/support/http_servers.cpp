/*
 * Test fixtures for the HTTP suite. It has helpers for temporary directories, files and child
 * processes whose output goes to a log. It builds a certificate set once per build tree and shares
 * it between processes through a file lock. It also starts an nginx instance from a templated
 * configuration on freshly picked ports, runs a Python raw server that reports its port through a
 * file, and provides a minimal HTTP GET used for that server's control paths.
 */
#include "http/support/http_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/listener.h"
#include "util/base64.h"

extern char** environ;

namespace tolvek::testing::http {
namespace {

// A non-empty environment value wins over the compile-time directory.
std::string source_dir() {
  const char* s = std::getenv("TOLVEK_SOURCE_DIR");
  return s && *s ? s : TOLVEK_TEST_SOURCE_DIR;
}

// Searching resumes after the inserted text, so a replacement that contains `from` is not
// rewritten again.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void must(int rc, const std::string& what) {
  if (rc != 0) throw std::runtime_error("test set-up failed: " + what);
}

const char* kOpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
subjectAltName = DNS:localhost,IP:127.0.0.1,IP:::1
extendedKeyUsage = serverAuth
[client_ext]
basicConstraints = CA:FALSE
extendedKeyUsage = clientAuth
)";

// The CAs are made first because every leaf is signed with a CA's .pem and .key from the same
// directory. self.pem comes last, so its presence marks a finished set.
void make_pki(const std::string& d) {
  const std::string cnf = d + "/openssl.cnf", log = d + "/openssl.log";
  write_file(cnf, kOpensslConfig);
  auto ossl = [&](std::vector<std::string> args, const std::string& what) {
    args.insert(args.begin(), "openssl");
    must(run_program(args, log), what);
  };
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
  auto ca = [&](const std::string& name, const std::string& cn) {
    std::vector<std::string> a = {"req", "-x509", "-config", cnf, "-extensions", "ca_ext"};
    a.insert(a.end(), ec.begin(), ec.end());
    a.insert(a.end(), {"-keyout", d + "/" + name + ".key", "-out", d + "/" + name + ".pem", "-days", "3650", "-subj",
                       "/CN=" + cn});
    ossl(a, name);
  };
  // An EC leaf gets its key and request in one openssl call. An RSA leaf gets a separate 2048-bit
  // key in traditional format first. Both are then signed by `issuer` with the given serial,
  // validity days and extension section.
  auto leaf = [&](const std::string& name, const std::string& subj, const std::string& issuer, const std::string& ext,
                  const std::string& days, const std::string& serial, bool rsa) {
    if (rsa) {
      ossl({"genrsa", "-traditional", "-out", d + "/" + name + ".key", "2048"}, name + " key");
      ossl({"req", "-new", "-config", cnf, "-key", d + "/" + name + ".key", "-out", d + "/" + name + ".csr", "-subj",
            subj},
           name + " request");
    } else {
      std::vector<std::string> a = {"req", "-new", "-config", cnf};
      a.insert(a.end(), ec.begin(), ec.end());
      a.insert(a.end(), {"-keyout", d + "/" + name + ".key", "-out", d + "/" + name + ".csr", "-subj", subj});
      ossl(a, name + " request");
    }
    ossl({"x509", "-req", "-in", d + "/" + name + ".csr", "-CA", d + "/" + issuer + ".pem", "-CAkey",
          d + "/" + issuer + ".key", "-set_serial", serial, "-days", days, "-extfile", cnf, "-extensions", ext, "-out",
          d + "/" + name + ".pem"},
         name);
  };
  ca("ca", "Tolvek Test CA");
  ca("client-ca", "Tolvek Client CA");
  leaf("server", "/CN=localhost", "ca", "server_ext", "3650", "0x1001", false);
  // It is given -1 days of validity, which makes it the certificate the expired server uses.
  leaf("expired", "/CN=localhost", "ca", "server_ext", "-1", "0x1002", false);
  leaf("client", "/O=Tolvek Tests/CN=tolvek-client", "client-ca", "client_ext", "3650", "0x2001", false);
  leaf("second", "/CN=second-client", "client-ca", "client_ext", "3650", "0x2002", false);
  leaf("rsa-client", "/CN=rsa-client", "client-ca", "client_ext", "3650", "0x2003", true);
  // Writes the client's EC key again through `openssl ec`, labelled here as a SEC1 key.
  ossl({"ec", "-in", d + "/client.key", "-out", d + "/client-ec.key"}, "sec1 key");
  std::vector<std::string> self = {"req", "-x509", "-config", cnf, "-extensions", "server_ext"};
  self.insert(self.end(), ec.begin(), ec.end());
  self.insert(self.end(), {"-keyout", d + "/self.key", "-out", d + "/self.pem", "-days", "3650", "-subj", "/CN=localhost"});
  ossl(self, "self-signed");
}

}  // namespace

// mkdtemp rewrites the XXXXXX in the string's own buffer, so the returned string is the created
// path.
std::string make_temp_dir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Truncates any existing file. A failed open or write shows on the stream and throws.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The child reads /dev/null. stdout is appended to `log_path` and stderr goes to the same file.
// PATH is searched, and -1 means the spawn failed.
pid_t spawn_program(const std::vector<std::string>& argv, const std::string& log_path) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Returns the exit code. It returns -1 when spawning fails or the child did not exit normally,
// such as after a signal. waitpid is retried when interrupted.
int run_program(const std::vector<std::string>& argv, const std::string& log_path) {
  const pid_t pid = spawn_program(argv, log_path);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends SIGTERM, then polls 100 times at 10 ms, about one second, before SIGKILL and a blocking
// reap.
void stop_program(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  int status;
  ::waitpid(pid, &status, 0);
}

// Binding loopback port 0 lets the kernel choose a port, which getsockname reads back. The port is
// free only at that moment, because the socket is closed before returning.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Uses the base64url alphabet without padding. For example, one byte encodes to "xx==", which
// becomes two characters.
std::string b64url(std::string_view bytes) {
  std::string s = base64::encode(bytes);
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

namespace {
std::string fixture_root() {
  const char* bin = std::getenv("TOLVEK_BINARY_DIR");
  const std::string root = bin && *bin ? std::string(bin) + "/tests" : std::string("/tmp");
  ::mkdir(root.c_str(), 0755);
  return root;
}
}  // namespace

// The exclusive flock serialises concurrent test processes, so `make` runs only when the file is
// absent. Writing to .tmp and then renaming means no process ever sees a partly written file.
std::string cached_file(const std::string& name, const std::function<std::string()>& make) {
  const std::string dir = fixture_root() + "/http-files";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  const int lock = ::open((dir + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ::flock(lock, LOCK_EX);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    write_file(path + ".tmp", make());
    must(::rename((path + ".tmp").c_str(), path.c_str()), "moving " + name + " into place");
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return path;
}

// The static is initialised once per process, and the flock covers other processes. The PKI is
// built in a fresh directory and renamed into place after removing whatever is at `dir`, including
// an unfinished earlier set lacking self.pem.
const Pki& pki() {
  static const Pki p = [] {
    const std::string dir = fixture_root() + "/http-pki";
    const int lock = ::open((dir + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ::flock(lock, LOCK_EX);
    struct stat st;
    if (::stat((dir + "/self.pem").c_str(), &st) != 0) {
      const std::string work = make_temp_dir("tolvek-pki");
      make_pki(work);
      run_program({"rm", "-rf", dir});
      must(::rename(work.c_str(), dir.c_str()), "moving the PKI into place");
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    Pki k;
    k.dir = dir;
    auto f = [&](const std::string& n) { return dir + "/" + n; };
    k.ca = f("ca.pem");
    k.server = f("server.pem"), k.server_key = f("server.key");
    k.client_ca = f("client-ca.pem");
    k.client = f("client.pem"), k.client_key = f("client.key");
    k.second = f("second.pem"), k.second_key = f("second.key");
    k.rsa_client = f("rsa-client.pem"), k.rsa_key = f("rsa-client.key");
    k.ec_key = f("client-ec.key");
    k.self = f("self.pem"), k.self_key = f("self.key");
    k.expired = f("expired.pem"), k.expired_key = f("expired.key");
    return k;
  }();
  return p;
}

Nginx::Nginx() {
  const Pki& k = pki();
  dir = make_temp_dir("tolvek-nginx");
  www = dir + "/www";
  ::mkdir(www.c_str(), 0755);
  ::mkdir((dir + "/tmp").c_str(), 0755);
  // Each nginx gets its own copy of the PKI under its prefix, which the templated configuration
  // can reach through @DIR@.
  run_program({"cp", "-r", k.dir, dir + "/pki"});
  const std::string conf_in = read_file(source_dir() + "/tests/http/nginx.conf.in");
  // A port picked free can be taken by another test's server before nginx binds it: nginx then
  // exits, and the next attempt picks other ports.
  for (int attempt = 0;; ++attempt) {
    // Five different ports: a port just freed can be handed out again by the next call, and two
    // servers on one port make nginx refuse the configuration.
    std::set<int> ports;
    while (ports.size() < 5) ports.insert(free_port());
    // A std::set iterates in ascending order, so the smallest port becomes http_port and the
    // largest becomes expired_port.
    auto next = ports.begin();
    http_port = *next++, tls_port = *next++, tls12_port = *next++, self_port = *next++, expired_port = *next++;
    std::string conf = conf_in;
    replace_all(conf, "@DIR@", dir);
    replace_all(conf, "@HTTP_PORT@", std::to_string(http_port));
    replace_all(conf, "@TLS_PORT@", std::to_string(tls_port));
    replace_all(conf, "@TLS12_PORT@", std::to_string(tls12_port));
    replace_all(conf, "@SELF_PORT@", std::to_string(self_port));
    replace_all(conf, "@EXPIRED_PORT@", std::to_string(expired_port));
    write_file(dir + "/nginx.conf", conf);
    pid_ = spawn_program({"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"}, dir + "/out.log");
    bool up = true;
    // && stops waiting at the first port that does not come up, so one failure costs at most ten
    // seconds before a retry.
    for (int p : {http_port, tls_port, tls12_port, self_port, expired_port})
      up = up && wait_for_own_listener(pid_, p, std::chrono::seconds(10));
    if (up) return;
    stop_program(pid_);
    pid_ = -1;
    // Attempts run from 0 to 4, so nginx is given five tries. The error log of the last try goes
    // into the exception.
    if (attempt == 4) throw std::runtime_error("nginx did not start: " + read_file(dir + "/error.log"));
  }
}

Nginx::~Nginx() {
  stop_program(pid_);
  run_program({"rm", "-rf", dir});
}

RawServer::RawServer() {
  dir_ = make_temp_dir("tolvek-raw");
  const std::string portfile = dir_ + "/port";
  // The server writes its chosen port to `portfile`. Its existence is polled every 10 ms for up to
  // 15 seconds.
  pid_ = spawn_program({"/usr/bin/python3", source_dir() + "/tests/http/raw_server.py", "--portfile", portfile},
                       dir_ + "/out.log");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    struct stat st;
    if (::stat(portfile.c_str(), &st) == 0) {
      port = std::stoi(read_file(portfile));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("raw server did not start: " + read_file(dir_ + "/out.log"));
}

RawServer::~RawServer() {
  stop_program(pid_);
  run_program({"rm", "-rf", dir_});
}

// The whole response is carried base64url-encoded in the path. The query is added only when it is
// non-empty.
std::string RawServer::raw(std::string_view response, const std::string& query) const {
  return url("/raw/" + b64url(response) + (query.empty() ? "" : "?" + query));
}

json RawServer::log() const { return json::parse(plain_get(port, "/_log")); }
void RawServer::clear() const { plain_get(port, "/_clear"); }
void RawServer::release() const { plain_get(port, "/_release"); }
int RawServer::holding() const { return std::stoi(plain_get(port, "/_holding")); }

// Opens one connection and sends Connection: close, so reading to end-of-file collects the whole
// reply. It returns the bytes after the first blank line, or an empty string when no header end
// appears. The status line is not checked.
std::string plain_get(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot reach the test server");
  }
  const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)!::write(fd, req.data(), req.size());
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  const auto end = out.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : out.substr(end + 4);
}


std::future<Outcome> start_call(TestApp& app, const std::string& name, const json& args) {
  return dispatch_on_main(app.shell, app.dispatcher, name, write_json(args));
}

// Keys in `extra` overwrite the defaults. For example, passing a "headers" object replaces the
// empty one.
json payload(const std::string& method, const std::string& url, json extra) {
  json p = {{"method", method}, {"url", url}, {"headers", json::object()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return json{{"payload", p}};
}

}  // namespace tolvek::testing::http
