/*
 * Creates and verifies payment orders through one shared post(), which races the request against a
 * timer and parses the answer as JSON. Its own failures (timeout, no connection, unreadable body)
 * pass straight through createOrder() and verify(). Those two judge the HTTP status themselves,
 * because an error answer's JSON can hold the text to show.
 */
#include "frontend/backend/PaymentApi.h"

#include <memory>
#include <utility>

#include "frontend/runtime/Completion.h"

namespace kestrova {

namespace {

// Status 0 stands for failures where no HTTP answer was had.
Error failure(std::string message, int status = 0) {
  return Error{std::move(message), status, {}};
}

bool succeeded(int status) {
  return status >= 200 && status <= 299;
}

// A missing member, one of another type and an empty text all give none, so callers can fall back
// with value_or().
std::optional<std::string> textMember(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(name);
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// An absent value leaves the member out instead of sending null.
void putIfPresent(Json& body, const char* name, const std::optional<std::string>& value) {
  if (value) body[name] = *value;
}

// The backend's `details` as the student reads it: a text as it is, anything
// else as its JSON text.
std::optional<std::string> detailsText(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("details");
  if (it == body.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

Task<Result<PaymentApi::Answer>> PaymentApi::post(std::string endpoint, Json body) {
  // The endpoint is appended with no separator, so ApiBaseUrl has to end with a slash.
  HttpRequest request{"POST",
                      backend_.settings().ApiBaseUrl + endpoint,
                      {{"Content-Type", "application/json"}},
                      body.dump()};
  auto pending = std::make_shared<HttpRequest>(std::move(request));
  // The first of the answer and the timeout wins (none: timed out); the other
  // is dropped.
  using Outcome = std::optional<Result<HttpResponse>>;
  Completion<Outcome> race([this, pending](Completer<Outcome> done) {
    // Spawned in the scope rather than awaited, so a timeout can answer the caller while the
    // request runs on. The lambda takes parameters instead of captures: a coroutine keeps its
    // parameters in its frame, while captures would die with the temporary lambda.
    requests_.spawn(
        [](BackendClient& backend, HttpRequest request, Completer<Outcome> done) -> Task<void> {
          Result<HttpResponse> response = co_await backend.sendAsStudent(std::move(request));
          done(std::move(response));
        }(backend_, std::move(*pending), done));
    // The timer is not cancelled when the answer comes first; it holds only `done`, not this
    // object.
    Loop::current().setTimeout(timeout_, [done] { done(std::nullopt); });
  });
  Outcome response = co_await race;
  // Two layers: an empty optional is the timeout, an error inside it a request that failed. The
  // inner error's own text is replaced by the fixed sentence.
  if (!response) co_return failure(kTimedOut);
  if (!*response) co_return failure(kUnreachable);
  const HttpResponse& answer = response->value();
  // Parsing without exceptions marks bad input as discarded. An empty body counts as unreadable
  // too, even with a success status.
  auto json = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) co_return failure(kUnreadable, answer.status);
  co_return Answer{answer.status, std::move(json)};
}

Task<Result<RazorpayOrder>> PaymentApi::createOrder(OrderRequest request) {
  Json body = {{"courseId", request.courseId}, {"userId", request.userId}};
  putIfPresent(body, "couponCode", request.couponCode);
  auto answer = co_await post("razorpay/order", std::move(body));
  if (!answer) co_return answer.error();
  const nlohmann::json& json = answer->body;
  if (!succeeded(answer->status)) {
    co_return failure(textMember(json, "error").value_or(kOrderFailed), answer->status);
  }
  auto keyId = textMember(json, "keyId");
  auto orderId = textMember(json, "orderId");
  // The amount may be of any JSON type but must exist, since indexing a const object with a
  // missing key is undefined.
  if (!keyId || !orderId || !json.contains("amount"))
    co_return failure(kOrderFailed, answer->status);
  // An answer without a currency is taken to be in INR.
  co_return RazorpayOrder{*keyId, json["amount"], textMember(json, "currency").value_or("INR"),
                          *orderId};
}

Task<Result<Verification>> PaymentApi::verify(VerifyRequest request) {
  Json body = {{"razorpay_payment_id", request.payment.razorpay_payment_id},
               {"razorpay_order_id", request.payment.razorpay_order_id},
               {"razorpay_signature", request.payment.razorpay_signature},
               {"userId", request.userId}};
  putIfPresent(body, "userEmail", request.userEmail);
  putIfPresent(body, "userName", request.userName);
  // Json keeps insertion order, so the order of these statements is the order of members in the
  // request.
  body["courseId"] = request.courseId;
  body["amount"] = request.amount;
  putIfPresent(body, "couponCode", request.couponCode);
  auto answer = co_await post("razorpay/verify", std::move(body));
  if (!answer) co_return answer.error();
  const nlohmann::json& json = answer->body;
  if (!succeeded(answer->status)) {
    std::string text = textMember(json, "error").value_or(kVerifyFailed);
    // An error "Bad signature" with details {"code":7} reads "Bad signature", then on a new line
    // "Details: {"code":7}".
    if (auto details = detailsText(json)) text += "\nDetails: " + *details;
    co_return failure(std::move(text), answer->status);
  }
  // An empty warning is treated as none.
  co_return Verification{textMember(json, "warning")};
}

}  // namespace kestrova
