// keychain_read_all over 200 indexed keys against gnome-keyring; runs inside
// tests/keychain/with_keyring.sh. Anchor in the same run: one keychain_get.
// usage: keychain_bench [runs] [keys]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_app.h"

using Clock = std::chrono::steady_clock;

namespace {
// Elapsed milliseconds since t on the steady clock, with fractions kept.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// Sorts a copy; an even count averages the two middle values, e.g. {1,3,4,9} gives 3.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 200;
  // Only the variable's presence is checked, not its value.
  if (!std::getenv("TOLVEK_KEYRING_READY")) {
    std::fprintf(stderr, "run inside tests/keychain/with_keyring.sh\n");
    return 1;
  }
  tolvek::testing::TestApp app;
  // Seeds keys secret-0 up to secret-(keys-1), each holding 64 'v' characters; any failed set ends
  // the run with status 1.
  for (int i = 0; i < keys; ++i) {
    auto r = app.call("keychain_set", {{"key", "secret-" + std::to_string(i)}, {"value", std::string(64, 'v')}});
    if (!r.resolved) {
      std::fprintf(stderr, "keychain_set failed: %s\n", r.text.c_str());
      return 1;
    }
  }
  std::vector<double> all, one;
  std::size_t got = 0;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    auto r = app.call("keychain_read_all");
    all.push_back(ms_since(t));
    // Only the last run's count survives; an unresolved call counts as 0.
    got = r.resolved ? r.value()["data"].size() : 0;
    t = Clock::now();
    app.call("keychain_get", {{"key", "secret-0"}});
    one.push_back(ms_since(t));
  }
  std::printf("keychain_read_all with %d keys (%zu returned), %d runs: median %.2f ms\n", keys, got, runs, median(all));
  // Near 1 means reading all costs about as much as one get per key, e.g. 20 ms over 200 keys at
  // 0.5 ms each gives 0.20.
  std::printf("keychain_get of one key (anchor): median %.3f ms; read_all / (keys x get) = %.2f\n", median(one),
              median(all) / (keys * median(one)));
  // Succeeds only when the last read_all returned exactly as many entries as were seeded.
  return got == static_cast<std::size_t>(keys) ? 0 : 1;
}
