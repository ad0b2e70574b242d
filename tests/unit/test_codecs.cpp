/*
 * Checks the codec helpers against fixed expected outputs. The helpers are Z85 and Base64
 * encoding, the exact error texts of the strict Base64 decoder, OS error text, UTF-8 validation
 * and lossy repair, and the JSON writer compared with the JSON library's own serialisation. decode
 * returns a variant holding either the bytes or a DecodeError, while try_decode yields a value
 * that compares with a string. Several cases place the byte under test after a long run, so both
 * whole-chunk and byte-by-byte handling are reached.
 */
#include <gtest/gtest.h>

#include "util/base64.h"
#include "util/os_error.h"
#include "util/utf8.h"
#include "util/z85.h"

using namespace tolvek;

TEST(Z85, EncodesTheReferenceVector) {
  // Eight input bytes give ten symbols, because each four-byte group becomes five symbols.
  const std::string bytes("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);
  EXPECT_EQ(z85::encode(bytes), "HelloWorld");
  // Sixteen zero bytes make four groups, so 20 symbols. The result is used like an optional
  // string.
  EXPECT_EQ(z85::encode(std::string(16, '\0'))->size(), 20u);
  // Three bytes do not fill a four-byte group, so the encoder yields an empty result instead of a
  // string.
  EXPECT_FALSE(z85::encode("abc"));
}

TEST(Base64, RoundTripsEveryRemainder) {
  // Lengths 0 to 5 cover every remainder modulo 3, so encodings end with zero, one or two padding
  // symbols. The last entry holds a NUL and a high byte.
  for (const std::string& s : std::initializer_list<std::string>{"", "a", "ab", "abc", "abcd", "abcde", std::string("\0\xff\x10", 3)}) {
    auto enc = base64::encode(s);
    EXPECT_EQ(enc.size() % 4, 0u);
    auto dec = base64::decode(enc);
    ASSERT_TRUE(std::holds_alternative<std::string>(dec)) << enc;
    EXPECT_EQ(std::get<std::string>(dec), s);
  }
  // Six bytes form two whole groups, so there is no padding.
  EXPECT_EQ(base64::encode("hello!"), "aGVsbG8h");
}

TEST(Base64, StrictDecoderErrors) {
  struct Case {
    std::string in, error;
  } cases[] = {
      {"!!!!", "Invalid symbol 33, offset 0."},
      {"ab!d", "Invalid symbol 33, offset 2."},
      {"a=bc", "Invalid symbol 61, offset 1."},
      {"abcde", "Invalid input length: 5"},
      {"abc", "Invalid padding"},
      {"ab", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"a===", "Invalid symbol 61, offset 1."},
  };
  // Offsets count symbols from zero, and the number is the offending symbol's byte value. "QR=="
  // carries 12 bits for one byte, so the low four bits of R (index 17, binary 010001) must be
  // zero. "QUJ=" carries 18 bits for two bytes, so the low two bits of J (index 9) must be zero.
  // Padding may only fill the last two places, so "a===" fails at offset 1.
  for (const auto& c : cases) {
    auto r = base64::decode(c.in);
    ASSERT_TRUE(std::holds_alternative<base64::DecodeError>(r)) << c.in;
    EXPECT_EQ(std::get<base64::DecodeError>(r).message, c.error) << c.in;
  }
  EXPECT_EQ(base64::try_decode("abcd"), std::string("i\xb7\x1d", 3));
  EXPECT_EQ(base64::try_decode("QQ=="), "A");
  EXPECT_EQ(base64::try_decode(""), "");
}

TEST(Base64, LongTextsAgreeWithTheBytewiseRules) {
  // Every length and an error at every kind of position past the whole-group fast path.
  std::string bytes;
  // n*37+11 wraps when converted to char, so the bytes vary across all lengths from 0 to 199.
  for (int n = 0; n < 200; ++n) {
    const std::string enc = base64::encode(bytes);
    EXPECT_EQ(base64::try_decode(enc), bytes) << n;
    bytes.push_back(static_cast<char>(n * 37 + 11));
  }
  const std::string good = base64::encode(std::string(300, 'x'));  // 400 symbols, no padding
  std::string bad = good;
  // Offset 257 falls inside the group spanning symbols 256 to 259.
  bad[257] = '*';
  EXPECT_EQ(std::get<base64::DecodeError>(base64::decode(bad)).message, "Invalid symbol 42, offset 257.");
  bad = good.substr(0, 398) + "==";
  // Each "xxx" encodes as eHh4, so padding the last two places leaves H (index 7, low four bits
  // nonzero) at offset 397.
  EXPECT_EQ(std::get<base64::DecodeError>(base64::decode(bad)).message, "Invalid last symbol 72, offset 397.");
  bad = good.substr(0, 396) + "=AAA";
  // Padding cannot start a group.
  EXPECT_EQ(std::get<base64::DecodeError>(base64::decode(bad)).message, "Invalid symbol 61, offset 396.");
  // 401 symbols is not a multiple of four.
  EXPECT_EQ(std::get<base64::DecodeError>(base64::decode(good + "A")).message, "Invalid input length: 401");
}

TEST(OsError, DescriptionAndNumber) {
  // The text is the platform's description followed by the number.
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

TEST(Utf8, LossyReplacesMaximalInvalidSubsequences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},                           // truncated 3-byte sequence: one U+FFFD
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate: each byte replaced
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  // A truncated but valid prefix collapses into one replacement. Bytes that no valid sequence can
  // continue, such as ED then A0 or the overlong lead C0, are replaced one by one.
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
  EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9"));
  // A lone lead byte at the end is invalid.
  EXPECT_FALSE(is_valid_utf8("\xc3"));
  // Invalid bytes after, between and at the end of whole-word ASCII runs.
  const std::string run(21, 'a');
  EXPECT_FALSE(is_valid_utf8(run + "\xff" + run));
  EXPECT_FALSE(is_valid_utf8(run + "\xc3\xa9" + run + "\xe2\x82"));
  EXPECT_TRUE(is_valid_utf8(run + "\xc3\xa9" + run + "\xf0\x9f\x98\x80" + run));
}

#include "util/json.h"

TEST(JsonWriter, MatchesTheReferenceSerialisation) {
  const json cases[] = {
      json::parse(R"({"b":[1,2.5,-3,1e300,true,null,"x"],"a":{"z":"\u0001\"\\","y":""},"":1.0})"),
      json("plain text"),
      json(std::string("bad \xff utf8 \xc3")),
      json("line\nbreak\ttab"),
      json::array(),
      json::object(),
      json(18446744073709551615ull),
      json(std::string(37, 'a') + "\"" + std::string(20, 'b')),
      json(std::string(37, 'a') + "\x1f" + std::string(20, 'b')),
      json(std::string(37, 'a') + "caf\xc3\xa9" + std::string(20, 'b') + "\\"),
      json(std::string(37, 'a') + "caf\xc3\xa9" + std::string(20, 'b')),
      json(std::string(37, 'a') + "\xc3" + std::string(20, 'b')),
  };
  // The reference is the library's dump with no indentation, no ASCII escaping and invalid UTF-8
  // replaced.
  for (const auto& c : cases)
    EXPECT_EQ(write_json(c), c.dump(-1, ' ', false, json::error_handler_t::replace)) << c.dump();
  // Keys come out in byte order whatever order they were parsed in.
  EXPECT_EQ(write_json(json::parse(R"({"ok":true,"data":1})")), R"({"data":1,"ok":true})");
  EXPECT_EQ(write_json(json::parse(R"([[],{},[[1]],{"a":[]},[{"b":{}}],2])")), R"([[],{},[[1]],{"a":[]},[{"b":{}}],2])");
}

// A peer's document nested far deeper than a thread's stack could follow by recursion.
TEST(JsonWriter, WritesDeepNestingWithoutRecursion) {
  constexpr std::size_t depth = 1'000'000;
  std::string arrays = std::string(depth, '[') + "1" + std::string(depth, ']');
  EXPECT_EQ(write_json(json::parse(arrays)), arrays);
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "[]" + std::string(depth, '}');
  EXPECT_EQ(write_json(json::parse(objects)), objects);
}
