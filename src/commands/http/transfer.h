#pragma once
// The one way a request travels: a client of its own with its TLS settings, one hop at a time
// through the desktop's proxy, redirects followed by hand, and the final body. send_request
// and the updater's fetches both go through here, each with its own options.
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/http/client.h"
#include "commands/http/payload.h"
#include "commands/http/tls_config.h"
#include "core/runtime.h"

namespace tolvek::http {

// Closes the client however the request ends.
class ClientGuard {
 public:
  explicit ClientGuard(std::shared_ptr<HttpClient> c) : client(std::move(c)) {}
  ClientGuard(ClientGuard&& o) noexcept = default;
  ClientGuard(const ClientGuard&) = delete;
  ClientGuard& operator=(const ClientGuard&) = delete;
  ~ClientGuard() {
    if (client) client->close();
  }
  std::shared_ptr<HttpClient> client;
};

// The TLS settings of one request's client. Certificate files, and the system's roots the
// first time, are read on the blocking pool; a refused root or identity rejects ("builder error").
Task<std::shared_ptr<const TlsSettings>> client_tls(Runtime& rt, std::vector<ClientCertificate> applicable, bool verify);

// A client on `ex` (the calling task's own executor, so the client's steps stay on its thread)
// whose bodies that go to the artifact store are written on the blocking pool.
ClientGuard open_client(Runtime& rt, boost::asio::any_io_executor ex, std::shared_ptr<const TlsSettings> tls);

// Where one hop goes: what is sent, and the address that failure texts name.
struct HopTarget {
  std::string url;
  std::string shown_url;
};
// A hop's address checked and made ready, or the failure text that ends the run unsent.
using TargetRule = std::variant<HopTarget, std::string> (*)(const std::string& address);

// The request engine's own rule: http and https; anything else is a "builder error".
std::variant<HopTarget, std::string> web_target(const std::string& address);

// What a run of hops is asked to do.
struct Transfer {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::shared_ptr<const std::string> body;  // null: no body
  bool follow_redirects = true;
  std::uint64_t max_redirects = 20;
  TargetRule target = web_target;
  // How each hop's final body is taken (see HopRequest).
  std::uint64_t inline_limit = kInlineBodyLimit;
  bool reserve_announced = false;
  std::function<bool(const BodyChunk&)> on_piece;
  std::function<void(const BodyChunk&)> on_chunk;
};

// A redirect that was followed: the hop's address, where it led, and its head.
struct FollowedRedirect {
  std::string from, to;
  ResponseHead head;
};

struct TransferResult {
  HeadOutcome::Kind kind = HeadOutcome::Kind::Failed;
  std::string error;
  std::string cause;
  ResponseHead head;  // the final response's
  std::string final_url;
  std::vector<FollowedRedirect> redirects;  // in the order followed
  std::optional<BodyOutcome> body;          // when the body came with the final head
};

// Sends the hops: up to `max_redirects` redirects are followed (301 to 303 turn the request
// into a GET without body, credentials stay with their origin), until a final head, a failure
// or the cancellation.
Task<TransferResult> run_hops(Runtime& rt, const Transfer& t, std::shared_ptr<HttpClient> client,
                              std::shared_ptr<CancelFlag> cancel);

// The final response's body: the one that came with its head, else read on.
Task<BodyOutcome> read_body(std::shared_ptr<HttpClient> client, TransferResult& run);

}  // namespace tolvek::http
