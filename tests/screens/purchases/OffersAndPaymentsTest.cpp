/*
 * Checks the offer banner, the coupon list and the payment history against a scripted backend,
 * together with the date texts and labels they use. Each fixture keeps a FrameWorld, whose answers
 * a test sets first, and then opens the screen in a Harness, which finds elements, clicks and
 * records alerts and clipboard calls. Because the world outlives the harness, a screen can be
 * opened again over the same state. The scripted backend does not filter rows, so the tests check
 * the filters in the address that was asked for. All of it runs in the Indian time zone, which the
 * expected dates depend on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "frontend/format/LocalDate.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/purchases/CouponsScreen.h"
#include "frontend/screens/purchases/PaymentsScreen.h"
#include "frontend/widgets/OfferBanner.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// Dates are written in the system's zone; the tests fix it.
class InIndia : public ::testing::Environment {
 public:
  void SetUp() override {
    // At UTC+5:30 an evening instant in UTC is already the next day, which the date cases below
    // rely on.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
  }
};
// Registered while static objects are set up, so it is in place before the first test runs.
// GoogleTest takes ownership of the object, and the pointer is kept only because a declaration is
// needed to make the call.
[[maybe_unused]] const auto* const kZone = ::testing::AddGlobalTestEnvironment(new InIndia);

// Joins the texts of the matching elements with "|", in the order findAll gives them. The whole
// class attribute has to be equal: "pay-value" does not pick up an element whose class is
// "pay-value pay-coupon".
std::string texts(Harness& h, const std::string& cls) {
  std::string out;
  for (auto* node : h.findAll([&](const DomNode& n) {
         auto* c = n.attr("class");
         return c && *c == cls;
       })) {
    out += (out.empty() ? "" : "|") + node->textContent();
  }
  return out;
}

// ---- Dates -----------------------------------------------------------------

TEST(LocalDates, BritishLongFormInTheSystemsZone) {
  // The last two cases are one second apart: 18:29:59 UTC is 23:59:59 in India, still 31 December,
  // and 18:30:00 is midnight, so the day, month and year all change.
  struct Case {
    const char* instant;
    const char* text;
  } cases[] = {
      {"2026-03-05T10:00:00Z", "05 March 2026"},
      {"2026-03-04T20:00:00Z", "05 March 2026"},  // already the 5th in India
      {"2026-12-31T18:29:59Z", "31 December 2026"},
      {"2026-12-31T18:30:00Z", "01 January 2027"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format::longDateEnGb(*format::parseInstant(c.instant)), c.text) << c.instant;
  }
  // 03:35 UTC plus 5:30 is 09:05, written with a leading zero.
  EXPECT_EQ(format::localTime(*format::parseInstant("2026-03-05T03:35:00Z")), "09:05");
}

// ---- Offer banner ----------------------------------------------------------

json offer(std::string id, json extra = json::object()) {
  json row = {{"id", id},
              {"code", "WELCOME10"},
              {"title", "Welcome Offer"},
              {"description", "10% off any course."},
              {"discount_percentage", 10},
              {"is_active", true},
              {"expiry_date", "2099-01-01T00:00:00Z"},
              {"created_at", "2026-01-01T00:00:00Z"}};
  // Values in extra replace those with the same key. A null given there stays in the row as null,
  // which is how the tests leave a field out.
  row.update(extra);
  return row;
}

// The tests that show an offer each use ids of their own, so an offer already shown in one test
// cannot hide the offer of another.
class BannerTest : public ::testing::Test {
 protected:
  // Each opening of the frame mounts a new banner.
  Harness& openFrame() {
    // The old harness goes first, so two banners are never mounted over the same world at once.
    h.reset();
    h = std::make_unique<Harness>(std::make_unique<OfferBanner>(world.app()), "/dashboard");
    return *h;
  }
  void newest(const json& row) {
    world.http->on("GET", "/rest/v1/offers", 200, json::array({row}).dump());
  }

  FrameWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(BannerTest, ShowsTheNewestActiveOfferOncePerRun) {
  newest(offer("banner-1"));
  openFrame();
  EXPECT_NE(h->findByText("Welcome Offer"), nullptr);
  EXPECT_NE(h->findByText("10% off any course."), nullptr);
  EXPECT_NE(h->findByText("WELCOME10"), nullptr);
  EXPECT_NE(h->findByText("10% Discount"), nullptr);
  auto url = world.http->requestsTo("/rest/v1/offers").back().url;
  // The expiry filter holds the current time, so only the first digits of its year are checked.
  for (const char* part :
       {"select=*", "is_active=eq.true", "expiry_date=gt.20", "order=created_at.desc", "limit=1"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }
  h->click(h->getByRole("button", "Got it!"));
  // Closing takes effect in the open banner. The reopenings that follow check that it is also
  // remembered for this offer's id.
  EXPECT_EQ(h->findByText("Welcome Offer"), nullptr);

  // Back from a full-window screen, or signed in again: not the same offer twice.
  openFrame();
  EXPECT_EQ(h->findByText("Welcome Offer"), nullptr);
  // A newer offer shows once.
  newest(offer("banner-2", {{"title", "Diwali Sale"}}));
  openFrame();
  EXPECT_NE(h->findByText("Diwali Sale"), nullptr);
  h->click(h->getByRole("button", "Close offer"));
  EXPECT_EQ(h->findByText("Diwali Sale"), nullptr);
  openFrame();
  EXPECT_EQ(h->findByText("Diwali Sale"), nullptr);
}

// A modal: its main button has the focus and Escape puts it away.
TEST_F(BannerTest, TakesTheFocusAndEscapeClosesIt) {
  newest(offer("banner-keys"));
  openFrame();
  EXPECT_NE(h->getByRole("button", "Got it!").attr("autofocus"), nullptr);
  h->key(*h->findByAttr("role", "dialog"), "Escape");
  EXPECT_EQ(h->findByText("Welcome Offer"), nullptr);
}

TEST_F(BannerTest, FillsInWhatTheOfferLeavesOut) {
  newest(offer("banner-bare", {{"title", nullptr},
                               {"description", ""},
                               {"code", nullptr},
                               {"discount_percentage", 12.5},
                               {"image_url", "https://offline.invalid/x.png"}}));
  openFrame();
  EXPECT_NE(h->findByText("Special Offer!"), nullptr);
  EXPECT_NE(h->findByText("Get 12.5% OFF on your next purchase!"), nullptr);
  EXPECT_NE(h->findByText("CODE"), nullptr);
  h->click(h->getByRole("button", "Copy code"));
  // CODE is only a placeholder for the missing code, so pressing the button must copy nothing.
  EXPECT_TRUE(h->callsNamed("clipboard").empty());
  // A picture that does not load gives way to the tag icon.
  auto* picture = h->findAll([](const DomNode& n) { return n.tag == "img"; }).front();
  h->fire(*picture, "error");
  EXPECT_TRUE(h->findAll([](const DomNode& n) { return n.tag == "img"; }).empty());
}

TEST_F(BannerTest, CopyShowsACheckMarkForTwoSeconds) {
  newest(offer("banner-copy"));
  openFrame();
  h->click(h->getByRole("button", "Copy code"));
  ASSERT_EQ(h->callsNamed("clipboard").size(), 1u);
  EXPECT_EQ(h->callsNamed("clipboard")[0]["args"]["text"], "WELCOME10");
  h->getByRole("button", "Code copied");
  // The lookups around these steps are the checks themselves: each returns a reference, so a
  // button of that name has to be there. One millisecond before the two seconds are over the check
  // mark still shows, and the next one brings back the copy button.
  h->advance(std::chrono::milliseconds(1999));
  h->getByRole("button", "Code copied");
  h->advance(std::chrono::milliseconds(1));
  h->getByRole("button", "Copy code");
}

TEST_F(BannerTest, NothingShowsWithoutANewOffer) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "[]"}, {500, R"({"message":"boom"})"}};
  // An empty list and a failed read look the same to the student: no dialog and no error text.
  for (const auto& c : cases) {
    world.http->on("GET", "/rest/v1/offers", c.status, c.body);
    openFrame();
    EXPECT_TRUE(h->findAllByRole("dialog").empty()) << c.body;
  }
}

// ---- Coupons ---------------------------------------------------------------

class CouponsTest : public ::testing::Test {
 protected:
  // The new harness is built before the old one is dropped by the assignment, so a test that opens
  // the screen twice calls h.reset() itself in between.
  Harness& open() {
    h = std::make_unique<Harness>(std::make_unique<CouponsScreen>(world.app()), "/coupons");
    return *h;
  }
  FrameWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(CouponsTest, ListsEveryActiveCouponAsATicket) {
  // The second coupon has no code and is bound to a course, yet it is still listed. Its expiry is
  // midnight in India, which is 18:30 UTC on 31 March, so the ticket must say 1 April.
  world.http->on("GET", "/rest/v1/offers", 200,
                 json::array({offer("c-1", {{"expiry_date", "2026-03-05T10:00:00Z"}}),
                              offer("c-2", {{"code", nullptr},
                                            {"title", "Course bound"},
                                            {"discount_percentage", 25},
                                            {"course_id", "course-x"},
                                            {"expiry_date", "2026-04-01T00:00:00+05:30"}})})
                     .dump());
  open();
  EXPECT_EQ(texts(*h, "cp-percent"), "10% off|25% off");
  EXPECT_EQ(texts(*h, "cp-offer-title"), "Welcome Offer|Course bound");
  EXPECT_EQ(texts(*h, "cp-valid"), "Valid until 05 March 2026|Valid until 01 April 2026");
  EXPECT_EQ(texts(*h, "cp-code"), "Code: WELCOME10 COPY");  // none for the offer without a code
  auto url = world.http->requestsTo("/rest/v1/offers").back().url;
  // Unlike the banner, the list asks with gte, so a coupon expiring at that very instant is
  // included, and it puts the earliest expiry first.
  for (const char* part : {"is_active=eq.true", "expiry_date=gte.20", "order=expiry_date.asc"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }

  h->click(h->getByRole("button", "Code: WELCOME10 COPY"));
  EXPECT_EQ(h->callsNamed("clipboard")[0]["args"]["text"], "WELCOME10");
  EXPECT_EQ(h->alerts,
            std::vector<std::string>{"Copied! Coupon code WELCOME10 copied to clipboard."});
}

TEST_F(CouponsTest, NoCouponsWhenNoneOrTheReadFails) {
  for (auto [status, body] : {std::pair{200, "[]"}, std::pair{500, R"({"message":"boom"})"}}) {
    world.http->on("GET", "/rest/v1/offers", status, body);
    // With the answers held back, the spinner can be seen before the list or the failure arrives.
    // After release(), settle() lets the screen take in the answer.
    world.wire->pause();
    h.reset();
    open();
    EXPECT_FALSE(h->findAllByRole("progressbar").empty());
    world.wire->release();
    h->settle();
    EXPECT_NE(h->findByText("No active coupons available"), nullptr) << body;
  }
  h->click(h->getByRole("button", "Back"));  // one step back, nothing more
}

// ---- Payment history -------------------------------------------------------

TEST(PaymentLabels, MethodAndStatusStyle) {
  // A provider without a label of its own is shown as it came, as with paypal. A missing or an
  // empty one means that nothing was paid through a provider and reads Free.
  struct Case {
    Text provider;
    const char* label;
  } methods[] = {{"razorpay", "Razorpay"},
                 {"manual_assignment", "Admin Assigned"},
                 {"paypal", "paypal"},
                 {std::nullopt, "Free"},
                 {"", "Free"}};
  for (const auto& c : methods) EXPECT_EQ(paymentMethodLabel(c.provider), c.label);
  // An unknown status and a missing one share the neutral style "other", so a new status still
  // gets a style.
  struct Status {
    Text status;
    const char* style;
  } statuses[] = {{"success", "success"},
                  {"failed", "failed"},
                  {"pending", "pending"},
                  {"refunded", "other"},
                  {std::nullopt, "other"}};
  for (const auto& c : statuses) EXPECT_EQ(paymentStatusStyle(c.status), c.style);
}

class PaymentsTest : public ::testing::Test {
 protected:
  PaymentsTest() {
    // The session is stored and then initialized to the end before a screen opens, so that the
    // history can be asked for with user_id=eq.u1.
    world.storeSession("u1", "ana@example.com");
    blockOn(world.session->initialize());
  }
  Harness& open() {
    h = std::make_unique<Harness>(std::make_unique<PaymentsScreen>(world.app()), "/mypayments");
    return *h;
  }
  FrameWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(PaymentsTest, ShowsEveryRowWithItsLabels) {
  // Each row leaves out something different: p-free has no provider, p-staff has no course, and
  // only p-paid has a payment id and a coupon.
  json rows = json::array({
      {{"id", "p-paid"},
       {"created_at", "2026-03-05T03:35:00Z"},
       {"amount", 125000},
       {"status", "success"},
       {"provider", "razorpay"},
       {"provider_payment_id", "pay_ABCDEF"},
       {"coupon_code", "SAVE10"},
       {"courses", {{"title", "Algebra"}}}},
      {{"id", "p-free"},
       {"created_at", "2026-03-04T03:35:00Z"},
       {"amount", 0},
       {"status", "success"},
       {"provider", nullptr},
       {"courses", {{"title", "Free Course"}}}},
      {{"id", "p-staff"},
       {"created_at", "2026-03-03T03:35:00Z"},
       {"amount", 0},
       {"status", "pending"},
       {"provider", "manual_assignment"},
       {"courses", nullptr}},
      {{"id", "p-failed"},
       {"created_at", "2026-03-02T03:35:00Z"},
       {"amount", 99.5},
       {"status", "failed"},
       {"provider", "razorpay"},
       {"courses", {{"title", "Physics"}}}},
  });
  world.http->on("GET", "/rest/v1/purchases", 200, rows.dump());
  open();
  EXPECT_EQ(texts(*h, "pay-course-title"), "Algebra|Free Course|Unknown Course|Physics");
  // Amounts are in rupees with Indian grouping, three digits and then pairs: 125000 becomes
  // 1,25,000.00.
  EXPECT_EQ(texts(*h, "pay-amount"), "₹1,25,000.00|₹0.00|₹0.00|₹99.50");
  EXPECT_EQ(texts(*h, "pay-status success"), "SUCCESS|SUCCESS");
  EXPECT_EQ(texts(*h, "pay-status pending"), "PENDING");
  EXPECT_EQ(texts(*h, "pay-status failed"), "FAILED");
  // A row without a provider_payment_id shows its own id instead, and the copy button below uses
  // that id too.
  EXPECT_EQ(texts(*h, "pay-id-text"), "pay_ABCDEF|p-free|p-staff|p-failed");
  EXPECT_EQ(texts(*h, "pay-value"), "Razorpay|Free|Admin Assigned|Razorpay");
  EXPECT_EQ(texts(*h, "pay-value pay-coupon"), "SAVE10");
  EXPECT_NE(texts(*h, "pay-when").find(" • 09:05"), std::string::npos);
  auto url = world.http->requestsTo("/rest/v1/purchases").back().url;
  // Decoded, the select asks for every column plus the title and thumbnail of the course joined
  // through course_id.
  for (const char* part : {"user_id=eq.u1", "order=created_at.desc",
                           "select=*%2Ccourses%3Acourse_id%28title%2Cthumbnail_url%29"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }

  h->click(h->getByRole("button", "Copy payment ID p-free"));
  EXPECT_EQ(h->callsNamed("clipboard").back()["args"]["text"], "p-free");
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Copied: Payment ID copied to clipboard"});
}

TEST_F(PaymentsTest, NoHistoryWhenNoneOrTheReadFails) {
  // A failed read shows the same empty history, with its heading still in place, instead of an
  // error.
  for (auto [status, body] : {std::pair{200, "[]"}, std::pair{500, R"({"message":"boom"})"}}) {
    world.http->on("GET", "/rest/v1/purchases", status, body);
    h.reset();
    open();
    EXPECT_NE(h->findByText("No payment history found"), nullptr) << body;
    EXPECT_NE(h->findByText("Payment History"), nullptr);
  }
}

}  // namespace
}  // namespace kestrova
