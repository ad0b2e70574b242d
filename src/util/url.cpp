/*
 * Parses URL strings into Url values with a code-point state machine in the style of the WHATWG
 * URL parser. It also serializes and inspects the results. parse turns an optional base Url into a
 * Record whose path is split into segments. run_parser decodes the input to code points, trims it,
 * and walks the states to fill a Record. Hosts go through parse_host, which handles bracketed
 * IPv6, opaque hosts, and domains; domains are mapped with libidn2 plus a local Punycode decoder
 * and then checked for an IPv4 form. url_from joins the segments back into the single path string
 * that Url stores. The Url methods and the free helpers work on that stored form.
 */
#include "util/url.h"

#include "util/utf8.h"

#include <idn2.h>

#include <array>
#include <limits>

namespace tolvek::url {
namespace {

// A sentinel above every Unicode code point (the highest is 0x10FFFF). The `at` lookups return it
// for out-of-range indices, so states can test for end of input as if it were a character.
constexpr char32_t kEof = 0xFFFFFFFF;

// ---------------------------------------------------------------- UTF-8

// Code points of `in`; each invalid UTF-8 sequence becomes U+FFFD first.
std::u32string decode_utf8(std::string_view in) {
  // The loop below reads the sequence length from the lead byte alone and never checks
  // continuation bytes, so the lossy pass must run first. Example: "é" is C3 A9, so extra=1 and cp
  // = 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  const std::string valid = utf8_lossy(in);
  std::u32string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const unsigned b = static_cast<unsigned char>(valid[i]);
    // Lead bytes below 0x80 take 0 continuation bytes, below 0xE0 take 1, below 0xF0 take 2, and
    // all others take 3. The mask 0x3F >> extra keeps 5, 4 or 3 payload bits of the lead byte.
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Picks the 1- to 4-byte form by value. Example: U+20AC gives E2 (0xE0 | 2), then 0x82 (0x80 |
// 0x02), then 0xAC (0x80 | 0x2C).
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  // One byte per code point is only a lower bound; non-ASCII code points grow the string past it.
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// ---------------------------------------------------------------- character classes

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII-only case folding; every other code point is returned unchanged.
char32_t to_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Callers check is_hex first; any other input falls through to the upper-case branch.
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}
// The c < 0x80 guard keeps the narrowing cast from folding a wider code point onto an ASCII byte
// that happens to be in the set.
bool one_of(char32_t c, std::string_view set) { return c < 0x80 && set.find(static_cast<char>(c)) != set.npos; }

// Code points that no host may contain, whether opaque or domain.
bool forbidden_host(char32_t c) {
  return c == 0 || one_of(c, "\t\n\r #/:<>?@[\\]^|");
}
// Domains additionally reject every C0 control, '%' and DEL.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// Percent-encode sets.
bool in_c0(char32_t c) { return c < 0x20 || c > 0x7E; }
// Every set here includes in_c0, so controls and all non-ASCII code points are encoded in every
// component.
bool in_fragment(char32_t c) { return in_c0(c) || one_of(c, " \"<>`"); }
bool in_query(char32_t c) { return in_c0(c) || one_of(c, " \"#<>"); }
bool in_special_query(char32_t c) { return in_query(c) || c == '\''; }
// The path set extends the query set, and the userinfo set below extends the path set.
bool in_path(char32_t c) { return in_query(c) || one_of(c, "?^`{}"); }
bool in_userinfo(char32_t c) { return in_path(c) || one_of(c, "/:;=@[\\]^|"); }

using EncodeSet = bool (*)(char32_t);

// Code points outside the set are appended as one char. This holds only because every set contains
// in_c0, so such a c is printable ASCII. Encoded code points become the %XX of each UTF-8 byte, in
// upper-case hex; U+00E9 becomes "%C3%A9".
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!set(c)) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char b : bytes) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

// ---------------------------------------------------------------- schemes

std::optional<uint16_t> scheme_default_port(std::string_view scheme) {
  // The special schemes that have a default port. "file" is special but has none.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Special means "file" or any scheme with a default port.
bool scheme_is_special(std::string_view scheme) {
  return scheme == "file" || scheme_default_port(scheme).has_value();
}

// ---------------------------------------------------------------- hosts

struct HostResult {
  // Holds the serialized host; only meaningful when error is null.
  std::string value;
  // Non-null on failure. It then points at one of the message constants below, which become
  // ParseError text.
  const char* error = nullptr;
};

constexpr const char* kEmptyHost = "empty host";
constexpr const char* kBadIdn = "invalid international domain name";
constexpr const char* kBadPort = "invalid port number";
constexpr const char* kBadIpv4 = "invalid IPv4 address";
constexpr const char* kBadIpv6 = "invalid IPv6 address";
constexpr const char* kBadDomainChar = "invalid domain character";

// Saturates well above 2^32 so huge parts still count as "too large", never wrap.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
  // Prefix rules: "0x"/"0X" selects hex, a leading 0 followed by more characters selects octal,
  // and anything else is decimal. "0x7f" is 127, "010" is 8, and "0" is 0. A bare "0x" leaves
  // nothing to read and yields 0.
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char ch : s) {
    const char32_t c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (radix == 16 && is_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Clamping at 2^40 keeps value * 16 + digit far from uint64 overflow, while any clamped part
    // still exceeds every limit parse_ipv4 applies.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

// Always returns at least one part. "" gives {""}, and a trailing dot gives an empty final part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find('.', start);
    if (dot == s.npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing empty label, from a trailing dot, is ignored; an entirely empty domain is not a
  // number. "a.b." is judged by "b".
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  // Besides all-decimal labels, any label parse_ipv4_number accepts counts, such as "0x1f" or
  // "0x". So "example.0x1f" is treated as an IPv4 attempt.
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills the bytes the other parts leave over: 2^32 for one part and 2^8 for
  // four. Example: "127.1" gives limit 2^24 and 1 + (127 << 24) = 127.0.0.1.
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

// Dotted decimal, most significant byte first.
std::string serialize_ipv4(uint32_t a) {
  return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' +
         std::to_string((a >> 8) & 0xFF) + '.' + std::to_string(a & 0xFF);
}

// Takes the text between the brackets. piece is the next 16-bit slot to fill, and compress is the
// slot where "::" appeared. At the end, the pieces after compress are swapped to the tail.
// Example: "1::2" leaves [1,0,2] with compress=2 and piece=3; one swap moves the 2 to slot 7,
// giving 1:0:0:0:0:0:0:2.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) { return i < in.size() ? in[i] : kEof; };
  // A leading colon is only valid as the start of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits. A fifth digit is neither '.', ':' nor end, so the checks below
    // reject it.
    while (length < 4 && at(p) != kEof && is_hex(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read are reread as the first decimal IPv4 number. Two slots must remain,
      // hence the piece > 6 check.
      p -= static_cast<size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == kEof || !is_digit(at(p))) return std::nullopt;
        while (at(p) != kEof && is_digit(at(p))) {
          const int number = static_cast<int>(at(p) - '0');
          // Each number is non-empty, has no leading zero (a 0 followed by another digit fails),
          // and is at most 255.
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      // Exactly four numbers are required. piece has already advanced by two, so the loop ends
      // here.
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single trailing colon after a piece is invalid.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The loop above starts best at 1, so only runs of two or more zeros compress, and the strict >
  // keeps the first of equal runs. ignore0 skips the rest of the run; the colon after the previous
  // piece plus the one written here form "::". [1,0,0,0,0,0,0,2] serializes as "1::2".
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    unsigned v = a[i];
    do {
      // Lower-case hex without leading zeros; the do-while still writes "0" for a zero piece.
      hex.insert(hex.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  return out;
}

// Case-insensitive "xn--" prefix test on a label.
bool starts_with_xn(std::u32string_view label) {
  return label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// Casts each code point to char. Every caller passes only ASCII input.
std::string ascii_lower(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out += static_cast<char>(to_lower(c));
  return out;
}

// Non-transitional mapping with NFC applied to input. This disables libidn2's own A-label
// round-trip check; domain_to_ascii makes that check itself at its end.
constexpr int kIdnFlags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_NO_ALABEL_ROUNDTRIP;

// Returns libidn2's status. result is written only on success, and the output buffer is released
// either way.
int idn_lookup(const std::string& utf8, std::string& result) {
  uint8_t* out = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.c_str()), &out, kIdnFlags);
  if (rc == IDN2_OK) result = reinterpret_cast<const char*>(out);
  idn2_free(out);
  return rc;
}

// RFC 3492 decoding of the part after "xn--". libidn2's own decoder refuses basic code points other
// than letters, digits and '-', which UTS #46 without the STD3 rules allows (and libidn2 encodes).
std::optional<std::u32string> punycode_decode(std::string_view in) {
  constexpr uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  // Bias adaptation: the first delta is divided by the damping factor and later ones are halved,
  // then scaled by the number of code points so far.
  auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTmin) * kTmax) / 2) {
      delta /= kBase - kTmin;
      k += kBase;
    }
    return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
  };
  std::u32string out;
  size_t pos = 0;
  // Everything before the last '-' is copied as ASCII code points, and only what follows holds
  // encoded deltas. With no '-', the whole input is deltas.
  const size_t delimiter = in.rfind('-');
  if (delimiter != in.npos) {
    for (size_t i = 0; i < delimiter; ++i) {
      if (static_cast<unsigned char>(in[i]) >= 0x80) return std::nullopt;
      out += static_cast<char32_t>(in[i]);
    }
    pos = delimiter + 1;
  }
  uint32_t n = 128, i = 0, bias = 72;
  while (pos < in.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    // Reads one variable-length integer. Each digit is weighted by w, and a digit below the
    // threshold t, derived from bias, ends it. Example "5ca": digits 31, 2, 0 with weights 1, 35,
    // 1225 give i = 101, so n = 128 + 101 = U+00E5 inserted at 0.
    for (uint32_t k = kBase;; k += kBase) {
      if (pos >= in.size()) return std::nullopt;
      const char ch = in[pos++];
      uint32_t digit;
      if (ch >= 'a' && ch <= 'z')
        digit = static_cast<uint32_t>(ch - 'a');
      else if (ch >= 'A' && ch <= 'Z')
        digit = static_cast<uint32_t>(ch - 'A');
      else if (ch >= '0' && ch <= '9')
        digit = static_cast<uint32_t>(ch - '0') + 26;
      else
        return std::nullopt;
      // This check and the one at the multiplication reject the input instead of letting uint32
      // arithmetic wrap.
      if (digit > (kMax - i) / w) return std::nullopt;
      i += digit * w;
      const uint32_t t = k <= bias ? kTmin : (k >= bias + kTmax ? kTmax : k - bias);
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto points = static_cast<uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    // i packs both the code point increase (i / points) and the insert position (i % points).
    // points counts the string after insertion.
    if (i / points > kMax - n) return std::nullopt;
    n += i / points;
    i %= points;
    // Surrogates and values past U+10FFFF are not scalar values.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

bool is_ascii(std::u32string_view s) {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// Same splitting rules as split_dots, over code points.
std::vector<std::u32string_view> split_labels(std::u32string_view s) {
  std::vector<std::u32string_view> labels;
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find(U'.', start);
    if (dot == s.npos) {
      labels.push_back(s.substr(start));
      return labels;
    }
    labels.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// non-transitional, no DNS length check.
HostResult domain_to_ascii(const std::u32string& domain) {
  // Fast path: ASCII with no "xn--" label only needs lower-casing.
  if (is_ascii(domain)) {
    // For ASCII without A-labels the whole mapping is lower-casing.
    bool has_xn = false;
    for (auto label : split_labels(domain)) has_xn = has_xn || starts_with_xn(label);
    if (!has_xn) {
      std::string out = ascii_lower(domain);
      if (out.empty()) return {{}, kBadIdn};
      return {out};
    }
  }
  // ASCII never fails the mapping, so these are the forbidden-code-point error; NUL would also end
  // the C string early.
  for (char32_t c : domain)
    if (c < 0x80 && forbidden_domain(c)) return {{}, kBadDomainChar};

  // The ideographic, fullwidth and halfwidth full stops split labels just as '.' does.
  std::u32string dotted = domain;
  for (char32_t& c : dotted)
    if (c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61') c = U'.';

  // An A-label that libidn2 refuses as written is decoded here, so that libidn2 checks and
  // re-encodes what it stands for.
  std::vector<std::u32string> labels;
  // Indexed in step with labels. It holds the lower-cased original of each "xn--" label and is
  // empty for every other label.
  std::vector<std::optional<std::string>> a_labels;
  std::u32string joined;
  for (auto label : split_labels(dotted)) {
    if (!labels.empty()) joined += U'.';
    if (is_ascii(label) && starts_with_xn(label)) {
      std::string lower = ascii_lower(label);
      std::string checked;
      // An A-label that libidn2 accepts and leaves unchanged is kept as written. Otherwise it is
      // decoded here and then re-encoded in the lookups below.
      if (idn_lookup(lower, checked) == IDN2_OK && checked == lower) {
        labels.emplace_back(lower.begin(), lower.end());
      } else {
        auto decoded = punycode_decode(std::string_view(lower).substr(4));
        // An A-label that decodes to nothing is invalid.
        if (!decoded || decoded->empty()) return {{}, kBadIdn};
        labels.push_back(*decoded);
      }
      a_labels.emplace_back(std::move(lower));
    } else {
      labels.emplace_back(label);
      a_labels.emplace_back();
    }
    joined += labels.back();
  }

  std::string result;
  const int rc = idn_lookup(to_utf8(joined), result);
  if (rc != IDN2_OK) {
    // Only hyphen-position and length errors get the label-by-label retry; every other error
    // rejects the domain.
    if (rc != IDN2_HYPHEN_STARTEND && rc != IDN2_2HYPHEN && rc != IDN2_TOO_BIG_LABEL && rc != IDN2_TOO_BIG_DOMAIN)
      return {{}, kBadIdn};
    // libidn2 always applies the hyphen and DNS length rules, which URL hosts do not; go label by
    // label so plain ASCII labels bypass them.
    result.clear();
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i != 0) result += '.';
      // Plain ASCII labels are only lower-cased. An empty label adds nothing but its separating
      // dot.
      if (!a_labels[i] && is_ascii(labels[i])) {
        result += ascii_lower(labels[i]);
      } else if (!labels[i].empty()) {
        std::string converted;
        if (idn_lookup(to_utf8(labels[i]), converted) != IDN2_OK) return {{}, kBadIdn};
        result += converted;
      }
    }
  }
  // An A-label is valid only when what it decodes to encodes back to it unchanged.
  bool any_a_label = false;
  for (const auto& a : a_labels) any_a_label = any_a_label || a.has_value();
  if (any_a_label) {
    std::vector<std::string_view> parts = split_dots(result);
    // A different label count means a dot appeared or vanished in conversion, so labels cannot be
    // matched up.
    if (parts.size() != labels.size()) return {{}, kBadIdn};
    for (size_t i = 0; i < parts.size(); ++i)
      if (a_labels[i] && parts[i] != *a_labels[i]) return {{}, kBadIdn};
  }
  // Covers inputs that map to nothing at all.
  if (result.empty()) return {{}, kBadIdn};
  return {result};
}

// Bracketed input is IPv6. A non-special scheme gets an opaque host: the forbidden-character check
// and C0 percent-encoding only. Special schemes get a domain that is percent-decoded, mapped to
// ASCII, checked again, and possibly read as IPv4.
HostResult parse_host(const std::u32string& input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return {{}, kBadIpv6};
    auto address = parse_ipv6(std::u32string_view(input).substr(1, input.size() - 2));
    if (!address) return {{}, kBadIpv6};
    return {"[" + serialize_ipv6(*address) + "]"};
  }
  if (not_special) {
    std::string out;
    for (char32_t c : input) {
      if (forbidden_host(c)) return {{}, kBadDomainChar};
      percent_encode(out, c, in_c0);
    }
    return {out};
  }
  // Code points go to UTF-8, percent escapes are decoded as bytes, and the result is decoded back
  // leniently, so "%C3%A9" becomes é before IDNA.
  const std::u32string domain = decode_utf8(percent_decode(to_utf8(input)));
  HostResult ascii = domain_to_ascii(domain);
  if (ascii.error) return ascii;
  // The mapping can produce characters the raw input did not contain, so the check runs again on
  // the result.
  for (char c : ascii.value)
    if (forbidden_domain(static_cast<unsigned char>(c))) return {{}, kBadDomainChar};
  // Example: "0x7f.1" becomes 127.0.0.1. "example.com.1" ends in a number but fails parse_ipv4, so
  // it is an error rather than a domain.
  if (ends_in_number(ascii.value)) {
    auto ipv4 = parse_ipv4(ascii.value);
    if (!ipv4) return {{}, kBadIpv4};
    return {serialize_ipv4(*ipv4)};
  }
  return ascii;
}

// ---------------------------------------------------------------- URL record

struct Record {
  std::string scheme, username, password;
  // nullopt means there is no authority, while "" is an empty host, as in file URLs.
  std::optional<std::string> host;
  std::optional<uint16_t> port;
  // When set, the path is the single string opaque_path and segments is unused.
  bool opaque = false;
  std::string opaque_path;
  // Path segments without their separators.
  std::vector<std::string> segments;
  std::optional<std::string> query, fragment;

  bool special() const { return scheme_is_special(scheme); }
};

// Url keeps the path as one string. With no host, a path that is empty or lacks a leading '/' is
// opaque.
bool has_opaque_path(const Url& u) { return !u.host && (u.path.empty() || u.path[0] != '/'); }

// Splits the path on '/' after dropping one leading slash. "/a/b/" gives ["a","b",""], and "/"
// gives [""].
Record record_from(const Url& u) {
  Record r;
  r.scheme = u.scheme;
  r.username = u.username;
  r.password = u.password;
  r.host = u.host;
  r.port = u.port;
  r.query = u.query;
  r.fragment = u.fragment;
  if (has_opaque_path(u)) {
    r.opaque = true;
    r.opaque_path = u.path;
  } else if (!u.path.empty()) {
    std::string_view rest = u.path;
    if (rest.front() == '/') rest.remove_prefix(1);
    for (;;) {
      const size_t slash = rest.find('/');
      r.segments.emplace_back(rest.substr(0, slash));
      if (slash == rest.npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return r;
}

// Writes "/" before each segment, so ["a","b",""] becomes "/a/b/" and no segments give an empty
// path.
Url url_from(Record&& r) {
  Url u;
  u.scheme = std::move(r.scheme);
  u.username = std::move(r.username);
  u.password = std::move(r.password);
  u.host = std::move(r.host);
  u.port = r.port;
  if (r.opaque) {
    u.path = std::move(r.opaque_path);
  } else {
    for (const auto& s : r.segments) {
      u.path += '/';
      u.path += s;
    }
  }
  u.query = std::move(r.query);
  u.fragment = std::move(r.fragment);
  return u;
}

// "C|" counts as a drive letter but only "C:" as a normalized one.
bool is_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// The two characters must end the input or be followed by a separator: "c:/x" qualifies but "c:x"
// does not.
bool starts_with_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  return s.size() == 2 || one_of(s[2], "/\\?#");
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Percent-encoded dots match in either case, so "%2E" and ".%2e" count as dot segments.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// A file path made of a lone drive letter keeps it, so ".." cannot climb above "C:". An empty path
// is left alone.
void shorten_path(Record& r) {
  if (r.scheme == "file" && r.segments.size() == 1 && is_normalized_drive_letter(r.segments[0])) return;
  if (!r.segments.empty()) r.segments.pop_back();
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// All C0 controls and space.
bool is_c0_or_space(char32_t c) { return c <= 0x20; }

std::variant<Record, ParseError> run_parser(std::string_view raw, const Record* base) {
  std::u32string in = decode_utf8(raw);
  {
    // Leading and trailing controls and spaces are trimmed, then every tab, LF and CR is removed,
    // even mid-input.
    size_t b = 0, e = in.size();
    while (b < e && is_c0_or_space(in[b])) ++b;
    while (e > b && is_c0_or_space(in[e - 1])) --e;
    std::u32string cleaned;
    cleaned.reserve(e - b);
    for (size_t i = b; i < e; ++i)
      if (in[i] != '\t' && in[i] != '\n' && in[i] != '\r') cleaned += in[i];
    in = std::move(cleaned);
  }
  const auto n = static_cast<ptrdiff_t>(in.size());
  // Out-of-range indices, including -1 after a rewind, read as kEof.
  auto at = [&](ptrdiff_t i) { return (i >= 0 && i < n) ? in[static_cast<size_t>(i)] : kEof; };
  auto rest_from = [&](ptrdiff_t i) {
    return i >= n ? std::u32string_view() : std::u32string_view(in).substr(static_cast<size_t>(i));
  };
  auto fail = [](const char* message) { return std::variant<Record, ParseError>(ParseError{message}); };

  Record url;
  State state = State::SchemeStart;
  // buf collects scheme, authority, host or port text depending on state; path_buf holds the path
  // segment being built.
  std::u32string buf;
  std::string path_buf;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  // States re-feed the current code point to the next state with --p. End of input is seen as kEof
  // at p == n. A state that rewinds at kEof gets it again in its new state, because the break
  // below only fires once p >= n after a state has run.
  for (ptrdiff_t p = 0;; ++p) {
    const char32_t c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (c != kEof && is_alpha(c)) {
          buf += to_lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          // Not a letter, so the input has no scheme; the same code point is reread in NoScheme.
          --p;
        }
        break;

      case State::Scheme:
        if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buf += to_lower(c);
        } else if (c == ':') {
          url.scheme = to_utf8(buf);
          buf.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special() && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // Any other non-special scheme, as in "mailto:x", has an opaque path.
            url.opaque = true;
            state = State::OpaquePath;
          }
        } else {
          buf.clear();
          state = State::NoScheme;
          // After ++p this restarts at index 0, so the whole input is reread as a relative
          // reference.
          p = -1;
        }
        break;

      case State::NoScheme:
        if (!base) return fail("relative URL without a base");
        // An opaque base only accepts fragment-only input.
        if (base->opaque && c != '#') return fail("relative URL with a cannot-be-a-base base");
        if (base->opaque) {
          url.scheme = base->scheme;
          url.opaque = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.segments = base->segments;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Expects "//" but tolerates its absence by re-feeding the current code point.
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/')
          ++p;
        else
          --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // Skips any run of '/' and '\'.
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen) buf.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t cp : buf) {
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, cp, in_userinfo);
          }
          buf.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buf.empty()) return fail(kEmptyHost);
          // Rewinds to just before the buffered text so Host rereads it from its first code point.
          p -= static_cast<ptrdiff_t>(buf.size()) + 1;
          buf.clear();
          state = State::Host;
        } else {
          buf += c;
        }
        break;

      case State::Host:
        // Colons inside brackets belong to an IPv6 address, not a port.
        if (c == ':' && !inside_brackets) {
          if (buf.empty()) return fail(kEmptyHost);
          HostResult host = parse_host(buf, !url.special());
          if (host.error) return fail(host.error);
          url.host = std::move(host.value);
          buf.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buf.empty()) return fail(kEmptyHost);
          HostResult host = parse_host(buf, !url.special());
          if (host.error) return fail(host.error);
          url.host = std::move(host.value);
          buf.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buf += c;
        }
        break;

      case State::Port:
        if (c != kEof && is_digit(c)) {
          buf += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buf.empty()) {
            uint32_t value = 0;
            for (char32_t d : buf) {
              value = value * 10 + (d - '0');
              if (value > 65535) return fail(kBadPort);
            }
            const auto port = static_cast<uint16_t>(value);
            if (scheme_default_port(url.scheme) == port)
              url.port.reset();
            else
              url.port = port;
            buf.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail(kBadPort);
        }
        break;

      case State::File:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.segments = base->segments;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A drive letter in the input replaces the base path instead of shortening it.
            if (!starts_with_drive_letter(rest_from(p)))
              shorten_path(url);
            else
              url.segments.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_drive_letter(rest_from(p)) && !base->segments.empty() &&
                is_normalized_drive_letter(base->segments[0]))
              url.segments.push_back(base->segments[0]);
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (buf.size() == 2 && is_alpha(buf[0]) && (buf[1] == ':' || buf[1] == '|')) {
            // A drive letter, not a host: it becomes the first path segment.
            path_buf = to_utf8(buf);
            buf.clear();
            state = State::Path;
          } else if (buf.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            HostResult host = parse_host(buf, false);
            if (host.error) return fail(host.error);
            // "localhost" is stored as an empty host.
            if (host.value == "localhost") host.value.clear();
            url.host = std::move(host.value);
            buf.clear();
            state = State::PathStart;
          }
        } else {
          buf += c;
        }
        break;

      case State::PathStart:
        if (url.special()) {
          state = State::Path;
          // Special schemes swallow one leading '/' or '\'; a missing slash is re-fed to Path.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (url.special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (url.special() && c == '\\');
          // ".." pops a segment and "." adds none. Either one at the very end leaves an empty
          // segment so the path ends in "/": "/a/b/.." gives [a,""], that is "/a/".
          if (is_double_dot(path_buf)) {
            shorten_path(url);
            if (!slash) url.segments.emplace_back();
          } else if (is_single_dot(path_buf)) {
            if (!slash) url.segments.emplace_back();
          } else {
            // The first segment of a file path that is a drive letter is normalized from "C|" to
            // "C:".
            if (url.scheme == "file" && url.segments.empty() && is_drive_letter(path_buf)) path_buf[1] = ':';
            url.segments.push_back(path_buf);
          }
          path_buf.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          percent_encode(path_buf, c, in_path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment would be lost to trimming on reparse.
          const char32_t next = at(p + 1);
          url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          // Opaque paths encode only controls and non-ASCII code points.
          percent_encode(url.opaque_path, c, in_c0);
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          // Special schemes also encode the single quote in queries.
          percent_encode(*url.query, c, url.special() ? in_special_query : in_query);
        }
        break;

      case State::Fragment:
        if (c != kEof) percent_encode(*url.fragment, c, in_fragment);
        break;
    }
    if (p >= n) break;
  }
  return url;
}

}  // namespace

// ---------------------------------------------------------------- Url

bool Url::special() const { return scheme_is_special(scheme); }

std::optional<uint16_t> Url::default_port() const { return scheme_default_port(scheme); }

// Gives 0 when no port is set and the scheme has no default.
uint16_t Url::port_or_default() const {
  if (port) return *port;
  return default_port().value_or(0);
}

// Credentials are written only when there is a host. The ':' appears only for a non-empty
// password.
std::string Url::href() const {
  std::string out = scheme + ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ':' + password;
      out += '@';
    }
    out += *host;
    if (port) out += ':' + std::to_string(*port);
  } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without the "/." the first empty segment would read back as an authority.
    out += "/.";
  }
  out += path;
  if (query) out += '?' + *query;
  if (fragment) out += '#' + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = try_parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!default_port() || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ':' + std::to_string(*port);
  return out;
}

std::string Url::host_for_connect() const {
  if (!host) return {};
  // Brackets are removed for IPv6, and no host gives an empty string.
  if (host_is_ipv6()) return host->substr(1, host->size() - 2);
  return *host;
}

bool Url::host_is_ipv6() const { return host && host->size() >= 2 && host->front() == '[' && host->back() == ']'; }

bool Url::host_is_ip() const {
  if (host_is_ipv6()) return true;
  if (!host || !special() || host->empty()) return false;
  // Special hosts that end in a number were turned into IPv4 by the parser.
  auto parts = split_dots(*host);
  // Only the four-part dotted decimal form that serialize_ipv4 writes counts; non-special hosts
  // never count.
  if (parts.size() != 4) return false;
  for (std::string_view part : parts)
    if (part.empty() || part.find_first_not_of("0123456789") != part.npos) return false;
  return true;
}

std::string Url::path_and_query() const {
  // An empty path is written as "/".
  std::string out = path.empty() ? "/" : path;
  if (query) out += '?' + *query;
  return out;
}

// ---------------------------------------------------------------- free functions

std::variant<Url, ParseError> parse(std::string_view input, const Url* base) {
  // Inputs longer than 2^32 - 1 bytes are refused before any decoding.
  if (input.size() > std::numeric_limits<uint32_t>::max()) return ParseError{"URLs more than 4 GB are not supported"};
  std::optional<Record> base_record;
  // base_record outlives the run_parser call that receives its address.
  if (base) base_record = record_from(*base);
  auto result = run_parser(input, base_record ? &*base_record : nullptr);
  if (auto* error = std::get_if<ParseError>(&result)) return std::move(*error);
  return url_from(std::get<Record>(std::move(result)));
}

std::optional<Url> try_parse(std::string_view input, const Url* base) {
  auto result = parse(input, base);
  // The error message is dropped and only success is reported.
  if (auto* u = std::get_if<Url>(&result)) return std::move(*u);
  return std::nullopt;
}

// Only '%' followed by two hex digits is decoded; any other '%' is kept. "%41%zz" becomes "A%zz".
// The output can contain bytes that are not valid UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c1 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    const auto c2 = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0u;
    if (text[i] == '%' && is_hex(c1) && is_hex(c2)) {
      out += static_cast<char>(hex_value(c1) * 16 + hex_value(c2));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on '&' and then on the first '='. '+' becomes a space before percent-decoding, so
// "q=a+b%2Bc" gives ("q","a b+c"). Empty pieces as in "a&&b" are skipped, and "b" without '=' gets
// an empty value.
std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto decode = [](std::string_view part) {
    std::string plus_free(part);
    for (char& ch : plus_free)
      if (ch == '+') ch = ' ';
    return utf8_lossy(percent_decode(plus_free));
  };
  size_t start = 0;
  // The <= bound lets the piece after the last '&' be read; start then moves past the end and the
  // loop stops.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == query.npos) amp = query.size();
    const std::string_view piece = query.substr(start, amp - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      if (eq == piece.npos)
        pairs.emplace_back(decode(piece), std::string());
      else
        pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return pairs;
}

}  // namespace tolvek::url
