#pragma once
// Large answers reach the page as scripts of their own: calls of the page's answer function
// with pieces of the text as string literals. The scripts are built off the main thread,
// which only hands them over; a script message would turn the text into a script value
// there, and a scheme response is read back in 8 KiB turns of the main loop.
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::ipc {

// Pieces of text handed over one at a time, so that no single hand-over holds the main
// thread long.
inline constexpr std::size_t kAnswerPiece = 256 * 1024;

// One script per piece of `text` (split between characters, never inside one):
// `window.__tolvekAnswer("<id>", <resolved>, "<piece>", <last>)`. Invalid UTF-8 becomes U+FFFD.
std::vector<std::string> answer_scripts(std::string_view id, bool resolved, std::string text,
                                        std::size_t piece = kAnswerPiece);

}  // namespace tolvek::ipc
