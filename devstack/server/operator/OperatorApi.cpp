/*
 * Handles payment orders, payment verification, picture uploads and the payment webhook.
 * operator() picks the action by path and takes the caller's identity from the bearer token,
 * except for the webhook, which is handed on before that check. createOrder writes the buyer,
 * course and coupon into the order's notes, and verify later reads them back from the fetched
 * order, so the two must agree on the note names. Errors raised here leave through failure(),
 * which gives them one JSON shape.
 */
#include "OperatorApi.h"

#include <fstream>
#include <memory>
#include <string>

#include "../Http.h"
#include "../JsonBody.h"
#include "../RateLimit.h"
#include "Crypto.h"
#include "ImageKind.h"
#include "Multipart.h"
#include "PaymentRecords.h"
#include "PaymentWebhook.h"
#include "Pricing.h"
#include "RazorpayClient.h"

namespace devstack {

namespace http = boost::beast::http;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxPictureBytes = 5 * 1024 * 1024;

// A missing field, a field of another type and an empty string all give nothing, so callers need
// one test only.
std::optional<std::string> stringField(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

class OperatorApi {
 public:
  explicit OperatorApi(const ServerContext& context)
      : verifyJwt_(context.verifyJwt),
        keyId_(context.razorpayKeyId),
        keySecret_(context.razorpayKeySecret),
        publicBaseUrl_(context.publicBaseUrl),
        uploadsDir_(context.dataDir / "uploads"),
        records_(context.conninfo),
        razorpay_(context.publicBaseUrl, context.razorpayKeyId, context.razorpayKeySecret),
        webhook_(context.razorpayWebhookSecret, razorpay_, records_) {}

  std::optional<HttpResponse> operator()(const HttpRequest& request) {
    auto target = parseTarget({request.target().data(), request.target().size()});
    if (!target) return std::nullopt;
    std::string_view path = target->path;
    if (path != "/api/razorpay/order" && path != "/api/razorpay/verify" && path != "/api/upload" &&
        path != "/api/razorpay/webhook") {
      return std::nullopt;
    }
    // Must come before the token check, because a browser sends its preflight without the
    // Authorization header.
    if (request.method() == http::verb::options) return preflight(request);
    if (request.method() != http::verb::post) {
      return failure(request, {405, "", "Method not allowed"});
    }
    // The payment provider calls here, signing instead of signing in.
    if (path == "/api/razorpay/webhook") return webhook_(request);
    auto user = callerId(request);
    if (!user) return failure(request, {401, "", "Sign in to continue"});
    if (path == "/api/upload") {
      // The allowance is spent before the body is looked at, so a refused picture counts as an
      // upload too.
      if (!uploadsPerUser_.take(*user)) {
        return failure(request, {429, "", "Too many uploads; please try again in a minute"});
      }
      return upload(request);
    }

    auto parsed = parseJsonBody(request.body());
    if (!parsed) return failure(request, parsed.error());
    const json body = std::move(parsed).value();
    if (!body.is_object())
      return failure(request, {400, "", "The request body must be a JSON object"});
    // The body's userId is only ever the caller's own; a different one is a
    // forged request, not a mix-up worth guessing about.
    if (auto claimed = stringField(body, "userId"); claimed && *claimed != *user) {
      return failure(request, {403, "", "userId does not match the signed-in user"});
    }
    return path == "/api/razorpay/order" ? createOrder(request, body, *user)
                                         : verify(request, body, *user);
  }

 private:
  std::optional<std::string> callerId(const HttpRequest& request) const {
    auto token = bearerToken(request);
    if (!token) return std::nullopt;
    auto claims = verifyJwt_(*token);
    // A valid token is not enough: one with another role, such as anon, does not stand for a
    // signed-in user and is refused.
    if (!claims || claims->value("role", "") != "authenticated") return std::nullopt;
    auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string()) return std::nullopt;
    return sub->get<std::string>();
  }

  static HttpResponse failure(const HttpRequest& request, const ApiError& error,
                              json details = nullptr) {
    json body = {{"error", error.message}};
    // The key appears only when details were passed, so clients must treat it as optional.
    if (!details.is_null()) body["details"] = std::move(details);
    return jsonResponse(request, error.status, body);
  }

  // The amount is the server's own: price, coupon and fee as the checkout
  // screen computes them, never a figure from the request.
  HttpResponse createOrder(const HttpRequest& request, const json& body, const std::string& user) {
    auto courseId = stringField(body, "courseId");
    if (!courseId) return failure(request, {400, "", "courseId is required"});
    auto course = records_.courseForSale(*courseId);
    if (!course) return failure(request, course.error());

    std::optional<Coupon> coupon;
    if (auto code = stringField(body, "couponCode")) {
      auto found = records_.couponFor(*code, *courseId);
      // A coupon that cannot be used stops the order, so the buyer is not quietly charged the full
      // price.
      if (!found) return failure(request, found.error());
      coupon = found.value();
    }
    auto amounts = checkoutAmounts(
        course->price, coupon ? std::optional(coupon->discountPercentage) : std::nullopt);
    // Razorpay takes amounts as whole numbers of the smallest unit, here paise, of which a rupee
    // has 100. A total of zero must not reach it, so such a course is turned away below.
    std::int64_t paise = toPaise(amounts.total);
    if (paise <= 0) {
      return failure(request, {400, "", "This course is free; no payment is needed"});
    }

    // These notes are the only link between the order and what is bought: verify compares userId
    // with the caller and records courseId and couponCode from here. Renaming a key means changing
    // both methods.
    json notes = {{"userId", user}, {"courseId", *courseId}};
    if (coupon) notes["couponCode"] = coupon->code;
    auto order = razorpay_.createOrder({{"amount", paise},
                                        {"currency", "INR"},
                                        {"receipt", "rcpt_" + randomAlphanumeric(16)},
                                        {"notes", notes}});
    if (!order) return failure(request, order.error());
    // The client gets the amount in paise as ordered, and the key id its checkout needs; the key
    // secret stays on the server.
    return jsonResponse(request, 200,
                        {{"orderId", order.value()["id"]},
                         {"amount", paise},
                         {"currency", "INR"},
                         {"keyId", keyId_}});
  }

  // Everything recorded comes from the order as Razorpay holds it (course,
  // coupon, amount, buyer); the request only names the payment.
  HttpResponse verify(const HttpRequest& request, const json& body, const std::string& user) {
    auto paymentId = stringField(body, "razorpay_payment_id");
    auto orderId = stringField(body, "razorpay_order_id");
    auto signature = stringField(body, "razorpay_signature");
    if (!paymentId || !orderId || !signature) {
      return failure(request, {400, "", "Missing payment details"});
    }
    // Any failure to fetch the order is answered with 400, with the underlying message in details.
    auto order = razorpay_.fetchOrder(*orderId);
    if (!order) return failure(request, {400, "", "Unknown order"}, order.error().message);
    const json& notes = order.value()["notes"];
    // value() throws on JSON that is not an object, so the type is tested first. Notes without a
    // userId give an empty string and fail the comparison with a real user id.
    if (!notes.is_object() || notes.value("userId", "") != user) {
      return failure(request, {403, "", "This order belongs to another account"});
    }
    std::string courseId = notes.value("courseId", "");
    // The request's courseId is only a cross-check; what gets recorded is the course from the
    // notes.
    if (auto claimed = stringField(body, "courseId"); claimed && *claimed != courseId) {
      return failure(request, {400, "", "This order is for another course"});
    }
    // Razorpay signs the order id together with the payment id, so a match ties this payment to
    // this order. The order id comes from the fetched order, not from the request.
    std::string expected =
        razorpaySignature(keySecret_, order.value()["id"].get<std::string>(), *paymentId);
    // The time this takes must not depend on how many leading characters agree, which an ordinary
    // string comparison could reveal.
    if (!equalsConstantTime(expected, *signature)) {
      return failure(request, {400, "", "Payment verification failed"},
                     "The payment signature is not valid");
    }

    // The amount stays in paise, as the order holds it. The coupon starts empty and is filled in
    // below only if the notes carry one.
    PaidPurchase purchase{user, courseId, order.value()["amount"].get<std::int64_t>(), std::nullopt,
                          *paymentId};
    if (notes.contains("couponCode")) purchase.couponCode = notes["couponCode"].get<std::string>();
    auto recorded = records_.recordPaidPurchase(purchase);
    if (!recorded) return failure(request, recorded.error());
    return jsonResponse(request, 200, {{"success", true}, {"purchaseId", recorded.value()}});
  }

  HttpResponse upload(const HttpRequest& request) {
    auto boundary = multipartBoundary(headerValue(request, "content-type"));
    if (!boundary) return failure(request, {400, "", "Expected a multipart/form-data body"});
    auto parts = parseMultipart(request.body(), *boundary);
    if (!parts) return failure(request, {400, "", "Malformed multipart body"});
    const FormPart* file = nullptr;
    for (const auto& part : *parts) {
      // With several parts named "file" the last one wins. The pointer stays valid because the
      // vector is not changed afterwards.
      if (part.name == "file") file = &part;
    }
    if (!file) return failure(request, {400, "", "The form has no file part"});
    // The limit applies to the file's content, not the whole form: 5242880 bytes are accepted, one
    // more gives 413.
    if (file->data.size() > kMaxPictureBytes) {
      return failure(request, {413, "", "The picture is larger than 5 MB"});
    }
    // Names and media types are the sender's claims; only the bytes count.
    auto extension = imageExtension(file->data);
    if (!extension) {
      return failure(request, {415, "", "Only PNG, JPEG, WebP and GIF pictures are accepted"});
    }

    std::error_code error;
    // This overload reports failure through `error` instead of throwing; it is checked together
    // with the stream once the write is over.
    std::filesystem::create_directories(uploadsDir_, error);
    // The stored name is random and its extension comes from the detected format, so the sender's
    // filename has no influence on the path.
    std::string name = randomAlphanumeric(24) + "." + std::string(*extension);
    std::ofstream out(uploadsDir_ / name, std::ios::binary | std::ios::trunc);
    out.write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
    // Closing writes out what is still buffered, so a disk that fills up at the end shows in the
    // stream state tested next.
    out.close();
    if (error || !out) return failure(request, {500, "", "The picture could not be stored"});
    // main serves this same directory under /uploads/, so the two paths must change together.
    return jsonResponse(request, 200, {{"url", publicBaseUrl_ + "/uploads/" + name}});
  }

  std::function<std::optional<json>(std::string_view)> verifyJwt_;
  std::string keyId_;
  std::string keySecret_;
  std::string publicBaseUrl_;
  std::filesystem::path uploadsDir_;
  PaymentRecords records_;
  RazorpayClient razorpay_;
  // Declared after records_ and razorpay_ because its constructor receives both, and members are
  // initialised in declaration order.
  PaymentWebhook webhook_;
  // A profile picture is changed now and then: ten at once, then one a
  // minute, keeps one account from filling the disk.
  RateLimit uploadsPerUser_{10, 1.0 / 60};
};

}  // namespace

RequestHandler makeOperatorApi(const ServerContext& context) {
  // Held by shared pointer so that copies of the handler use one object; with an object each,
  // every copy would count uploads separately.
  auto api = std::make_shared<OperatorApi>(context);
  return [api](const HttpRequest& request) { return (*api)(request); };
}

}  // namespace devstack
