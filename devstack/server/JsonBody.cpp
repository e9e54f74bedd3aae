/*
 * Turns a request body into JSON, or into a 400 whose message names the cause, and checks the size
 * first so that an oversized text is never parsed.
 */
#include "JsonBody.h"

#include <string>

namespace devstack {

ApiResult<nlohmann::json> parseJsonBody(std::string_view text) {
  if (text.size() > kMaxJsonBody) {
    return ApiError{
        400, "",
        "The request body is larger than " + std::to_string(kMaxJsonBody / (1024 * 1024)) + " MB"};
  }
  bool tooDeep = false;
  auto body = nlohmann::json::parse(
      text,
      [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The outermost container has depth 0, so 32 nested arrays pass and the 33rd, at depth 32,
        // sets the flag.
        if (opens && depth >= kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
      },
      /*allow_exceptions=*/false);
  if (tooDeep) {
    return ApiError{
        400, "", "The request body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  if (body.is_discarded()) return ApiError{400, "", "The request body is not valid JSON"};
  return body;
}

}  // namespace devstack
