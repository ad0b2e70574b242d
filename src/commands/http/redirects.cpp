/*
 * Predicates and helpers for following a redirect: which statuses redirect and which turn the
 * request into a GET, the next URL, the Set-Cookie values a hop keeps, and whether the credential
 * headers survive.
 */
#include "commands/http/redirects.h"

#include <algorithm>

#include "util/url.h"

namespace tolvek::http {

bool is_redirect_status(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

bool turns_into_get(long s) { return s == 301 || s == 302 || s == 303; }

std::string next_url(const std::string& current, const std::string& location) {
  if (location.starts_with("http://") || location.starts_with("https://")) return location;
  auto base = url::try_parse(current);
  if (!base) return location;
  auto resolved = url::try_parse(location, &*base);
  if (!resolved) return location;
  return resolved->href();
}

std::vector<std::string> redirect_cookies(const ResponseHead& head) {
  std::vector<std::string> out;
  for (auto& v : header_values(head.headers, "set-cookie"))
    if (is_visible_text(v)) out.push_back(std::move(v));
  return out;
}

// Opaque origins serialise as "null" and never count as the same origin, even when both sides give
// "null".
bool keeps_credentials(const std::string& from, const std::string& to) {
  auto a = url::try_parse(from);
  auto b = url::try_parse(to);
  if (!a || !b) return false;
  if (a->scheme == "https" && b->scheme == "http") return false;
  const std::string origin = a->origin();
  return origin != "null" && origin == b->origin();
}

// Exact comparison works only because build_header_map already lower-cased every name.
void drop_credentials(HeaderList& headers) {
  std::erase_if(headers, [](const auto& h) {
    return h.first == "authorization" || h.first == "proxy-authorization" || h.first == "cookie";
  });
}

}  // namespace tolvek::http
