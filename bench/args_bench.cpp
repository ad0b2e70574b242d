// Argument reader on deep and on small texts, against nlohmann's own parse of the same text in
// the same run. Each deep case runs in a child process so its peak memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "util/args.h"

using Clock = std::chrono::steady_clock;

namespace {

// Returns VmHWM, the process's peak resident memory in KiB, or 0 when the line is absent. atol
// skips the spaces after the colon and stops at the " kB" suffix, so "VmHWM:    5120 kB" reads as
// 5120.
long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Takes the vector by value so sorting leaves the caller's order alone. For an even count it picks
// the upper middle, e.g. sorted {1,2,3,4} gives 3. The caller must pass at least one value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `fn` in a child; returns {ms, peak RSS growth in KiB}.
template <class F>
std::pair<double, long> in_child(F fn) {
  // The pipe carries the child's {ms, KiB} pair back, so the memory a deep case grows stays out of
  // the parent's peak and out of later cases.
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = peak_rss_kib();
    const auto t0 = Clock::now();
    fn();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const long grown = peak_rss_kib() - before;
    const std::pair<double, long> r{ms, grown};
    // The pair is sent as raw bytes, which works because both ends are the same binary. _Exit
    // skips destructors and atexit handlers of the child's copy of the parent's state.
    if (::write(fds[1], &r, sizeof r) != sizeof r) std::_Exit(2);
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::pair<double, long> r{};
  // A short read, such as a child that died before writing, aborts the whole bench.
  if (::read(fds[0], &r, sizeof r) != sizeof r) std::abort();
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int depth = argc > 2 ? std::atoi(argv[2]) : 44000;
  // With the default depth of 44000 this is 88000 bytes of nested empty arrays.
  std::string array = std::string(depth, '[') + std::string(depth, ']');
  std::string object;
  // Each level adds the 5 bytes of {"a":, so 44000 levels plus "1" and 44000 closing braces make
  // 264001 bytes.
  for (int i = 0; i < depth; ++i) object += "{\"a\":";
  object += "1" + std::string(depth, '}');

  std::printf("deep texts, %d levels, medians of %d runs (child process each)\n", depth, runs);
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"array", array}, {"object", object}}) {
    std::vector<double> ours_ms, ref_ms, ours_kib, ref_kib;
    for (int r = 0; r < runs; ++r) {
      // The volatile store keeps the result in use, so the parse cannot be optimised away.
      auto a = in_child([&] { volatile bool ok = !tolvek::parse_args(text).value.is_null(); (void)ok; });
      auto b = in_child([&] { volatile bool ok = !tolvek::json::parse(text).is_null(); (void)ok; });
      ours_ms.push_back(a.first), ours_kib.push_back(static_cast<double>(a.second));
      ref_ms.push_back(b.first), ref_kib.push_back(static_cast<double>(b.second));
    }
    // The memory figure is peak growth in bytes per text byte, e.g. 880 KiB over 88000 bytes gives
    // about 10.2.
    std::printf("  %-6s %8zu bytes: reader %8.2f ms, %8.0f KiB peak growth | nlohmann %8.2f ms, %8.0f KiB | time x%.2f, memory %.2f x text\n",
                name, text.size(), median(ours_ms), median(ours_kib), median(ref_ms), median(ref_kib),
                median(ours_ms) / median(ref_ms), median(ours_kib) * 1024.0 / static_cast<double>(text.size()));
  }

  const std::string small = R"({"token":"3f2a9c1e-8b7d-4e6f-a5c4-1d2e3f4a5b6c","chunk":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=","opts":{"encoding":"base64"}})";
  const int calls = 200000;
  std::vector<double> ours, ref;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
      auto p = tolvek::parse_args(small);
      if (p.value.is_null()) std::abort();
    }
    // Total nanoseconds over the 200000 calls gives the mean cost of one call in this run.
    ours.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / calls);
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
      auto v = tolvek::json::parse(small);
      if (v.is_null()) std::abort();
    }
    ref.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / calls);
  }
  std::printf("small call (%zu bytes), %d calls x %d runs: reader %.0f ns, nlohmann %.0f ns, ratio %.3f\n",
              small.size(), calls, runs, median(ours), median(ref), median(ours) / median(ref));
  return 0;
}
