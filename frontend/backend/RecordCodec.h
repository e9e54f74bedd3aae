#pragma once

// Decoding of service answers into records, straight from the answer's bytes
// with simdjson's on-demand parser (big course lists decode without building a
// document tree first).
//
// A record lists its members once, by column name:
//   template <class F> void fields(F&& field) { field("id", id); field("title", title); }
// Missing members and nulls leave the member at its default (none for
// std::optional); a value of an unexpected kind is skipped the same way.

#include <simdjson.h>

#include <cctype>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "frontend/backend/Json.h"
#include "frontend/runtime/Result.h"

namespace kestrova {

Error severalRowsError();

namespace codec {

namespace od = simdjson::ondemand;
using simdjson::error_code;

struct FieldProbe {
  template <class M>
  void operator()(std::string_view, M&) const {}
};

template <class T>
concept Record = std::is_class_v<T> && requires(T& t) {
  t.fields(FieldProbe{});
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
error_code read(od::value v, T& out);

inline error_code readString(od::value v, std::string& out) {
  od::json_type type;
  if (auto e = v.type().get(type)) return e;
  if (type == od::json_type::string) {
    std::string_view s;
    if (auto e = v.get_string().get(s)) return e;
    out.assign(s);
  } else if (type == od::json_type::number || type == od::json_type::boolean) {
    // Identifiers may be numbers on some projects; keep their text.
    std::string_view raw = v.raw_json_token();
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back())))
      raw.remove_suffix(1);
    out.assign(raw);
  }
  return simdjson::SUCCESS;
}

template <Record R>
error_code readObject(od::object object, R& out) {
  for (auto item : object) {
    od::field field;
    if (auto e = std::move(item).get(field)) return e;
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return e;
    error_code result = simdjson::SUCCESS;
    bool matched = false;
    out.fields([&](std::string_view name, auto& member) {
      if (matched || name != key) return;
      matched = true;
      result = read(field.value(), member);
    });
    if (result) return result;
  }
  return simdjson::SUCCESS;
}

inline error_code readJson(od::value v, Json& out) {
  od::json_type type;
  if (auto e = v.type().get(type)) return e;
  std::string_view raw;
  if (type == od::json_type::object) {
    od::object o;
    if (auto e = v.get_object().get(o)) return e;
    if (auto e = o.raw_json().get(raw)) return e;
  } else if (type == od::json_type::array) {
    od::array a;
    if (auto e = v.get_array().get(a)) return e;
    if (auto e = a.raw_json().get(raw)) return e;
  } else {
    raw = v.raw_json_token();
  }
  out = Json::parse(raw, nullptr, false);
  if (out.is_discarded()) out = Json();
  return simdjson::SUCCESS;
}

template <class T>
error_code read(od::value v, T& out) {
  od::json_type type;
  if (auto e = v.type().get(type)) return e;
  if constexpr (std::is_same_v<T, Json>) {
    return readJson(v, out);
  } else if constexpr (IsOptional<T>::value) {
    if (type == od::json_type::null) {
      out.reset();
      return simdjson::SUCCESS;
    }
    typename T::value_type value{};
    if (auto e = read(v, value)) return e;
    out = std::move(value);
    return simdjson::SUCCESS;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return readString(v, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (type == od::json_type::boolean) return v.get_bool().get(out);
    return simdjson::SUCCESS;
  } else if constexpr (std::is_integral_v<T>) {
    if (type != od::json_type::number) return simdjson::SUCCESS;
    od::number_type kind;
    if (auto e = v.get_number_type().get(kind)) return e;
    if (kind == od::number_type::floating_point_number) {
      double d;
      if (auto e = v.get_double().get(d)) return e;
      out = static_cast<T>(d);
      return simdjson::SUCCESS;
    }
    std::int64_t i;
    if (auto e = v.get_int64().get(i)) return e;
    out = static_cast<T>(i);
    return simdjson::SUCCESS;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (type == od::json_type::number) return v.get_double().get(out);
    return simdjson::SUCCESS;
  } else if constexpr (IsVector<T>::value) {
    if (type != od::json_type::array) return simdjson::SUCCESS;
    od::array array;
    if (auto e = v.get_array().get(array)) return e;
    for (auto element : array) {
      od::value item;
      if (auto e = std::move(element).get(item)) return e;
      if (auto e = read(item, out.emplace_back())) return e;
    }
    return simdjson::SUCCESS;
  } else {
    static_assert(Record<T>, "no decoder for this member type");
    if (type != od::json_type::object) return simdjson::SUCCESS;
    od::object object;
    if (auto e = v.get_object().get(object)) return e;
    return readObject(object, out);
  }
}

od::parser& threadParser();

}  // namespace codec

// Decodes one answer body. T is std::vector<R> for a list, R for a single row
// and std::optional<R> for zero or one row (a list of more than one row is the
// same error the official client reports). The body gets padding appended.
template <class T>
Result<T> decodeAnswer(std::string& body) {
  T out{};
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    if constexpr (codec::IsOptional<T>::value || codec::IsVector<T>::value) return out;
    return Error{"The answer holds no data", 200, {}};
  }
  const auto size = body.size();
  body.reserve(size + simdjson::SIMDJSON_PADDING);
  simdjson::padded_string_view padded(body.data(), size, body.capacity());
  auto& parser = codec::threadParser();
  codec::od::document doc;
  auto fail = [](simdjson::error_code e) {
    return Error{std::string("Malformed answer: ") + simdjson::error_message(e), 200, {}};
  };
  if (auto e = parser.iterate(padded).get(doc)) return fail(e);
  codec::od::value root;
  if (auto e = doc.get_value().get(root)) return fail(e);
  if constexpr (codec::IsOptional<T>::value) {
    using R = typename T::value_type;
    codec::od::json_type type;
    if (auto e = root.type().get(type)) return fail(e);
    if (type == codec::od::json_type::array) {
      std::vector<R> rows;
      if (auto e = codec::read(root, rows)) return fail(e);
      if (rows.size() > 1) return severalRowsError();
      if (!rows.empty()) out = std::move(rows.front());
      return out;
    }
  }
  if (auto e = codec::read(root, out)) return fail(e);
  return out;
}

}  // namespace kestrova
