/*
 * Helpers over a response's header list: name lookups that ignore ASCII case, a check for visible
 * text, and folding into a JSON object.
 */
#include "commands/http/head.h"

namespace tolvek::http {
namespace {
// Only A to Z are lowercased, so any other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

// A byte passes only if it is a tab or printable ASCII from 0x20 to 0x7E. Any control or non-ASCII
// byte, UTF-8 included, makes the result false, and an empty string is true.
bool is_visible_text(std::string_view s) {
  for (unsigned char c : s)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

// Keys are lowercased names. A value failing is_visible_text is kept as an empty string, so its
// place among repeated values survives. For example, "Set-Cookie: a" then "set-cookie: b" give
// {"set-cookie": ["a", "b"]}, and a third value is appended.
json fold_headers(const HeaderList& headers) {
  json out = json::object();
  for (const auto& [name, value] : headers) {
    std::string key = name;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    std::string text = is_visible_text(value) ? value : std::string();
    auto it = out.find(key);
    if (it == out.end())
      out.emplace(std::move(key), std::move(text));
    else if (it->is_string())
      *it = json::array({it->get<std::string>(), std::move(text)});
    else
      it->push_back(std::move(text));
  }
  return out;
}

// Every value with a matching name is returned in list order, or an empty vector when none
// matches.
std::vector<std::string> header_values(const HeaderList& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) out.push_back(v);
  return out;
}

// Only the first match is returned, with nullopt when none matches.
std::optional<std::string> first_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

}  // namespace tolvek::http
