#include "bridge/ipc_gate.h"

namespace tolvek::ipc {

bool is_bridge_path(std::string_view path) {
  return path.starts_with(kCallPath) || path == "/ipc";
}

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<std::string> percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::optional<Target> admit(const SchemeRequest& r, std::string_view launch_key) {
  // Only the main view while it shows our page; a page on another origin, a view that
  // went elsewhere and any other window are refused before anything is read.
  if (!r.from_main_view || !is_app_uri(r.view_uri)) return std::nullopt;
  if (r.method != "POST") return std::nullopt;
  // The engine names the requester's origin on a cross-origin request, and the requesting
  // document in the referrer, neither of which a page can set to another origin. An opaque
  // or foreign origin, a blob: worker, or a request that withholds its referrer is refused.
  if (r.origin && *r.origin != kAppOrigin) return std::nullopt;
  if (!r.referer || !is_app_uri(*r.referer)) return std::nullopt;
  if (launch_key.empty() || !r.key || !same_key(*r.key, launch_key)) return std::nullopt;
  if (!r.path.starts_with(kCallPath)) return std::nullopt;
  auto name = percent_decode(r.path.substr(kCallPath.size()));
  if (!name || name->empty()) return std::nullopt;
  return Target{std::move(*name)};
}

}  // namespace tolvek::ipc
