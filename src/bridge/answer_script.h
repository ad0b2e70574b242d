#pragma once
// Large answers reach the page as scripts of their own: calls of the page's answer function
// with pieces of the text as string literals. The scripts are built off the main thread,
// which only hands them over; a script message would turn the text into a script value
// there, and a scheme response is read back in 8 KiB turns of the main loop.
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tolvek::ipc {

// Pieces of text handed over one at a time, so that no single hand-over holds the main
// thread long.
inline constexpr std::size_t kAnswerPiece = 256 * 1024;

// One script per piece of `text` (split between characters, never inside one):
// `window.__tolvekAnswer("<id>", <resolved>, "<piece>", <last>)`. Invalid UTF-8 becomes U+FFFD.
std::vector<std::string> answer_scripts(std::string_view id, bool resolved, std::string text,
                                        std::size_t piece = kAnswerPiece);

// A resolved answer whose long strings were lifted out of its document (see write_json): each
// string first, in pieces, `window.__tolvekPart("<id>", '<piece>', <end of the string>)`, in
// document order, then the document as above, its last call naming the strings' places:
// `window.__tolvekAnswer("<id>", true, "<piece>", true, [<path>, ...])`. The page puts each string
// back at its place, so it never goes through JSON string parsing; its literal is single-quoted,
// which leaves the double quotes of a JSON body unescaped, and ASCII.
std::vector<std::string> answer_scripts(std::string_view id, std::string document, std::vector<LiftedString> lifted,
                                        std::size_t piece = kAnswerPiece);

// Up to this many bytes of long strings go in the reply itself when they are plain ASCII (a base64 slice
// of 2 MiB): making a script value of an ASCII text is one copy on the main thread, and the page takes it
// as it comes, where scripts of pieces cost it a parse of every piece. Larger texts still go as scripts:
// the reply is one hand-over, which would hold the page's frames for as long as it takes.
inline constexpr std::size_t kReplyStrings = 4 * 1024 * 1024;

// Whether an answer's lifted strings go in the reply: all plain ASCII, together at most `limit` bytes (a
// repeated neighbour counted once).
bool strings_fit_reply(const std::vector<LiftedString>& lifted, std::size_t limit = kReplyStrings);

// The places of lifted strings as one JSON array of their paths, in order.
std::string places_json(const std::vector<LiftedString>& lifted);

// For each lifted string, the index of the first of a run of neighbours with the same text (sent once),
// or -1.
std::vector<long> repeated_strings(const std::vector<LiftedString>& lifted);

// `s` as a single-quoted script string literal of ASCII characters. `s` must be valid UTF-8.
void append_script_literal(std::string& out, std::string_view s);

}  // namespace tolvek::ipc
