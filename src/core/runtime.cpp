#include "core/runtime.h"

#include <algorithm>
#include <limits>

namespace tolvek {

namespace {
// An event loop whose services can be shut down before it is destroyed.
struct Loop : boost::asio::io_context {
  using boost::asio::io_context::io_context;
  using boost::asio::execution_context::shutdown;
};
}  // namespace

struct Runtime::Worker {
  Loop io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::atomic<unsigned> tasks{0};
  std::thread thread;
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads) : blocking_(blocking_threads) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    auto w = std::make_unique<Worker>();
    w->thread = std::thread([io = &w->io] { io->run(); });
    workers_.push_back(std::move(w));
  }
}

Runtime::~Runtime() {
  stop();
  // A task left waiting on one loop may resume on another: when its waits are dropped, its frame
  // posts there. Every loop drops its waits while all loops still exist, and only then do they go.
  for (auto& w : workers_) w->io.shutdown();
}

Runtime::Placement Runtime::place_task() {
  // The first of the least loaded: tasks one after another keep to a thread that is warm,
  // tasks at the same time spread out.
  Worker* best = nullptr;
  unsigned least = std::numeric_limits<unsigned>::max();
  for (std::size_t i = 0; i < workers_.size() && least != 0; ++i) {
    Worker* w = workers_[i].get();
    const unsigned t = w->tasks.load(std::memory_order_relaxed);
    if (t < least) least = t, best = w;
  }
  best->tasks.fetch_add(1, std::memory_order_relaxed);
  return {best->io.get_executor(), Lease(&best->tasks)};
}

boost::asio::any_io_executor Runtime::executor() {
  return workers_[next_.fetch_add(1, std::memory_order_relaxed) % workers_.size()]->io.get_executor();
}

void Runtime::stop() {
  for (auto& w : workers_) {
    w->guard.reset();
    w->io.stop();
  }
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
  blocking_.stop();
  blocking_.join();
}

}  // namespace tolvek
