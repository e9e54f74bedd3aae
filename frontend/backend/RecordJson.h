#pragma once

// Records written back as JSON, member by member in the order fields() lists
// them: the reverse of RecordCodec.h, for navigation state that hands a row
// to the next screen. Empty optionals become null, as the service sends them.

#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "frontend/backend/RecordCodec.h"

namespace kestrova {

template <class T>
nlohmann::json recordJson(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return nlohmann::json::parse(value.dump());
  } else if constexpr (codec::IsOptional<T>::value) {
    return value ? recordJson(*value) : nlohmann::json(nullptr);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return value;
  } else if constexpr (codec::IsVector<T>::value) {
    auto array = nlohmann::json::array();
    for (const auto& item : value) array.push_back(recordJson(item));
    return array;
  } else {
    static_assert(codec::Record<T>, "no encoder for this member type");
    auto object = nlohmann::json::object();
    // fields() hands out mutable members for decoding; here they are only read.
    const_cast<T&>(value).fields([&](std::string_view name, const auto& member) {
      object[std::string(name)] = recordJson(member);
    });
    return object;
  }
}

}  // namespace kestrova
