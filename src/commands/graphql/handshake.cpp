/*
 * Parses a WebSocket URL into a TargetUri and builds the HTTP/1.1 upgrade request from it, and
 * computes the accept value that goes with a handshake key. build_handshake_request calls
 * parse_target, adds the fixed upgrade headers, a fresh random key and the caller's extra headers,
 * and serialize writes them out in the order they were added. Each check along the way throws a
 * Rejection with a short text as soon as input is malformed, so a request is only built from a URL
 * and headers that passed every check.
 */
#include "commands/graphql/handshake.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "util/base64.h"
#include "util/http_token.h"
#include "util/random.h"
#include "util/rejection.h"

namespace tolvek::graphql {
namespace {

// Upper bounds on the whole URL and on its scheme, checked before and during parsing.
constexpr std::size_t kMaxTargetLength = 65534;
constexpr std::size_t kMaxSchemeLength = 64;

[[noreturn]] void fail(const char* text) { throw Rejection(text); }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}
// Printable characters that have no place anywhere in a URI's authority.
bool is_never_allowed(char c) {
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// A host name or user information: unreserved, sub-delims and percent-encoded
// octets, plus ':' where `colon_ok`.
void check_authority_part(std::string_view part, bool colon_ok) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (is_unreserved(c) || is_sub_delim(c) || (colon_ok && c == ':')) continue;
    if (c == '%') {
      // '%' needs two hex digits after it: in "a%4" (size 3) at i=1, i+2 is 3, which is not below
      // the size, so it fails; "%41" at i=0 passes and skips both digits.
      if (i + 2 >= part.size() || !is_hex(part[i + 1]) || !is_hex(part[i + 2])) fail("invalid uri character");
      i += 2;
      continue;
    }
    // Characters that never belong in a URI get their own text; any other stray character, such as
    // '/' or '[', is reported as a bad authority.
    if (is_never_allowed(c)) fail("invalid uri character");
    fail("invalid authority");
  }
}

std::uint16_t parse_port(std::string_view digits) {
  if (digits.empty()) fail("invalid port");
  // Checking after each digit keeps the value small: "65536" fails on its last digit, an empty
  // string fails, and leading zeros are accepted, so "0080" gives 80.
  unsigned long value = 0;
  for (char c : digits) {
    if (!is_digit(c)) fail("invalid port");
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) fail("invalid port");
  }
  return static_cast<std::uint16_t>(value);
}

void parse_authority(std::string_view authority, TargetUri& out) {
  std::string_view host_port = authority;
  // Splits at the last '@'. An earlier '@' left in the user information is refused, and the user
  // information is only checked, never stored.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    if (user_info.find('@') != std::string_view::npos) fail("invalid authority");
    check_authority_part(user_info, true);
    host_port = authority.substr(at + 1);
  }
  std::string_view host, port;
  bool has_port = false;
  // A bracketed IPv6 literal must pass inet_pton, and the brackets stay in the host so the Host
  // header keeps them. For example, "[::1]:8080" gives host "[::1]" and port 8080, and "[]" fails.
  if (!host_port.empty() && host_port.front() == '[') {
    const auto close = host_port.find(']');
    if (close == std::string_view::npos) fail("invalid authority");
    const std::string literal(host_port.substr(1, close - 1));
    in6_addr addr{};
    if (::inet_pton(AF_INET6, literal.c_str(), &addr) != 1) fail("invalid authority");
    host = host_port.substr(0, close + 1);
    const std::string_view rest = host_port.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') fail("invalid authority");
      port = rest.substr(1);
      has_port = true;
    }
  } else {
    // Without brackets at most one colon is allowed, so "a:1:2" is refused.
    const auto colon = host_port.find(':');
    host = host_port.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = host_port.substr(colon + 1);
      if (port.find(':') != std::string_view::npos) fail("invalid authority");
      has_port = true;
    }
    check_authority_part(host, false);
  }
  out.host = std::string(host);
  if (has_port) out.port = parse_port(port);
}

// What follows the authority (or a path alone): path and query; the fragment is dropped.
std::string request_target(std::string_view rest) {
  // The fragment is cut off; nothing left gives "/", and a bare query "?x=1" becomes "/?x=1".
  rest = rest.substr(0, rest.find('#'));
  if (rest.empty()) return "/";
  if (rest.front() == '?') return "/" + std::string(rest);
  return std::string(rest);
}

void check_header(const std::string& name, const std::string& value) {
  // Names must be non-empty HTTP tokens. Values refuse control bytes other than tab, and DEL,
  // which keeps CR and LF out so a value cannot add lines to the serialized header block.
  if (name.empty()) fail("invalid HTTP header name");
  for (unsigned char c : name)
    if (!is_token_char(c)) fail("invalid HTTP header name");
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) fail("failed to parse header value");
}

}  // namespace

std::string TargetUri::host_for_connect() const {
  if (!host) return {};
  // Strips the brackets of an IPv6 host for connecting; gives an empty string when no host was
  // parsed.
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') return host->substr(1, host->size() - 2);
  return *host;
}

TargetUri parse_target(std::string_view text) {
  if (text.empty()) fail("empty string");
  if (text.size() > kMaxTargetLength) fail("uri too long");
  // Only bytes 0x21 to 0x7e pass, so spaces and non-ASCII text are refused up front.
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f) fail("invalid uri character");

  TargetUri out;
  // "*" and a text starting with '/' are taken as a target alone, with no host.
  if (text == "*") {
    out.path_and_query = "*";
    return out;
  }
  if (text.front() == '/') {
    out.path_and_query = request_target(text);
    return out;
  }

  std::size_t i = 0;
  while (i < text.size() && is_scheme_char(text[i])) ++i;
  const auto separator = text.find("://");
  std::string_view rest;
  if (separator != std::string_view::npos && separator == i) {
    if (i == 0 || !is_alpha(text.front())) fail("invalid scheme");
    if (i > kMaxSchemeLength) fail("scheme too long");
    out.scheme = std::string(text.substr(0, i));
    rest = text.substr(i + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) fail("authority missing");
    parse_authority(authority, out);
    out.path_and_query = request_target(rest.substr(authority.size()));
    return out;
  }
  if (separator != std::string_view::npos && text.find_first_of("/?#") == separator + 1) fail("invalid scheme");

  // No scheme: the whole text must be an authority.
  const std::string_view authority = text.substr(0, text.find_first_of("/?#"));
  // With no scheme the text must be an authority alone: "example.com:8080" passes, while
  // "example.com/p" fails as scheme missing.
  if (authority.empty()) fail("invalid format");
  if (authority.size() != text.size()) fail("scheme missing");
  parse_authority(authority, out);
  return out;
}

std::string HandshakeRequest::serialize() const {
  std::string out = "GET " + target.path_and_query + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  return out;
}

HandshakeRequest build_handshake_request(std::string_view url, const std::map<std::string, std::string>& extra) {
  HandshakeRequest req;
  req.target = parse_target(url);
  // Host is sent only when the URL had one, and its port only when the URL gave one.
  if (req.target.host) {
    std::string host = *req.target.host;
    if (req.target.port) host += ":" + std::to_string(*req.target.port);
    req.headers.emplace_back("Host", std::move(host));
  }
  // A fresh key for each request: 16 random bytes in base64. It is kept in req.key as well as
  // sent.
  req.key = base64::encode(random_bytes(16));
  req.headers.emplace_back("Connection", "Upgrade");
  req.headers.emplace_back("Upgrade", "websocket");
  req.headers.emplace_back("Sec-WebSocket-Version", "13");
  req.headers.emplace_back("Sec-WebSocket-Key", req.key);
  req.headers.emplace_back("Sec-WebSocket-Protocol", std::string(kSubprotocol));
  // Extra headers follow the fixed ones in the map's sorted name order. A name that repeats a
  // fixed header is added as a second line, not swapped for the first.
  for (const auto& [name, value] : extra) {
    check_header(name, value);
    req.headers.emplace_back(name, value);
  }
  return req;
}

std::string accept_for_key(std::string_view key) {
  // Appends the fixed GUID of the WebSocket handshake to the key, then returns the base64 of the
  // SHA-1 digest of that text.
  static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::string input(key);
  input += kGuid;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 unavailable");
  return base64::encode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace tolvek::graphql
