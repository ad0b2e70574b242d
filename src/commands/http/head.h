#pragma once
// A response head as the engine sees it, and the header rules shared by hops and the final response.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/http/payload.h"
#include "util/json.h"

namespace tolvek::http {

struct ResponseHead {
  long status = 0;
  bool http2 = false;
  HeaderList headers;  // arrival order; names as received, values without surrounding blanks
};

// Only tab and the bytes 0x20 to 0x7E.
bool is_visible_text(std::string_view s);

// Names in lower case; a value that is not visible text becomes ""; a repeated name becomes an array.
json fold_headers(const HeaderList& headers);

// Every value of a header (name compared without case), in arrival order.
std::vector<std::string> header_values(const HeaderList& headers, std::string_view name);
std::optional<std::string> first_header(const HeaderList& headers, std::string_view name);

}  // namespace tolvek::http
