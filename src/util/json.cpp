/*
 * Serializes a nlohmann DOM to compact text with an explicit stack of open containers instead of
 * recursion. Strings that need no escaping are copied straight through; the rest go through
 * nlohmann's dump with invalid UTF-8 replaced. The second write_json also pulls long strings out
 * and records where each stood, taking the path from the same stack of open levels.
 */
#include "util/json.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "util/swar.h"
#include "util/utf8.h"

namespace tolvek {
namespace {

// Scans eight bytes at a time. A quote, backslash or control byte decides at once. High bytes only
// matter if the whole string then fails the UTF-8 check, because valid UTF-8 can be copied raw.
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
  // dump with the replace handler writes the quotes and the escapes, and puts U+FFFD in place of
  // invalid bytes.
  out.append(json(s).dump(-1, ' ', false, json::error_handler_t::replace));
}

void write_scalar(std::string& out, const json& v) {
  if (v.is_string())
    write_string(out, v.get_ref<const std::string&>());
  else
    out.append(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

struct Level {
  const json* container;
  json::const_iterator next;
};

// Where the value just taken from the innermost open level stands: its keys and indices.
std::string path_of(const std::vector<Level>& open) {
  std::string path = "[";
  for (const Level& l : open) {
    if (path.size() > 1) path.push_back(',');
    // next has already moved past the value being written, so that value is one step back; after
    // the third array item, for example, the index written is 2.
    auto at = std::prev(l.next);
    if (l.container->is_object())
      write_string(path, at.key());
    else
      path += std::to_string(std::distance(l.container->cbegin(), at));
  }
  path.push_back(']');
  return path;
}

// Without recursion: documents from peers (a subscription's payloads) may nest deeper
// than a worker's stack would allow.
void write(std::string& out, const json& root, std::size_t above = 0, std::vector<LiftedString>* lifted = nullptr) {
  std::vector<Level> open;
  const json* v = &root;
  while (v) {
    if (v->is_object() || v->is_array()) {
      out.push_back(v->is_object() ? '{' : '[');
      open.push_back({v, v->cbegin()});
    } else if (lifted && v->is_string() && v->get_ref<const std::string&>().size() > above) {
      const auto& s = v->get_ref<const std::string&>();
      lifted->push_back({path_of(open), is_valid_utf8(s) ? s : utf8_lossy(s)});
      out.append("null");
    } else {
      write_scalar(out, *v);
    }
    v = nullptr;
    while (!open.empty()) {
      Level& top = open.back();
      // An exhausted container is closed and the loop climbs to its parent. Otherwise the next
      // member is taken and the outer loop writes it.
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

std::string write_json(const json& value, std::size_t above, std::vector<LiftedString>& lifted) {
  std::string out;
  write(out, value, above, &lifted);
  return out;
}
}  // namespace tolvek
