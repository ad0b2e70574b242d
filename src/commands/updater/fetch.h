#pragma once
// Fetches for the updater (feed and archive) through the HTTP engine's transfer: system roots,
// proxies, certificate checks on, no cookies; the answer held in memory up to a limit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/runtime.h"

namespace tolvek::updater {

struct FetchRequest {
  std::string url;
  std::string accept;
  std::uint64_t limit = 0;  // largest body taken
  std::string too_large_text;
  // After each received chunk of a 2xx answer: bytes so far and the announced length (0: none).
  std::function<void(std::uint64_t transferred, std::uint64_t total)> progress;
};

struct FetchResult {
  bool ok = false;
  long status = 0;     // 0 when no answer arrived
  std::string error;   // transport failure, or the body's failure
  std::string body;
};

// Follows up to five https redirects.
Task<FetchResult> fetch(Runtime& rt, FetchRequest req);

// "404 Not Found"; "<unknown status code>" stands in for a missing reason phrase.
std::string status_line(long status);

}  // namespace tolvek::updater
