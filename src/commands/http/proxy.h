#pragma once
// The proxy of one hop: libcurl's proxy environment variables when one is set, else the desktop's.
#include <optional>
#include <string>

#include "core/runtime.h"

namespace tolvek::http {
// nullopt leaves the choice to libcurl (environment variables, or a direct connection).
Task<std::optional<std::string>> hop_proxy(Runtime& rt, std::string url);
}  // namespace tolvek::http
