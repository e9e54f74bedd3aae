/*
 * Checks the purchase screen from its price arithmetic to the confirmed payment, over the app's
 * real root and a scripted backend. A test scripts the answers, opens the screen through the
 * router, and then applies a coupon, enrols for free or pays. Paying creates an order, hands it to
 * the checkout island, and sends the island's "paid" event on for verification. Events of that
 * island are fired by hand, so no real checkout runs. The last tests follow payments that the
 * backend has not confirmed, which are saved in local storage and sent again. Answers have to be
 * scripted before the step that asks for them.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "frontend/app/Root.h"
#include "frontend/backend/PaymentApi.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/purchases/Checkout.h"
#include "frontend/stores/PendingPayments.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// ---- Figures ---------------------------------------------------------------

TEST(CheckoutFigures, MatchTheWorkedAmounts) {
  // For 499 with 10% off, the saving is 49.90, leaving 449.10. The fee is 2% of that, 8.982,
  // rounded to 8.98, and the total is 458.08. With 150% off, the saving stops at the price, so
  // neither the discounted price nor the total falls below 0.
  struct Case {
    double price;
    std::optional<double> discount;
    const char *discounted, *fee, *total, *saving;
  } cases[] = {
      {499, 10, "449.10", "8.98", "458.08", "49.90"},
      {999, 15, "849.15", "16.98", "866.13", "149.85"},
      {1000, std::nullopt, "1000.00", "20.00", "1020.00", "0.00"},
      {99.99, std::nullopt, "99.99", "2.00", "101.99", "0.00"},
      {499, 100, "0.00", "0.00", "0.00", "499.00"},
      {499, 0, "499.00", "9.98", "508.98", "0.00"},
      {0, std::nullopt, "0.00", "0.00", "0.00", "0.00"},
      {100, 150, "0.00", "0.00", "0.00", "100.00"},  // never below nothing
  };
  for (const auto& c : cases) {
    auto figures = checkout::amountsFor(c.price, c.discount);
    EXPECT_EQ(checkout::decimalText(figures.discountedPrice), c.discounted) << c.price;
    EXPECT_EQ(checkout::decimalText(figures.platformFee), c.fee) << c.price;
    EXPECT_EQ(checkout::decimalText(figures.total), c.total) << c.price;
    EXPECT_EQ(checkout::decimalText(figures.saving), c.saving) << c.price;
  }
}

TEST(CheckoutFigures, RoundHalfUpAtTheSecondDecimal) {
  // 1.005 and 2.675 have no exact binary form and are stored slightly too low, so plainly
  // multiplying by 100 and rounding could lose the half. 0.125 is stored exactly and has to go up
  // to 0.13, not to the even digit.
  EXPECT_EQ(checkout::round2(1.005), 1.01);
  EXPECT_EQ(checkout::round2(2.675), 2.68);
  EXPECT_EQ(checkout::round2(1.004), 1.0);
  EXPECT_EQ(checkout::round2(0.125), 0.13);
}

TEST(CheckoutFigures, AccessPlanFollowsTheCoursesPeriod) {
  // Only 90, 180 and 365 days are named in months or a year. Other periods stay in days, even 30
  // and 60, and 0 means lifetime access, just like a missing period.
  struct Case {
    std::optional<long long> days;
    const char* label;
  } cases[] = {{std::nullopt, "Lifetime Access"},
               {0, "Lifetime Access"},
               {1, "1-Day Access"},
               {29, "29-Day Access"},
               {30, "30-Day Access"},
               {60, "60-Day Access"},
               {90, "3-Month Access"},
               {180, "6-Month Access"},
               {365, "1-Year Access"},
               {45, "45-Day Access"},
               {400, "400-Day Access"}};
  for (const auto& c : cases) EXPECT_EQ(checkout::accessPlanLabel(c.days), c.label);
  EXPECT_EQ(checkout::accessNote(std::nullopt),
            "* Lifetime access — no expiry. Learn at your own pace, forever.");
  EXPECT_EQ(checkout::accessNote(0), checkout::accessNote(std::nullopt));
  EXPECT_EQ(checkout::accessNote(90),
            "* Access is valid for 90 days from the date of purchase. After expiry, re-enrollment "
            "is required.");
}

// ---- The screen ------------------------------------------------------------

json offerRow(std::string code, double percent, std::optional<std::string> courseId = {},
              std::optional<std::string> courseTitle = {}) {
  // A null course_id makes the coupon valid for any course. Tests that need a bound coupon pass
  // the course's id.
  json row = {{"id", "o-" + code},   {"code", code},
              {"title", "Offer"},    {"discount_percentage", percent},
              {"is_active", true},   {"expiry_date", "2099-01-01T00:00:00Z"},
              {"course_id", nullptr}};
  if (courseId) row["course_id"] = *courseId;
  // The joined course is null when no title is given, which is how the "another course" message is
  // reached.
  row["courses"] = courseTitle ? json{{"title", *courseTitle}} : json(nullptr);
  return row;
}

// The checkout as the course details open it, drawn by the real root over a
// signed-in student ("u1") and a scripted backend.
class PurchaseTest : public ::testing::Test {
 public:
  // The default is an open course with lifetime access that the student has not bought. A test
  // changes only the answers it is about.
  PurchaseTest() {
    world.storeSession("u1", "ana@example.com");
    world.http->on("GET", "/rest/v1/courses", 200,
                   json{{"is_enrollment_closed", false}, {"expiry_days", nullptr}}.dump());
    world.http->on("GET", "/rest/v1/purchases", 200, "[]");
    world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    world.http->on("GET", "/rest/v1/offers", 200, "[]");
  }

  // `paused`: the opening tests' answers are held back.
  Harness& open(double price, const std::string& title = "Algebra Basics", bool paused = false) {
    // The old root goes before a new one is built over the same world, so that what was saved
    // there carries over but no earlier screen is still listening.
    h.reset();
    // Starting at the course details puts an entry beneath the purchase screen, so the tests can
    // see where going back leads.
    h = std::make_unique<Harness>(std::make_unique<Root>(world.app()), "/coursedetails");
    // Held back only after the root is built, so the pause covers the requests that the navigation
    // starts.
    if (paused) world.wire->pause();
    h->router().navigate("/purchase",
                         {{"courseId", "c1"}, {"courseTitle", title}, {"price", price}});
    h->settle();
    return *h;
  }

  // The click sends the lookup, so the offers answer has to be scripted before this is called.
  void applyCoupon(const std::string& typed) {
    h->input(h->getByRole("textbox", "Coupon Code"), typed);
    h->click(h->getByRole("button", "Apply"));
  }
  void offerAnswers(const json& rows) {
    world.http->on("GET", "/rest/v1/offers", 200, rows.dump());
  }
  std::string couponError() {
    auto* alert = h->findByAttr("id", "pu-coupon-error");
    // An empty string means that no message is shown, so a table can use "" for a case without an
    // error.
    return alert ? alert->textContent() : "";
  }
  DomNode& mainButton() {
    // Found by class, because its text changes between Pay, Enroll for Free and Processing. The
    // button has to be on the page: front() on an empty result is undefined.
    return *h->findAll([](const DomNode& n) {
               auto* cls = n.attr("class");
               return n.tag == "button" && cls && cls->find("pu-pay") != std::string::npos;
             }).front();
  }
  bool mainButtonEnabled() { return mainButton().attr("disabled") == nullptr; }
  DomNode& checkoutIsland() { return *h->findIsland("razorpay-checkout"); }
  // Null until an order has been accepted. After that it holds the options for the checkout and
  // the number of the attempt.
  json checkoutRequest() { return checkoutIsland().islandProps["checkout"]; }
  // The bodies of what was sent (POST) to addresses containing urlPart.
  std::vector<json> sentTo(const std::string& urlPart) {
    std::vector<json> bodies;
    for (const auto& r : world.http->requestsTo(urlPart)) {
      // The same address is also read with GET, so only the POST requests are taken.
      if (r.method == "POST") bodies.push_back(json::parse(r.body));
    }
    return bodies;
  }
  void acceptOrder() {
    // The order's amount is in paise, so 45808 is ₹458.08. It stays the same whatever price the
    // screen was opened with.
    world.http->on("POST", "razorpay/order", 200,
                   json{{"orderId", "order_1"}, {"amount", 45808}, {"keyId", "rzp_test_k"}}.dump());
  }
  void pay(const std::string& paymentId = "pay_1") {
    // Stands in for a successful checkout: the three fields are those Razorpay hands over for the
    // backend to verify. The order id matches the one from acceptOrder().
    h->fire(checkoutIsland(), "paid",
            {{"detail",
              {{"razorpay_payment_id", paymentId},
               {"razorpay_order_id", "order_1"},
               {"razorpay_signature", "sig"}}}});
  }

  FrameWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(PurchaseTest, ShowsOnlyTheSpinnerWhileTheOpeningTestsRun) {
  // With the opening answers held back, neither the price nor the summary may show yet, only the
  // page's heading and the spinner.
  open(499, "Algebra Basics", /*paused=*/true);
  EXPECT_NE(h->findByText("Loading checkout..."), nullptr);
  EXPECT_EQ(h->findByText("Order Summary"), nullptr);
  EXPECT_NE(h->findByText("Checkout"), nullptr);
  // The checkout script starts loading at once.
  EXPECT_EQ(checkoutIsland().islandProps["checkout"], nullptr);
  world.wire->release();
  h->settle();
  EXPECT_NE(h->findByText("Order Summary"), nullptr);
}

TEST_F(PurchaseTest, SummaryFollowsPriceAndCoupon) {
  // A percent of nullopt means that no coupon is applied, while 0 is an applied coupon that saves
  // nothing. The latter still gets its discount line, but no message about saving.
  struct Case {
    double price;
    std::optional<double> percent;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  } cases[] = {
      {499,
       10,
       {"Pay ₹458.08", "Coupon Discount (10%)", "− ₹49.90", "+ ₹8.98", "₹458.08",
        "🎉 You're saving ₹49.90 on this course!", "10% discount applied"},
       {}},
      {999, 15, {"Pay ₹866.13", "− ₹149.85", "+ ₹16.98", "Coupon Discount (15%)"}, {}},
      {1000,
       std::nullopt,
       {"Pay ₹1,020.00", "₹1,000.00", "+ ₹20.00",
        "Powered by Razorpay · UPI · Cards · Net Banking"},
       {"Coupon Discount (0%)"}},
      {99.99, std::nullopt, {"Pay ₹101.99", "+ ₹2.00"}, {}},
      {499,
       100,
       {"Enroll for Free", "− ₹499.00", "🎓 Free enrollment · No payment required",
        "🎉 You're saving ₹499.00 on this course!"},
       {"Platform Fee "}},
      {499,
       0,
       {"Pay ₹508.98", "Coupon Discount (0%)", "− ₹0.00"},
       {"🎉 You're saving ₹0.00 on this course!"}},
      {0,
       std::nullopt,
       {"Enroll for Free", "🎓 Free enrollment · No payment required"},
       {"Platform Fee "}},
  };
  for (const auto& c : cases) {
    world.http->clearRequests();
    open(c.price);
    if (c.percent) {
      // The offer is stored as SAVE and typed as save, so each of these cases also passes through
      // the change to capitals.
      offerAnswers(json::array({offerRow("SAVE", *c.percent)}));
      applyCoupon("save");
    }
    // One text can stand for several steps: ₹866.13 for the price of 999 needs the discount of
    // 149.85 and the fee of 16.98 to be right.
    for (const auto& text : c.shown)
      EXPECT_NE(h->findByText(text), nullptr) << c.price << ": " << text;
    for (const auto& text : c.absent)
      EXPECT_EQ(h->findByText(text), nullptr) << c.price << ": " << text;
  }
}

TEST_F(PurchaseTest, AccessPlanComesFromTheCourse) {
  // Scripted before open(), because the screen reads the period while it opens.
  world.http->on("GET", "/rest/v1/courses", 200,
                 json{{"is_enrollment_closed", false}, {"expiry_days", 90}}.dump());
  open(499);
  EXPECT_NE(h->findByText("3-Month Access"), nullptr);
  EXPECT_NE(h->findByText("· Certificate included"), nullptr);
  EXPECT_NE(h->findByText("* Access is valid for 90 days from the date of purchase. After expiry, "
                          "re-enrollment is required."),
            nullptr);
}

TEST_F(PurchaseTest, AFailedCourseReadGoesOnWithLifetimeAccess) {
  world.http->on("GET", "/rest/v1/courses", 500, R"({"message":"boom"})");
  world.http->on("GET", "/rest/v1/purchases", 500, R"({"message":"boom"})");
  // Neither the course nor the earlier purchase could be looked up, and the checkout still opens:
  // the price comes from the navigation, and 499 plus the fee of 9.98 gives 508.98.
  open(499);
  EXPECT_NE(h->findByText("Lifetime Access"), nullptr);
  EXPECT_NE(h->findByText("Pay ₹508.98"), nullptr);
  EXPECT_TRUE(h->alerts.empty());
}

TEST_F(PurchaseTest, AClosedCourseIsRefusedEvenWhenBoughtBefore) {
  world.http->on("GET", "/rest/v1/courses", 200,
                 json{{"is_enrollment_closed", true}, {"expiry_days", nullptr}}.dump());
  world.http->on("GET", "/rest/v1/purchases", 200, R"([{"id":"p1"}])");
  open(499);
  EXPECT_EQ(h->alerts,
            std::vector<std::string>{"Sorry, enrollment for this course is currently closed."});
  // The closed course is dealt with first: the student is not asked about the earlier purchase and
  // goes straight back to the course details.
  EXPECT_TRUE(h->confirms.empty());
  EXPECT_EQ(h->router().current().path, "/coursedetails");
}

TEST_F(PurchaseTest, AnEarlierPurchaseOffersTheCourse) {
  world.http->on("GET", "/rest/v1/purchases", 200, R"([{"id":"p1"}])");
  for (bool goToCourse : {true, false}) {
    h.reset();
    // Built by hand instead of with open(), to get a history of three entries: courses, course
    // details and purchase. That makes it possible to tell replacing the last entry from adding
    // one.
    h = std::make_unique<Harness>(std::make_unique<Root>(world.app()), "/courses");
    h->router().navigate("/coursedetails", {{"course", {{"id", "c1"}}}});
    // Queued before the navigation, because the question comes up while the screen opens.
    h->confirmAnswers.push_back(goToCourse);
    h->router().navigate("/purchase",
                         {{"courseId", "c1"}, {"courseTitle", "Algebra"}, {"price", 499}});
    h->settle();
    EXPECT_EQ(h->confirms,
              std::vector<std::string>{"You have already purchased this course. Go to course?"});
    // Both answers end on the same path, so the state tells them apart: yes brings the course with
    // its title, no returns to the older entry, which has only the id.
    EXPECT_EQ(h->router().current().path, "/coursedetails");
    if (goToCourse) {
      // The purchase screen's entry is replaced: back leads past it.
      EXPECT_EQ(h->router().current().state,
                (json{{"course", {{"id", "c1"}, {"title", "Algebra"}}}}));
      EXPECT_EQ(h->router().size(), 3u);
    } else {
      EXPECT_EQ(h->router().current().state, (json{{"course", {{"id", "c1"}}}}));
    }
  }
  // The checkout's own lookup, not the course details screen's.
  std::string asked;
  // The course details screen reads the same table. Only the checkout's lookup selects just the
  // id, and the "&" after it keeps longer column lists out.
  for (const auto& r : world.http->requestsTo("/rest/v1/purchases")) {
    if (r.url.find("select=id&") != std::string::npos) asked = r.url;
  }
  for (const char* part :
       {"select=id", "user_id=eq.u1", "course_id=eq.c1", "status=eq.success", "limit=1"}) {
    EXPECT_NE(asked.find(part), std::string::npos) << part;
  }
}

TEST_F(PurchaseTest, CouponMessages) {
  // An empty error means that the coupon is accepted. Two rows for one code count as a failed
  // check, since it is unclear which discount applies.
  struct Case {
    const char* name;
    int status;
    json answer;
    std::string error;
  } cases[] = {
      {"no such code", 200, json::array(), "Invalid or expired coupon code"},
      {"another course", 200, json::array({offerRow("SAVE", 10, "c2", "Physics 101")}),
       "This coupon is only valid for Physics 101"},
      {"another course without a title", 200, json::array({offerRow("SAVE", 10, "c2")}),
       "This coupon is only valid for another course"},
      {"the lookup failed", 500, json{{"message", "boom"}}, "Failed to verify coupon"},
      {"duplicate codes", 200, json::array({offerRow("SAVE", 10), offerRow("SAVE", 20)}),
       "Failed to verify coupon"},
      {"this course's own code", 200, json::array({offerRow("SAVE", 10, "c1", "Algebra")}), ""},
  };
  for (const auto& c : cases) {
    open(499);
    world.http->on("GET", "/rest/v1/offers", c.status, c.answer.dump());
    applyCoupon("save");
    EXPECT_EQ(couponError(), c.error) << c.name;
    // The discount and the lower price must appear exactly when there is no error, so a refused
    // coupon cannot change the amount.
    EXPECT_EQ(h->findByText("10% discount applied") != nullptr, c.error.empty()) << c.name;
    EXPECT_EQ(h->findByText("Pay ₹458.08") != nullptr, c.error.empty()) << c.name;
    if (!c.error.empty()) {
      auto& field = h->getByRole("textbox", "Coupon Code");
      // The field is marked as well as the message shown. The reference is used again right below
      // to type into the same field.
      EXPECT_NE(field.attr("class")->find("invalid"), std::string::npos);
      // Typing again clears the message.
      h->input(field, "save2");
      EXPECT_EQ(couponError(), "") << c.name;
    }
  }
}

TEST_F(PurchaseTest, TheCodeIsLookedUpTrimmedAndInCapitals) {
  open(499);
  // Spaces and tabs around the code are dropped, and a long code is not cut. Quotes, brackets and
  // semicolons arrive percent-encoded and spaces as "+", so the whole input stays one value of the
  // filter.
  struct Case {
    std::string typed;
    std::string inAddress;
  } cases[] = {
      {"  save10 ", "code=eq.SAVE10"},
      {"Save10\t", "code=eq.SAVE10"},
      {std::string(200, 'z'), "code=eq." + std::string(200, 'Z')},
      {"x'); drop table offers; --", "code=eq.X%27%29%3B+DROP+TABLE+OFFERS%3B+--"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the one request counted below belongs to this code.
    world.http->clearRequests();
    applyCoupon(c.typed);
    EXPECT_EQ(couponError(), "Invalid or expired coupon code") << c.typed;
    auto requests = world.http->requestsTo("/rest/v1/offers");
    ASSERT_EQ(requests.size(), 1u);
    const auto& url = requests[0].url;
    EXPECT_NE(url.find(c.inAddress), std::string::npos) << url;
    EXPECT_NE(url.find("is_active=eq.true"), std::string::npos);
    EXPECT_NE(url.find("expiry_date=gt.20"), std::string::npos);
    EXPECT_NE(url.find("select=*%2Ccourses%3Acourse_id%28title%29"), std::string::npos) << url;
  }
  EXPECT_TRUE(world.http->requestsTo("/rest/v1/purchases?").size() <= 1);
}

TEST_F(PurchaseTest, ApplyNeedsACodeAndEnterApplies) {
  open(499);
  auto& apply = h->getByRole("button", "Apply");
  EXPECT_NE(apply.attr("disabled"), nullptr);
  // Blanks alone count as no code, so Apply stays off.
  h->input(h->getByRole("textbox", "Coupon Code"), "   ");
  EXPECT_NE(h->getByRole("button", "Apply").attr("disabled"), nullptr);
  offerAnswers(json::array({offerRow("SAVE10", 10)}));
  h->input(h->getByRole("textbox", "Coupon Code"), "save10");
  // Holding the answer keeps the lookup running, so the disabled button can be seen after Enter
  // has started it.
  world.wire->pause();
  h->key(h->getByRole("textbox", "Coupon Code"), "Enter");
  EXPECT_NE(h->getByRole("button", "Apply").attr("disabled"), nullptr);  // a spinner meanwhile
  world.wire->release();
  h->settle();
  EXPECT_NE(h->findByText("SAVE10"), nullptr);
  // Removing the coupon empties the field and brings back the full amount, 499 plus the fee of
  // 9.98.
  h->click(h->getByRole("button", "Remove coupon"));
  EXPECT_EQ(h->getByRole("textbox", "Coupon Code").value(), "");
  EXPECT_NE(h->findByText("Pay ₹508.98"), nullptr);
}

TEST_F(PurchaseTest, FreeEnrolmentRecordsTheRowAndReloadsTheStudentsCourses) {
  // The two ways to a free course: a price of 0, and a 100% coupon on a paid one. Both must end in
  // the same kind of row.
  struct Case {
    double price;
    std::optional<std::string> coupon;
  } cases[] = {{0, std::nullopt}, {499, "FREE100"}};
  for (const auto& c : cases) {
    world.http->clearRequests();
    world.http->on("POST", "/rest/v1/purchases", 201, "");
    open(c.price);
    if (c.coupon) {
      offerAnswers(json::array({offerRow(*c.coupon, 100)}));
      applyCoupon(*c.coupon);
    }
    h->confirmAnswers.push_back(true);
    // The list of the student's courses may already have been read while the screen opened, so the
    // test compares with this count instead of expecting a fixed number.
    const auto readsBefore = world.http->requestsTo("/rest/v1/purchases?select=expiry_date").size();
    h->click(h->getByRole("button", "Enroll for Free"));
    auto rows = sentTo("/rest/v1/purchases");
    ASSERT_EQ(rows.size(), 1u);
    // The whole row is compared, so a field more or less would fail. Without a coupon the code is
    // sent as null and not left out.
    EXPECT_EQ(rows[0], (json{{"user_id", "u1"},
                             {"course_id", "c1"},
                             {"amount", 0},
                             {"status", "success"},
                             {"payment_method", "free"},
                             {"coupon_code", c.coupon ? json(*c.coupon) : json(nullptr)}}));
    // The student's courses were read again before the question.
    auto reads = world.http->requestsTo("/rest/v1/purchases?select=expiry_date");
    EXPECT_EQ(reads.size(), readsBefore + 1);
    EXPECT_EQ(h->confirms.back(), "🎉 Enrolled successfully! Start Learning?");
    EXPECT_EQ(h->router().current().path, "/coursedetails");
    EXPECT_EQ(h->router().current().state,
              (json{{"course", {{"id", "c1"}, {"title", "Algebra Basics"}}}}));
    // A free enrolment must not touch the payment service.
    EXPECT_TRUE(world.http->requestsTo("razorpay").empty());
  }
}

// The service's own words (a database rule) go to the log; the student is
// told why in plain words, from the course read again after a refusal.
TEST_F(PurchaseTest, AFailedFreeEnrolmentSaysWhyInPlainWords) {
  // Three cases get this same body, so their different messages can come only from the course read
  // again and from whether a coupon was applied.
  const std::string rowLevelRefusal =
      R"({"code":"42501","message":"new row violates row-level security policy for table \"purchases\""})";
  struct Case {
    const char* name;
    double price;
    std::optional<std::string> coupon;  // a 100% coupon applied
    int status;
    std::string body;
    bool closedSinceOpening;
    std::string alert;
  } cases[] = {
      {"enrolment closed since the screen opened", 0, std::nullopt, 403, rowLevelRefusal, true,
       "Sorry, enrollment for this course is currently closed."},
      {"coupon expired since it was applied", 499, "FREE100", 403, rowLevelRefusal, false,
       "Invalid or expired coupon code"},
      {"course no longer free", 0, std::nullopt, 403, rowLevelRefusal, false,
       "This course is no longer available for free enrollment."},
      {"server fault", 0, std::nullopt, 500, R"({"message":"could not serialize access"})", false,
       "Enrollment failed. Please try again."},
      {"server fault without a text", 0, std::nullopt, 500, R"({"message":""})", false,
       "Enrollment failed. Please try again."},
  };
  for (const auto& c : cases) {
    // An earlier case may have left the course closed, and then the screen would not open at all.
    world.http->on("GET", "/rest/v1/courses", 200,
                   json{{"is_enrollment_closed", false}, {"expiry_days", nullptr}}.dump());
    open(c.price);
    if (c.coupon) {
      offerAnswers(json::array({offerRow(*c.coupon, 100)}));
      applyCoupon(*c.coupon);
    }
    // Changed only after the opening, so the screen first sees an open course and meets the new
    // state when it reads again after the refusal.
    world.http->on(
        "GET", "/rest/v1/courses", 200,
        json{{"is_enrollment_closed", c.closedSinceOpening}, {"expiry_days", nullptr}}.dump());
    world.http->on("POST", "/rest/v1/purchases", c.status, c.body);
    h->click(h->getByRole("button", "Enroll for Free"));
    EXPECT_EQ(h->alerts, std::vector<std::string>{c.alert}) << c.name;
    // After a failure the student stays on the page and can press the button again.
    EXPECT_TRUE(mainButtonEnabled()) << c.name;
    EXPECT_EQ(h->router().current().path, "/purchase") << c.name;
  }
}

TEST_F(PurchaseTest, PaysThroughTheCheckoutAndHasThePaymentVerified) {
  open(499);
  offerAnswers(json::array({offerRow("SAVE10", 10)}));
  applyCoupon("save10");
  acceptOrder();
  world.http->on("POST", "razorpay/verify", 200, R"({"success":true,"purchaseId":"p9"})");
  const auto readsBefore = world.http->requestsTo("/rest/v1/purchases?select=expiry_date").size();
  h->click(h->getByRole("button", "Pay ₹458.08"));

  auto orders = world.http->requestsTo("razorpay/order");
  ASSERT_EQ(orders.size(), 1u);
  // The request names the course, the student and the coupon but no amount. What is to be paid
  // comes back with the order.
  EXPECT_EQ(json::parse(orders[0].body),
            (json{{"courseId", "c1"}, {"userId", "u1"}, {"couponCode", "SAVE10"}}));
  EXPECT_EQ(orders[0].header("Authorization"), "Bearer access-u1");
  EXPECT_EQ(orders[0].header("Content-Type"), "application/json");
  // Pay is off from the click on, while the checkout is open.
  EXPECT_FALSE(mainButtonEnabled());
  EXPECT_NE(h->findByText("Processing..."), nullptr);

  auto request = checkoutRequest();
  // The key, the amount and the order id are taken from the order's answer. The name and email are
  // filled in from the signed-in student.
  EXPECT_EQ(request["options"],
            (json{{"key", "rzp_test_k"},
                  {"amount", 45808},
                  {"currency", "INR"},
                  {"name", "Kestrova LMS"},
                  {"description", "Algebra Basics"},
                  {"image", world.backend->settings().LogoUrl},
                  {"order_id", "order_1"},
                  {"prefill", {{"name", "Ana Student"}, {"email", "ana@example.com"}}},
                  {"theme", {{"color", "#6366f1"}}}}));

  h->confirmAnswers.push_back(true);
  pay();
  auto verifies = world.http->requestsTo("razorpay/verify");
  ASSERT_EQ(verifies.size(), 1u);
  EXPECT_EQ(verifies[0].header("Authorization"), "Bearer access-u1");
  // The checkout's three fields are passed on as they came. The amount here is the screen's own
  // total as text in rupees, "458.08", while the order gave 45808 in paise.
  EXPECT_EQ(json::parse(verifies[0].body), (json{{"razorpay_payment_id", "pay_1"},
                                                 {"razorpay_order_id", "order_1"},
                                                 {"razorpay_signature", "sig"},
                                                 {"userId", "u1"},
                                                 {"userEmail", "ana@example.com"},
                                                 {"userName", "Ana Student"},
                                                 {"courseId", "c1"},
                                                 {"amount", "458.08"},
                                                 {"couponCode", "SAVE10"}}));
  EXPECT_TRUE(h->alerts.empty());
  EXPECT_EQ(h->confirms.back(), "🎉 Course purchased successfully! Start Learning?");
  // One further read, so the new course is in the student's list when the course details open.
  EXPECT_EQ(world.http->requestsTo("/rest/v1/purchases?select=expiry_date").size(),
            readsBefore + 1);
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  // The front end itself writes nothing for a paid purchase.
  for (const auto& r : world.http->requestsTo("/rest/v1/purchases")) EXPECT_EQ(r.method, "GET");
}

TEST_F(PurchaseTest, AWarningIsShownBeforeTheSuccessQuestionAndCancelGoesBack) {
  open(1000);
  acceptOrder();
  world.http->on("POST", "razorpay/verify", 200,
                 R"({"success":true,"warning":"Receipt e-mail is late"})");
  h->click(h->getByRole("button", "Pay ₹1,020.00"));
  h->confirmAnswers.push_back(false);
  pay();
  // The payment counts as successful despite the warning: the notice comes first, and the question
  // about starting follows.
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Notice: Receipt e-mail is late"});
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  // Cancelling returns to the entry below, which was opened without any state, while a yes would
  // have brought the course along.
  EXPECT_EQ(h->router().current().state, nullptr);
  auto body = json::parse(world.http->requestsTo("razorpay/verify")[0].body);
  // Without a coupon the field is missing altogether, unlike in the enrolment row, where it is
  // null.
  EXPECT_FALSE(body.contains("couponCode"));
  EXPECT_EQ(body["amount"], "1020.00");
}

TEST_F(PurchaseTest, EveryFailureOfThePaymentIsToldAndNothingIsLeftBusy) {
  using Respond = std::function<void(FrameWorld&)>;
  auto answer = [](const char* path, int status, std::string body) -> Respond {
    // Captures by value, because the returned function runs later in the loop, when answer() has
    // long returned.
    return [=](FrameWorld& w) { w.http->on("POST", path, status, body); };
  };
  // A null script leaves the accepted order in place, and a null checkout means that the attempt
  // ends before the checkout opens.
  struct Case {
    const char* name;
    Respond script;
    std::function<void(PurchaseTest&)> checkout;  // what the student does in it
    std::string alert;                            // "" for none
  } cases[] = {
      {"order error body",
       answer("razorpay/order", 400, R"({"error":"Invalid or expired coupon code"})"), nullptr,
       "Invalid or expired coupon code"},
      {"order refused without a text", answer("razorpay/order", 500, "{}"), nullptr,
       "Failed to create order"},
      {"order answer that is not JSON", answer("razorpay/order", 502, "<html>Bad gateway</html>"),
       nullptr, PaymentApi::kUnreadable},
      {"order answer without an order", answer("razorpay/order", 200, R"({"amount":100})"), nullptr,
       "Failed to create order"},
      {"backend down",
       [](FrameWorld& w) {
         w.http->on("POST", "razorpay/order", [](const HttpRequest&) -> Result<HttpResponse> {
           // Status 0 stands for a request that got no answer at all. It has a different message
           // from an answer that arrived but could not be read.
           return Error{"Couldn't connect to server", 0, {}};
         });
       },
       nullptr, PaymentApi::kUnreachable},
      {"checkout script missing", nullptr,
       [](PurchaseTest& t) { t.h->fire(t.checkoutIsland(), "unavailable"); },
       "Razorpay SDK failed to load. Are you online?"},
      {"payment failed, then the checkout closed", nullptr,
       [](PurchaseTest& t) {
         // The failure is told once. Closing the checkout afterwards ends the attempt without a
         // second alert.
         t.h->fire(t.checkoutIsland(), "failed", {{"detail", {{"description", "Card declined"}}}});
         t.h->fire(t.checkoutIsland(), "dismissed");
       },
       "Payment Failed: Card declined"},
      {"closed without paying", nullptr,
       [](PurchaseTest& t) { t.h->fire(t.checkoutIsland(), "dismissed"); }, ""},
      {"verification refused with details",
       answer("razorpay/verify", 400,
              R"({"error":"Payment verification failed","details":{"reason":"bad signature"}})"),
       [](PurchaseTest& t) { t.pay(); },
       "Payment was successful, but server verification failed.\n\nError: Payment verification "
       "failed\nDetails: {\"reason\":\"bad signature\"}\n\nPlease contact support with Payment ID: "
       "pay_1"},
      {"verification refused with a text detail",
       answer("razorpay/verify", 403,
              R"({"error":"This order belongs to another account","details":"no"})"),
       [](PurchaseTest& t) { t.pay("pay_2"); },
       "Payment was successful, but server verification failed.\n\nError: This order belongs to "
       "another account\nDetails: no\n\nPlease contact support with Payment ID: pay_2"},
  };
  for (const auto& c : cases) {
    open(499);
    // The order is accepted by default, and a case's script, run after it, can replace that
    // answer.
    acceptOrder();
    if (c.script) c.script(world);
    h->click(h->getByRole("button", "Pay ₹508.98"));
    if (c.checkout) c.checkout(*this);
    // The whole list is compared, so a second alert would fail as well as a missing one.
    EXPECT_EQ(h->alerts,
              c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert})
        << c.name;
    EXPECT_TRUE(mainButtonEnabled()) << c.name;
    EXPECT_NE(h->findByText("Pay ₹508.98"), nullptr) << c.name;
    EXPECT_EQ(h->router().current().path, "/purchase") << c.name;
    EXPECT_TRUE(h->confirms.empty()) << c.name;
  }
}

// Razorpay keeps its window open after a failed payment and offers a retry:
// what happens in it afterwards still counts, and Pay stays off meanwhile.
TEST_F(PurchaseTest, TheCheckoutWindowIsFollowedUntilItCloses) {
  const std::string declined = "Payment Failed: Card declined";
  struct Case {
    const char* name;
    // Each event is checked against a button that is still off, so "failed" must not give Pay
    // back: only "dismissed" or leaving the page ends the attempt.
    std::vector<std::string> events;  // in the checkout window, in order
    std::vector<std::string> alerts;
    bool purchased;  // verified, then the success question
  } cases[] = {
      {"declined, then paid", {"failed", "paid"}, {declined}, true},
      {"declined twice, then paid", {"failed", "failed", "paid"}, {declined, declined}, true},
      {"declined, then closed", {"failed", "dismissed"}, {declined}, false},
      {"paid at once", {"paid"}, {}, true},
      {"closed at once", {"dismissed"}, {}, false},
  };
  for (const auto& c : cases) {
    world.http->clearRequests();
    open(499);
    acceptOrder();
    world.http->on("POST", "razorpay/verify", 200, R"({"success":true})");
    h->confirmAnswers.push_back(true);
    h->click(h->getByRole("button", "Pay ₹508.98"));
    for (const auto& event : c.events) {
      EXPECT_FALSE(mainButtonEnabled()) << c.name << ", before " << event;
      if (event == "paid") {
        pay(std::string("pay_") + c.name);  // each case a payment of its own
      } else {
        h->fire(checkoutIsland(), event, {{"detail", {{"description", "Card declined"}}}});
      }
    }
    EXPECT_EQ(h->alerts, c.alerts) << c.name;
    // A declined payment is never sent for verification. Even after two failures, the one success
    // makes one request.
    EXPECT_EQ(world.http->requestsTo("razorpay/verify").size(), c.purchased ? 1u : 0u) << c.name;
    if (c.purchased) {
      EXPECT_EQ(h->confirms, std::vector<std::string>{"🎉 Course purchased successfully! Start "
                                                      "Learning?"})
          << c.name;
      EXPECT_EQ(h->router().current().path, "/coursedetails") << c.name;
      // After a purchase the screen has been left, so the checks on the Pay button below do not
      // apply.
      continue;
    }
    EXPECT_TRUE(mainButtonEnabled()) << c.name;
    // A closed checkout says nothing more: a late success is not taken.
    pay();
    EXPECT_TRUE(world.http->requestsTo("razorpay/verify").empty()) << c.name;
    EXPECT_TRUE(h->confirms.empty()) << c.name;
    EXPECT_EQ(h->router().current().path, "/purchase") << c.name;
  }
}

TEST_F(PurchaseTest, ASlowBackendTimesOutAndItsLateAnswerChangesNothing) {
  open(499);
  acceptOrder();
  world.wire->pause();
  h->click(h->getByRole("button", "Pay ₹508.98"));
  EXPECT_FALSE(mainButtonEnabled());
  // One millisecond before the limit nothing has been said yet. The next one brings the message
  // and turns the button on again, though the request is still held back.
  h->advance(PaymentApi::kTimeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(h->alerts.empty());
  h->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(h->alerts, std::vector<std::string>{PaymentApi::kTimedOut});
  EXPECT_TRUE(mainButtonEnabled());
  // The order now arrives after the attempt was given up. If it were still taken, a checkout would
  // open that the student no longer expects.
  world.wire->release();
  h->settle();
  EXPECT_EQ(checkoutRequest(), nullptr);  // the late order never opens a checkout
  EXPECT_EQ(h->alerts.size(), 1u);
}

TEST_F(PurchaseTest, ADoubleClickMakesOneOrder) {
  open(499);
  acceptOrder();
  world.wire->pause();
  // The same element is clicked twice while the order is held back, so the second click meets an
  // attempt already under way.
  auto& pay = mainButton();
  h->click(pay);
  h->click(pay);
  world.wire->release();
  h->settle();
  EXPECT_EQ(world.http->requestsTo("razorpay/order").size(), 1u);
  // The attempt is numbered 1, so the second click did not count as a new attempt either.
  EXPECT_EQ(checkoutRequest()["attempt"], 1);
}

TEST_F(PurchaseTest, ADoubleClickEnrolsOnce) {
  open(0);
  world.http->on("POST", "/rest/v1/purchases", 201, "");
  // Holding the answer keeps the first enrolment unfinished during the second click. Without that
  // it could be over before the second click came.
  world.wire->pause();
  auto& enrol = mainButton();
  h->click(enrol);
  h->click(enrol);
  world.wire->release();
  h->settle();
  EXPECT_EQ(sentTo("/rest/v1/purchases").size(), 1u);
}

TEST_F(PurchaseTest, ASecondAttemptAfterClosingOpensANewCheckout) {
  open(499);
  acceptOrder();
  h->click(h->getByRole("button", "Pay ₹508.98"));
  h->fire(checkoutIsland(), "dismissed");
  // A late event of the closed checkout is not taken for the next one.
  h->fire(checkoutIsland(), "failed", {{"detail", {{"description", "late"}}}});
  EXPECT_TRUE(h->alerts.empty());
  h->click(h->getByRole("button", "Pay ₹508.98"));
  // Each checkout gets the next number, and a new order is made for it. The first order is not
  // used again.
  EXPECT_EQ(checkoutRequest()["attempt"], 2);
  EXPECT_EQ(world.http->requestsTo("razorpay/order").size(), 2u);
}

// ---- Payments kept until the backend confirms them ------------------------

bool showsConfirming(Harness& h, const std::string& paymentId) {
  // Both texts are needed: the second one shows that the notice is about this very payment.
  return h.findByText("Payment received — we're confirming your access.") != nullptr &&
         h.findByText("Payment ID: " + paymentId) != nullptr;
}

nlohmann::json keptPayments(FrameWorld& world) {
  // Reads what is saved and not what is held in memory, so it shows what would survive a restart.
  // Nothing saved counts as an empty list.
  auto text = world.local->getItem(PendingPayments::kKey);
  return text ? json::parse(*text)["state"]["pending"] : json::array();
}

TEST_F(PurchaseTest, AVerificationWithoutAnAnswerIsKeptAndSentAgainUntilConfirmed) {
  using Respond = std::function<void(FrameWorld&)>;
  // In each case the first verification ends without a verdict, and a different event brings the
  // second one: the connection returning, time passing or the student's click.
  struct Case {
    const char* name;
    Respond fail;                             // the first verification's fate
    std::function<void(PurchaseTest&)> heal;  // what brings the second one
  } cases[] = {
      {"the connection dropped",
       [](FrameWorld& w) {
         w.http->on("POST", "razorpay/verify", [](const HttpRequest&) -> Result<HttpResponse> {
           return Error{"Couldn't connect to server", 0, {}};
         });
       },
       [](PurchaseTest& t) {
         // Reported as lost first, so that the second report is a change from offline to online.
         t.world.connectivity->report(false);
         t.world.connectivity->report(true);  // back online: sent again at once
       }},
      {"the service failed",
       [](FrameWorld& w) { w.http->on("POST", "razorpay/verify", 503, "{}"); },
       [](PurchaseTest& t) { t.h->advance(std::chrono::seconds(2)); }},  // after a pause
      {"the student pressed Try again",
       [](FrameWorld& w) { w.http->on("POST", "razorpay/verify", 500, "{}"); },
       [](PurchaseTest& t) { t.h->click(t.h->getByRole("button", "Try again")); }},
  };
  int payment = 0;
  for (const auto& c : cases) {
    // Each case gets its own payment id, so one already confirmed cannot be mistaken for the next.
    const std::string paymentId = "pay_" + std::to_string(++payment);
    open(499);
    acceptOrder();
    c.fail(world);
    h->click(h->getByRole("button", "Pay ₹508.98"));
    pay(paymentId);
    // Unlike the refusals with status 400 and 403 tested above, a lost answer or a server fault
    // says nothing about the payment itself, so no failure is told.
    EXPECT_TRUE(h->alerts.empty()) << c.name;
    EXPECT_TRUE(showsConfirming(*h, paymentId)) << c.name;
    EXPECT_EQ(h->findByText("Pay ₹508.98"), nullptr) << c.name;  // no second charge
    ASSERT_EQ(keptPayments(world).size(), 1u) << c.name;
    EXPECT_EQ(keptPayments(world)[0]["razorpay_payment_id"], paymentId) << c.name;

    // Scripted before heal(), which may send the payment again at once.
    world.http->on("POST", "razorpay/verify", 200, R"({"success":true})");
    h->confirmAnswers.push_back(true);
    c.heal(*this);
    h->settle();
    auto sent = sentTo("razorpay/verify");
    // The retry carries the same payment id, so it is the same payment being confirmed and not a
    // new one.
    EXPECT_EQ(sent.back()["razorpay_payment_id"], paymentId) << c.name;
    EXPECT_EQ(h->confirms.back(), "🎉 Course purchased successfully! Start Learning?") << c.name;
    EXPECT_EQ(h->router().current().path, "/coursedetails") << c.name;
    // A confirmed payment must leave the storage, or it would be sent again on the next start.
    EXPECT_EQ(keptPayments(world), json::array()) << c.name;
    world.http->clearRequests();
  }
}

TEST_F(PurchaseTest, TheCheckoutOfACourseWithAnUnconfirmedPaymentStaysClosed) {
  open(499);
  acceptOrder();
  // A server fault keeps the payment open, so there is something to find when the screen is opened
  // again.
  world.http->on("POST", "razorpay/verify", 502, "{}");
  h->click(h->getByRole("button", "Pay ₹508.98"));
  pay("pay_7");
  // Leaving and coming back finds the same: the payment, not a new checkout.
  open(499);
  EXPECT_TRUE(showsConfirming(*h, "pay_7"));
  EXPECT_EQ(h->findByText("Pay ₹508.98"), nullptr);
  // Still the order from before leaving: opening the screen again has not made another.
  EXPECT_EQ(sentTo("razorpay/order").size(), 1u);
}

// What an earlier run left behind is sent when the student is known again,
// and what cannot be sent is dropped without holding anything up.
TEST(KeptPayments, AreSentAtStartAndWhatTheBackendRefusesIsDropped) {
  FrameWorld world;
  const json valid = {{"razorpay_payment_id", "pay_ok"},
                      {"razorpay_order_id", "order_ok"},
                      {"razorpay_signature", "sig"},
                      {"userId", "u1"},
                      {"userEmail", "ana@example.com"},
                      {"userName", nullptr},
                      {"courseId", "c1"},
                      {"amount", "508.98"},
                      {"couponCode", nullptr}};
  // The backend script below refuses this order id, which makes it the payment that has to be
  // dropped.
  json unknown = valid;
  unknown["razorpay_payment_id"] = "pay_unknown";
  unknown["razorpay_order_id"] = "order_gone";
  json otherStudent = valid;
  otherStudent["razorpay_payment_id"] = "pay_other";
  otherStudent["userId"] = "u2";
  const json corrupt = {{"razorpay_payment_id", 42}};
  // The order matters: the unreadable entries and the refused payment stand before the valid one,
  // which must be sent all the same.
  const json kept = {{"state", {{"pending", {corrupt, unknown, valid, "x", otherStudent}}}},
                     {"version", 0}};
  // Saved before PendingPayments is built, because the list is already checked right after its
  // construction.
  ASSERT_TRUE(world.local->setItem(PendingPayments::kKey, kept.dump()));
  world.http->on("POST", "razorpay/verify", [](const HttpRequest& request) {
    const auto body = json::parse(request.body);
    // Answers by order id, so one payment is refused and the other confirmed in the same run.
    if (body["razorpay_order_id"] == "order_gone") {
      return Result<HttpResponse>(ScriptedTransport::json(400, R"({"error":"Unknown order"})"));
    }
    return Result<HttpResponse>(ScriptedTransport::json(200, R"({"success":true})"));
  });
  world.http->on("GET", "/rest/v1/purchases", 200, "[]");
  world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
  world.http->on("GET", "/rest/v1/courses", 200, "null");
  world.payments = std::make_unique<PendingPayments>(*world.backend, *world.local, *world.session,
                                                     *world.courses, *world.connectivity);
  // No student is signed in at this point: reading the list drops what cannot be understood but
  // keeps the payments of both students.
  EXPECT_EQ(world.payments->pending.peek().size(), 3u);  // the unreadable two are gone
  // From here on u1 can be recognised when the root starts, and that student's payments can go
  // out.
  world.storeSession("u1", "ana@example.com");
  Harness h(std::make_unique<Root>(world.app()), "/dashboard");
  h.settle();

  std::vector<std::string> sent;
  for (const auto& r : world.http->requestsTo("razorpay/verify")) {
    sent.push_back(json::parse(r.body)["razorpay_payment_id"]);
  }
  // Sent in the order they were kept. The payment of u2 is missing, since it belongs to a student
  // who is not signed in.
  EXPECT_EQ(sent, (std::vector<std::string>{"pay_unknown", "pay_ok"}));
  const auto& settled = world.payments->settled.peek();
  // A refused payment is also settled, only not confirmed, so it is not sent again and again.
  EXPECT_FALSE(settled.at("pay_unknown").confirmed);
  EXPECT_TRUE(settled.at("pay_ok").confirmed);
  // Another student's payment waits for them.
  EXPECT_EQ(keptPayments(world), json::array({otherStudent}));
  EXPECT_TRUE(h.alerts.empty());
}

}  // namespace
}  // namespace kestrova
