// oauth2_authorize: the browser step of the OAuth 2.0 grants. A sign-in window
// shows the provider's page; the navigation to the redirect URI is stopped before
// it loads (it never reaches a server) and its query parameters are the answer.
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/command_families.h"
#include "core/main_thread.h"
#include "platform/auth_window.h"
#include "util/url.h"

// How long a sign-in may take once its window is up. Test builds compile this
// file with a short limit.
#ifndef TOLVEK_OAUTH2_TIMEOUT_MS
#define TOLVEK_OAUTH2_TIMEOUT_MS 300000
#endif

namespace tolvek::commands {
namespace {

constexpr char kLabel[] = "oauth2-popup";
constexpr char kTitle[] = "Sign in";
constexpr int kWidth = 600;
constexpr int kHeight = 700;
constexpr std::chrono::milliseconds kWaitLimit{TOLVEK_OAUTH2_TIMEOUT_MS};

using Channel = OneShot<json>;

// The sending end of the one answer. Whoever takes it first answers; anyone
// later finds the slot empty and answers nothing.
class ResultSlot {
 public:
  explicit ResultSlot(Channel::Sender sender) : sender_(std::move(sender)) {}
  std::optional<Channel::Sender> take() {
    std::lock_guard lock(m_);
    return std::exchange(sender_, std::nullopt);
  }

 private:
  std::mutex m_;
  std::optional<Channel::Sender> sender_;
};

// Shared by the command, the navigation handler and the window-event handler.
struct SignIn {
  explicit SignIn(Channel::Sender sender) : slot(std::move(sender)) {}
  ResultSlot slot;
  platform::AuthWindowId window = 0;  // main thread only; 0 until the window is built
};

// ---- the answer ---------------------------------------------------------------

json redirect_result(const std::string& text) {
  json result{{"code", nullptr},
              {"error", nullptr},
              {"error_description", nullptr},
              {"redirectUrl", text},
              {"state", nullptr}};
  if (auto parsed = url::try_parse(text); parsed && parsed->query) {
    // The last occurrence of a name wins; the fragment is the page's to read.
    for (auto& [name, value] : url::parse_query_pairs(*parsed->query))
      if (name == "code" || name == "state" || name == "error" || name == "error_description")
        result[name] = std::move(value);
  }
  return result;
}

// Runtime task: answers when nobody has yet, then closes this sign-in's window.
void deliver_oauth2_result(const std::shared_ptr<SignIn>& sign_in, platform::Shell& shell, json result) {
  if (auto sender = sign_in->slot.take()) sender->send(std::move(result));
  shell.post_main([sign_in] {
    if (sign_in->window) platform::close_auth_window(sign_in->window);
  });
}

// Runtime task: the window went away; answers only when nothing has been answered.
void notify_oauth2_window_closed(const std::shared_ptr<SignIn>& sign_in) {
  if (auto sender = sign_in->slot.take()) sender->send(json{{"error", "window_closed"}});
}

// Main thread, for every navigation of the sign-in window: true lets it proceed.
bool on_oauth2_navigation(const std::string& uri, const std::string& redirect_uri,
                          const std::shared_ptr<SignIn>& sign_in, platform::Shell& shell,
                          const boost::asio::any_io_executor& ex) {
  const auto parsed = url::try_parse(uri);
  std::string text = parsed ? parsed->href() : uri;
  // A plain prefix test on the exact characters: redirectUri is not normalised.
  if (!text.starts_with(redirect_uri)) return true;
  json result = redirect_result(text);
  boost::asio::post(ex, [sign_in, &shell, result = std::move(result)]() mutable {
    deliver_oauth2_result(sign_in, shell, std::move(result));
  });
  return false;
}

// Main thread, when the sign-in window has been destroyed.
void on_oauth2_window_event(const std::shared_ptr<SignIn>& sign_in, const boost::asio::any_io_executor& ex) {
  boost::asio::post(ex, [sign_in] { notify_oauth2_window_closed(sign_in); });
}

platform::AuthWindowSpec sign_in_window(std::string url, std::string redirect_uri, std::shared_ptr<SignIn> sign_in,
                                        platform::Shell& shell, boost::asio::any_io_executor ex) {
  platform::AuthWindowSpec desc;
  desc.label = kLabel;
  desc.title = kTitle;
  desc.url = std::move(url);
  desc.width = kWidth;
  desc.height = kHeight;
  desc.on_navigation = [redirect_uri = std::move(redirect_uri), sign_in, &shell, ex](const std::string& uri) {
    return on_oauth2_navigation(uri, redirect_uri, sign_in, shell, ex);
  };
  desc.on_destroyed = [sign_in, ex] { on_oauth2_window_event(sign_in, ex); };
  return desc;
}

// ---- waiting ------------------------------------------------------------------

enum class Ending { Answered, ChannelClosed, TimedOut, NotBuilt };

struct SignInEnd {
  Ending how = Ending::NotBuilt;
  json value;
  std::string error;  // NotBuilt: the window shell's text
};

// Ends one wait exactly once: by the answer, by the limit or by a failed build.
class Waiter : public std::enable_shared_from_this<Waiter> {
 public:
  Waiter(const boost::asio::any_io_executor& ex, std::function<void(SignInEnd)> done)
      : done_(std::move(done)), timer_(std::in_place, ex) {}

  void finish(SignInEnd end) {
    std::function<void(SignInEnd)> done;
    {
      std::lock_guard lock(m_);
      if (!done_) return;
      done = std::exchange(done_, nullptr);
      timer_.reset();  // cancels a pending wait; the timer is touched only under the lock
    }
    done(std::move(end));
  }

  void arm(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_);
    if (!done_) return;
    timer_->expires_after(limit);
    timer_->async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->finish({Ending::TimedOut, nullptr, {}});
    });
  }

 private:
  std::mutex m_;
  std::function<void(SignInEnd)> done_;
  std::optional<boost::asio::steady_timer> timer_;
};

// Builds the window on the main thread and waits for the sign-in to end; the limit
// counts from the moment the window is up. The channel's receiving end is attached
// before the window exists, so an answer can never come before anyone listens.
// (A plain function, not a coroutine: GCC 12 mishandles lambdas that capture
// coroutine parameters.)
auto open_and_wait(platform::Shell& shell, std::shared_ptr<Channel::State> channel, platform::AuthWindowSpec desc,
                   std::shared_ptr<SignIn> sign_in, std::chrono::milliseconds limit) {
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(SignInEnd)>(
      [&shell](auto handler, std::shared_ptr<Channel::State> channel, platform::AuthWindowSpec desc,
               std::shared_ptr<SignIn> sign_in, std::chrono::milliseconds limit) {
        auto ex = boost::asio::get_associated_executor(handler);
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        auto waiter = std::make_shared<Waiter>(ex, [ex, h](SignInEnd end) {
          boost::asio::post(ex, [h, end = std::move(end)]() mutable { std::move(*h)(std::move(end)); });
        });
        channel->handler = [waiter](std::optional<json> v) {
          if (v)
            waiter->finish({Ending::Answered, std::move(*v), {}});
          else
            waiter->finish({Ending::ChannelClosed, nullptr, {}});
        };
        const bool posted = shell.post_main([waiter, desc = std::move(desc), sign_in, limit]() mutable {
          try {
            sign_in->window = platform::open_auth_window(std::move(desc));
          } catch (const std::exception& e) {
            waiter->finish({Ending::NotBuilt, nullptr, e.what()});
            return;
          }
          waiter->arm(limit);
        });
        if (!posted) waiter->finish({Ending::NotBuilt, nullptr, "channel closed"});
      },
      boost::asio::use_awaitable, std::move(channel), std::move(desc), std::move(sign_in), limit);
}

// Asks this sign-in's window to close; a window already gone is no failure.
auto close_sign_in_window(platform::Shell& shell, std::shared_ptr<SignIn> sign_in) {
  return on_main(shell, [sign_in] {
    if (sign_in->window) platform::close_auth_window(sign_in->window);
  });
}

// ---- the command -------------------------------------------------------------------

Task<json> oauth2_authorize(CommandContext& ctx) {
  auto a = ctx.args();
  auto authorization_url = a.required<std::string>("authorizationUrl");
  auto redirect_uri = a.required<std::string>("redirectUri");

  auto channel = std::make_shared<Channel::State>();
  auto sign_in = std::make_shared<SignIn>(Channel::Sender(channel));

  auto parsed = url::parse(authorization_url);
  if (const auto* err = std::get_if<url::ParseError>(&parsed)) throw Rejection(err->message);
  std::string start = std::get<url::Url>(parsed).href();

  platform::AuthWindowSpec desc =
      sign_in_window(std::move(start), std::move(redirect_uri), sign_in, ctx.shell, ctx.runtime.executor());
  auto wait = open_and_wait(ctx.shell, channel, std::move(desc), sign_in, kWaitLimit);
  SignInEnd end = co_await std::move(wait);

  switch (end.how) {
    case Ending::NotBuilt:
      throw Rejection(end.error);
    case Ending::Answered:
      co_return std::move(end.value);
    case Ending::ChannelClosed:
      co_return json{{"error", "internal_error"}};
    case Ending::TimedOut:
      break;
  }
  try {
    auto close = close_sign_in_window(ctx.shell, sign_in);
    co_await std::move(close);
  } catch (const std::exception&) {
    // A window that cannot be closed does not change the answer.
  }
  co_return json{{"error", "timeout"}};
}

constexpr CommandEntry kCommands[] = {
    {"oauth2_authorize", &oauth2_authorize},
};

}  // namespace

std::span<const CommandEntry> oauth2_commands() { return kCommands; }

}  // namespace tolvek::commands
