#pragma once
// One request's HTTP client: libcurl driven from Asio (a multi handle of its own
// whose sockets and timer live on a strand), nothing shared with other requests,
// redirects left to the engine. Hops run one at a time.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/http/body.h"
#include "commands/http/head.h"
#include "commands/http/tls_config.h"

namespace tolvek::http {

// Received bytes of a final response's body, with what its head said.
struct BodyChunk {
  long status = 0;
  std::optional<std::uint64_t> announced;  // Content-Length, when present and readable
  std::uint64_t size = 0;
};

struct HopRequest {
  std::string url;        // what is sent (the serialised URL without fragment)
  std::string shown_url;  // the URL named in failure texts
  std::string method;
  HeaderList headers;
  std::shared_ptr<const std::string> body;  // null: no body
  // Set by the hop loop: the Location of a head that it follows, nullopt for a final head.
  // A followed head ends the hop right after it. Null: every head is final.
  std::optional<std::string> (*follow)(const ResponseHead&) = nullptr;
  // The desktop's proxy for this hop; nullopt leaves libcurl to the proxy environment variables.
  std::optional<std::string> proxy;
  // The body is held in memory up to this many bytes (beyond it, the artifact store takes it).
  std::uint64_t inline_limit = kInlineBodyLimit;
  // Memory for a body of the announced length is taken at once (bodies kept whole in memory).
  bool reserve_announced = false;
  // Called with each piece of the final body as libcurl hands it over; false stops the transfer.
  std::function<bool(const BodyChunk&)> on_piece;
  // Called once per turn of the client that received body bytes, with that turn's bytes (a
  // turn that reads more hands them on every 256 KiB): the body's chunks as the client reads them.
  std::function<void(const BodyChunk&)> on_chunk;
};

struct BodyOutcome {
  bool ok = false;
  std::string error;
  std::shared_ptr<BodySink> body;
};

struct HeadOutcome {
  enum class Kind { Head, Failed, Cancelled };
  Kind kind = Kind::Failed;
  ResponseHead head;
  bool redirect = false;  // the hop stopped after its head
  std::string location;   // where that head pointed
  std::string error;
  std::string cause;  // a failure's class and libcurl's own text, when libcurl failed it
  // A final head whose body had ended by the time the head was handed on carries it here;
  // otherwise the body is awaited with on_body.
  std::optional<BodyOutcome> body;
  // Set by a client that hands the head on where the awaiting coroutine may run on inside the
  // call (and call back into the client) instead of on a later turn.
  bool resume_here = false;
};

// The receiving side of a request's cancel channel; fires at most once, from any thread.
class CancelFlag {
 public:
  void fire();
  bool fired() const;
  // `fn` runs when the flag fires, at once when it already has; it replaces an earlier listener.
  void listen(std::function<void()> fn);
  void clear_listener();

 private:
  mutable std::mutex m_;
  bool fired_ = false;
  std::function<void()> listener_;
};

// The time limit of each hop, from connecting until its body has been read (300 s).
std::chrono::milliseconds hop_time_limit();
void set_hop_time_limit_for_tests(std::chrono::milliseconds limit);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // `done` is called exactly once, from the client's strand.
  virtual void start_hop(HopRequest req, std::function<void(HeadOutcome)> done) = 0;
  // For a hop whose head was final: `done` is called once its body has been read or failed.
  virtual void on_body(std::function<void(BodyOutcome)> done) = 0;
  // Drops the running hop and its connection.
  virtual void abort_hop() = 0;
  // Ends every transfer and frees the client's connections; call once when the request is over.
  virtual void close() = 0;
};

// `disk` runs the writes of a body that goes to the artifact store (the blocking pool).
std::shared_ptr<HttpClient> make_http_client(boost::asio::any_io_executor ex, DiskRunner disk,
                                             std::shared_ptr<const TlsSettings> tls);

// Completes an awaiting coroutine once, on its own executor, from whichever side comes first.
// complete() defers: from a worker thread the coroutine resumes on that same thread once the
// current handler returns, instead of waking another thread. complete_here() dispatches: on
// the coroutine's executor it resumes inside the call, which saves a trip through the
// scheduler but suits only a caller whose state holds up to the coroutine running on (and
// calling back into it) before the call returns.
template <class T>
class Completion {
 public:
  template <class Handler>
  explicit Completion(Handler handler) {
    auto ex = boost::asio::get_associated_executor(handler);
    auto h = std::make_shared<Handler>(std::move(handler));
    fn_ = [ex, h](T v, bool here) {
      auto resume = [h, v = std::move(v)]() mutable { std::move(*h)(std::move(v)); };
      if (here)
        boost::asio::dispatch(ex, std::move(resume));
      else
        boost::asio::defer(ex, std::move(resume));
    };
  }
  void complete(T v) { finish(std::move(v), false); }
  void complete_here(T v) { finish(std::move(v), true); }

 private:
  void finish(T v, bool here) {
    std::function<void(T, bool)> fn;
    {
      std::lock_guard lock(m_);
      fn = std::move(fn_);
      fn_ = nullptr;
    }
    if (fn) fn(std::move(v), here);
  }

  std::mutex m_;
  std::function<void(T, bool)> fn_;
};

// Sends one hop; resumes with its head, its failure, or the cancellation, whichever comes first.
// (Plain functions, not coroutines: the payload travels as initiation arguments.)
inline auto async_hop_head(std::shared_ptr<HttpClient> client, HopRequest req, std::shared_ptr<CancelFlag> cancel) {
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(HeadOutcome)>(
      [](auto handler, std::shared_ptr<HttpClient> client, HopRequest req, std::shared_ptr<CancelFlag> cancel) {
        auto done = std::make_shared<Completion<HeadOutcome>>(std::move(handler));
        // Listen before the hop starts: the hop can finish and resume the coroutine on
        // another thread before this function returns, and a listener registered after
        // that would replace the next hop's.
        cancel->listen([done] {
          HeadOutcome o;
          o.kind = HeadOutcome::Kind::Cancelled;
          done->complete(std::move(o));
        });
        client->start_hop(std::move(req), [done](HeadOutcome o) {
          if (o.resume_here)
            done->complete_here(std::move(o));
          else
            done->complete(std::move(o));
        });
      },
      boost::asio::use_awaitable, std::move(client), std::move(req), std::move(cancel));
}

inline auto async_body(std::shared_ptr<HttpClient> client) {
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(BodyOutcome)>(
      [](auto handler, std::shared_ptr<HttpClient> client) {
        auto done = std::make_shared<Completion<BodyOutcome>>(std::move(handler));
        client->on_body([done](BodyOutcome o) { done->complete(std::move(o)); });
      },
      boost::asio::use_awaitable, std::move(client));
}

}  // namespace tolvek::http
