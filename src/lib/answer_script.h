#pragma once
// Large answers reach the page as a script of their own: one call of the page's answer
// function with the text as a string literal. The script is built off the main thread, and
// the main thread only hands it over; a script message would turn the text into a script
// value there, and a scheme response is read back in small pieces.
#include <string>
#include <string_view>

namespace tolvek::ipc {

// `window.__tolvekAnswer("<id>", <resolved>, "<text>")`; invalid UTF-8 in `text` becomes U+FFFD.
std::string answer_script(std::string_view id, bool resolved, std::string text);

}  // namespace tolvek::ipc
