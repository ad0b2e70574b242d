#pragma once
// The pieces of the response object: body classification, sizes and the result's assembly.
#include <cstdint>
#include <string>

#include "commands/http/body.h"
#include "commands/http/head.h"
#include "commands/http/payload.h"
#include "util/json.h"

namespace tolvek::http {

// The first Content-Type, lower-cased, starts with "text/" or names json, xml, javascript,
// graphql or x-www-form-urlencoded.
bool is_textual(const HeaderList& headers);

// The body as it travels: text, the base64 object, or the stored artifact's preview object.
json body_json(BodySink& body, bool textual);

// The request head rebuilt from the payload (its method text, URL and headers as given).
std::uint64_t request_head_size(const PreparedRequest& p);
std::uint64_t request_body_size(const PreparedRequest& p);
// The final response's head rebuilt from its status and folded headers.
std::uint64_t response_head_size(long status, bool http2, const json& folded_headers);

}  // namespace tolvek::http
