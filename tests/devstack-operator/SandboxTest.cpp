// The Razorpay sandbox answered in-process: Orders API credentials and
// validation, the pay and fail outcomes of the checkout overlay, and the
// script itself.

#include <gtest/gtest.h>

#include "Crypto.h"
#include "Sandbox.h"

namespace devstack {
namespace {

namespace http = boost::beast::http;
using nlohmann::json;

// Each test gets a newly built fixture from gtest, so it starts with its own context and its own
// handler made from that context. The handler is called directly, with no socket or port.
class SandboxTest : public ::testing::Test {
 protected:
  SandboxTest() {
    context.razorpayKeyId = "rzp_test_unit";
    context.razorpayKeySecret = "unit-secret";
    sandbox = makeRazorpaySandbox(context);
  }

  // Defaults describe a merchant's server call with good credentials. Empty credentials leave the
  // Authorization header out altogether, and a null body leaves the request body empty, whereas
  // json::object() sends "{}". prepare_payload derives Content-Length from the body, so it has to
  // come after the body is set. An empty optional means the sandbox did not take the request,
  // which differs from an error response.
  std::optional<HttpResponse> call(http::verb verb, const std::string& target, json body = nullptr,
                                   std::string credentials = "rzp_test_unit:unit-secret") {
    HttpRequest request{verb, target, 11};
    if (!credentials.empty()) {
      request.set(http::field::authorization, "Basic " + base64Encode(credentials));
    }
    if (!body.is_null()) request.body() = body.dump();
    request.prepare_payload();
    return sandbox(request);
  }

  json createOrder(std::int64_t amount) {
    auto response = call(http::verb::post, "/v1/orders",
                         {{"amount", amount}, {"currency", "INR"}, {"notes", {{"k", "v"}}}});
    EXPECT_EQ(response->result_int(), 200);
    return json::parse(response->body());
  }

  // Declared before the handler, so it is built first and destroyed last, and a handler that keeps
  // a reference to it stays valid.
  ServerContext context;
  RequestHandler sandbox;
};

TEST_F(SandboxTest, CreatesAndReadsBackOrders) {
  json order = createOrder(45808);
  EXPECT_TRUE(order["id"].get<std::string>().starts_with("order_"));
  EXPECT_EQ(order["entity"], "order");
  EXPECT_EQ(order["amount"], 45808);
  EXPECT_EQ(order["amount_due"], 45808);
  EXPECT_EQ(order["status"], "created");
  EXPECT_EQ(order["notes"], json({{"k", "v"}}));

  auto fetched = call(http::verb::get, "/v1/orders/" + order["id"].get<std::string>());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(json::parse(fetched->body()), order);
  // An unknown order id under the sandbox's own path still gets an answer, and that answer is 400,
  // not 404.
  EXPECT_EQ(call(http::verb::get, "/v1/orders/order_missing")->result_int(), 400);
}

TEST_F(SandboxTest, RefusesBadCredentialsAndBadOrders) {
  // The three cases are no header at all, the right key id with a wrong secret, and a wrong key id
  // with the right secret.
  for (std::string credentials : {"", "rzp_test_unit:wrong", "someone:unit-secret"}) {
    auto response = call(http::verb::post, "/v1/orders", {{"amount", 100}}, credentials);
    EXPECT_EQ(response->result_int(), 401) << credentials;
    EXPECT_EQ(json::parse(response->body())["error"]["code"], "BAD_REQUEST_ERROR");
  }
  // The amount must be present, whole and at least 100: 99 falls one short and 100.5 is no
  // integer. The last two rows keep a valid amount so that the error can only name the currency or
  // the 41-character receipt.
  struct Case {
    json body;
    std::string field;
  } cases[] = {
      {json::object(), "amount"},
      {{{"amount", 99}}, "amount"},
      {{{"amount", 100.5}}, "amount"},
      {{{"amount", 100}, {"currency", "USD"}}, "currency"},
      {{{"amount", 100}, {"receipt", std::string(41, 'r')}}, "receipt"},
  };
  for (const auto& c : cases) {
    auto response = call(http::verb::post, "/v1/orders", c.body);
    EXPECT_EQ(response->result_int(), 400) << c.body;
    EXPECT_EQ(json::parse(response->body())["error"]["field"], c.field) << c.body;
  }
}

TEST_F(SandboxTest, PaysOnceWithASignatureRazorpayWouldGive) {
  std::string orderId = createOrder(50000)["id"];
  json pay = {{"key", "rzp_test_unit"}, {"order_id", orderId}, {"outcome", "pay"}};
  // Checkout calls come from the customer's page, which must not hold the secret, so they carry
  // the key id in the body and no Authorization header.
  auto response = call(http::verb::post, "/v1/checkout/pay", pay, "");
  ASSERT_EQ(response->result_int(), 200);
  json result = json::parse(response->body());
  std::string paymentId = result["razorpay_payment_id"];
  EXPECT_TRUE(paymentId.starts_with("pay_"));
  EXPECT_EQ(result["razorpay_order_id"], orderId);
  // The signature is an HMAC keyed with the secret over the order id, a bar and the payment id.
  // The payment id is made up by the sandbox, so the expected value is computed from the reply.
  EXPECT_EQ(result["razorpay_signature"], hmacSha256Hex("unit-secret", orderId + "|" + paymentId));

  json order = json::parse(call(http::verb::get, "/v1/orders/" + orderId)->body());
  EXPECT_EQ(order["status"], "paid");
  EXPECT_EQ(order["amount_paid"], 50000);
  EXPECT_EQ(order["attempts"], 1);
  // The same body that succeeded above is now refused, because the order is already paid.
  EXPECT_EQ(call(http::verb::post, "/v1/checkout/pay", pay, "")->result_int(), 400);
}

TEST_F(SandboxTest, FailureCarriesRazorpaysErrorObject) {
  std::string orderId = createOrder(50000)["id"];
  auto response = call(http::verb::post, "/v1/checkout/pay",
                       {{"key", "rzp_test_unit"}, {"order_id", orderId}, {"outcome", "fail"}}, "");
  json error = json::parse(response->body())["error"];
  for (const char* field : {"code", "description", "source", "step", "reason"}) {
    EXPECT_TRUE(error[field].is_string()) << field;
  }
  EXPECT_EQ(error["metadata"]["order_id"], orderId);
  EXPECT_TRUE(error["metadata"]["payment_id"].get<std::string>().starts_with("pay_"));
  // A failed attempt moves the order from created to attempted, not to paid.
  EXPECT_EQ(json::parse(call(http::verb::get, "/v1/orders/" + orderId)->body())["status"],
            "attempted");

  // The order is still unpaid here, so the refusal comes from the foreign key and not from a
  // second payment.
  auto wrongKey = call(http::verb::post, "/v1/checkout/pay",
                       {{"key", "rzp_test_other"}, {"order_id", orderId}, {"outcome", "pay"}}, "");
  EXPECT_EQ(wrongKey->result_int(), 400);
}

TEST_F(SandboxTest, ServesTheCheckoutScriptAndOnlyItsOwnPaths) {
  auto script = call(http::verb::get, "/v1/checkout.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->body().find("window.Razorpay"), std::string::npos);
  EXPECT_NE(script->body().find("rzp-sandbox-pay"), std::string::npos);
  EXPECT_EQ((*script)[http::field::content_type], "application/javascript; charset=utf-8");
  // A browser sends its preflight without credentials, so OPTIONS has to be answered without them.
  EXPECT_EQ(call(http::verb::options, "/v1/checkout/pay", nullptr, "")->result_int(), 204);
  // An empty optional leaves the request to someone else. The method counts as well as the path:
  // DELETE on /v1/orders is passed over, not answered with an error.
  EXPECT_FALSE(call(http::verb::get, "/rest/v1/courses"));
  EXPECT_FALSE(call(http::verb::delete_, "/v1/orders"));
}

}  // namespace
}  // namespace devstack
