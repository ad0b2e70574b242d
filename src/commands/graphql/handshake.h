#pragma once
// The WebSocket opening-handshake request of a GraphQL subscription: the target
// URI as an HTTP request target, and the header lines in the order they are sent.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvek::graphql {

inline constexpr std::string_view kSubprotocol = "graphql-transport-ws";

// An absolute URI, an authority alone, or a path alone.
struct TargetUri {
  std::optional<std::string> scheme;  // as written
  std::optional<std::string> host;    // as written (IPv6 in brackets); nullopt without an authority
  std::optional<std::uint16_t> port;  // only when the URI names one
  std::string path_and_query = "/";   // the request-line target; the fragment is never sent

  // The host without the brackets of an IPv6 literal.
  std::string host_for_connect() const;
};

// Throws Rejection with the URI reader's text ("invalid uri character", "empty string", ...).
TargetUri parse_target(std::string_view text);

struct HandshakeRequest {
  TargetUri target;
  std::string key;  // Sec-WebSocket-Key
  std::vector<std::pair<std::string, std::string>> headers;

  // "GET <target> HTTP/1.1", the header lines, the empty line.
  std::string serialize() const;
};

// Throws Rejection for a target that does not parse, a header name that is not a
// token ("invalid HTTP header name") or a value with a control character other
// than tab ("failed to parse header value").
HandshakeRequest build_handshake_request(std::string_view url, const std::map<std::string, std::string>& extra);

// The Sec-WebSocket-Accept value that a server must answer for `key`.
std::string accept_for_key(std::string_view key);

}  // namespace tolvek::graphql
