#include "lib/answer_script.h"

#include "util/json.h"

namespace tolvek::ipc {

std::string answer_script(std::string_view id, bool resolved, std::string text) {
  // A JSON string is a valid script string literal (U+2028 and U+2029 included).
  std::string literal = write_json(json(std::move(text)));
  std::string script;
  script.reserve(literal.size() + id.size() + 64);
  script += "window.__tolvekAnswer&&window.__tolvekAnswer(";
  script += write_json(json(std::string(id)));
  script += resolved ? ",true," : ",false,";
  script += literal;
  script += ")";
  return script;
}

}  // namespace tolvek::ipc
