// send_request and cancel_request: one client per request, redirects followed by
// hand, cancellation until the last response head, the full response object.
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <memory>

#include "commands/http/client.h"
#include "commands/http/payload.h"
#include "commands/http/proxy.h"
#include "commands/http/redirects.h"
#include "commands/http/response.h"
#include "commands/http/status_text.h"
#include "commands/http/tls_config.h"
#include "commands/http/network_probe.h"
#include "commands/http/tls_details.h"
#include "core/command_families.h"
#include "util/url.h"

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

// Closes the client however the request ends.
struct ClientGuard {
  std::shared_ptr<HttpClient> client;
  ~ClientGuard() {
    if (client) client->close();
  }
};

json failure(const std::string& text, const std::string& request_id, const std::string& cause = {}) {
  json out{{"error", text}, {"ok", false}, {"requestId", request_id}};
  if (!cause.empty()) out["cause"] = cause;
  return out;
}

// What the run of hops ended with.
struct RunResult {
  HeadOutcome::Kind kind = HeadOutcome::Kind::Failed;
  std::string error;
  std::string cause;
  ResponseHead head;
  std::string final_url;
  std::optional<BodyOutcome> body;  // when the body came with the final head
  json chain = json::array(), hops = json::array(), cookies = json::array();
};

Task<RunResult> run_hops(Runtime& rt, const PreparedRequest& p, std::shared_ptr<HttpClient> client,
                         std::shared_ptr<CancelFlag> cancel) {
  RunResult run;
  std::string current = p.url;
  std::string method = p.method;
  bool include_body = true;
  bool credentials = true;
  std::uint64_t followed = 0;
  for (;;) {
    if (cancel->fired()) {
      run.kind = HeadOutcome::Kind::Cancelled;
      co_return run;
    }
    auto parsed = url::parse(current);
    if (std::holds_alternative<url::ParseError>(parsed)) {
      run.error = "builder error";
      co_return run;
    }
    url::Url target = std::get<url::Url>(std::move(parsed));
    const std::string shown = target.href();
    if (target.scheme != "http" && target.scheme != "https") {
      run.error = "builder error for url (" + shown + ")";
      co_return run;
    }
    target.fragment.reset();

    HopRequest hop;
    hop.url = target.href();
    hop.shown_url = shown;
    hop.method = method;
    hop.headers = p.headers;
    if (!credentials) drop_credentials(hop.headers);
    if (include_body) hop.body = p.body;
    hop.may_follow = p.follow_redirects && followed < p.max_redirects;
    auto proxy = hop_proxy(rt, hop.url);
    hop.proxy = co_await std::move(proxy);

    auto op = async_hop_head(client, std::move(hop), cancel);
    HeadOutcome o = co_await std::move(op);
    cancel->clear_listener();
    if (o.kind != HeadOutcome::Kind::Head) {
      run.kind = o.kind;
      run.error = std::move(o.error);
      run.cause = std::move(o.cause);
      co_return run;
    }
    if (!o.redirect) {
      run.kind = HeadOutcome::Kind::Head;
      run.head = std::move(o.head);
      run.body = std::move(o.body);
      run.final_url = std::move(current);
      co_return run;
    }

    const std::string location = *followable_location(o.head);
    const std::string next = next_url(current, location);
    auto set_cookies = redirect_cookies(o.head);
    if (!set_cookies.empty()) run.cookies.push_back(json{{"cookies", std::move(set_cookies)}, {"url", current}});
    run.chain.push_back(json{{"redirectUrl", next}, {"statusCode", o.head.status}});
    run.hops.push_back(json{{"headers", fold_headers(o.head.headers)}, {"statusCode", o.head.status}, {"url", current}});
    if (credentials && !keeps_credentials(current, next)) credentials = false;
    current = next;
    ++followed;
    if (turns_into_get(o.head.status)) {
      method = "GET";
      include_body = false;
    }
  }
}

Task<json> send_request(CommandContext& ctx) {
  auto payload = ctx.args().required<SendRequestPayload>("payload");
  const PreparedRequest p = prepare_request(std::move(payload));

  // Client construction: files (certificates, and the system's roots the first time) are
  // read off the workers; a refused root or identity rejects before anything is registered or sent.
  const std::vector<ClientCertificate> applicable = applicable_certificates(p.client_certificates, p.request_host);
  std::shared_ptr<const TlsSettings> tls;
  if (applicable.empty() && system_roots_loaded()) {
    tls = build_tls_settings(applicable, p.verify);
  } else {
    auto build = run_blocking(ctx.runtime, [&applicable, &p] { return build_tls_settings(applicable, p.verify); });
    tls = co_await std::move(build);
  }
  Runtime& rt = ctx.runtime;
  DiskRunner disk = [&rt](std::function<void()> job) { boost::asio::post(rt.blocking_pool(), std::move(job)); };
  // The client and a plain probe stay on this task's worker: their steps then follow one
  // another on one thread instead of waking others.
  const boost::asio::any_io_executor own = co_await boost::asio::this_coro::executor;
  ClientGuard guard{make_http_client(own, std::move(disk), tls)};

  auto cancel = std::make_shared<CancelFlag>();
  std::shared_ptr<CancelSignal> sender = std::make_shared<RequestCancel>(cancel);
  const std::weak_ptr<CancelSignal> mine = sender;
  if (auto replaced = ctx.state.inflight_requests.insert(p.request_id, std::move(sender))) (*replaced)->fire();
  const auto t0 = Clock::now();
  std::shared_ptr<ProbeHandle> probe = start_network_probe(ctx.runtime, p.url, own);

  auto hops = run_hops(ctx.runtime, p, guard.client, cancel);
  RunResult run = co_await std::move(hops);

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
  BodyOutcome body;
  if (run.body) {
    body = std::move(*run.body);
  } else {
    auto read = async_body(guard.client);
    body = co_await std::move(read);
  }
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
  if (!run.chain.empty()) {
    result["redirectChain"] = std::move(run.chain);
    result["redirectHops"] = std::move(run.hops);
  }
  if (!run.cookies.empty()) result["redirectCookies"] = std::move(run.cookies);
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
