#include "commands/http/client.h"
#include "commands/http/failure_cause.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/http/decode.h"

namespace tolvek::http {

// ---------------------------------------------------------------- cancel flag

void CancelFlag::fire() {
  std::function<void()> fn;
  {
    std::lock_guard lock(m_);
    if (fired_) return;
    fired_ = true;
    fn = std::move(listener_);
    listener_ = nullptr;
  }
  if (fn) fn();
}

bool CancelFlag::fired() const {
  std::lock_guard lock(m_);
  return fired_;
}

void CancelFlag::listen(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    if (!fired_) {
      listener_ = std::move(fn);
      return;
    }
  }
  fn();
}

void CancelFlag::clear_listener() {
  std::function<void()> drop;
  std::lock_guard lock(m_);
  drop = std::move(listener_);
  listener_ = nullptr;
}

namespace {

std::atomic<long> g_hop_limit_ms{300000};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string send_failure(CURLcode rc, const std::string& url) {
  // Schemes are checked before sending, so only a URL that libcurl itself cannot use is a build failure.
  const bool builder = rc == CURLE_URL_MALFORMAT;
  return std::string(builder ? "builder error" : "error sending request") + " for url (" + url + ")";
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool has_header(const HeaderList& h, std::string_view lower_name) {
  for (const auto& [n, v] : h)
    if (n == lower_name) return true;
  return false;
}

class CurlClient;

constexpr std::uint64_t kMaxChunkBytes = 256 * 1024;

struct Hop {
  enum class Phase { Head, Body, Finishing, Stopped, Done };
  CurlClient* owner = nullptr;
  std::uint64_t serial = 0;
  HopRequest req;
  CURL* easy = nullptr;
  curl_slist* slist = nullptr;
  Phase phase = Phase::Head;
  HeaderList headers;  // of the head being read
  std::function<void(HeadOutcome)> on_head;
  std::optional<HeadOutcome> pending_head;  // a final or redirect head not handed on yet
  std::shared_ptr<BodySink> sink;
  std::optional<BodyOutcome> body_result;
  std::function<void(BodyOutcome)> on_body;
  long status = 0;                          // of the final head
  std::optional<std::uint64_t> announced;  // its Content-Length
  std::uint64_t turn_bytes = 0;             // body bytes received in this turn of the client
  char errbuf[CURL_ERROR_SIZE] = {};
};

class CurlClient final : public HttpClient, public std::enable_shared_from_this<CurlClient> {
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;

  // The reactor watches duplicates of libcurl's socket, so it never touches a descriptor
  // number that libcurl may close and reuse. Reads and writes are awaited on two of them:
  // a descriptor that the reactor watches for writing reports every re-armed read wait as
  // writable again, which would wake a thread for nothing on each read.
  struct Sock {
    explicit Sock(const Strand& s) : desc(s), wdesc(s) {}
    boost::asio::posix::stream_descriptor desc;   // read waits
    boost::asio::posix::stream_descriptor wdesc;  // write waits, made when one is first needed
    curl_socket_t source = -1;                    // libcurl's socket
    int fd = -1, wfd = -1;                        // our duplicates (-1: none)
    int want = 0;
    bool wait_r = false, wait_w = false, kick_r = false, kick_w = false;
    std::uint64_t gen = 0;
    std::uint64_t armed_step = 0;  // the libcurl step in which the socket callback last armed it
  };

 public:
  CurlClient(boost::asio::any_io_executor ex, DiskRunner disk, std::shared_ptr<const TlsSettings> tls)
      : strand_(boost::asio::make_strand(ex)), timer_(strand_), disk_(std::move(disk)), tls_(std::move(tls)) {
    global_init();
    multi_ = curl_multi_init();
    if (multi_) {
      curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlClient::socket_cb);
      curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
      curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlClient::timer_cb);
      curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
  }

  ~CurlClient() override { shutdown(); }

  // Called by the engine's coroutine, never from inside libcurl, so an idle strand may run them at once.
  void start_hop(HopRequest req, std::function<void(HeadOutcome)> done) override {
    boost::asio::dispatch(strand_, [self = shared_from_this(), req = std::move(req), done = std::move(done)]() mutable {
      // Usually run inside the caller's initiation of its wait: a head that comes this early
      // must not resume the caller here.
      self->starting_ = true;
      self->do_start(std::move(req), std::move(done));
      self->starting_ = false;
    });
  }

  void on_body(std::function<void(BodyOutcome)> done) override {
    boost::asio::dispatch(strand_, [self = shared_from_this(), done = std::move(done)]() mutable {
      Hop* hop = self->hop_.get();
      if (hop && hop->body_result) {
        BodyOutcome b = std::move(*hop->body_result);
        hop->body_result.reset();
        done(std::move(b));
      } else if (hop && (hop->phase == Hop::Phase::Body || hop->phase == Hop::Phase::Finishing)) {
        hop->on_body = std::move(done);
      } else {
        BodyOutcome b;
        b.error = "request or response body error";
        done(std::move(b));
      }
    });
  }

  void abort_hop() override {
    boost::asio::dispatch(strand_, [self = shared_from_this()] { self->drop_hop(); });
  }

  // Deferred: the connection's teardown runs once the caller's handler is over (for the
  // engine, after the response has been handed on), not in front of it.
  void close() override {
    boost::asio::defer(strand_, [self = shared_from_this()] { self->shutdown(); });
  }

 private:
  // ------------------------------------------------------------ hops

  void do_start(HopRequest req, std::function<void(HeadOutcome)> done) {
    drop_hop();
    auto hop = std::make_unique<Hop>();
    hop->owner = this;
    hop->serial = ++hop_serial_;
    hop->req = std::move(req);
    hop->on_head = std::move(done);
    hop_ = std::move(hop);
    Hop& h = *hop_;
    if (closed_ || !multi_ || !(h.easy = curl_easy_init()) || !configure(h) ||
        curl_multi_add_handle(multi_, h.easy) != CURLM_OK) {
      detach_easy(h);
      fail_head(h, send_failure(CURLE_FAILED_INIT, h.req.shown_url));
      return;
    }
    drive();
  }

  bool configure(Hop& h) {
    CURL* e = h.easy;
    const HopRequest& r = h.req;
    auto ok = [](CURLcode c) { return c == CURLE_OK; };
    if (r.proxy && curl_easy_setopt(e, CURLOPT_PROXY, r.proxy->c_str()) != CURLE_OK) return false;
    bool good = ok(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str())) &&
                ok(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https")) &&
                ok(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
                ok(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L)) &&
                ok(curl_easy_setopt(e, CURLOPT_PRIVATE, &h)) &&
                ok(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.errbuf)) &&
                ok(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, hop_time_limit().count())) &&
                ok(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS))) &&
                ok(curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L)) &&
                ok(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
                ok(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024)) &&
                // Nothing carries over to another request: no TLS sessions, no cached CA store.
                ok(curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_CAINFO, nullptr)) &&
                ok(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr)) &&
                ok(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, tls_->verify() ? 1L : 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, tls_->verify() ? 2L : 0L)) &&
                ok(curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &CurlClient::ssl_ctx_cb)) &&
                ok(curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, const_cast<TlsSettings*>(tls_.get()))) &&
                ok(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlClient::header_cb)) &&
                ok(curl_easy_setopt(e, CURLOPT_HEADERDATA, &h)) &&
                ok(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlClient::write_cb)) &&
                ok(curl_easy_setopt(e, CURLOPT_WRITEDATA, &h));
    if (!good) return false;

    if (r.method == "HEAD") {
      good = ok(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    } else {
      if (r.body) {
        good = ok(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()))) &&
               ok(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body->data()));
      } else {
        good = ok(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
      }
      if (good && r.method != (r.body ? "POST" : "GET"))
        good = ok(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    }
    if (!good) return false;

    // The payload's headers exactly; of libcurl's own, only Host and the body's length remain.
    auto add = [&](const std::string& line) {
      curl_slist* n = curl_slist_append(h.slist, line.c_str());
      if (!n) return false;
      h.slist = n;
      return true;
    };
    for (const auto& [name, value] : r.headers)
      if (!add(value.empty() ? name + ";" : name + ": " + value)) return false;
    if (!has_header(r.headers, "accept") && !add("accept: */*")) return false;
    if (!has_header(r.headers, "accept-encoding") && !add("accept-encoding: gzip,deflate,br")) return false;
    if (!has_header(r.headers, "content-type") && !add("Content-Type:")) return false;
    if (!has_header(r.headers, "expect") && !add("Expect:")) return false;
    return ok(curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.slist));
  }

  void detach_easy(Hop& h) {
    if (h.easy) {
      if (multi_) curl_multi_remove_handle(multi_, h.easy);
      curl_easy_cleanup(h.easy);
      h.easy = nullptr;
    }
    if (h.slist) {
      curl_slist_free_all(h.slist);
      h.slist = nullptr;
    }
  }

  void drop_hop() {
    if (!hop_) return;
    detach_easy(*hop_);
    std::unique_ptr<Hop> gone = std::move(hop_);
    if (gone->on_head) fail_head(*gone, send_failure(CURLE_ABORTED_BY_CALLBACK, gone->req.shown_url));
    if (gone->on_body) {
      BodyOutcome b;
      b.error = "request or response body error";
      auto fn = std::move(gone->on_body);
      fn(std::move(b));
    }
  }

  void fail_head(Hop& h, std::string text, std::string cause = {}) {
    h.phase = Hop::Phase::Done;
    if (!h.on_head) return;
    HeadOutcome o;
    o.kind = HeadOutcome::Kind::Failed;
    o.error = std::move(text);
    o.cause = std::move(cause);
    auto fn = std::move(h.on_head);
    h.on_head = nullptr;
    fn(std::move(o));
  }

  // At the blank line of a final (non-1xx) head. False stops the transfer.
  bool head_complete(Hop& h, long code) {
    ResponseHead head;
    head.status = code;
    long version = 0;
    curl_easy_getinfo(h.easy, CURLINFO_HTTP_VERSION, &version);
    head.http2 = version == CURL_HTTP_VERSION_2_0;
    head.headers = std::move(h.headers);
    h.headers.clear();
    HeadOutcome o;
    o.kind = HeadOutcome::Kind::Head;
    if (h.req.follow) {
      if (auto location = h.req.follow(head)) {
        o.redirect = true;
        o.location = std::move(*location);
      }
    }
    if (o.redirect) {
      h.phase = Hop::Phase::Stopped;
    } else {
      h.phase = Hop::Phase::Body;
      h.sink = std::make_shared<BodySink>(decoder_for(header_values(head.headers, "content-encoding")),
                                          h.req.inline_limit, disk_);
      h.status = code;
      h.announced.reset();
      if (auto len = first_header(head.headers, "content-length")) {
        const bool digits = !len->empty() && len->find_first_not_of("0123456789") == std::string::npos;
        errno = 0;
        const unsigned long long n = digits ? std::strtoull(len->c_str(), nullptr, 10) : 0;
        if (digits && errno == 0) h.announced = n;
      }
      if (h.req.reserve_announced && h.announced && *h.announced <= h.req.inline_limit)
        h.sink->bytes().reserve(*h.announced);
      // The disk caught up with a paused body: let libcurl read on.
      h.sink->set_resume([weak = weak_from_this(), serial = h.serial] {
        if (auto self = weak.lock())
          boost::asio::post(self->strand_, [self, serial] { self->resume_body(serial); });
      });
    }
    o.head = std::move(head);
    // Handed on when this turn of the strand ends (see flush_head): a small body that came
    // with the head is read whole by then and travels with it.
    h.pending_head = std::move(o);
    return h.phase == Hop::Phase::Body;
  }

  void flush_head() {
    Hop* h = hop_.get();
    if (!h || !h->pending_head) return;
    HeadOutcome o = std::move(*h->pending_head);
    h->pending_head.reset();
    if (h->body_result) {
      o.body = std::move(*h->body_result);
      h->body_result.reset();
    }
    auto fn = std::move(h->on_head);
    h->on_head = nullptr;
    // Near the end of drive(): what follows holds up to the engine's coroutine running on
    // from here (starting the next hop, or closing the client, which is deferred).
    o.resume_here = !starting_;
    if (fn) fn(std::move(o));
  }

  // A transfer that ended well stays attached until the next hop or close(): freeing it
  // here would only delay the body's delivery.
  void transfer_done(CURL* easy, CURLcode rc) {
    Hop* h = hop_.get();
    if (!h || h->easy != easy) {
      curl_multi_remove_handle(multi_, easy);
      return;
    }
    if (rc != CURLE_OK || h->phase != Hop::Phase::Body) detach_easy(*h);
    switch (h->phase) {
      case Hop::Phase::Head: {
        const CURLcode why = rc == CURLE_OK ? CURLE_RECV_ERROR : rc;
        fail_head(*h, send_failure(why, h->req.shown_url), failure_cause(why, rc == CURLE_OK ? "" : h->errbuf));
        break;
      }
      case Hop::Phase::Body:
        if (rc != CURLE_OK) {
          deliver_body(*h, false);
          break;
        }
        h->phase = Hop::Phase::Finishing;
        h->sink->finish([weak = weak_from_this(), serial = h->serial](bool ok) {
          if (auto self = weak.lock())
            boost::asio::post(self->strand_, [self, serial, ok] {
              if (self->hop_ && self->hop_->serial == serial && self->hop_->phase == Hop::Phase::Finishing)
                self->deliver_body(*self->hop_, ok);
            });
        });
        break;
      default:
        h->phase = Hop::Phase::Done;
        break;
    }
  }

  // The body bytes of this turn, as one chunk.
  void flush_received(Hop& h) {
    if (!h.turn_bytes) return;
    const std::uint64_t n = std::exchange(h.turn_bytes, 0);
    if (h.req.on_chunk) h.req.on_chunk(BodyChunk{h.status, h.announced, n});
  }

  void deliver_body(Hop& h, bool ok) {
    flush_received(h);
    BodyOutcome b;
    if (ok) {
      b.ok = true;
      b.body = h.sink;
    } else if (h.sink->failure() == BodySink::Failure::Decode) {
      b.error = "error decoding response body";
    } else if (h.sink->failure() == BodySink::Failure::Store) {
      b.error = h.sink->failure_text();
    } else {
      b.error = "request or response body error";
    }
    h.phase = Hop::Phase::Done;
    if (h.on_body) {
      auto fn = std::move(h.on_body);
      h.on_body = nullptr;
      fn(std::move(b));
    } else {
      h.body_result = std::move(b);
    }
  }

  void resume_body(std::uint64_t serial) {
    if (closed_ || !hop_ || hop_->serial != serial || !hop_->easy || hop_->phase != Hop::Phase::Body) return;
    curl_easy_pause(hop_->easy, CURLPAUSE_CONT);
    drive();
  }

  void check_done() {
    if (!multi_) return;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left))
      if (m->msg == CURLMSG_DONE) transfer_done(m->easy_handle, m->data.result);
  }

  void shutdown() {
    if (closed_) return;
    closed_ = true;
    drop_hop();
    if (multi_) {
      curl_multi_cleanup(multi_);
      multi_ = nullptr;
    }
    for (auto& [s, k] : socks_) forget(*k);
    socks_.clear();
    forget_retired();
    deadline_.reset();
    timer_.cancel();
  }

  // ------------------------------------------------------------ sockets and timer

  // Out of the reactor; each duplicate leaves it before it closes.
  void forget(Sock& k) {
    k.desc.release();
    ::close(k.fd);
    if (k.wfd >= 0) {
      k.wdesc.release();
      ::close(k.wfd);
    }
  }

  // Sockets that libcurl no longer watches, let go once the current turn is over: at the
  // end of a transfer that is after the response has been handed on.
  void forget_retired() {
    for (auto& k : retired_) forget(*k);
    retired_.clear();
  }

  // A duplicate of `s` in the reactor; -1 when none can be made.
  static int watch(curl_socket_t s, boost::asio::posix::stream_descriptor& desc) {
    const int fd = ::fcntl(s, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    boost::system::error_code ec;
    desc.assign(fd, ec);
    if (ec) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int on_socket(curl_socket_t s, int what) {
    if (what == CURL_POLL_REMOVE) {
      auto it = socks_.find(s);
      if (it != socks_.end()) {
        it->second->want = 0;
        retired_.push_back(std::move(it->second));
        socks_.erase(it);
      }
      return 0;
    }
    if (closed_) return 0;
    auto& slot = socks_[s];
    if (!slot) {
      auto k = std::make_unique<Sock>(strand_);
      k->fd = watch(s, k->desc);
      if (k->fd < 0) {
        socks_.erase(s);
        return -1;
      }
      k->source = s;
      k->gen = ++sock_gen_;
      slot = std::move(k);
    }
    const bool new_interest = (what & CURL_POLL_IN) && !(slot->want & CURL_POLL_IN);
    slot->want = what;
    slot->armed_step = step_;
    arm(s, *slot, new_interest);
    return 0;
  }

  // Serves what libcurl wants from the socket: a direction that is ready now goes to
  // drive() without a trip through the reactor (a loopback connect has usually finished,
  // a body read in pieces has its next piece waiting); only a direction that is not ready
  // is awaited. A wait that is armed sees readiness that came before it, so nothing is lost
  // between the look and the wait. Reading that libcurl has only just asked for (the
  // request has just gone out) is not looked at first: the answer cannot be there yet.
  void arm(curl_socket_t s, Sock& k, bool new_interest = false) {
    const bool want_r = k.want & CURL_POLL_IN, want_w = k.want & CURL_POLL_OUT;
    const bool look_r = want_r && !new_interest;
    bool ready_r = false, ready_w = false;
    pollfd p{k.fd, static_cast<short>((look_r ? POLLIN : 0) | (want_w ? POLLOUT : 0)), 0};
    if (p.events && ::poll(&p, 1, 0) > 0) {
      ready_r = look_r && (p.revents & (POLLIN | POLLERR | POLLHUP));
      ready_w = want_w && (p.revents & (POLLOUT | POLLERR | POLLHUP));
    }
    int flags = 0;
    if (ready_r && !k.kick_r) flags |= CURL_CSELECT_IN, k.kick_r = true;
    if (ready_w && !k.kick_w) flags |= CURL_CSELECT_OUT, k.kick_w = true;
    if (flags) {
      ready_.push_back({s, k.gen, flags});
      schedule_drive();
    }
    auto self = shared_from_this();
    if (want_r && !ready_r && !k.wait_r) {
      k.wait_r = true;
      k.desc.async_wait(boost::asio::posix::descriptor_base::wait_read,
                        [self, s, gen = k.gen](boost::system::error_code ec) { self->on_ready(s, gen, CURL_POLL_IN, ec); });
    }
    if (want_w && !ready_w && !k.wait_w) {
      if (k.wfd < 0) k.wfd = watch(k.source, k.wdesc);
      k.wait_w = true;
      // Without a second descriptor the read one serves, spurious wake-ups and all.
      (k.wfd >= 0 ? k.wdesc : k.desc).async_wait(boost::asio::posix::descriptor_base::wait_write,
                         [self, s, gen = k.gen](boost::system::error_code ec) { self->on_ready(s, gen, CURL_POLL_OUT, ec); });
    }
  }

  Sock* find(curl_socket_t s, std::uint64_t gen) {
    auto it = socks_.find(s);
    return it != socks_.end() && it->second->gen == gen ? it->second.get() : nullptr;
  }

  void on_ready(curl_socket_t s, std::uint64_t gen, int dir, boost::system::error_code ec) {
    Sock* k = find(s, gen);
    if (!k) return;
    (dir == CURL_POLL_IN ? k->wait_r : k->wait_w) = false;
    if (closed_ || ec == boost::asio::error::operation_aborted || !(k->want & dir)) return;
    action(s, ec ? CURL_CSELECT_ERR : dir);
    drive();
  }

  // One libcurl step; the socket is armed again for what libcurl now wants.
  void action(curl_socket_t s, int flags) {
    if (closed_ || !multi_) return;
    int running = 0;
    const std::uint64_t step = ++step_;
    curl_multi_socket_action(multi_, s, flags, &running);
    check_done();
    if (s == CURL_SOCKET_TIMEOUT || closed_) return;
    // libcurl names a socket only when what it wants changes; one it did not name in this
    // step wants the same again, and the wait or look that brought us here is used up.
    auto it = socks_.find(s);
    if (it != socks_.end() && it->second->armed_step != step) arm(s, *it->second);
  }

  // Runs what libcurl asked for "at once" and the sockets found ready, in this turn of the
  // strand, so a connect and the request's first write need no trip through the reactor.
  // Only ever called outside libcurl.
  void drive() {
    drive_steps();
    if (hop_) flush_received(*hop_);
    flush_head();
    forget_retired();
  }

  void drive_steps() {
    for (int round = 0; round < 64 && !closed_; ++round) {
      if (zero_timer_) {
        zero_timer_ = false;
        action(CURL_SOCKET_TIMEOUT, 0);
        continue;
      }
      if (ready_.empty()) return;
      const Ready r = ready_.front();
      ready_.pop_front();
      Sock* k = find(r.s, r.gen);
      if (!k) continue;
      if (r.flags & CURL_CSELECT_IN) k->kick_r = false;
      if (r.flags & CURL_CSELECT_OUT) k->kick_w = false;
      if (const int flags = r.flags & k->want) action(r.s, flags);
    }
    if (!closed_ && (zero_timer_ || !ready_.empty())) schedule_drive();
  }

  // A later turn of drive(), for work found where it cannot run at once.
  void schedule_drive() {
    if (drive_scheduled_) return;
    drive_scheduled_ = true;
    boost::asio::defer(strand_, [self = shared_from_this()] {
      self->drive_scheduled_ = false;
      self->drive();
    });
  }

  // libcurl's one timeout. The timer is re-armed only for an earlier deadline: a later or
  // removed one is checked when the timer fires, so the usual moves of the deadline (set
  // for the connect, then removed when the transfer ends) cost no cancellation, and with
  // it no wake-up of another thread, in the middle of a request.
  int on_timer(long ms) {
    zero_timer_ = false;
    if (ms < 0 || closed_) {
      deadline_.reset();
      return 0;
    }
    if (ms == 0) {
      deadline_.reset();
      zero_timer_ = true;
      schedule_drive();
      return 0;
    }
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    deadline_ = due;
    if (!timer_armed_ || due < timer_due_) arm_timer(due);
    return 0;
  }

  void arm_timer(std::chrono::steady_clock::time_point due) {
    timer_armed_ = true;
    timer_due_ = due;
    const std::uint64_t gen = ++timer_gen_;
    timer_.expires_at(due);  // a pending wait ends as aborted and is told apart by its generation
    timer_.async_wait([weak = weak_from_this(), gen](boost::system::error_code ec) {
      auto self = weak.lock();
      if (!self || gen != self->timer_gen_) return;
      self->timer_armed_ = false;
      if (ec || self->closed_ || !self->deadline_) return;
      if (*self->deadline_ > std::chrono::steady_clock::now()) {
        self->arm_timer(*self->deadline_);
        return;
      }
      self->deadline_.reset();
      self->action(CURL_SOCKET_TIMEOUT, 0);
      self->drive();
    });
  }

  // ------------------------------------------------------------ libcurl callbacks

  static int socket_cb(CURL*, curl_socket_t s, int what, void* clientp, void*) {
    return static_cast<CurlClient*>(clientp)->on_socket(s, what);
  }

  static int timer_cb(CURLM*, long ms, void* clientp) { return static_cast<CurlClient*>(clientp)->on_timer(ms); }

  static CURLcode ssl_ctx_cb(CURL*, void* ctx, void* parm) {
    return static_cast<const TlsSettings*>(parm)->apply(static_cast<SSL_CTX*>(ctx)) ? CURLE_OK
                                                                                    : CURLE_SSL_CERTPROBLEM;
  }

  static size_t header_cb(char* data, size_t size, size_t n, void* ud) {
    auto* h = static_cast<Hop*>(ud);
    const size_t len = size * n;
    if (h->phase != Hop::Phase::Head) return len;  // trailers
    std::string_view line(data, len);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      long code = 0;
      curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 100 && code < 200 && code != 101) {
        h->headers.clear();
        return len;
      }
      return h->owner->head_complete(*h, code) ? len : 0;
    }
    if (line.starts_with("HTTP/")) {
      h->headers.clear();
      return len;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      const std::string_view more = trim_blanks(line);
      if (!h->headers.empty() && !more.empty()) {
        std::string& v = h->headers.back().second;
        if (!v.empty()) v.push_back(' ');
        v.append(more);
      }
      return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    h->headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
    return len;
  }

  static size_t write_cb(char* data, size_t size, size_t n, void* ud) {
    auto* h = static_cast<Hop*>(ud);
    const size_t len = size * n;
    if (h->phase != Hop::Phase::Body || !h->sink) return 0;
    switch (h->sink->write(std::string_view(data, len))) {
      case BodySink::Step::Taken:
        if (h->req.on_piece && !h->req.on_piece(BodyChunk{h->status, h->announced, len})) return 0;
        h->turn_bytes += len;
        // A turn that drains a fast connection hands its bytes on in chunks of a bounded size.
        if (h->turn_bytes >= kMaxChunkBytes) h->owner->flush_received(*h);
        return len;
      case BodySink::Step::Pause:
        return CURL_WRITEFUNC_PAUSE;
      default:
        return 0;
    }
  }

  Strand strand_;
  boost::asio::steady_timer timer_;
  std::uint64_t timer_gen_ = 0;
  bool timer_armed_ = false;
  std::chrono::steady_clock::time_point timer_due_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;  // libcurl's, none when unset
  std::uint64_t step_ = 0;
  DiskRunner disk_;
  std::shared_ptr<const TlsSettings> tls_;
  std::uint64_t hop_serial_ = 0;
  CURLM* multi_ = nullptr;
  std::unordered_map<curl_socket_t, std::unique_ptr<Sock>> socks_;
  std::vector<std::unique_ptr<Sock>> retired_;
  std::uint64_t sock_gen_ = 0;
  struct Ready {
    curl_socket_t s;
    std::uint64_t gen;
    int flags;
  };
  std::deque<Ready> ready_;
  bool zero_timer_ = false, drive_scheduled_ = false;
  std::unique_ptr<Hop> hop_;
  bool closed_ = false;
  bool starting_ = false;  // inside start_hop
};

}  // namespace

std::chrono::milliseconds hop_time_limit() { return std::chrono::milliseconds(g_hop_limit_ms.load()); }
void set_hop_time_limit_for_tests(std::chrono::milliseconds limit) { g_hop_limit_ms.store(limit.count()); }

std::shared_ptr<HttpClient> make_http_client(boost::asio::any_io_executor ex, DiskRunner disk,
                                             std::shared_ptr<const TlsSettings> tls) {
  return std::make_shared<CurlClient>(std::move(ex), std::move(disk), std::move(tls));
}

}  // namespace tolvek::http
