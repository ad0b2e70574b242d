// The fast reader must agree with nlohmann's parser: the same value for every
// text it accepts, and no acceptance of a text nlohmann refuses.
#include <gtest/gtest.h>

#include <random>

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

TEST(JsonReader, RecordsRepeatedKeysWithTheirObjectsPath) {
  json v;
  RepeatedKeys repeated;
  ASSERT_TRUE(read_json_fast(R"({"a":1,"a":2,"o":{"k":[{"x":1,"x":{"y":3}}],"k":5},"s/~":{"q":0,"q":1}})", v, repeated));
  EXPECT_EQ(v, json::parse(R"({"a":2,"o":{"k":5},"s/~":{"q":1}})"));
  const RepeatedKeys expected = {{"", "a"}, {"/o/k/0", "x"}, {"/o", "k"}, {"/s~1~0", "q"}};
  EXPECT_EQ(repeated, expected);
  // The argument reader reports the same through either parser: a byte-order mark sends it to nlohmann's.
  const std::string text = R"({"a":1,"a":2,"o":{"k":[{"x":1,"x":{"y":3}}],"k":5},"s/~":{"q":0,"q":1}})";
  EXPECT_EQ(parse_args(text).duplicates, expected);
  EXPECT_EQ(parse_args("\xEF\xBB\xBF" + text).duplicates, expected);
}

TEST(JsonReader, DeepNestingIsLeftToNlohmann) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  json v;
  RepeatedKeys repeated;
  EXPECT_FALSE(read_json_fast(deep, v, repeated));
  EXPECT_TRUE(parse_args(deep).value.is_array());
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
