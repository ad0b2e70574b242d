#pragma once
// The argument record of send_request and what the engine makes of it before
// anything is sent: defaults, the method, the body bytes and the header map.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/args.h"
#include "util/json.h"

namespace tolvek::http {

struct ClientCertificate {
  std::string id;
  std::string domain;
  std::optional<std::string> certPath, keyPath, pfxPath, caPath, passphrase;
  std::optional<bool> enabled;
};

struct SendRequestPayload {
  std::string method;
  std::string url;
  std::map<std::string, std::string> headers;
  std::optional<json> body;
  std::optional<std::string> requestId;
  std::optional<bool> followRedirects;
  std::optional<std::uint64_t> maxRedirects;
  std::optional<bool> sslVerificationEnabled;
  std::optional<std::vector<ClientCertificate>> clientCertificates;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The payload as perform_request holds it after reading.
struct PreparedRequest {
  std::string request_id;
  bool follow_redirects = true;
  std::uint64_t max_redirects = 20;
  bool verify = true;
  std::string method_text;  // the payload's method upper-cased, valid or not
  std::string method;       // what is sent: method_text when it is a token, else GET
  std::string url;
  std::map<std::string, std::string> payload_headers;  // as given, for the size count
  HeaderList headers;                                  // valid pairs, lower-case names, one per name
  std::shared_ptr<const std::string> body;             // null: no body
  std::optional<std::string> request_host;             // host of `url` as the URL parser writes it
  std::vector<ClientCertificate> client_certificates;
};

bool is_method_token(std::string_view text);
bool is_header_name(std::string_view name);
bool is_header_value(std::string_view value);

// The bytes a body value stands for; nullopt for no body. Throws Rejection for a
// base64 body object whose data is not standard base64.
std::optional<std::string> body_bytes(const std::optional<json>& body);

// Valid pairs only, names in lower case; names equal but for case become one header.
HeaderList build_header_map(const std::map<std::string, std::string>& headers);

// Resolves every default; throws Rejection for a body that cannot be decoded.
PreparedRequest prepare_request(SendRequestPayload payload);

// The host equals the domain (lower-cased) or ends with "." + domain, so "example.com" never
// hands its certificate to "badexample.com"; an empty domain matches every host.
bool certificate_domain_matches(const std::string& host, const std::string& domain);

// The enabled entries that apply to `host` (all enabled ones when there is no host), in list order.
std::vector<ClientCertificate> applicable_certificates(const std::vector<ClientCertificate>& entries,
                                                       const std::optional<std::string>& host);

}  // namespace tolvek::http

namespace tolvek {
template <>
struct ArgTraits<http::ClientCertificate> {
  static http::ClientCertificate read(const ValueRef& v);
};
template <>
struct ArgTraits<http::SendRequestPayload> {
  static http::SendRequestPayload read(const ValueRef& v);
};
}  // namespace tolvek
