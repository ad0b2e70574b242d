/*
 * Decides how a response body travels in the reply JSON, and counts the bytes that request and
 * response heads would take in HTTP/1.x text form. body_json uses is_textual to choose between
 * text and a base64 object. The size functions rebuild each head line by line from the prepared
 * request or from the folded response headers.
 */
#include "commands/http/response.h"

#include "commands/http/status_text.h"
#include "util/base64.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvek::http {

// Only the first Content-Type counts, and it is lower-cased before testing. Matching is by
// substring, so "application/problem+json" and "image/svg+xml" are both textual.
bool is_textual(const HeaderList& headers) {
  auto ct = first_header(headers, "content-type");
  if (!ct || !is_visible_text(*ct)) return false;
  std::string t = *ct;
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (t.starts_with("text/")) return true;
  for (const char* word : {"json", "xml", "javascript", "graphql", "x-www-form-urlencoded"})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

// A body stored as an artifact is sent only as its id, full size and a lossy UTF-8 preview.
json body_json(BodySink& body, bool textual) {
  if (const auto& id = body.artifact_id())
    return json{{"artifactId", *id},
                {"fullSize", body.size()},
                {"preview", utf8_lossy(body.preview())},
                {"truncated", true}};
  // Up to the limit a textual body is text; anything else, and a large body that could
  // not be stored, travels as the base64 object.
  if (textual && body.size() <= body.inline_limit()) return utf8_lossy(body.bytes());
  return json{{"data", base64::encode(body.bytes())}, {"type", "base64"}};
}

std::uint64_t request_head_size(const PreparedRequest& p) {
  auto u = url::try_parse(p.url);
  std::string target = u ? u->path_and_query() : std::string("/");
  std::uint64_t n = p.method_text.size() + 1 + target.size() + 1 + 8 + 2;
  bool has_host = false;
  for (const auto& [name, value] : p.payload_headers) {
    std::string lower = name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower == "host") has_host = true;
    n += name.size() + 2 + value.size() + 2;
  }
  if (!has_host && u && u->host && !u->host->empty()) {
    std::string host = *u->host;
    if (u->port) host += ":" + std::to_string(*u->port);
    n += 6 + host.size() + 2;
  }
  return n + 2;
}

std::uint64_t request_body_size(const PreparedRequest& p) { return p.body ? p.body->size() : 0; }

// "HTTP/2" takes 6 bytes and "HTTP/1.1" takes 8. A repeated header folded into an array counts one
// line per value.
std::uint64_t response_head_size(long status, bool http2, const json& folded) {
  std::uint64_t n = (http2 ? 6 : 8) + 1 + std::to_string(status).size() + 1 + status_text(status).size() + 2;
  for (auto it = folded.begin(); it != folded.end(); ++it) {
    if (it->is_string()) {
      n += it.key().size() + 2 + it->get_ref<const std::string&>().size() + 2;
    } else {
      for (const auto& v : *it) n += it.key().size() + 2 + v.get_ref<const std::string&>().size() + 2;
    }
  }
  return n + 2;
}

}  // namespace tolvek::http
