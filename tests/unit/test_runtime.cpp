// The runtime's workers: where tasks are placed, and that a task's waits come back to
// the thread it runs on.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/runtime.h"

namespace asio = boost::asio;
using tolvek::Runtime;
using namespace std::chrono_literals;

namespace {

std::thread::id thread_of(const asio::any_io_executor& ex) {
  std::promise<std::thread::id> id;
  auto got = id.get_future();
  asio::post(ex, [&id] { id.set_value(std::this_thread::get_id()); });
  return got.get();
}

TEST(Runtime, TasksOneAfterAnotherKeepToOneWorker) {
  Runtime rt(4, 2);
  std::set<std::thread::id> seen;
  for (int i = 0; i < 20; ++i) {
    Runtime::Placement at = rt.place_task();
    seen.insert(thread_of(at.executor));
  }  // each lease ends before the next task is placed
  EXPECT_EQ(seen.size(), 1u);
}

TEST(Runtime, TasksAtTheSameTimeSpreadOverTheWorkers) {
  Runtime rt(4, 2);
  std::vector<Runtime::Placement> held;
  std::set<std::thread::id> seen;
  for (int i = 0; i < 4; ++i) {
    held.push_back(rt.place_task());
    seen.insert(thread_of(held.back().executor));
  }
  EXPECT_EQ(seen.size(), 4u);
  // With every worker busy the next task still finds one.
  held.push_back(rt.place_task());
  EXPECT_NE(seen.count(thread_of(held.back().executor)), 0u);
}

// A task that holds its worker does not hold up the next one: the second handler releases
// the first, which could never happen if both had been placed on the same thread.
TEST(Runtime, ABusyWorkerIsPassedOver) {
  Runtime rt(2, 2);
  std::promise<void> release;
  auto released = release.get_future();
  std::promise<bool> first_done;
  auto first = first_done.get_future();
  Runtime::Placement busy = rt.place_task();
  asio::post(busy.executor, [&released, &first_done] {
    first_done.set_value(released.wait_for(10s) == std::future_status::ready);
  });
  Runtime::Placement next = rt.place_task();
  asio::post(next.executor, [&release] { release.set_value(); });
  EXPECT_TRUE(first.get());
}

tolvek::Task<bool> resumes_where_it_started(Runtime& rt) {
  const auto before = std::this_thread::get_id();
  auto off = tolvek::run_blocking(rt, [] { return std::this_thread::get_id(); });
  const std::thread::id pool_thread = co_await std::move(off);
  co_return pool_thread != before && std::this_thread::get_id() == before;
}

TEST(Runtime, BlockingCallsComeBackToTheTasksOwnWorker) {
  Runtime rt(4, 2);
  for (int i = 0; i < 10; ++i) {
    Runtime::Placement at = rt.place_task();
    auto done = asio::co_spawn(at.executor, resumes_where_it_started(rt), asio::use_future);
    EXPECT_TRUE(done.get());
  }
}

}  // namespace
