#pragma once
// The side connection that measures look-up, connect and TLS handshake of a
// request's host, and reports addresses, TLS parameters and the server's certificate.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commands/http/tls_details.h"
#include "core/runtime.h"
#include "util/json.h"

namespace tolvek::http {

struct SocketAddress {
  std::string ip;  // standard text form, IPv6 without brackets
  std::uint16_t port = 0;
  bool v6 = false;
};

struct ProbeResult {
  std::uint64_t dnsMs = 0;
  std::uint64_t tcpMs = 0;
  std::optional<std::uint64_t> tlsMs;             // TLS probes only
  std::optional<std::string> protocol;            // "TLSv1.2" / "TLSv1.3"
  std::optional<std::string> cipher;              // e.g. "TLS13_AES_128_GCM_SHA256"
  std::optional<PeerCertificateInfo> peerCertificate;
  std::optional<SocketAddress> local;
  SocketAddress remote;
};

// Look-up, connect and (for https) handshake against the URL's host and port.
// Gives nothing on any failure; never throws.
Task<std::optional<ProbeResult>> run_network_probe(Runtime& rt, std::string url_text);

class ProbeHandle {
 public:
  virtual ~ProbeHandle() = default;
  // Waits at most `limit` for the probe's result; nullopt when it failed or is
  // still running. The probe itself is never stopped. May be awaited from any
  // coroutine on any executor, more than once.
  virtual Task<std::optional<ProbeResult>> wait(std::chrono::milliseconds limit) = 0;
};

// Starts run_network_probe as a detached task of its own (look-ups on rt's blocking pool)
// for the payload's URL text. A plain probe runs on `near` when given (the request's own
// worker: a connect that never waits costs less there than waking another thread); a TLS
// probe runs on another worker so that its handshake does not hold up the request's.
std::shared_ptr<ProbeHandle> start_network_probe(Runtime& rt, std::string url_text,
                                                 boost::asio::any_io_executor near = {});

}  // namespace tolvek::http
