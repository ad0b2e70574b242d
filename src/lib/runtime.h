#pragma once
// The asynchronous runtime: an io_context on a worker pool for command tasks,
// and a separate pool for calls that block (libsecret, waits, file writes).
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace tolvek {

template <class T>
using Task = boost::asio::awaitable<T>;

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 16);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }
  boost::asio::thread_pool& blocking_pool() { return blocking_; }
  void stop();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own
// executor; an exception from `fn` is rethrown there. (A plain function, not a
// coroutine: GCC 12 mishandles lambdas that capture coroutine parameters.)
template <class F>
auto run_blocking(Runtime& rt, F fn) {
  using R = std::invoke_result_t<F>;
  using Sig = std::conditional_t<std::is_void_v<R>, void(std::exception_ptr), void(std::exception_ptr, R)>;
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), Sig>(
      [&rt](auto handler, F fn) {
        auto ex = boost::asio::get_associated_executor(handler);
        boost::asio::post(rt.blocking_pool(), [ex, fn = std::move(fn), handler = std::move(handler)]() mutable {
          if constexpr (std::is_void_v<R>) {
            std::exception_ptr err;
            try {
              fn();
            } catch (...) {
              err = std::current_exception();
            }
            boost::asio::post(ex, [handler = std::move(handler), err]() mutable { std::move(handler)(err); });
          } else {
            std::exception_ptr err;
            std::optional<R> value;
            try {
              value.emplace(fn());
            } catch (...) {
              err = std::current_exception();
            }
            boost::asio::post(ex, [handler = std::move(handler), err, value = std::move(value)]() mutable {
              if (value)
                std::move(handler)(err, std::move(*value));
              else
                std::move(handler)(err, R{});
            });
          }
        });
      },
      boost::asio::use_awaitable, std::move(fn));
}

}  // namespace tolvek
