// oauth2_authorize end to end: the real GTK shell and dispatcher on this process's
// main thread under a display, a loopback "provider", and a loopback callback
// server at the redirect URI that must never see a request when the redirect is caught.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth_window.h"
#include "support/real_shell.h"
#include "util/json.h"
#include "util/url.h"

// Xlib's macros (None, Bool, ...) clash with the headers above: last.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using tolvek::json;
using tolvek::testing::Outcome;

namespace {

// ---- the application: the real shell, runtime and dispatcher ---------------------------

using tolvek::testing::answer_of;
using tolvek::testing::call_async;
using tolvek::testing::on_gtk;
using tolvek::testing::wait_until;

// Blocks in answer_of until the call is answered, so the caller sees only the final Outcome. Tests
// that must act while the window is still open use call_async directly instead.
Outcome authorize(const std::string& authorization_url, const std::string& redirect_uri) {
  auto f = call_async("oauth2_authorize", {{"authorizationUrl", authorization_url}, {"redirectUri", redirect_uri}});
  return answer_of(f);
}

// The window is looked up by its label on the GTK side. Tests poll this through wait_until,
// because the window may still exist briefly after the call has answered.
bool sign_in_open() {
  return on_gtk([] { return tolvek::platform::auth_window_exists("oauth2-popup"); });
}

// The X window of the toplevel titled "Sign in", 0 when there is none.
unsigned long sign_in_xid() {
  // The toplevel list belongs to the GTK side, so the scan runs through on_gtk. When several
  // toplevels carry the title, the last one in the list wins.
  return on_gtk([]() -> unsigned long {
    unsigned long xid = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWindow* w = GTK_WINDOW(l->data);
      const char* title = gtk_window_get_title(w);
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
      // A window that is not realized yet has no GdkWindow, and one on another backend has no XID.
      // Both cases leave 0, which callers treat as no window.
      if (title && std::string(title) == "Sign in" && gdk && GDK_IS_X11_WINDOW(gdk)) xid = gdk_x11_window_get_xid(gdk);
    }
    g_list_free(all);
    return xid;
  });
}

// Inner size of a mapped X window; {0, 0} until it is viewable.
std::pair<int, int> viewable_size(unsigned long xid) {
  // Each query opens its own Xlib connection and closes it again, so this can be called from the
  // test thread without touching GTK's connection.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {0, 0};
  XWindowAttributes attrs{};
  std::pair<int, int> size{0, 0};
  // Only IsViewable counts. A window that is created but not yet mapped reports {0, 0}, and the
  // callers' wait_until loops keep polling through that.
  if (XGetWindowAttributes(d, xid, &attrs) && attrs.map_state == IsViewable) size = {attrs.width, attrs.height};
  XCloseDisplay(d);
  return size;
}

// What a taskbar or title-bar close does: the window manager is asked to close the
// (mapped) window and sends it WM_DELETE_WINDOW.
void close_like_the_user(unsigned long xid) {
  // The close request is sent only once the window is viewable, the same state a user would see
  // before clicking close.
  ASSERT_TRUE(wait_until([&] { return viewable_size(xid).first > 0; }));
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  // The request goes to the root window as a client message. The window manager, not this process,
  // then delivers WM_DELETE_WINDOW, so GTK's normal delete path runs.
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // source: a pager or taskbar
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // Flushing before XCloseDisplay makes sure the event has left this connection.
  XFlush(d);
  XCloseDisplay(d);
}

// ---- loopback HTTP servers -----------------------------------------------------------

std::string http_response(int status, const std::string& reason, const std::string& extra_headers,
                          const std::string& body, const std::string& type = "text/html; charset=utf-8") {
  // Content-Length comes from the body and the connection is closed after one answer; for example
  // an empty body gives Content-Length: 0. extra_headers must end in CRLF, as the Location header
  // in provider_route does.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers + "\r\n" +
         body;
}

// Answers every request from `route` and records each request target.
class LoopbackServer {
 public:
  using Route = std::function<std::string(const std::string& target)>;

  // The zeroed address has port 0, so the kernel picks a free loopback port and getsockname reads
  // it back. A failed bind or listen aborts the whole test process.
  explicit LoopbackServer(Route route) : route_(std::move(route)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) std::abort();
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The acceptor thread starts only after port_ is set, so base() is usable as soon as
    // construction ends.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
      // Each client socket is shut down rather than closed, which wakes its serve() thread from
      // recv; serve() stays the only place that closes it.
      for (int c : open_) ::shutdown(c, SHUT_RDWR);
    }
    ::shutdown(fd_, SHUT_RDWR);
    // The acceptor is joined before connections_ is walked, so no thread can be appended to that
    // vector during the loop.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy taken under the lock, since serve() threads append to targets_ concurrently.
  std::vector<std::string> targets() {
    std::lock_guard lock(m_);
    return targets_;
  }

 private:
  void accept_loop() {
    for (;;) {
      // Any error other than EINTR ends the loop, including the one caused by the destructor's
      // shutdown.
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // stopping_ is checked under the lock the destructor takes, so no connection joins open_
      // after the others were shut down; a late connection is closed at once.
      std::lock_guard lock(m_);
      if (stopping_) {
        ::close(c);
        return;
      }
      open_.insert(c);
      // One thread per connection. Threads are joined only in the destructor, so finished ones
      // stay in the vector until then.
      connections_.emplace_back([this, c] { serve(c); });
    }
  }

  // Reads only up to the blank line that ends the headers and ignores any body. A peer that closes
  // before that line is closed without an answer or a record.
  void serve(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    if (request.find("\r\n\r\n") != std::string::npos) {
      // The target is the text between the first two spaces of the request line. For example, "GET
      // /cb?code=abc HTTP/1.1" gives "/cb?code=abc", query included.
      const auto sp1 = request.find(' ');
      const auto sp2 = request.find(' ', sp1 + 1);
      const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
      {
        std::lock_guard lock(m_);
        // The target is recorded before the route runs, so a request counts as seen even when
        // sending the answer fails.
        targets_.push_back(target);
      }
      const std::string response = route_(target);
      std::size_t sent = 0;
      while (sent < response.size()) {
        // MSG_NOSIGNAL stops a vanished peer from raising SIGPIPE in the test process. A failed
        // send just ends the loop.
        const ssize_t n = ::send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    // The descriptor is erased from open_ under the lock before it is closed, so the destructor
    // never shuts down a number that has already been closed and possibly reused.
    std::lock_guard lock(m_);
    open_.erase(c);
    ::close(c);
  }

  Route route_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex m_;
  // Set only by the destructor and read by accept_loop, both under m_.
  bool stopping_ = false;
  // Descriptors still being served, kept so the destructor can wake them.
  std::set<int> open_;
  std::vector<std::thread> connections_;
  std::vector<std::string> targets_;
};

// Percent-encodes everything but the unreserved characters.
std::string encode(const std::string& s) {
  // Each byte outside letters, digits and "-._~" becomes "%" plus two upper-case hex digits, high
  // nibble first. For example, "/" (0x2F) becomes "%2F".
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

// Only &, " and < are escaped, which is enough for the double-quoted href on the /link page.
std::string html_attribute(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '&') out += "&amp;";
    else if (ch == '"') out += "&quot;";
    else if (ch == '<') out += "&lt;";
    else out += ch;
  }
  return out;
}

// The provider: /redirect answers 302 to `to`; /js and /link navigate there from the
// page; /stay stays and reports what the page can see of the native side.
std::string provider_route(const std::string& target) {
  // The path is everything before the first "?". Only "to" is read, decoded by parse_query_pairs,
  // and a repeated "to" keeps the last value.
  const auto q = target.find('?');
  const std::string path = target.substr(0, q);
  std::string to;
  if (q != std::string::npos)
    for (auto& [k, v] : tolvek::url::parse_query_pairs(target.substr(q + 1)))
      if (k == "to") to = v;
  const std::string page_start = "<!doctype html><html><head><title>Provider</title></head><body>";
  // The decoded "to" value is written back raw, so the encoding added by through_redirect
  // round-trips to the exact callback URL.
  if (path == "/redirect") return http_response(302, "Found", "Location: " + to + "\r\n", "");
  if (path == "/js")
    return http_response(200, "OK", "",
                         page_start + "<script>location.href = " + tolvek::write_json(to) + ";</script></body></html>");
  if (path == "/link")
    return http_response(200, "OK", "",
                         page_start + "<a id=\"go\" href=\"" + html_attribute(to) +
                             "\">Continue</a><script>document.getElementById('go').click();</script></body></html>");
  // /stay never navigates. Its script fetches /report with what the page can see, and the window
  // test reads that recorded target.
  if (path == "/stay")
    return http_response(
        200, "OK", "",
        page_start +
            "<p>Sign in here</p><script>"
            "const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvek;"
            "fetch('/report?handler=' + (h ? 'yes' : 'no') + '&ipc=' + ('__TOLVEK_IPC__' in window ? 'yes' : 'no')"
            " + '&api=' + typeof window.desktopAPI);"
            "</script></body></html>");
  if (path == "/report") return http_response(204, "No Content", "", "", "text/plain");
  // Unknown paths answer 404 but are still recorded in targets by serve().
  return http_response(404, "Not Found", "", "not found", "text/plain");
}

class OAuth2SignIn : public ::testing::Test {
 protected:
  // Closes every toplevel titled "Sign in" and waits for the labelled window to go. A failing test
  // therefore cannot leave a window that makes the next sign-in be refused as already existing.
  void TearDown() override {
    // No sign-in window outlives its test.
    on_gtk([] {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (title && std::string(title) == "Sign in") gtk_window_close(GTK_WINDOW(l->data));
      }
      g_list_free(all);
      return true;
    });
    EXPECT_TRUE(wait_until([] { return !sign_in_open(); }));
  }

  std::string through_redirect(const std::string& location) {
    // The provider answers this URL with a 302 to location.
    return provider.base() + "/redirect?to=" + encode(location);
  }

  // Each test gets two fresh servers on new ports; their destructors join all their threads when
  // the test ends.
  LoopbackServer provider{provider_route};
  // Answers everything with 200. Tests assert it records nothing when the redirect is caught.
  LoopbackServer callback{[](const std::string&) { return http_response(200, "OK", "", "callback reached"); }};
};

// The success value always carries all five keys, with null for an absent parameter.
json expected(const std::string& redirect_url, json code, json state, json error, json description) {
  return json{{"code", code},
              {"error", error},
              {"error_description", description},
              {"redirectUrl", redirect_url},
              {"state", state}};
}

// ---- caught redirects ------------------------------------------------------------------

TEST_F(OAuth2SignIn, ServerRedirectToTheRedirectUriIsAnsweredAndNeverLoaded) {
  const std::string cb = callback.base();
  const std::string euro_and_bad = "\xE2\x82\xAC\xEF\xBF\xBD";
  struct Case {
    std::string location;
    json code, state, error, description;
  };
  const std::vector<Case> cases = {
      {cb + "/cb?code=abc&state=xyz", "abc", "xyz", nullptr, nullptr},
      {cb + "/cb?error=access_denied&error_description=User+denied+access", nullptr, nullptr, "access_denied",
       "User denied access"},
      // repeated names: the last wins; a name without "=" has the empty value
      {cb + "/cb?code=first&code=second&state", "second", "", nullptr, nullptr},
      // implicit grant: the fragment is not read, but stays in redirectUrl
      {cb + "/cb?state=s1#access_token=tok&code=frag", nullptr, "s1", nullptr, nullptr},
      // percent-decoding after "+" to space; invalid UTF-8 becomes U+FFFD; empty pieces skipped
      {cb + "/cb?code=%E2%82%AC%FF&&state=a%2Bb+c", euro_and_bad, "a+b c", nullptr, nullptr},
      // names are exact; other names are ignored
      {cb + "/cb?Code=upper&error_description=x&error_description=y&other=1", nullptr, nullptr, nullptr, "y"},
      // a prefix test: more characters after the redirect URI still match
      {cb + "/cbx/deeper?code=longer", "longer", nullptr, nullptr, nullptr},
      {cb + "/cb", nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // The redirect URI is cb + "/cb", so each location starts with it and is caught by prefix.
    const Outcome out = authorize(through_redirect(c.location), cb + "/cb");
    ASSERT_TRUE(out.resolved) << out.text;
    // redirectUrl keeps the location as written, fragment included, while the four parameters come
    // from the query only.
    EXPECT_EQ(out.value(), expected(c.location, c.code, c.state, c.error, c.description));
    // Waiting for the window to close keeps the next case from being refused as already open.
    EXPECT_TRUE(wait_until([] { return !sign_in_open(); })) << "the window closes after the answer";
  }
  EXPECT_EQ(callback.targets(), std::vector<std::string>{}) << "the redirect never reached the callback server";
  // The provider saw exactly one /redirect per case, and nothing loaded after it.
  EXPECT_EQ(provider.targets().size(), cases.size());
}

TEST_F(OAuth2SignIn, NavigationsStartedByThePageAreCaught) {
  const std::string cb = callback.base();
  for (const std::string how : {"js", "link"}) {
    SCOPED_TRACE(how);
    const std::string location = cb + "/callback?code=" + how + "&state=page";
    // For example, "js" opens /js?to=<encoded callback URL>, and the expected code is "js".
    const Outcome out = authorize(provider.base() + "/" + how + "?to=" + encode(location), cb + "/callback");
    ASSERT_TRUE(out.resolved) << out.text;
    EXPECT_EQ(out.value(), expected(location, how, "page", nullptr, nullptr));
    EXPECT_TRUE(wait_until([] { return !sign_in_open(); }));
  }
  EXPECT_EQ(callback.targets(), std::vector<std::string>{});
}

TEST_F(OAuth2SignIn, EmptyRedirectUriCatchesTheFirstNavigation) {
  // The authorization URL is parsed and loaded in its serialised form; with an
  // empty redirect URI that very first navigation is the answer, before any request.
  const std::string port = provider.base().substr(std::string("http://127.0.0.1:").size());
  // The upper-case scheme is serialised to "http", so the caught URL is provider.base() +
  // "/stay?code=first".
  const Outcome out = authorize("HTTP://127.0.0.1:" + port + "/stay?code=first", "");
  ASSERT_TRUE(out.resolved) << out.text;
  EXPECT_EQ(out.value(), expected(provider.base() + "/stay?code=first", "first", nullptr, nullptr, nullptr));
  EXPECT_TRUE(wait_until([] { return !sign_in_open(); }));
  // Nothing was recorded, so the caught navigation never became a request.
  EXPECT_EQ(provider.targets(), std::vector<std::string>{});
}

// ---- the window --------------------------------------------------------------------------

TEST_F(OAuth2SignIn, UserClosingTheWindowAnswersWindowClosedAndASecondSignInIsRefused) {
  // Started without waiting, so the test can act while this sign-in is still open.
  auto first = call_async("oauth2_authorize",
                          {{"authorizationUrl", provider.base() + "/stay"}, {"redirectUri", callback.base() + "/cb"}});
  // The provider's page runs, and sees nothing of the command bridge.
  ASSERT_TRUE(wait_until([&] {
    // Waits for the /stay script's report, which shows the page ran inside the sign-in window.
    for (const auto& t : provider.targets())
      if (t.rfind("/report", 0) == 0) return true;
    return false;
  }));
  std::vector<std::string> reports;
  for (const auto& t : provider.targets())
    if (t.rfind("/report", 0) == 0) reports.push_back(t);
  // Exactly one report, stating that the page saw no message handler, no IPC object and no
  // desktopAPI.
  EXPECT_EQ(reports, std::vector<std::string>{"/report?handler=no&ipc=no&api=undefined"});

  const unsigned long xid = sign_in_xid();
  ASSERT_NE(xid, 0u) << "a toplevel titled \"Sign in\"";
  // The window is expected at an inner size of 600 by 700; the actual size is printed on failure.
  EXPECT_TRUE(wait_until([&] { return viewable_size(xid) == std::pair<int, int>{600, 700}; }))
      << viewable_size(xid).first << "x" << viewable_size(xid).second;

  // While the first window is open, a second call is rejected with the label error. The first
  // future stays pending and the same window remains.
  const Outcome second = authorize(provider.base() + "/stay", callback.base() + "/cb");
  EXPECT_FALSE(second.resolved);
  EXPECT_EQ(second.text, "a window with label `oauth2-popup` already exists");
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the first sign-in goes on";
  EXPECT_TRUE(sign_in_open());
  EXPECT_EQ(sign_in_xid(), xid);

  close_like_the_user(xid);
  const Outcome out = answer_of(first);
  ASSERT_TRUE(out.resolved) << out.text;
  // A close by the window manager resolves the first call with only "error".
  EXPECT_EQ(out.value(), json({{"error", "window_closed"}}));
  EXPECT_TRUE(wait_until([] { return !sign_in_open(); }));
  EXPECT_EQ(callback.targets(), std::vector<std::string>{});
}

TEST_F(OAuth2SignIn, BadArgumentsAreRejectedAndOpenNoWindow) {
  struct Case {
    json args;
    std::string text;
  };
  const std::string cb = callback.base() + "/cb";
  // The first eight cases fail URL parsing; the last two fail argument decoding, which names the
  // key.
  const std::vector<Case> cases = {
      {{{"authorizationUrl", "accounts.example/authorize"}, {"redirectUri", cb}}, "relative URL without a base"},
      {{{"authorizationUrl", ""}, {"redirectUri", cb}}, "relative URL without a base"},
      {{{"authorizationUrl", "http://?client_id=1"}, {"redirectUri", cb}}, "empty host"},
      {{{"authorizationUrl", "http://127.0.0.1:99999/authorize"}, {"redirectUri", cb}}, "invalid port number"},
      {{{"authorizationUrl", "http://a b/authorize"}, {"redirectUri", cb}}, "invalid domain character"},
      {{{"authorizationUrl", "http://1.2.3.256/authorize"}, {"redirectUri", cb}}, "invalid IPv4 address"},
      {{{"authorizationUrl", "http://[::1/authorize"}, {"redirectUri", cb}}, "invalid IPv6 address"},
      {{{"authorizationUrl", "http://xn--a.example/authorize"}, {"redirectUri", cb}},
       "invalid international domain name"},
      {{{"authorizationUrl", provider.base() + "/stay"}},
       "invalid args `redirectUri` for command `oauth2_authorize`: command oauth2_authorize missing required key "
       "redirectUri"},
      {{{"authorizationUrl", 5}, {"redirectUri", cb}},
       "invalid args `authorizationUrl` for command `oauth2_authorize`: invalid type: integer `5`, expected a string"},
  };
  // Each case must be rejected with its exact text and open no window. After the loop, the
  // provider must have had no request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto f = call_async("oauth2_authorize", c.args);
    const Outcome out = answer_of(f);
    EXPECT_FALSE(out.resolved);
    EXPECT_EQ(out.text, c.text);
    EXPECT_FALSE(sign_in_open());
  }
  EXPECT_EQ(provider.targets(), std::vector<std::string>{});
}

TEST_F(OAuth2SignIn, RedirectUriIsComparedAsWrittenSoOtherSpellingsLoad) {
  // Navigation URLs are compared in their serialised form: an upper-case scheme or
  // host in the redirect URI, or another letter case in its path, never matches.
  const std::string port = callback.base().substr(std::string("http://127.0.0.1:").size());
  struct Case {
    std::string redirect_uri, location, target;
  };
  // Each redirect URI differs from the serialised navigation URL only in letter case. Nothing is
  // caught, so the callback server gets the target and the call waits until the window is closed.
  const std::vector<Case> cases = {
      {"HTTP://127.0.0.1:" + port + "/cb", callback.base() + "/cb?code=scheme", "/cb?code=scheme"},
      {"http://LOCALHOST:" + port + "/cb", "http://localhost:" + port + "/cb?code=host", "/cb?code=host"},
      {callback.base() + "/CB", callback.base() + "/cb?code=path", "/cb?code=path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect_uri);
    auto f = call_async("oauth2_authorize",
                        {{"authorizationUrl", through_redirect(c.location)}, {"redirectUri", c.redirect_uri}});
    EXPECT_TRUE(wait_until([&] {
      for (const auto& t : callback.targets())
        if (t == c.target) return true;
      return false;
    })) << "the navigation went on to the callback server";
    // Still pending after the callback page loaded, so no answer came from that navigation.
    EXPECT_EQ(f.wait_for(0s), std::future_status::timeout);
    const unsigned long xid = sign_in_xid();
    ASSERT_NE(xid, 0u);
    close_like_the_user(xid);
    const Outcome out = answer_of(f);
    ASSERT_TRUE(out.resolved) << out.text;
    EXPECT_EQ(out.value(), json({{"error", "window_closed"}}));
    EXPECT_TRUE(wait_until([] { return !sign_in_open(); }));
  }
}

// ---- the wait limit (run against a build of the command with a short limit) -------------

using OAuth2SignInTimeout = OAuth2SignIn;

TEST_F(OAuth2SignInTimeout, NobodySigningInEndsWithTimeoutAndClosesTheWindow) {
  // Nothing navigates away from /stay, so this call can only end through the command's wait limit.
  const Outcome out = authorize(provider.base() + "/stay", callback.base() + "/cb");
  ASSERT_TRUE(out.resolved) << out.text;
  EXPECT_EQ(out.value(), json({{"error", "timeout"}}));
  EXPECT_TRUE(wait_until([] { return !sign_in_open(); })) << "the window is closed at the limit";
}

}  // namespace

int main(int argc, char** argv) { return tolvek::testing::run_tests_on_real_shell(argc, argv); }
