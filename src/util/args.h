#pragma once
// The one argument reader of the command bridge. Arguments arrive as one JSON
// object; each command reads its parameters by camelCase key, in parameter order.
// Records may come as objects (unknown fields ignored, a field twice is an error)
// or as arrays of their field values in declaration order.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/json_reader.h"
#include "util/rejection.h"

namespace tolvek {

struct ParsedArgs {
  json value = json::object();
  bool bytes_payload = false;  // the call carried raw bytes instead of a JSON object
  // (path of the object, key) for every key that an object carried twice.
  RepeatedKeys duplicates;
};

// Parses the argument text; keeps the last value of a repeated key and records the repetition.
// Throws Rejection when the text is not JSON.
ParsedArgs parse_args(std::string_view text);

// The reason of an argument error; the reader wraps it with key and command.
struct ArgError {
  std::string reason;
};

// What a type error says was found, e.g. "string \"x\"", "integer `5`", "map".
std::string describe_found(const json& v);
[[noreturn]] void throw_invalid_type(const json& v, std::string_view expected);

struct ValueRef {
  const json& v;
  const ParsedArgs* args;
  ValueRef child(std::string_view key) const;
  ValueRef child(std::size_t index) const;
};

template <class T, class Enable = void>
struct ArgTraits;  // static T read(const ValueRef&)

template <class T>
T read_value(const ValueRef& v) {
  return ArgTraits<T>::read(v);
}

class RecordReader {
 public:
  RecordReader(const ValueRef& v, std::string_view record_name, std::initializer_list<std::string_view> fields);

  template <class T>
  T required(std::string_view field) {
    const auto* slot = find(field);
    if (!slot) throw ArgError{"missing field `" + std::string(field) + "`"};
    return read_value<T>(*slot);
  }

  template <class T>
  std::optional<T> optional(std::string_view field) {
    const auto* slot = find(field);
    if (!slot || slot->v.is_null()) return std::nullopt;
    return read_value<T>(*slot);
  }

  bool has(std::string_view field);

 private:
  const ValueRef* find(std::string_view field);

  ValueRef v_;
  std::vector<std::string_view> fields_;
  std::vector<std::optional<ValueRef>> slots_;
};

class ArgReader {
 public:
  ArgReader(std::string_view command, const ParsedArgs& args) : command_(command), args_(args) {}

  template <class T>
  T required(std::string_view key) {
    return wrap(key, [&]() -> T {
      const json* v = lookup(key, true);
      return read_value<T>(ValueRef{*v, &args_});
    });
  }

  template <class T>
  std::optional<T> optional(std::string_view key) {
    return wrap(key, [&]() -> std::optional<T> {
      const json* v = lookup(key, false);
      if (!v || v->is_null()) return std::nullopt;
      return read_value<T>(ValueRef{*v, &args_});
    });
  }

  std::string_view command() const { return command_; }

 private:
  const json* lookup(std::string_view key, bool required);
  [[noreturn]] void fail(std::string_view key, const std::string& reason);

  template <class F>
  auto wrap(std::string_view key, F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const ArgError& e) {
      fail(key, e.reason);
    }
  }

  std::string_view command_;
  const ParsedArgs& args_;
};

// ---- traits -------------------------------------------------------------

template <>
struct ArgTraits<std::string> {
  static std::string read(const ValueRef& r) {
    if (!r.v.is_string()) throw_invalid_type(r.v, "a string");
    return r.v.get<std::string>();
  }
};

template <>
struct ArgTraits<bool> {
  static bool read(const ValueRef& r) {
    if (!r.v.is_boolean()) throw_invalid_type(r.v, "a boolean");
    return r.v.get<bool>();
  }
};

template <>
struct ArgTraits<double> {
  static double read(const ValueRef& r) {
    if (!r.v.is_number()) throw_invalid_type(r.v, "f64");
    return r.v.get<double>();
  }
};

std::string integer_name(bool is_signed, int bits);

template <class T>
struct ArgTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T read(const ValueRef& r) {
    const std::string name = integer_name(std::is_signed_v<T>, sizeof(T) * 8);
    if (r.v.is_number_unsigned()) {
      const auto u = r.v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        throw ArgError{"invalid value: integer `" + std::to_string(u) + "`, expected " + name};
      return static_cast<T>(u);
    }
    if (r.v.is_number_integer()) {
      const auto i = r.v.get<std::int64_t>();
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        throw ArgError{"invalid value: integer `" + std::to_string(i) + "`, expected " + name};
      return static_cast<T>(i);
    }
    throw_invalid_type(r.v, name);
  }
};

template <>
struct ArgTraits<json> {
  static json read(const ValueRef& r) { return r.v; }
};

template <class T>
struct ArgTraits<std::optional<T>> {
  static std::optional<T> read(const ValueRef& r) {
    if (r.v.is_null()) return std::nullopt;
    return read_value<T>(r);
  }
};

template <class T>
struct ArgTraits<std::vector<T>> {
  static std::vector<T> read(const ValueRef& r) {
    if (!r.v.is_array()) throw_invalid_type(r.v, "a sequence");
    std::vector<T> out;
    out.reserve(r.v.size());
    for (std::size_t i = 0; i < r.v.size(); ++i) out.push_back(read_value<T>(r.child(i)));
    return out;
  }
};

template <class T>
struct ArgTraits<std::map<std::string, T>> {
  static std::map<std::string, T> read(const ValueRef& r) {
    if (!r.v.is_object()) throw_invalid_type(r.v, "a map");
    std::map<std::string, T> out;
    for (auto it = r.v.begin(); it != r.v.end(); ++it) out.emplace(it.key(), read_value<T>(r.child(it.key())));
    return out;
  }
};

}  // namespace tolvek
