// libFuzzer target for the Realtime hub's frame handling: the bytes are one
// WebSocket text frame, taken through decoding, the join request and its
// bindings, the token claims check, a change matched against the bindings
// and the encoded reply, exactly as a socket's frame is. Any crash, hang,
// uncaught exception or sanitizer report is a bug; refusals are expected.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Jwt.h"
#include "realtime/AccessToken.h"
#include "realtime/JoinRequest.h"
#include "realtime/Phoenix.h"

namespace {

using nlohmann::json;

// Trusts the token's claims unchecked, so that claims of every shape reach
// the checks that follow a valid signature.
std::optional<json> claimsOf(std::string_view token) {
  std::size_t first = token.find('.');
  std::size_t last = token.rfind('.');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  auto payload = devstack::base64UrlDecode(token.substr(first + 1, last - first - 1));
  if (!payload) return std::nullopt;
  json claims = json::parse(*payload, nullptr, false);
  if (claims.is_discarded()) return std::nullopt;
  return claims;
}

const devstack::Change& sampleChange() {
  static const devstack::Change change = [] {
    devstack::Change c;
    c.schema = "public";
    c.table = "messages";
    c.type = "INSERT";
    c.id = "m1";
    c.record = {
        {"id", "m1"}, {"chat_id", "c1"}, {"position", 3}, {"is_live", true}, {"note", nullptr}};
    return c;
  }();
  return change;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto frame = devstack::phoenix::decode(text);
  if (!frame) return 0;
  json response = json::object();
  if (frame->event == "phx_join") {
    std::string reason;
    auto request = devstack::JoinRequest::parse(frame->payload, reason);
    if (!request) {
      response = {{"reason", reason}};
    } else {
      if (request->accessToken) (void)devstack::identify(claimsOf, *request->accessToken);
      for (const auto& binding : request->bindings) {
        (void)binding.matches(sampleChange(), sampleChange().record);
      }
      response = {{"postgres_changes", request->echoed}};
    }
  } else if (auto token = devstack::pushedAccessToken(frame->payload)) {
    (void)devstack::identify(claimsOf, *token);
  }
  for (auto serializer : {devstack::phoenix::Serializer::v1, devstack::phoenix::Serializer::v2}) {
    (void)devstack::phoenix::encode(serializer, {frame->joinRef,
                                                 frame->ref,
                                                 frame->topic,
                                                 "phx_reply",
                                                 {{"status", "ok"}, {"response", response}}});
  }
  return 0;
}
