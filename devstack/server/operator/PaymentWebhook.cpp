/*
 * Turns a signed webhook delivery into a purchase row. The call operator runs its checks in a
 * fixed order: signature over the raw body, JSON shape, event type, event id, replay, and then the
 * path to the payment. After that, record() fetches the payment and its order from the provider,
 * compares them with the event and hands the result to PaymentRecords. The set of seen event ids
 * is the state this class changes, and the mutex guards it.
 */
#include "PaymentWebhook.h"

#include <iostream>

#include "../Http.h"
#include "Crypto.h"

namespace devstack {

using nlohmann::json;

namespace {

// One line per refused delivery, naming what was wrong but no secret.
HttpResponse refuse(const HttpRequest& request, int status, const std::string& why) {
  std::cerr << "operator webhook: refused: " << why << '\n';
  return jsonResponse(request, status, {{"error", why}});
}

// A missing member, a member that is not a string and a value that is not an object all give an
// empty string, so callers need a single emptiness test.
std::string text(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives null for a missing member, which keeps the comparisons in record() from touching an absent
// key.
json member(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() ? *it : json();
}

}  // namespace

HttpResponse PaymentWebhook::operator()(const HttpRequest& request) {
  // Without a secret anybody could sign; such a stack takes no webhooks.
  const std::string signature = headerValue(request, "x-razorpay-signature");
  // The signature covers the bytes as they were sent, so it is checked on the raw body before
  // parsing; JSON written out again could differ in spacing or key order.
  if (secret_.empty() || signature.empty() ||
      !equalsConstantTime(hmacSha256Hex(secret_, request.body()), signature)) {
    return refuse(request, 400, "invalid webhook signature");
  }
  // With exceptions turned off, malformed input gives a discarded value, which is_object() then
  // rejects like a bare number or array.
  auto event = json::parse(request.body(), nullptr, false);
  if (!event.is_object()) return refuse(request, 400, "the event is not a JSON object");
  // Other event types get a 200, so they count as delivered, and they leave before their id is
  // stored.
  if (text(event, "event") != "payment.captured") {
    return jsonResponse(request, 200, {{"status", "ignored"}});
  }
  const std::string eventId = headerValue(request, "x-razorpay-event-id");
  if (eventId.empty()) return refuse(request, 400, "the event has no id");
  // A delivery seen before is acknowledged, so the provider stops sending
  // it, and not acted on again.
  if (!firstDelivery(eventId)) {
    std::cerr << "operator webhook: refused: event " << eventId << " was delivered before\n";
    return jsonResponse(request, 200, {{"status", "duplicate"}});
  }
  // Descends by pointer to avoid copying the event. The contains() test must come first, because
  // indexing a const object with a missing key is undefined behaviour. An entity that is not an
  // object gets through here, but it gives an empty payment id, which fetchPayment refuses.
  const json* payment = &event;
  for (const char* step : {"payload", "payment", "entity"}) {
    payment = payment->is_object() && payment->contains(step) ? &(*payment)[step] : nullptr;
    if (!payment) return refuse(request, 400, "the event carries no payment");
  }
  auto recorded = record(*payment);
  if (!recorded) return refuse(request, recorded.error().status, recorded.error().message);
  return jsonResponse(request, 200, {{"status", "recorded"}, {"purchaseId", recorded.value()}});
}

// The test and the insert are one step under the lock, so two simultaneous deliveries of an event
// cannot both count as first. The set lives in memory: after a restart an old id is new again, and
// the unique payment id in the database still prevents a second purchase.
bool PaymentWebhook::firstDelivery(const std::string& eventId) {
  std::lock_guard lock(mutex_);
  return events_.insert(eventId).second;
}

ApiResult<std::string> PaymentWebhook::record(const json& claimed) {
  const std::string paymentId = text(claimed, "id");
  const std::string orderId = text(claimed, "order_id");
  // The provider's own records decide, not the event's copy of them.
  auto payment = razorpay_.fetchPayment(paymentId);
  if (!payment) return ApiError{400, "", "unknown payment " + paymentId};
  auto order = razorpay_.fetchOrder(orderId);
  if (!order) return ApiError{400, "", "unknown order " + orderId};
  const json& paid = payment.value();
  const json& ordered = order.value();
  // Without this tie, a captured payment for a cheap order could be paired with the order of a
  // dearer course.
  if (text(paid, "order_id") != orderId) {
    return ApiError{400, "", "payment " + paymentId + " belongs to another order"};
  }
  if (text(paid, "status") != "captured") {
    return ApiError{400, "", "payment " + paymentId + " is not captured"};
  }
  // All three amounts must agree, for example 49900 in the order, the event and the payment. The
  // integer test is needed as well, since three missing amounts would be equal nulls.
  const json amount = member(ordered, "amount");
  if (!amount.is_number_integer() || member(claimed, "amount") != amount ||
      member(paid, "amount") != amount) {
    return ApiError{400, "", "the amount of payment " + paymentId + " differs from its order"};
  }
  // Student and course come from the notes on the fetched order, not from the event.
  const json notes = member(ordered, "notes");
  if (!notes.is_object() || text(notes, "userId").empty() || text(notes, "courseId").empty()) {
    return ApiError{400, "", "order " + orderId + " names no student or course"};
  }
  PaidPurchase purchase{text(notes, "userId"), text(notes, "courseId"), amount.get<std::int64_t>(),
                        std::nullopt, paymentId};
  // An absent or empty coupon note leaves couponCode as nullopt rather than an empty string.
  if (!text(notes, "couponCode").empty()) purchase.couponCode = text(notes, "couponCode");
  return records_.recordPaidPurchase(purchase);
}

}  // namespace devstack
