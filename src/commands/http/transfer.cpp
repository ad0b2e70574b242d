/*
 * Carries one request through its hops on an HttpClient. client_tls builds the TLS settings, on
 * the blocking pool unless nothing has to be read. open_client makes the client, run_hops sends
 * each hop and follows redirects itself, and read_body takes the final body. For every hop, the
 * Transfer's target rule checks the address, its proxy is looked up and its head is awaited. A
 * followed redirect can turn the request into a GET, drop its body and strip credentials for every
 * later hop.
 */
#include "commands/http/transfer.h"

#include <boost/asio/post.hpp>

#include "commands/http/proxy.h"
#include "commands/http/redirects.h"
#include "util/url.h"

namespace tolvek::http {

// The Location of a head that is followed: a redirect status and a first Location value of
// visible text. nullopt: the head is a final response. (Only the hop loop decides this; the
// client stops after such a head.)
std::optional<std::string> followable_location(const ResponseHead& head) {
  if (!is_redirect_status(head.status)) return std::nullopt;
  auto loc = first_header(head.headers, "location");
  if (!loc || !is_visible_text(*loc)) return std::nullopt;
  return loc;
}

namespace {

// A function object rather than a lambda: the arguments live in the awaiting coroutine's frame.
struct BuildTls {
  // Points into client_tls's coroutine frame, which stays alive until the blocking job's result is
  // awaited.
  const std::vector<ClientCertificate>* applicable;
  bool verify;
  std::shared_ptr<const TlsSettings> operator()() const { return build_tls_settings(*applicable, verify); }
};

}  // namespace

Task<std::shared_ptr<const TlsSettings>> client_tls(Runtime& rt, std::vector<ClientCertificate> applicable, bool verify) {
  // With no files to read and the roots already parsed, building cannot block, so it runs inline.
  if (applicable.empty() && system_roots_loaded()) co_return build_tls_settings(applicable, verify);
  auto build = run_blocking(rt, BuildTls{&applicable, verify});
  co_return co_await std::move(build);
}

ClientGuard open_client(Runtime& rt, boost::asio::any_io_executor ex, std::shared_ptr<const TlsSettings> tls) {
  // The runner captures rt by reference, so the Runtime must outlive the client's disk jobs.
  DiskRunner disk = [&rt](std::function<void()> job) { boost::asio::post(rt.blocking_pool(), std::move(job)); };
  return ClientGuard(make_http_client(std::move(ex), std::move(disk), std::move(tls)));
}

std::variant<HopTarget, std::string> web_target(const std::string& address) {
  auto parsed = url::parse(address);
  if (std::holds_alternative<url::ParseError>(parsed)) return std::string("builder error");
  url::Url target = std::get<url::Url>(std::move(parsed));
  HopTarget out;
  out.shown_url = target.href();
  if (target.scheme != "http" && target.scheme != "https") return "builder error for url (" + out.shown_url + ")";
  target.fragment.reset();
  out.url = target.href();
  return out;
}

Task<TransferResult> run_hops(Runtime& rt, const Transfer& t, std::shared_ptr<HttpClient> client,
                              std::shared_ptr<CancelFlag> cancel) {
  TransferResult run;
  std::string current = t.url;
  std::string method = t.method;
  bool include_body = true;
  // Once false, credentials stays false for every later hop, even one back on the first origin.
  bool credentials = true;
  std::uint64_t followed = 0;
  for (;;) {
    // Cancellation is checked before each hop is sent.
    if (cancel->fired()) {
      run.kind = HeadOutcome::Kind::Cancelled;
      co_return run;
    }
    auto target = t.target(current);
    if (auto* refused = std::get_if<std::string>(&target)) {
      run.error = std::move(*refused);
      co_return run;
    }
    HopRequest hop;
    hop.url = std::move(std::get<HopTarget>(target).url);
    hop.shown_url = std::move(std::get<HopTarget>(target).shown_url);
    hop.method = method;
    hop.headers = t.headers;
    if (!credentials) drop_credentials(hop.headers);
    if (include_body) hop.body = t.body;
    // With max_redirects 20, the 21st redirect head gets no follow hook and comes back as the
    // final response.
    if (t.follow_redirects && followed < t.max_redirects) hop.follow = followable_location;
    hop.inline_limit = t.inline_limit;
    hop.reserve_announced = t.reserve_announced;
    hop.on_piece = t.on_piece;
    hop.on_chunk = t.on_chunk;
    // The proxy is looked up per hop because each hop's URL can differ.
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
      // final_url is the hop address as the rule received it, not the fragment-free URL that was
      // sent.
      run.final_url = std::move(current);
      co_return run;
    }

    std::string next = next_url(current, o.location);
    if (credentials && !keeps_credentials(current, next)) credentials = false;
    ++followed;
    if (turns_into_get(o.head.status)) {
      method = "GET";
      // Once switched to GET, the method and the missing body stay that way for all later hops.
      include_body = false;
    }
    run.redirects.push_back(FollowedRedirect{std::move(current), next, std::move(o.head)});
    current = std::move(next);
  }
}

Task<BodyOutcome> read_body(std::shared_ptr<HttpClient> client, TransferResult& run) {
  // A body delivered with the head is moved out and reset, so a second call reads from the client.
  if (run.body) {
    BodyOutcome ready = std::move(*run.body);
    run.body.reset();
    co_return ready;
  }
  auto read = async_body(std::move(client));
  co_return co_await std::move(read);
}

}  // namespace tolvek::http
