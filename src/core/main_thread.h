#pragma once
// The one main-thread poster for command tasks: runs a closure on the main
// thread and awaits its answer on a one-shot channel without holding a worker.
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "core/runtime.h"
#include "platform/shell.h"

namespace tolvek {

// One-shot channel: the first send wins; dropping the sender without a send
// closes the channel (the receiver sees nullopt).
template <class T>
class OneShot {
 public:
  using Handler = std::function<void(std::optional<T>)>;

  struct State {
    std::mutex m;
    Handler handler;
    bool done = false;
    void complete(std::optional<T> v) {
      Handler h;
      {
        std::lock_guard lock(m);
        if (done) return;
        done = true;
        h = std::move(handler);
      }
      if (h) h(std::move(v));
    }
  };

  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Sender(Sender&&) = default;
    Sender& operator=(Sender&&) = default;
    ~Sender() {
      if (s_) s_->complete(std::nullopt);
    }
    void send(T v) {
      if (auto s = std::move(s_)) s->complete(std::move(v));
    }

   private:
    std::shared_ptr<State> s_;
  };
};

namespace detail {
template <class R>
using MainResult = std::conditional_t<std::is_void_v<R>, bool, R>;
}

// Runs `fn` on the main thread. nullopt when the main thread could not take it
// or the answer was lost. An exception thrown by `fn` is rethrown in the awaiter.
// (A plain function, not a coroutine: GCC 12 mishandles lambdas that capture
// coroutine parameters.)
template <class F>
auto on_main(platform::Shell& shell, F fn) {
  using R = std::invoke_result_t<F>;
  using V = detail::MainResult<R>;
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                     void(std::exception_ptr, std::optional<V>)>(
      [&shell](auto handler, F fn) {
        auto ex = boost::asio::get_associated_executor(handler);
        using Answer = std::pair<std::exception_ptr, std::optional<V>>;
        auto state = std::make_shared<typename OneShot<Answer>::State>();
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        state->handler = [ex, h](std::optional<Answer> a) {
          boost::asio::post(ex, [h, a = std::move(a)]() mutable {
            if (a)
              std::move(*h)(a->first, std::move(a->second));
            else
              std::move(*h)(nullptr, std::optional<V>());
          });
        };
        auto sender = std::make_shared<typename OneShot<Answer>::Sender>(state);
        const bool posted = shell.post_main([sender, fn = std::move(fn)]() mutable {
          Answer a;
          try {
            if constexpr (std::is_void_v<R>) {
              fn();
              a.second.emplace(true);
            } else {
              a.second.emplace(fn());
            }
          } catch (...) {
            a.first = std::current_exception();
          }
          sender->send(std::move(a));
        });
        if (!posted) state->complete(std::nullopt);
      },
      boost::asio::use_awaitable, std::move(fn));
}

}  // namespace tolvek
