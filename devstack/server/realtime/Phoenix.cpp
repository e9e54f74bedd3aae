/*
 * Turns WebSocket text into a Frame and a Frame back into text, in both the array and the object
 * shape. Decoding goes by the shape of the text alone, while encoding follows the serializer
 * passed in, so the two need not agree. All encoding ends in encodeRaw, which assembles the text
 * by hand around a payload that is already serialised.
 */
#include "Phoenix.h"

namespace devstack::phoenix {

using nlohmann::json;

namespace {

bool isRef(const json& value) {
  return value.is_null() || value.is_string();
}

// Frames nest a few levels (payload, config, bindings); anything much deeper
// is refused before it reaches code that walks values recursively.
constexpr int kMaxDepth = 16;

}  // namespace

std::optional<Frame> decode(std::string_view text) {
  bool tooDeep = false;
  json message = json::parse(
      text,
      [&tooDeep](int depth, json::parse_event_t, json&) {
        // The flag stays set once raised, so the parser discards whatever follows too. Discarding
        // alone could leave a pruned value that still looks like a frame, hence the separate check
        // after parsing.
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
      },
      /*allow_exceptions=*/false);
  if (tooDeep) return std::nullopt;
  Frame frame;
  json payload;
  if (message.is_array() && message.size() == 5) {
    frame.joinRef = message[0];
    frame.ref = message[1];
    if (!message[2].is_string() || !message[3].is_string()) return std::nullopt;
    frame.topic = message[2].get<std::string>();
    frame.event = message[3].get<std::string>();
    payload = message[4];
  } else if (message.is_object()) {
    frame.joinRef = message.value("join_ref", json(nullptr));
    frame.ref = message.value("ref", json(nullptr));
    auto topic = message.find("topic");
    auto event = message.find("event");
    if (topic == message.end() || !topic->is_string() || event == message.end() ||
        !event->is_string()) {
      return std::nullopt;
    }
    frame.topic = topic->get<std::string>();
    frame.event = event->get<std::string>();
    payload = message.value("payload", json::object());
  } else {
    // Malformed JSON ends here as well: without exceptions the parser returns a discarded value,
    // which is neither array nor object.
    return std::nullopt;
  }
  if (!isRef(frame.joinRef) || !isRef(frame.ref)) return std::nullopt;
  // A missing payload is an empty one; a payload of another type is not a frame.
  if (!payload.is_null() && !payload.is_object()) return std::nullopt;
  frame.payload = payload.is_object() ? std::move(payload) : json::object();
  return frame;
}

// payloadJson is spliced in unchecked, so it must be one complete JSON value. Topic and event go
// through dump() for quoting and escaping. With v2 and null refs the result looks like
// [null,null,"realtime:a","system",{}].
std::string encodeRaw(Serializer serializer, const json& joinRef, const json& ref,
                      std::string_view topic, std::string_view event,
                      std::string_view payloadJson) {
  std::string out;
  out.reserve(payloadJson.size() + topic.size() + event.size() + 64);
  if (serializer == Serializer::v2) {
    out += '[';
    out += joinRef.dump();
    out += ',';
    out += ref.dump();
    out += ',';
    out += json(topic).dump();
    out += ',';
    out += json(event).dump();
    out += ',';
    out += payloadJson;
    out += ']';
  } else {
    // The 1.0.0 serializer of the server never writes join_ref.
    out += "{\"topic\":";
    out += json(topic).dump();
    out += ",\"event\":";
    out += json(event).dump();
    out += ",\"payload\":";
    out += payloadJson;
    out += ",\"ref\":";
    out += ref.dump();
    out += '}';
  }
  return out;
}

std::string encode(Serializer serializer, const Frame& frame) {
  return encodeRaw(serializer, frame.joinRef, frame.ref, frame.topic, frame.event,
                   frame.payload.dump());
}

}  // namespace devstack::phoenix
