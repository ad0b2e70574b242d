#include "util/json.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

void write_scalar(std::string& out, const json& v) {
  if (v.is_string())
    write_string(out, v.get_ref<const std::string&>());
  else
    out.append(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Without recursion: documents from peers (a subscription's payloads) may nest deeper
// than a worker's stack would allow.
void write(std::string& out, const json& root) {
  struct Level {
    const json* container;
    json::const_iterator next;
  };
  std::vector<Level> open;
  const json* v = &root;
  while (v) {
    if (v->is_object() || v->is_array()) {
      out.push_back(v->is_object() ? '{' : '[');
      open.push_back({v, v->cbegin()});
    } else {
      write_scalar(out, *v);
    }
    v = nullptr;
    while (!open.empty()) {
      Level& top = open.back();
      if (top.next == top.container->cend()) {
        out.push_back(top.container->is_object() ? '}' : ']');
        open.pop_back();
        continue;
      }
      if (top.next != top.container->cbegin()) out.push_back(',');
      if (top.container->is_object()) {
        write_string(out, top.next.key());
        out.push_back(':');
      }
      v = &*top.next;
      ++top.next;
      break;
    }
  }
}

}  // namespace

std::string write_json(const json& value) {
  std::string out;
  write(out, value);
  return out;
}
}  // namespace tolvek
