#pragma once

// Phoenix channel frames as realtime-js writes them: serializer 1.0.0 sends
// JSON objects, 2.0.0 JSON arrays [join_ref, ref, topic, event, payload].
// We read either shape and answer in the one the socket asked for.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace devstack::phoenix {

enum class Serializer { v1, v2 };

struct Frame {
  nlohmann::json joinRef;  // string or null
  nlohmann::json ref;      // string or null
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
};

// Nothing when the text is not a frame of either shape, or nests deeper
// than any frame of the protocol does.
std::optional<Frame> decode(std::string_view text);

std::string encode(Serializer serializer, const Frame& frame);

// Encodes a frame whose payload is already JSON text, so one serialised row
// can go to many sockets without being written again for each.
std::string encodeRaw(Serializer serializer, const nlohmann::json& joinRef,
                      const nlohmann::json& ref, std::string_view topic, std::string_view event,
                      std::string_view payloadJson);

}  // namespace devstack::phoenix
