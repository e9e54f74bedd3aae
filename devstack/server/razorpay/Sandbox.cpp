/*
 * Routes checkout, order, payment and webhook-setting requests to one long-lived object and
 * returns an empty optional for anything else. An order is first created through the authenticated
 * API. The checkout's pay call then records an attempt on it and, on success, stores a payment,
 * hands the captured event to the webhook sender and returns a signature for the two ids. The
 * order book carries this state from one request to the next, so paying for an id it does not know
 * is refused.
 */
#include "Sandbox.h"

#include <memory>
#include <string>

#include "../Http.h"
#include "../JsonBody.h"
#include "CheckoutScript.h"
#include "Crypto.h"
#include "OrderBook.h"
#include "Webhook.h"

namespace devstack {

namespace http = boost::beast::http;
using nlohmann::json;

namespace {

// Builds the error envelope that the 400 and 401 answers share. `field` names the offending input
// and is left out of the object when empty.
json razorpayError(std::string_view description, std::string_view field = {}) {
  json error = {{"code", "BAD_REQUEST_ERROR"},
                {"description", description},
                {"source", "business"},
                {"step", "payment_initiation"},
                {"reason", "input_validation_failed"},
                {"metadata", json::object()}};
  if (!field.empty()) error["field"] = field;
  return {{"error", error}};
}

class Sandbox {
 public:
  explicit Sandbox(const ServerContext& context)
      : keyId_(context.razorpayKeyId),
        keySecret_(context.razorpayKeySecret),
        webhooks_(context.publicBaseUrl + kWebhookPath, context.razorpayWebhookSecret) {}

  // An empty result means that no branch took the request, which the caller can tell from an error
  // answer. GET /v1/orders, for example, lacks the slash of the read prefix and falls through to
  // the end.
  std::optional<HttpResponse> operator()(const HttpRequest& request) {
    auto target = parseTarget({request.target().data(), request.target().size()});
    if (!target) return std::nullopt;
    std::string_view path = target->path;
    auto method = request.method();
    if (path == "/v1/checkout.js" && method == http::verb::get) {
      return makeResponse(request, 200, "application/javascript; charset=utf-8",
                          std::string(kCheckoutScript));
    }
    // A browser asks with OPTIONS before it sends a cross-origin JSON POST. Basic auth is not
    // required here because the page knows the key id but not the secret; pay() checks the key id
    // in the body instead.
    if (path == "/v1/checkout/pay") {
      if (method == http::verb::options) return preflight(request);
      if (method == http::verb::post) return pay(request);
    }
    if (path == "/v1/orders" && method == http::verb::post) {
      if (!authorised(request)) return unauthorised(request);
      return createOrder(request);
    }
    constexpr std::string_view kOrderPrefix = "/v1/orders/";
    constexpr std::string_view kPaymentPrefix = "/v1/payments/";
    const bool orderRead = path.starts_with(kOrderPrefix);
    // Whatever follows the prefix is taken as the id, so /v1/orders/order_1 looks up order_1. An
    // unknown id is answered with 400, not 404.
    if ((orderRead || path.starts_with(kPaymentPrefix)) && method == http::verb::get) {
      if (!authorised(request)) return unauthorised(request);
      auto entity = orderRead
                        ? orders_.find(std::string(path.substr(kOrderPrefix.size())))
                        : orders_.findPayment(std::string(path.substr(kPaymentPrefix.size())));
      if (!entity) {
        return jsonResponse(request, 400, razorpayError("The id provided does not exist"));
      }
      return jsonResponse(request, 200, *entity);
    }
    if (path == "/v1/sandbox/webhook" && method == http::verb::post) {
      if (!authorised(request)) return unauthorised(request);
      return configureWebhooks(request);
    }
    return std::nullopt;
  }

 private:
  // Another scheme or undecodable base64 is refused just like a wrong secret. The pair is compared
  // whole, as id:secret, in constant time so that the duration does not tell how much of it
  // matched.
  bool authorised(const HttpRequest& request) const {
    std::string header = headerValue(request, "authorization");
    constexpr std::string_view kBasic = "Basic ";
    if (!std::string_view(header).starts_with(kBasic)) return false;
    std::string expected = keyId_ + ":" + keySecret_;
    auto credentials = base64Decode(std::string_view(header).substr(kBasic.size()));
    return credentials && equalsConstantTime(*credentials, expected);
  }

  HttpResponse unauthorised(const HttpRequest& request) const {
    return jsonResponse(request, 401, razorpayError("Authentication failed"));
  }

  HttpResponse createOrder(const HttpRequest& request) {
    auto parsed = parseJsonBody(request.body());
    if (!parsed) return jsonResponse(request, 400, razorpayError(parsed.error().message));
    json body = std::move(parsed).value();
    if (!body.is_object()) return jsonResponse(request, 400, razorpayError("Invalid JSON"));
    // For a missing key operator[] inserts null, so an absent and a null amount get the same
    // answer. The reference stays valid because body is not modified after this.
    const json& amount = body["amount"];
    if (amount.is_null()) {
      return jsonResponse(request, 400, razorpayError("The amount field is required.", "amount"));
    }
    // Amounts count paise: 100 is INR 1.00 and passes, 99 fails the next check, and 100.0 is
    // refused here because JSON parses it as a float.
    if (!amount.is_number_integer()) {
      return jsonResponse(request, 400, razorpayError("The amount must be an integer.", "amount"));
    }
    if (amount.get<std::int64_t>() < 100) {
      return jsonResponse(request, 400,
                          razorpayError("The amount must be at least INR 1.00", "amount"));
    }
    // The default covers an absent currency; an explicit null stays null and is refused. The notes
    // below behave the same way, while a null receipt is accepted.
    json currency = body.value("currency", json("INR"));
    if (currency != "INR") {
      return jsonResponse(request, 400, razorpayError("Currency is not supported", "currency"));
    }
    json receipt = body.value("receipt", json(nullptr));
    if (!receipt.is_null() && (!receipt.is_string() || receipt.get<std::string>().size() > 40)) {
      return jsonResponse(
          request, 400,
          razorpayError("The receipt may not be greater than 40 characters.", "receipt"));
    }
    json notes = body.value("notes", json::object());
    if (!notes.is_object() || notes.size() > 15) {
      return jsonResponse(request, 400,
                          razorpayError("Notes must be an object of at most 15 items.", "notes"));
    }
    return jsonResponse(request, 200,
                        orders_.create(amount.get<std::int64_t>(), currency, receipt, notes));
  }

  // What the checkout overlay calls when its Pay or Fail button is pressed.
  HttpResponse pay(const HttpRequest& request) {
    auto parsed = parseJsonBody(request.body());
    if (!parsed) return jsonResponse(request, 400, razorpayError(parsed.error().message));
    json body = std::move(parsed).value();
    // The key id ties the request to this sandbox. The type check on order_id must come before the
    // conversion to a string below, which throws on other types.
    if (!body.is_object() || body.value("key", "") != keyId_ || !body["order_id"].is_string()) {
      return jsonResponse(request, 400, razorpayError("The api key provided is invalid"));
    }
    std::string orderId = body["order_id"];
    // An outcome other than "pay", or none at all, counts as a failed payment.
    bool succeeded = body.value("outcome", "") == "pay";
    // Failed attempts are recorded too. The entity returned here serves both refusals below: empty
    // for an unknown order, status "paid" for one that is already settled.
    auto before = orders_.recordAttempt(orderId, succeeded);
    if (!before) {
      return jsonResponse(request, 400, razorpayError("The id provided does not exist"));
    }
    if ((*before)["status"] == "paid") {
      return jsonResponse(request, 400, razorpayError("Order has already been paid"));
    }
    std::string paymentId = "pay_" + randomAlphanumeric(14);
    if (succeeded) {
      // The order is read again so that the payment is built from its state after the attempt was
      // recorded. send() delivers from its own thread, so the checkout gets its answer without
      // waiting for the webhook.
      auto order = orders_.find(orderId);
      webhooks_.send(paymentCapturedEvent(orders_.recordPayment(*order, paymentId)));
    } else {
      // A declined payment is still a served request, hence status 200 with an error object. The
      // payment id appears just in this answer; it is not stored and no webhook is sent.
      return jsonResponse(request, 200,
                          {{"error",
                            {{"code", "BAD_REQUEST_ERROR"},
                             {"description", "Payment failed"},
                             {"source", "customer"},
                             {"step", "payment_authorization"},
                             {"reason", "payment_failed"},
                             {"metadata", {{"order_id", orderId}, {"payment_id", paymentId}}}}}});
    }
    return jsonResponse(
        request, 200,
        {{"razorpay_payment_id", paymentId},
         {"razorpay_order_id", orderId},
         {"razorpay_signature", razorpaySignature(keySecret_, orderId, paymentId)}});
  }

  // The sandbox's webhook setting, as a merchant sets it in Razorpay's
  // dashboard: whether payments are announced and after what pause (tests
  // hold them back to see the checkout's own verification at work).
  HttpResponse configureWebhooks(const HttpRequest& request) {
    // Parsing without exceptions yields a discarded value on bad input, which is not an object and
    // so gets the 400.
    auto body = json::parse(request.body(), nullptr, false);
    if (!body.is_object()) return jsonResponse(request, 400, razorpayError("Invalid JSON"));
    auto settings = webhooks_.settings();
    // Settings that are absent or of the wrong type keep their current value, as does a negative
    // delay. {"delayMs": 0} therefore changes the pause alone, and the answer shows both resulting
    // values.
    if (body["enabled"].is_boolean()) settings.enabled = body["enabled"].get<bool>();
    if (body["delayMs"].is_number_integer() && body["delayMs"].get<std::int64_t>() >= 0) {
      settings.delay = std::chrono::milliseconds(body["delayMs"].get<std::int64_t>());
    }
    webhooks_.configure(settings);
    return jsonResponse(request, 200,
                        {{"enabled", settings.enabled}, {"delayMs", settings.delay.count()}});
  }

  std::string keyId_;
  std::string keySecret_;
  OrderBook orders_;
  WebhookSender webhooks_;
};

}  // namespace

RequestHandler makeRazorpaySandbox(const ServerContext& context) {
  // The sandbox cannot be copied, since its webhook sender holds a mutex. Sharing it lets the
  // handler be copied while the copies keep serving the same orders and settings.
  auto sandbox = std::make_shared<Sandbox>(context);
  return [sandbox](const HttpRequest& request) { return (*sandbox)(request); };
}

}  // namespace devstack
