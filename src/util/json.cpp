#include "util/json.h"

#include <cstdint>
#include <cstring>

#include "util/swar.h"
#include "util/utf8.h"

namespace tolvek {
namespace {

bool needs_escape(const std::string& s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  bool ascii = true;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = swar::load(p + i);
    if (swar::has_json_special(w)) return true;
    if (swar::any_high(w)) ascii = false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == '"' || c == '\\') return true;
    if (c >= 0x80) ascii = false;
  }
  return !ascii && !is_valid_utf8(s);
}

void write_string(std::string& out, const std::string& s) {
  // Large bodies (base64, text slices) rarely need escaping: copy them whole.
  if (!needs_escape(s)) {
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return;
  }
  out.append(json(s).dump(-1, ' ', false, json::error_handler_t::replace));
}

void write(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, it.key());
        out.push_back(':');
        write(out, it.value());
      }
      out.push_back('}');
      return;
    }
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        write(out, e);
      }
      out.push_back(']');
      return;
    }
    case json::value_t::string:
      write_string(out, v.get_ref<const std::string&>());
      return;
    default:
      out.append(v.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace

std::string write_json(const json& value) {
  std::string out;
  write(out, value);
  return out;
}
}  // namespace tolvek
