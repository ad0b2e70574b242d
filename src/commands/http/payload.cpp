/*
 * Reads the send_request argument record and its client certificate entries field by field, then
 * turns that payload into a PreparedRequest before anything is sent. prepare_request fills the
 * defaults, upper-cases and checks the method, turns the body value into bytes through body_bytes
 * and filters and folds the headers through build_header_map. certificate_domain_matches and
 * applicable_certificates pick, from the payload's certificate entries, those that apply to a
 * host.
 */
#include "commands/http/payload.h"

#include <variant>

#include "commands/http/unicode_case.h"
#include "util/base64.h"
#include "util/http_token.h"
#include "util/random.h"
#include "util/rejection.h"
#include "util/url.h"

namespace tolvek {

http::ClientCertificate ArgTraits<http::ClientCertificate>::read(const ValueRef& v) {
  RecordReader r(v, "ClientCertificate",
                 {"id", "domain", "certPath", "keyPath", "pfxPath", "caPath", "passphrase", "enabled"});
  http::ClientCertificate c;
  c.id = r.required<std::string>("id");
  c.domain = r.required<std::string>("domain");
  c.certPath = r.optional<std::string>("certPath");
  c.keyPath = r.optional<std::string>("keyPath");
  c.pfxPath = r.optional<std::string>("pfxPath");
  c.caPath = r.optional<std::string>("caPath");
  c.passphrase = r.optional<std::string>("passphrase");
  c.enabled = r.optional<bool>("enabled");
  return c;
}

http::SendRequestPayload ArgTraits<http::SendRequestPayload>::read(const ValueRef& v) {
  RecordReader r(v, "SendRequestPayload",
                 {"method", "url", "headers", "body", "requestId", "followRedirects", "maxRedirects",
                  "sslVerificationEnabled", "clientCertificates"});
  http::SendRequestPayload p;
  p.method = r.required<std::string>("method");
  p.url = r.required<std::string>("url");
  p.headers = r.required<std::map<std::string, std::string>>("headers");
  p.body = r.optional<json>("body");
  p.requestId = r.optional<std::string>("requestId");
  p.followRedirects = r.optional<bool>("followRedirects");
  p.maxRedirects = r.optional<std::uint64_t>("maxRedirects");
  p.sslVerificationEnabled = r.optional<bool>("sslVerificationEnabled");
  p.clientCertificates = r.optional<std::vector<http::ClientCertificate>>("clientCertificates");
  return p;
}

namespace http {
namespace {

// Only A to Z change, so bytes of UTF-8 names pass through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

// Every byte must pass is_token_char, and empty text is never a token; header names use the same
// rule.
bool is_method_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_token_char(c)) return false;
  return true;
}

bool is_header_name(std::string_view name) { return is_method_token(name); }

// Control bytes other than tab, and DEL, are refused; bytes from 0x80 up pass, so UTF-8 values are
// kept, and an empty value is valid.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// Cases in order: missing or JSON null gives no body; a string gives its bytes as they are; an
// object whose "type" is "base64" and whose "data" is a string gives the decoded bytes, whatever
// other keys it has; any other value, such as {"a":1}, a number or an object of another type, is
// sent as its JSON text.
std::optional<std::string> body_bytes(const std::optional<json>& body) {
  if (!body || body->is_null()) return std::nullopt;
  if (body->is_string()) return body->get<std::string>();
  if (body->is_object()) {
    auto type = body->find("type");
    auto data = body->find("data");
    if (type != body->end() && data != body->end() && type->is_string() && *type == "base64" && data->is_string()) {
      auto decoded = base64::decode(data->get_ref<const std::string&>());
      if (auto* err = std::get_if<base64::DecodeError>(&decoded))
        throw Rejection("invalid base64 request body: " + err->message);
      return std::get<std::string>(std::move(decoded));
    }
  }
  return write_json(*body);
}

// Invalid pairs are dropped without notice. The input map orders names by byte, so capitals come
// first and the lower-case spelling overwrites: {"Accept":"a","accept":"b"} gives
// [("accept","b")]. The result is sorted by lower-case name, not kept in payload order.
HeaderList build_header_map(const std::map<std::string, std::string>& headers) {
  std::map<std::string, std::string> folded;
  for (const auto& [name, value] : headers) {
    if (!is_header_name(name) || !is_header_value(value)) continue;
    folded[ascii_lower(name)] = value;
  }
  return HeaderList(folded.begin(), folded.end());
}

// The headers are moved only after build_header_map has read them, and the url only after
// try_parse has used it. A method of "patch" is sent as "PATCH"; "bad method" keeps method_text
// "BAD METHOD" but is sent as GET. body_bytes may throw before any header work is done.
PreparedRequest prepare_request(SendRequestPayload payload) {
  PreparedRequest p;
  p.request_id = payload.requestId ? std::move(*payload.requestId) : uuid_v4();
  p.follow_redirects = payload.followRedirects.value_or(true);
  p.max_redirects = payload.maxRedirects.value_or(20);
  p.verify = payload.sslVerificationEnabled.value_or(true);
  p.method_text = unicode_upper(payload.method);
  p.method = is_method_token(p.method_text) ? p.method_text : std::string("GET");
  if (auto bytes = body_bytes(payload.body)) p.body = std::make_shared<const std::string>(std::move(*bytes));
  p.headers = build_header_map(payload.headers);
  p.payload_headers = std::move(payload.headers);
  if (auto u = url::try_parse(payload.url); u && u->host && !u->host->empty()) p.request_host = *u->host;
  p.url = std::move(payload.url);
  if (payload.clientCertificates) p.client_certificates = std::move(*payload.clientCertificates);
  return p;
}

// Only the domain is lower-cased; the host is compared as given. Host "api.example.com" with
// domain "Example.com" matches, because the byte before the suffix is '.', while "badexample.com"
// has 'd' there and fails.
bool certificate_domain_matches(const std::string& host, const std::string& domain) {
  const std::string d = unicode_lower(domain);
  if (d.empty() || host == d) return true;
  return host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.';
}

// A missing enabled flag counts as enabled; only an explicit false skips an entry. Matching
// entries are copied.
std::vector<ClientCertificate> applicable_certificates(const std::vector<ClientCertificate>& entries,
                                                       const std::optional<std::string>& host) {
  std::vector<ClientCertificate> out;
  for (const auto& e : entries) {
    if (e.enabled == false) continue;
    if (host && !certificate_domain_matches(*host, e.domain)) continue;
    out.push_back(e);
  }
  return out;
}

}  // namespace http
}  // namespace tolvek
