#include "commands/updater/fetch.h"

#include <boost/asio/this_coro.hpp>
#include <memory>

#include "commands/http/status_text.h"
#include "commands/http/transfer.h"
#include "util/url.h"

namespace tolvek::updater {
namespace {

using namespace tolvek::http;

// Counts the body as it arrives; shared with the client's strand.
struct Meter {
  std::uint64_t limit = 0;
  std::uint64_t taken = 0;        // bytes accepted so far
  std::uint64_t transferred = 0;  // bytes reported so far, chunk by chunk
  bool too_large = false;
  std::function<void(std::uint64_t, std::uint64_t)> progress;
};

constexpr int kMaxRedirects = 5;

// Updates come over https only, redirects included: anything else is refused unsent.
std::variant<HopTarget, std::string> https_target(const std::string& address) {
  auto parsed = url::try_parse(address);
  if (!parsed || parsed->scheme != "https") return "Refusing to fetch a non-https address: " + address;
  parsed->fragment.reset();
  HopTarget out;
  out.url = parsed->href();
  out.shown_url = out.url;
  return out;
}

}  // namespace

std::string status_line(long status) {
  std::string_view reason = status_text(status);
  return std::to_string(status) + " " + (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

Task<FetchResult> fetch(Runtime& rt, FetchRequest req) {
  FetchResult out;
  auto build = client_tls(rt, {}, true);
  std::shared_ptr<const TlsSettings> tls = co_await std::move(build);
  const boost::asio::any_io_executor own = co_await boost::asio::this_coro::executor;
  ClientGuard guard = open_client(rt, own, std::move(tls));
  auto cancel = std::make_shared<CancelFlag>();
  auto meter = std::make_shared<Meter>();
  meter->limit = req.limit;
  meter->progress = req.progress;

  // No cookies and no body; the size cap and the progress count only a 2xx answer's body.
  Transfer t;
  t.url = req.url;
  t.headers = {{"Accept", req.accept}, {"User-Agent", "Tolvek/" TOLVEK_VERSION}};
  t.max_redirects = kMaxRedirects;
  t.target = https_target;
  // Room above the limit, so the sink never hands a body to the artifact store: the meter
  // stops the transfer first.
  t.inline_limit = req.limit + (1u << 20);
  t.reserve_announced = true;
  t.on_piece = [meter](const BodyChunk& c) {
    if (c.status < 200 || c.status > 299) return true;
    if ((c.announced && *c.announced > meter->limit) || meter->taken + c.size > meter->limit) {
      meter->too_large = true;
      return false;
    }
    meter->taken += c.size;
    return true;
  };
  t.on_chunk = [meter](const BodyChunk& c) {
    if (c.status < 200 || c.status > 299 || meter->too_large) return;
    meter->transferred += c.size;
    if (meter->progress) meter->progress(meter->transferred, c.announced.value_or(0));
  };
  auto hops = run_hops(rt, t, guard.client, cancel);
  TransferResult run = co_await std::move(hops);
  if (run.kind != HeadOutcome::Kind::Head) {
    out.error = run.error.empty() ? std::string("The request failed") : run.error;
    co_return out;
  }
  out.status = run.head.status;
  if (run.head.status < 200 || run.head.status > 299) co_return out;
  // A length over the limit fails before any of the body is taken.
  if (auto len = first_header(run.head.headers, "content-length")) {
    const bool digits = !len->empty() && len->find_first_not_of("0123456789") == std::string::npos;
    if (digits && (len->size() > 19 || std::stoull(*len) > req.limit)) {
      out.error = req.too_large_text;
      co_return out;
    }
  }
  auto read = read_body(guard.client, run);
  BodyOutcome body = co_await std::move(read);
  if (meter->too_large) {
    out.error = req.too_large_text;
    co_return out;
  }
  if (!body.ok) {
    out.error = body.error == "request or response body error"
                    ? std::string("The answer ended before all of it had arrived")
                    : body.error;
    co_return out;
  }
  out.ok = true;
  out.body = std::move(body.body->bytes());
  co_return out;
}

}  // namespace tolvek::updater
