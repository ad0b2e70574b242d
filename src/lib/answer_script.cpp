#include "lib/answer_script.h"

#include "util/json.h"
#include "util/utf8.h"

namespace tolvek::ipc {

std::vector<std::string> answer_scripts(std::string_view id, bool resolved, std::string text, std::size_t piece) {
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  const std::string head = "window.__tolvekAnswer&&window.__tolvekAnswer(" + write_json(json(std::string(id))) +
                           (resolved ? ",true," : ",false,");
  std::vector<std::string> out;
  std::size_t at = 0;
  do {
    std::size_t end = std::min(text.size(), at + (piece ? piece : 1));
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) end--;
    if (end == at && at < text.size()) {
      // A piece smaller than the character at hand: the whole character.
      end = at + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) end++;
    }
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

}  // namespace tolvek::ipc
