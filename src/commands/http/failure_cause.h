// The class of a transport failure, for the page to tell a dead host from a bad certificate
// without guessing from the URL.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace tolvek::http {

// "dns", "network", "ssl", "timeout" or "error".
std::string_view failure_class(CURLcode rc);

// "<class>: <libcurl's text>", the text being libcurl's error buffer when it holds one.
std::string failure_cause(CURLcode rc, std::string_view error_text);

}  // namespace tolvek::http
