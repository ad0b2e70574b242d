/*
 * Workers run io_ from construction on, kept alive by the work guard. stop drops the guard, stops
 * io_, joins the workers, then stops and joins the blocking pool.
 */
#include "lib/runtime.h"

#include <algorithm>

namespace tolvek {
Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(io_.get_executor()), blocking_(blocking_threads) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}
}  // namespace tolvek
