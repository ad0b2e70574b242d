// WHATWG URL parsing and serialisation (UTF-8 throughout, IDNA through libidn2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tolvek::url {

struct Url {
  std::string scheme;                  // lower case, no ':'
  std::string username, password;      // percent-encoded as stored
  std::optional<std::string> host;     // serialised host ("example.com", "127.0.0.1", "[::1]"); nullopt = null host
  std::optional<uint16_t> port;        // nullopt when default or absent
  std::string path;                    // serialised path (opaque path or "/a/b")
  std::optional<std::string> query;    // without '?'
  std::optional<std::string> fragment; // without '#'

  // ftp, file, http, https, ws, wss.
  bool special() const;
  std::optional<uint16_t> default_port() const;
  // Explicit port, else the scheme's default, else 0.
  uint16_t port_or_default() const;
  // Full serialisation, fragment included.
  std::string href() const;
  // "scheme://host[:port]" for http(s), ws(s) and ftp (and blob: URLs wrapping one); "null" otherwise.
  std::string origin() const;
  // Host without the brackets of an IPv6 address; empty when there is no host.
  std::string host_for_connect() const;
  bool host_is_ip() const;
  bool host_is_ipv6() const;
  // "/path?query" as sent on an HTTP request line ("/" when the path is empty).
  std::string path_and_query() const;
};

struct ParseError {
  std::string message;
};

// Parses `input` (UTF-8), relative to `base` when given. Returns the URL or the error text
// ("relative URL without a base", "empty host", "invalid port number", ...).
std::variant<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> try_parse(std::string_view input, const Url* base = nullptr);

// "%XX" sequences become their byte; everything else, malformed sequences included, is kept.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded: split at '&', skip empty pieces, split at the first '=',
// '+' becomes a space, then percent-decoding; invalid UTF-8 becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view query);

}  // namespace tolvek::url
