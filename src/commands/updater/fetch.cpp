#include "commands/updater/fetch.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>

#include "commands/http/client.h"
#include "commands/http/proxy.h"
#include "commands/http/redirects.h"
#include "commands/http/status_text.h"
#include "commands/http/tls_config.h"
#include "util/url.h"

namespace tolvek::updater {
namespace {

using namespace tolvek::http;

struct ClientGuard {
  std::shared_ptr<HttpClient> client;
  ~ClientGuard() {
    if (client) client->close();
  }
};

// Counts the body as it arrives; shared with the client's strand.
struct Meter {
  std::uint64_t limit = 0;
  std::uint64_t taken = 0;        // bytes accepted so far
  std::uint64_t transferred = 0;  // bytes reported so far, chunk by chunk
  bool too_large = false;
  std::function<void(std::uint64_t, std::uint64_t)> progress;
};

constexpr int kMaxRedirects = 5;

}  // namespace

std::string status_line(long status) {
  std::string_view reason = status_text(status);
  return std::to_string(status) + " " + (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

Task<FetchResult> fetch(Runtime& rt, FetchRequest req) {
  FetchResult out;
  std::shared_ptr<const TlsSettings> tls;
  if (system_roots_loaded()) {
    tls = build_tls_settings({}, true);
  } else {
    auto build = run_blocking(rt, [] { return build_tls_settings({}, true); });
    tls = co_await std::move(build);
  }
  DiskRunner disk = [&rt](std::function<void()> job) { boost::asio::post(rt.blocking_pool(), std::move(job)); };
  const boost::asio::any_io_executor own = co_await boost::asio::this_coro::executor;
  ClientGuard guard{make_http_client(own, std::move(disk), tls)};
  auto cancel = std::make_shared<CancelFlag>();
  auto meter = std::make_shared<Meter>();
  meter->limit = req.limit;
  meter->progress = req.progress;

  std::string current = req.url;
  for (int hop_no = 0;; ++hop_no) {
    auto parsed = url::try_parse(current);
    if (!parsed || parsed->scheme != "https") {
      out.error = "Refusing to fetch a non-https address: " + current;
      co_return out;
    }
    parsed->fragment.reset();
    HopRequest hop;
    hop.url = parsed->href();
    hop.shown_url = hop.url;
    hop.method = "GET";
    hop.headers = {{"Accept", req.accept}, {"User-Agent", "Tolvek/" TOLVEK_VERSION}};
    hop.may_follow = hop_no < kMaxRedirects;
    // Room above the limit, so the sink never hands a body to the artifact store: the meter
    // stops the transfer first.
    hop.inline_limit = req.limit + (1u << 20);
    hop.reserve_announced = true;
    hop.on_piece = [meter](const BodyChunk& c) {
      if (c.status < 200 || c.status > 299) return true;
      if ((c.announced && *c.announced > meter->limit) || meter->taken + c.size > meter->limit) {
        meter->too_large = true;
        return false;
      }
      meter->taken += c.size;
      return true;
    };
    hop.on_chunk = [meter](const BodyChunk& c) {
      if (c.status < 200 || c.status > 299 || meter->too_large) return;
      meter->transferred += c.size;
      if (meter->progress) meter->progress(meter->transferred, c.announced.value_or(0));
    };
    {
      auto proxy = hop_proxy(rt, hop.url);
      hop.proxy = co_await std::move(proxy);
    }
    auto op = async_hop_head(guard.client, std::move(hop), cancel);
    HeadOutcome o = co_await std::move(op);
    cancel->clear_listener();
    if (o.kind != HeadOutcome::Kind::Head) {
      out.error = o.error.empty() ? std::string("The request failed") : o.error;
      co_return out;
    }
    if (o.redirect) {
      current = next_url(current, *followable_location(o.head));
      continue;
    }
    out.status = o.head.status;
    if (o.head.status < 200 || o.head.status > 299) co_return out;
    // A length over the limit fails before any of the body is taken.
    if (auto len = first_header(o.head.headers, "content-length")) {
      const bool digits = !len->empty() && len->find_first_not_of("0123456789") == std::string::npos;
      if (digits && (len->size() > 19 || std::stoull(*len) > req.limit)) {
        out.error = req.too_large_text;
        co_return out;
      }
    }
    BodyOutcome body;
    if (o.body) {
      body = std::move(*o.body);
    } else {
      auto read = async_body(guard.client);
      body = co_await std::move(read);
    }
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
}

}  // namespace tolvek::updater
