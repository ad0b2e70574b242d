#include "util/json.h"

namespace tolvek {
std::string write_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace tolvek
