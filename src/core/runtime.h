#pragma once
// The asynchronous runtime: worker threads with an event loop each for command tasks,
// and a separate pool for calls that block (libsecret, waits, file writes).
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/task.h"

namespace tolvek {

class Runtime {
  struct Worker;

 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 16);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Counts a task on its worker until it is dropped.
  class Lease {
   public:
    Lease() = default;
    explicit Lease(std::atomic<unsigned>* count) : count_(count) {}
    Lease(Lease&& o) noexcept : count_(std::exchange(o.count_, nullptr)) {}
    Lease& operator=(Lease&& o) noexcept {
      std::swap(count_, o.count_);
      return *this;
    }
    ~Lease() {
      if (count_) count_->fetch_sub(1, std::memory_order_relaxed);
    }

   private:
    std::atomic<unsigned>* count_ = nullptr;
  };

  struct Placement {
    boost::asio::any_io_executor executor;
    Lease lease;
  };

  // Each worker runs an event loop of its own, so a task's waits resume on the thread that
  // started them instead of handing every step to whichever thread is free. A task placed
  // here goes to the worker with the fewest tasks under way.
  Placement place_task();
  // A worker for work that is not counted as a task (taken in turn).
  boost::asio::any_io_executor executor();
  boost::asio::thread_pool& blocking_pool() { return blocking_; }
  void stop();

 private:
  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<std::size_t> next_{0};
  boost::asio::thread_pool blocking_;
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
