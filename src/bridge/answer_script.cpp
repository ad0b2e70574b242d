#include "bridge/answer_script.h"

#include "util/swar.h"
#include "util/utf8.h"

namespace tolvek::ipc {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The end of the piece of `text` that starts at `at`: about `piece` bytes, between characters.
std::size_t piece_end(const std::string& text, std::size_t at, std::size_t piece) {
  std::size_t end = std::min(text.size(), at + (piece ? piece : 1));
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (end < text.size() && end > at && continuation(text[end])) end--;
  if (end == at && at < text.size()) {
    // A piece smaller than the character at hand: the whole character.
    end = at + 1;
    while (end < text.size() && continuation(text[end])) end++;
  }
  return end;
}

// What a single-quoted literal cannot hold as it is: controls (line ends among them), the quote and
// the backslash; and anything beyond ASCII, escaped so that the script stays one byte a character
// (the engine turns a script with any other character into two bytes a character, on the UI
// process's main thread, and the page reads such a source more slowly).
bool has_literal_special(std::uint64_t w) {
  return swar::has_below(w, 0x20) | swar::has_byte(w, '\'') | swar::has_byte(w, '\\') | swar::any_high(w);
}

// The code point of the UTF-8 sequence at `p` (valid UTF-8), and its length.
char32_t decode(const unsigned char* p, std::size_t& width) {
  if (p[0] < 0xe0) return width = 2, (char32_t(p[0] & 0x1f) << 6) | (p[1] & 0x3f);
  if (p[0] < 0xf0) return width = 3, (char32_t(p[0] & 0x0f) << 12) | (char32_t(p[1] & 0x3f) << 6) | (p[2] & 0x3f);
  width = 4;
  return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3f) << 12) | (char32_t(p[2] & 0x3f) << 6) | (p[3] & 0x3f);
}

}  // namespace

void append_script_literal(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + s.size() / 16 + 2);
  out.push_back('\'');
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0, plain = 0;
  while (i < n) {
    if (i + 8 <= n && !has_literal_special(swar::load(p + i))) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(p[i]);
    const char* escape = nullptr;
    char control[5];
    char unicode[13];
    std::size_t width = 1;
    if (c == '\'') {
      escape = "\\'";
    } else if (c == '\\') {
      escape = "\\\\";
    } else if (c == '\n') {
      escape = "\\n";
    } else if (c == '\r') {
      escape = "\\r";
    } else if (c < 0x20) {
      control[0] = '\\', control[1] = 'x', control[2] = kHex[c >> 4], control[3] = kHex[c & 15], control[4] = 0;
      escape = control;
    } else if (c >= 0x80) {
      char32_t cp = decode(reinterpret_cast<const unsigned char*>(p + i), width);
      char* at = unicode;
      auto unit = [&](char32_t u) {
        *at++ = '\\', *at++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) *at++ = kHex[(u >> shift) & 15];
      };
      if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xd800 + (cp >> 10));
        unit(0xdc00 + (cp & 0x3ff));
      } else {
        unit(cp);
      }
      *at = 0;
      escape = unicode;
    }
    if (!escape) {
      i++;
      continue;
    }
    out.append(p + plain, i - plain);
    out.append(escape);
    i += width;
    plain = i;
  }
  out.append(p + plain, n - plain);
  out.push_back('\'');
}

bool strings_fit_reply(const std::vector<LiftedString>& lifted, std::size_t limit) {
  std::size_t total = 0;
  for (std::size_t k = 0; k < lifted.size(); k++) {
    const auto& l = lifted[k];
    if (k > 0 && l.text == lifted[k - 1].text) continue;  // sent once (see repeated_strings)
    total += l.text.size();
    if (total > limit) return false;
    const char* p = l.text.data();
    const std::size_t n = l.text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      if (swar::any_high(swar::load(p + i))) return false;
    for (; i < n; i++)
      if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

std::string places_json(const std::vector<LiftedString>& lifted) {
  std::string places = "[";
  for (const auto& l : lifted) {
    if (places.size() > 1) places.push_back(',');
    places += l.path;
  }
  places.push_back(']');
  return places;
}

std::vector<long> repeated_strings(const std::vector<LiftedString>& lifted) {
  // Only a string's next neighbour is compared: the answers that repeat a text (`body` beside `data`)
  // hold the two side by side, and many long strings cost no more than one pass.
  std::vector<long> same(lifted.size(), -1);
  for (std::size_t i = 1; i < lifted.size(); i++)
    if (lifted[i].text == lifted[i - 1].text) same[i] = same[i - 1] >= 0 ? same[i - 1] : static_cast<long>(i - 1);
  return same;
}

std::vector<std::string> answer_scripts(std::string_view id, bool resolved, std::string text, std::size_t piece) {
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  const std::string head = "window.__tolvekAnswer&&window.__tolvekAnswer(" + write_json(json(std::string(id))) +
                           (resolved ? ",true," : ",false,");
  std::vector<std::string> out;
  std::size_t at = 0;
  do {
    const std::size_t end = piece_end(text, at, piece);
    const bool last = end == text.size();
    // A JSON string is a valid script string literal (U+2028 and U+2029 included).
    std::string s = head;
    s += write_json(json(text.substr(at, end - at)));
    s += last ? ",true)" : ",false)";
    out.push_back(std::move(s));
    at = end;
  } while (at < text.size());
  return out;
}

std::vector<std::string> answer_scripts(std::string_view id, std::string document, std::vector<LiftedString> lifted,
                                        std::size_t piece) {
  const std::string head = "window.__tolvekPart&&window.__tolvekPart(" + write_json(json(std::string(id))) + ",";
  std::vector<std::string> out;
  const std::string places = places_json(lifted);
  for (auto& l : lifted) {
    if (!is_valid_utf8(l.text)) l.text = utf8_lossy(l.text);
    std::size_t at = 0;
    do {
      const std::size_t end = piece_end(l.text, at, piece);
      std::string s = head;
      append_script_literal(s, std::string_view(l.text).substr(at, end - at));
      s += end == l.text.size() ? ",true)" : ",false)";
      out.push_back(std::move(s));
      at = end;
    } while (at < l.text.size());
    std::string().swap(l.text);
  }
  auto tail = answer_scripts(id, true, std::move(document), piece);
  // The places go with the document's last piece: ",true)" becomes ",true,[...])".
  std::string& last = tail.back();
  last.insert(last.size() - 1, "," + places);
  for (auto& s : tail) out.push_back(std::move(s));
  return out;
}

}  // namespace tolvek::ipc
