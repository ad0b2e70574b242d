#pragma once
// The engine's own redirect rules: which heads are followed, where to, what a hop records.
#include <optional>
#include <string>
#include <vector>

#include "commands/http/head.h"

namespace tolvek::http {

bool is_redirect_status(long status);  // 301, 302, 303, 307, 308

// The Location of a head that is followed: a redirect status and a first Location value
// of visible text. nullopt: the head is a final response.
std::optional<std::string> followable_location(const ResponseHead& head);

// "http://" / "https://" values as they are; anything else resolved against `current`
// (the value as it is when that fails).
std::string next_url(const std::string& current, const std::string& location);

// Set-Cookie values of visible text, in arrival order.
std::vector<std::string> redirect_cookies(const ResponseHead& head);

// S7: credentials go along only to the same origin and never from https to http.
bool keeps_credentials(const std::string& from, const std::string& to);
void drop_credentials(HeaderList& headers);

// 301 to 303 turn the request into a GET without body.
bool turns_into_get(long status);

}  // namespace tolvek::http
