// send_request and cancel_request: one client per request, its hops run by the transfer
// engine, cancellation until the last response head, the full response object.
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <memory>

#include "commands/http/payload.h"
#include "commands/http/redirects.h"
#include "commands/http/response.h"
#include "commands/http/status_text.h"
#include "commands/http/network_probe.h"
#include "commands/http/transfer.h"
#include "commands/http/tls_details.h"
#include "core/command_families.h"

namespace tolvek::commands {
namespace {

using namespace tolvek::http;
using Clock = std::chrono::steady_clock;

std::uint64_t ms_since(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// The in-flight registry's entry: firing it, or dropping it (a later request under
// the same id replaced it), cancels the request.
class RequestCancel final : public CancelSignal {
 public:
  explicit RequestCancel(std::shared_ptr<CancelFlag> flag) : flag_(std::move(flag)) {}
  ~RequestCancel() override { flag_->fire(); }
  void fire() override { flag_->fire(); }

 private:
  std::shared_ptr<CancelFlag> flag_;
};

json failure(const std::string& text, const std::string& request_id, const std::string& cause = {}) {
  json out{{"error", text}, {"ok", false}, {"requestId", request_id}};
  if (!cause.empty()) out["cause"] = cause;
  return out;
}

// The hops that were redirects, as the result reports them.
void report_redirects(const std::vector<FollowedRedirect>& redirects, json& result) {
  if (redirects.empty()) return;
  json chain = json::array(), hops = json::array(), cookies = json::array();
  for (const FollowedRedirect& r : redirects) {
    auto set_cookies = redirect_cookies(r.head);
    if (!set_cookies.empty()) cookies.push_back(json{{"cookies", std::move(set_cookies)}, {"url", r.from}});
    chain.push_back(json{{"redirectUrl", r.to}, {"statusCode", r.head.status}});
    hops.push_back(json{{"headers", fold_headers(r.head.headers)}, {"statusCode", r.head.status}, {"url", r.from}});
  }
  result["redirectChain"] = std::move(chain);
  result["redirectHops"] = std::move(hops);
  if (!cookies.empty()) result["redirectCookies"] = std::move(cookies);
}

Task<json> send_request(CommandContext& ctx) {
  auto payload = ctx.args().required<SendRequestPayload>("payload");
  PreparedRequest p = prepare_request(std::move(payload));

  // Client construction: files (certificates, and the system's roots the first time) are
  // read off the workers; a refused root or identity rejects before anything is registered or sent.
  auto build = client_tls(ctx.runtime, applicable_certificates(p.client_certificates, p.request_host), p.verify);
  std::shared_ptr<const TlsSettings> tls = co_await std::move(build);
  // The client and a plain probe stay on this task's worker: their steps then follow one
  // another on one thread instead of waking others.
  const boost::asio::any_io_executor own = co_await boost::asio::this_coro::executor;
  ClientGuard guard = open_client(ctx.runtime, own, std::move(tls));

  auto cancel = std::make_shared<CancelFlag>();
  std::shared_ptr<CancelSignal> sender = std::make_shared<RequestCancel>(cancel);
  const std::weak_ptr<CancelSignal> mine = sender;
  if (auto replaced = ctx.state.inflight_requests.insert(p.request_id, std::move(sender))) (*replaced)->fire();
  const auto t0 = Clock::now();
  std::shared_ptr<ProbeHandle> probe = start_network_probe(ctx.runtime, p.url, own);

  Transfer transfer;
  transfer.url = p.url;
  transfer.method = p.method;
  transfer.headers = std::move(p.headers);  // the sizes below count the payload's own headers
  transfer.body = p.body;
  transfer.follow_redirects = p.follow_redirects;
  transfer.max_redirects = p.max_redirects;
  auto hops = run_hops(ctx.runtime, transfer, guard.client, cancel);
  TransferResult run = co_await std::move(hops);

  ctx.state.inflight_requests.remove_if(p.request_id, [&mine](const CancelSender& s) {
    return !mine.owner_before(s) && !s.owner_before(mine);
  });
  const std::uint64_t ttfb = ms_since(t0);
  if (run.kind == HeadOutcome::Kind::Cancelled) co_return failure("Request cancelled", p.request_id);
  if (run.kind == HeadOutcome::Kind::Failed) co_return failure(run.error, p.request_id, run.cause);

  const ResponseHead& head = run.head;
  json headers = fold_headers(head.headers);
  const bool textual = is_textual(head.headers);
  const auto download_start = Clock::now();
  auto read = read_body(guard.client, run);
  BodyOutcome body = co_await std::move(read);
  if (!body.ok) throw Rejection(body.error);
  const std::uint64_t download = ms_since(download_start);
  // The connection is not needed for the wait on the probe.
  guard.client->close();
  guard.client.reset();

  const std::uint64_t body_size = body.body->size();
  json result = json::object();
  result["body"] = body_json(*body.body, textual);
  body.body.reset();
  result["finalUrl"] = run.final_url;
  result["ok"] = true;
  result["protocolVersion"] = head.http2 ? "h2" : "http/1.1";
  report_redirects(run.redirects, result);
  result["requestId"] = p.request_id;
  result["size"] = body_size;
  result["status"] = head.status;
  result["statusText"] = std::string(status_text(head.status));
  result["time"] = ttfb + download;
  result["sizes"] = json{
      {"request", {{"body", request_body_size(p)}, {"headers", request_head_size(p)}}},
      {"response", {{"body", body_size}, {"headers", response_head_size(head.status, head.http2, headers)}}}};
  result["headers"] = std::move(headers);

  json timing = {{"downloadMs", download}, {"totalMs", ttfb + download}, {"ttfbMs", ttfb}};
  auto wait = probe->wait(std::chrono::seconds(5));
  std::optional<ProbeResult> measured = co_await std::move(wait);
  if (measured) {
    result["network"] = build_connection_info(*measured, run.final_url, p.verify);
    timing["dnsMs"] = measured->dnsMs;
    timing["tcpMs"] = measured->tcpMs;
    if (measured->tlsMs) timing["tlsMs"] = *measured->tlsMs;
  } else {
    result["network"] = fallback_network_info(run.final_url);
  }
  result["timing"] = std::move(timing);
  co_return result;
}

Task<json> cancel_request(CommandContext& ctx) {
  auto id = ctx.args().required<std::string>("requestId");
  auto entry = ctx.state.inflight_requests.remove(id);
  if (entry) (*entry)->fire();
  co_return json{{"canceled", entry.has_value()}, {"ok", true}};
}

constexpr CommandEntry kCommands[] = {
    {"send_request", send_request},
    {"cancel_request", cancel_request},
};

}  // namespace

std::span<const CommandEntry> http_commands() { return kCommands; }

}  // namespace tolvek::commands
