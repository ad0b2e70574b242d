#pragma once
// The engine's own redirect rules: which statuses redirect, where to, what a hop records and keeps.
#include <optional>
#include <string>
#include <vector>

#include "commands/http/head.h"

namespace tolvek::http {

bool is_redirect_status(long status);  // 301, 302, 303, 307, 308

// "http://" / "https://" values as they are; anything else resolved against `current`
// (the value as it is when that fails).
std::string next_url(const std::string& current, const std::string& location);

// Set-Cookie values of visible text, in arrival order.
std::vector<std::string> redirect_cookies(const ResponseHead& head);

// Credentials go along only to the same origin and never from https to http: a redirect
// must not hand the user's tokens or cookies to a host the user did not address.
bool keeps_credentials(const std::string& from, const std::string& to);
void drop_credentials(HeaderList& headers);

// 301 to 303 turn the request into a GET without body.
bool turns_into_get(long status);

}  // namespace tolvek::http
