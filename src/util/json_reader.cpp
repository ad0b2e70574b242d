/*
 * Parses JSON by recursive descent over a char pointer, building the nlohmann DOM directly and
 * noting repeated object keys. document calls value, which dispatches on the first byte to object,
 * array, string, a literal or number; object and array call value again, carrying a depth count.
 * Every routine returns false as soon as the text departs from what it accepts. A false result
 * only tells the caller to parse the text again another way.
 */
#include "util/json_reader.h"

#include "util/swar.h"
#include "util/utf8.h"

namespace tolvek {
namespace {

// Deeper text is left to nlohmann's parser, which keeps its own stack.
constexpr int kMaxDepth = 256;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point as one to four UTF-8 bytes according to its range. U+00E9 (0xE9, below
// 0x800) gives 0xC3 0xA9. escape passes no lone surrogates here, since it rejects them first.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Reader {
 public:
  Reader(std::string_view text, RepeatedKeys& repeated)
      : text_(text), p_(text.data()), end_(text.data() + text.size()), repeated_(repeated) {}

  // Whitespace may surround the value; anything else left after it fails the whole document.
  bool document(json& out) {
    skip_ws();
    if (!value(out, 0)) return false;
    skip_ws();
    return p_ == end_;
  }

 private:
  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool value(json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return number(out);
    }
  }

  bool object(json& out, int depth) {
    // The root container arrives with depth 1, so the 257th nested level is the first to fail.
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    skip_ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_ws();
      // try_emplace leaves an existing member in place. The repeat is recorded by the address of
      // this member map together with the key, and the old value is cleared before the new one is
      // parsed into the same slot.
      auto [it, fresh] = members.try_emplace(key);
      if (!fresh) {
        repeated_.emplace(&members, key);
        it->second = json();  // the later value wins
      }
      if (!value(it->second, depth)) return false;
      skip_ws();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_ws();
    }
  }

  bool array(json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::array();
    auto& items = out.get_ref<json::array_t&>();
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      // Each element is added first and then parsed in place, so a failed parse leaves a partial
      // element behind; the result is discarded in that case anyway.
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skip_ws();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_ws();
    }
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    const char* run = p_;
    for (;;) {
      // Skips eight plain bytes at a time. A word holding a quote, backslash, control byte or high
      // byte stops the skip, and the byte checks below handle it.
      while (end_ - p_ >= 8) {
        const std::uint64_t w = swar::load(p_);
        if (swar::has_json_special(w) || swar::any_high(w)) break;
        p_ += 8;
      }
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        // Unescaped text is appended as one slice from run to p_. After an escape, run restarts
        // past the decoded character.
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        out.append(run, p_);
        if (!escape(out)) return false;
        run = p_;
        continue;
      }
      if (c >= 0x80) {
        // A non-ASCII byte must start one complete, valid UTF-8 sequence. Its length moves p_ past
        // it, and a length of 0 rejects the text.
        const std::size_t n = valid_utf8_sequence(text_, static_cast<std::size_t>(p_ - text_.data()));
        if (!n) return false;
        p_ += n;
        continue;
      }
      ++p_;
    }
  }

  bool hex4(std::uint32_t& v) {
    if (end_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(p_[i]);
      if (d < 0) return false;
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    p_ += 4;
    return true;
  }

  bool escape(std::string& out) {
    ++p_;  // the backslash
    if (p_ == end_) return false;
    const char c = *p_++;
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t cp;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool number(json& out) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char* digits = p_;
    if (p_ == end_) return false;
    // A leading 0 stands alone and the digits after it are not consumed, so "01" leaves the 1
    // behind and the enclosing check fails.
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    const std::size_t int_digits = static_cast<std::size_t>(p_ - digits);
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    // Up to 18 digits always fit, because 10^18 - 1 is below 2^63, so neither the sum nor its
    // negation can overflow. Negative values become signed integers and all others unsigned.
    if (integral && int_digits <= 18) {
      std::uint64_t v = 0;
      for (const char* d = digits; d < p_; ++d) v = v * 10 + static_cast<std::uint64_t>(*d - '0');
      if (*start == '-')
        out = -static_cast<std::int64_t>(v);
      else
        out = v;
      return true;
    }
    // Fractions, exponents and long integers: nlohmann's own conversion, so the values agree.
    try {
      out = json::parse(std::string_view(start, static_cast<std::size_t>(p_ - start)));
    } catch (const json::exception&) {
      return false;
    }
    return true;
  }

  std::string_view text_;
  const char* p_;
  const char* end_;
  RepeatedKeys& repeated_;
};

}  // namespace

bool read_json_fast(std::string_view text, json& value, RepeatedKeys& repeated) {
  Reader r(text, repeated);
  return r.document(value);
}

}  // namespace tolvek
