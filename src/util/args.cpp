/*
 * Parses command argument text into JSON and reads typed parameters and records from it, with
 * errors that name what was found. parse_args tries the fast reader first; when it declines, the
 * text gets its lone surrogate escapes mended and goes through nlohmann's SAX parser into DupSax,
 * which builds the same tree while recording each object key seen twice. RecordReader checks those
 * records for its declared fields. ArgReader looks keys up in the top-level object and turns each
 * ArgError into a Rejection naming the key and the command.
 */
#include "util/args.h"

#include <cmath>
#include <cstdio>

#include "util/json_reader.h"

namespace tolvek {
namespace {

// Builds the DOM like nlohmann's own parser, but notices repeated object keys.
class DupSax {
 public:
  explicit DupSax(ParsedArgs& out) : out_(out) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool b) { return put(json(b)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
  bool string(json::string_t& s) { return put(json(std::move(s))); }
  bool binary(json::binary_t& b) { return put(json(std::move(b))); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }

  // Runs before each member's value; a repeat is recorded against the address of its object's map.
  bool key(json::string_t& k) {
    json* object = stack_.back();
    if (object->contains(k)) {
      out_.duplicates.emplace(object->get_ptr<const json::object_t*>(), k);
      object->erase(k);  // the later value wins, as in a plain map
    }
    // Only one key is ever pending, because the value or container after it takes it in slot
    // before any nested key can overwrite it.
    key_ = std::move(k);
    return true;
  }

  // Keeps nlohmann's message for parse_args; returning false stops the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // A pointer per open container and the one key whose value comes next: the memory it needs
  // beyond the value itself grows with the depth like nlohmann's own parser's.
  json* slot(json&& v) {
    if (stack_.empty()) {
      out_.value = std::move(v);
      return &out_.value;
    }
    // A parent gets no new member while a child is open, so the pointer to that child taken here
    // stays valid until close pops it.
    json* parent = stack_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(v));
      return &parent->back();
    }
    auto& ref = (*parent)[key_];
    ref = std::move(v);
    return &ref;
  }

  bool put(json&& v) {
    slot(std::move(v));
    return true;
  }
  bool open(json&& container) {
    stack_.push_back(slot(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  ParsedArgs& out_;
  std::vector<json*> stack_;
  std::string key_;
  std::string error_;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `i`, or -1.
long escape_unit(std::string_view t, std::size_t i) {
  // Needs all six characters: the escape u00e9 reads as 0xE9, and any non-hex digit gives -1.
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int d = hex_value(t[k]);
    if (d < 0) return -1;
    v = v << 4 | d;
  }
  return v;
}

// A lone UTF-16 surrogate escape inside a string reads as U+FFFD, as the web platform's own
// UTF-8 encoder writes one. The escape is rewritten in place ("\ud800" -> "\ufffd"), so the
// text keeps its length and the parser's error positions stay where they were.
bool mend_lone_surrogates(std::string& t) {
  bool changed = false;
  bool in_string = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // Outside a string only an opening quote matters.
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\' && i + 1 < t.size()) {
      const long unit = escape_unit(t, i);
      if (unit < 0) {
        ++i;  // some other escape: its second character is not a quote or a backslash of ours
        continue;
      }
      // A high surrogate followed at once by a low-surrogate escape, such as d83d then de00, is a
      // valid pair and is left alone.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const long low = escape_unit(t, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 11;  // a proper pair
          continue;
        }
      }
      // What is left in the surrogate range is lone: a low one, or a high one with no low after
      // it. Only its four hex digits are rewritten.
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        t.replace(i + 2, 4, "fffd");
        changed = true;
      }
      // With the loop's own step, this moves past all six characters of the escape.
      i += 5;
    }
  }
  return changed;
}

std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  // Shortest text that reads back the same value.
  for (int prec = 1; prec <= 17; ++prec) {
    char b2[64];
    std::snprintf(b2, sizeof b2, "%.*g", prec, d);
    // For example, 0.1 already reads back at precision 1.
    if (std::strtod(b2, nullptr) == d) {
      std::snprintf(buf, sizeof buf, "%s", b2);
      break;
    }
  }
  std::string s = buf;
  // A whole number gets ".0" so it still reads as floating point: at precision 1, 3.0 prints as 3
  // and becomes 3.0, while 1e+20 keeps its exponent.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

ParsedArgs parse_args(std::string_view text) {
  ParsedArgs out;
  if (read_json_fast(text, out.value, out.duplicates)) return out;
  // Not plainly valid: nlohmann's parser decides, and names the error.
  out = ParsedArgs{};
  // Starts from an empty ParsedArgs, so nothing the fast reader filled in survives; DupSax writes
  // straight into it.
  DupSax sax(out);
  std::string mended;
  // The copy is made only when a u-escape appears, and it replaces the text only if something was
  // mended; mended outlives the parse that reads it.
  if (text.find("\\u") != std::string_view::npos) {
    mended.assign(text);
    if (mend_lone_surrogates(mended)) text = mended;
  }
  const bool ok = json::sax_parse(text.begin(), text.end(), &sax);
  if (!ok) throw Rejection("invalid command arguments: " + sax.error());
  return out;
}

// Used in type errors: a float 5.0 reads "floating point `5.0`", and a string appears as
// write_json renders it.
std::string describe_found(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string:
      return "string " + write_json(v);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

void throw_invalid_type(const json& v, std::string_view expected) {
  throw ArgError{"invalid type: " + describe_found(v) + ", expected " + std::string(expected)};
}

// (true, 32) gives i32, and (false, 8) gives u8.
std::string integer_name(bool is_signed, int bits) { return (is_signed ? "i" : "u") + std::to_string(bits); }

// at() throws when the key or index is absent, so callers pass only members they have found.
ValueRef ValueRef::child(std::string_view key) const { return ValueRef{v.at(std::string(key)), args}; }

ValueRef ValueRef::child(std::size_t index) const { return ValueRef{v.at(index), args}; }

RecordReader::RecordReader(const ValueRef& v, std::string_view record_name,
                           std::initializer_list<std::string_view> fields)
    : v_(v), fields_(fields) {
  slots_.resize(fields_.size());
  // Repeats are checked only for declared fields, and only when ParsedArgs is present; undeclared
  // fields are ignored.
  if (v.v.is_object()) {
    if (v.args) {
      for (auto f : fields_) {
        if (v.args->duplicates.count({v.v.get_ptr<const json::object_t*>(), std::string(f)}))
          throw ArgError{"duplicate field `" + std::string(f) + "`"};
      }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      auto it = v.v.find(std::string(fields_[i]));
      // An absent field leaves its slot empty, and required then reports it as missing.
      if (it != v.v.end()) slots_[i].emplace(v.child(fields_[i]));
    }
    return;
  }
  if (v.v.is_array()) {
    const std::size_t n = v.v.size();
    // An array needs exactly one element per field, in declaration order: with three fields, two
    // elements fail here and four fail below.
    if (n < fields_.size())
      throw ArgError{"invalid length " + std::to_string(n) + ", expected struct " + std::string(record_name) +
                     " with " + std::to_string(fields_.size()) + " elements"};
    if (n > fields_.size())
      throw ArgError{"invalid length " + std::to_string(n) + ", expected fewer elements in array"};
    for (std::size_t i = 0; i < n; ++i) slots_[i].emplace(v.child(i));
    return;
  }
  throw_invalid_type(v.v, "struct " + std::string(record_name));
}

const ValueRef* RecordReader::find(std::string_view field) {
  // Gives null both for a declared field with no value and for a name outside the list.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == field) return slots_[i] ? &*slots_[i] : nullptr;
  return nullptr;  // a field the record did not declare
}

bool RecordReader::has(std::string_view field) {
  const auto* s = find(field);
  // An explicit null counts as absent.
  return s && !s->v.is_null();
}

const json* ArgReader::lookup(std::string_view key, bool required) {
  // A bytes payload has no keys, so every lookup fails.
  if (args_.bytes_payload)
    throw ArgError{"command " + std::string(command_) + " expected a value for key " + std::string(key) +
                   " but the IPC call used a bytes payload"};
  // Arguments that are not an object act as an object with no keys.
  if (args_.value.is_object()) {
    auto it = args_.value.find(std::string(key));
    if (it != args_.value.end()) return &*it;
  }
  if (required) throw ArgError{"command " + std::string(command_) + " missing required key " + std::string(key)};
  return nullptr;
}

void ArgReader::fail(std::string_view key, const std::string& reason) {
  throw Rejection("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason);
}

}  // namespace tolvek
