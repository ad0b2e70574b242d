// The fast reader must agree with nlohmann's parser: the same value for every
// text it accepts, and no acceptance of a text nlohmann refuses.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "util/args.h"
#include "util/json_reader.h"

namespace tolvek {
namespace {

std::optional<json> nlohmann_value(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Same type and value, recursively (json's == treats 1 and 1.0 as equal).
bool same(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same(*it, *jt)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

void expect_agrees(std::string_view text) {
  json fast;
  RepeatedKeys repeated;
  const bool accepted = read_json_fast(text, fast, repeated);
  const auto reference = nlohmann_value(text);
  if (accepted) {
    ASSERT_TRUE(reference.has_value()) << "accepted what nlohmann refuses: " << text;
    EXPECT_TRUE(same(fast, *reference)) << text << "\n fast " << fast.dump() << "\n ref  " << reference->dump();
  }
}

TEST(JsonReader, AcceptsPlainTextAndAgrees) {
  const char* accepted[] = {
      R"({"token":"abc","chunk":"QUJD"})",
      R"( { "a" : [ 1 , -2 , 0 , -0 , 3.5 , -1e3 , 2E+2 , 1e-2 ] , "b" : null , "c" : true , "d" : false } )",
      R"("only a string")",
      R"(123456789012345678)",
      R"(-123456789012345678)",
      R"(12345678901234567890)",   // past int64, still uint64
      R"(123456789012345678901)",  // past uint64: a float
      R"(-9223372036854775809)",
      R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "\u0000", "caf)" "\xc3\xa9" R"(", ")" "\xf0\x9f\x98\x80" R"("])",
      R"({"":{"":[[],{}]}})",
      R"({"x/y~z":{"k":1}})",
  };
  for (const char* text : accepted) {
    json fast;
    RepeatedKeys repeated;
    EXPECT_TRUE(read_json_fast(text, fast, repeated)) << text;
    expect_agrees(text);
  }
}

TEST(JsonReader, GivesUpOnEverythingNlohmannRefuses) {
  const std::string refused[] = {
      "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "-", "1.", ".5", "1e", "+1", "tru", "nul",
      "\"unterminated", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      std::string("\"raw \x01 control\""), "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "[1] [2]", "nan", "[1 2]",
      "\"" + std::string(40, 'a') + "\xc0\xaf\"",  // invalid bytes after a long plain run
  };
  for (const auto& text : refused) {
    json fast;
    RepeatedKeys repeated;
    EXPECT_FALSE(read_json_fast(text, fast, repeated)) << text;
  }
}

// "~" and "/" of a key escaped as in a JSON pointer segment.
std::string pointer_segment(std::string_view key) {
  std::string out;
  for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return out;
}

// The repeated keys named by the JSON pointer of their object, for comparing with a table.
std::set<std::pair<std::string, std::string>> by_path(const json& root, const RepeatedKeys& repeated) {
  std::map<const json::object_t*, std::string> paths;
  std::vector<std::pair<const json*, std::string>> todo{{&root, ""}};
  while (!todo.empty()) {
    auto [v, path] = todo.back();
    todo.pop_back();
    if (v->is_object()) {
      paths[v->get_ptr<const json::object_t*>()] = path;
      for (auto it = v->begin(); it != v->end(); ++it) todo.emplace_back(&*it, path + "/" + pointer_segment(it.key()));
    } else if (v->is_array()) {
      for (std::size_t i = 0; i < v->size(); ++i) todo.emplace_back(&(*v)[i], path + "/" + std::to_string(i));
    }
  }
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& [object, key] : repeated) {
    auto it = paths.find(object);
    out.emplace(it == paths.end() ? "<not in the document>" : it->second, key);
  }
  return out;
}

TEST(JsonReader, RecordsRepeatedKeysWithTheirObjects) {
  json v;
  RepeatedKeys repeated;
  ASSERT_TRUE(read_json_fast(R"({"a":1,"a":2,"o":{"k":[{"x":1,"x":{"y":3}}],"k":5},"s/~":{"q":0,"q":1}})", v, repeated));
  EXPECT_EQ(v, json::parse(R"({"a":2,"o":{"k":5},"s/~":{"q":1}})"));
  // The object "/o/k/0" is gone from the final value (its key was repeated): only its record stays.
  const std::set<std::pair<std::string, std::string>> expected = {
      {"", "a"}, {"<not in the document>", "x"}, {"/o", "k"}, {"/s~1~0", "q"}};
  EXPECT_EQ(by_path(v, repeated), expected);
  // The argument reader reports the same through either parser: a byte-order mark sends it to nlohmann's.
  const std::string text = R"({"a":1,"a":2,"o":{"k":[{"x":1,"x":{"y":3}}],"k":5},"s/~":{"q":0,"q":1}})";
  for (const std::string& t : {text, "\xEF\xBB\xBF" + text}) {
    const ParsedArgs parsed = parse_args(t);
    EXPECT_EQ(by_path(parsed.value, parsed.duplicates), expected);
  }
  const std::string kept = R"({"a":{"x":1,"x":2},"b":[{"y":1,"y":2}]})";
  for (const std::string& t : {kept, "\xEF\xBB\xBF" + kept}) {
    const ParsedArgs parsed = parse_args(t);
    EXPECT_EQ(by_path(parsed.value, parsed.duplicates),
              (std::set<std::pair<std::string, std::string>>{{"/a", "x"}, {"/b/0", "y"}}));
  }
}

TEST(JsonReader, DeepNestingIsLeftToNlohmann) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  json v;
  RepeatedKeys repeated;
  EXPECT_FALSE(read_json_fast(deep, v, repeated));
  EXPECT_TRUE(parse_args(deep).value.is_array());
}

// A lone surrogate escape (a truncated emoji, say) reads as U+FFFD, as the page's own UTF-8 encoder
// writes it; everything else of the text reads as before.
TEST(JsonReader, LoneSurrogatesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    json value;
  } cases[] = {
      {R"({"v":"\ud800"})", {{"v", fffd}}},
      {R"({"v":"\uDC00"})", {{"v", fffd}}},
      {R"({"v":"a\ud83d"})", {{"v", "a" + fffd}}},
      {R"({"v":"\ud800\u0041"})", {{"v", fffd + "A"}}},
      {R"({"v":"\ud800\ud800\udc00"})", {{"v", fffd + "\xF0\x90\x80\x80"}}},
      {R"({"v":"\udc00\ud83d\ude00x"})", {{"v", fffd + "\xF0\x9F\x98\x80x"}}},
      {R"({"v":"\\ud800"})", {{"v", "\\ud800"}}},
      {R"({"\ud800":["\ud800",1]})", {{fffd, {fffd, 1}}}},
      {R"({"v":"\ud83d\ude00"})", {{"v", "\xF0\x9F\x98\x80"}}},
  };
  for (const auto& c : cases) {
    const ParsedArgs parsed = parse_args(c.text);
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
  // Deep text takes the other road and mends the same way.
  const std::string deep = std::string(1000, '[') + R"("\ud800")" + std::string(1000, ']');
  json v = parse_args(deep).value;
  for (int i = 0; i < 1000; ++i) v = v[0];
  EXPECT_EQ(v, fffd);
}

TEST(JsonReader, MendingKeepsOtherErrorsWhereTheyWere) {
  // The same error at the same place as in a text of the same length without the escape.
  auto error_of = [](const std::string& text) {
    try {
      parse_args(text);
      return std::string("accepted");
    } catch (const Rejection& r) {
      return std::string(r.what());
    }
  };
  EXPECT_EQ(error_of(R"({"a":"\ud800",})"), error_of(R"({"a":"x12345",})"));
  EXPECT_EQ(error_of(R"({"a":"\ud800" "b"})"), error_of(R"({"a":"x12345" "b"})"));
  EXPECT_NE(error_of(R"({"a":"\ud800",})"), "accepted");
}

// Duplicates at every level of a deep text: found per object, however deep.
TEST(JsonReader, RepeatedKeysAtEveryLevelOfADeepText) {
  std::string text;
  const int depth = 5000;
  for (int i = 0; i < depth; ++i) text += R"({"k":0,"k":)";
  text += "1";
  for (int i = 0; i < depth; ++i) text += "}";
  const ParsedArgs parsed = parse_args(text);
  EXPECT_EQ(parsed.duplicates.size(), static_cast<std::size_t>(depth));
  const json* v = &parsed.value;
  for (int i = 0; i < depth; ++i) {
    ASSERT_TRUE(v->is_object());
    EXPECT_EQ(parsed.duplicates.count({v->get_ptr<const json::object_t*>(), "k"}), 1u);
    v = &(*v)["k"];
  }
  EXPECT_EQ(*v, 1);
}

TEST(JsonReader, AgreesOnMutatedDocuments) {
  // Random single-byte changes of a document with every kind of token.
  const std::string base =
      R"({"id":"r-1","n":[0,-7,12.5e3,18446744073709551615],"s":"a\"b\\c\u00e9\ud83d\ude00 caf)" "\xc3\xa9"
      R"( plain text that is long enough for whole words","t":true,"f":false,"z":null,"o":{"k":{"k":1}}})";
  const std::string alphabet = "{}[]\",:\\/-+.eE0123456789abcdefnrtu \t\n\x01\x7f\x80\xbf\xc3\xed\xf0\xff";
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, alphabet[rng() % alphabet.size()]);
      }
    }
    expect_agrees(text);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace tolvek
