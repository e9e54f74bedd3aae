/*
 * Drives one course's checkout from the route that opens it to the page that follows. mounted()
 * copies the course from the route state, starts watching the app-wide payment store and spawns
 * the opening tests, which clear loading_ when buying may go on. render() then draws the cards
 * from the fields, with a pay button that leads to purchase(). A total of 0 is written straight to
 * the purchases table, and anything else goes through an order and the Razorpay checkout. A paid
 * result is only handed to the payment store. Its outcome comes back through the watch to
 * settle(), so a payment left over from an earlier visit ends the same way as a fresh one.
 */
#include "frontend/screens/purchases/PurchaseScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/TransportFailure.h"
#include "frontend/format/Amount.h"
#include "frontend/format/Instant.h"
#include "frontend/format/Percent.h"
#include "frontend/format/TextScan.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/purchases/EnrolmentRefusal.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {

namespace {

// Prefilled in the checkout when the account has no e-mail address.
constexpr const char* kPlaceholderEmail = "student@kestrova.app";

std::string rupees(double amount) {
  return "₹" + format::formatAmount(amount);
}

// A price as the catalogue shows it: "Free" for nothing.
std::string priceText(double amount) {
  return amount == 0 ? "Free" : rupees(amount);
}

// Codes are looked up in upper case without surrounding blanks, so " save10 " is searched as
// "SAVE10". The lambda takes an unsigned char because std::toupper is undefined for negative
// values, which a plain char can hold for non-ASCII input.
std::string couponCode(std::string_view typed) {
  std::string code(format::trimWhitespace(typed));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return code;
}

// Tolerates any JSON: a record that is not an object, a missing member and a member of another
// type all give an empty string. The end() test has to come first, since the iterator may not be
// dereferenced otherwise.
std::string textMember(const nlohmann::json& record, const char* name) {
  auto it = record.is_object() ? record.find(name) : record.end();
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers and fractions both count as numbers, so 499 is read as 499.0, while the string "499" is
// treated like a missing member and gives 0.
double numberMember(const nlohmann::json& record, const char* name) {
  auto it = record.is_object() ? record.find(name) : record.end();
  return it != record.end() && it->is_number() ? it->get<double>() : 0;
}

// The name the student signed up with, if any.
std::optional<std::string> signUpName(const UserProfile& user) {
  auto name = textMember(user.user_metadata, "name");
  if (name.empty()) return std::nullopt;
  return name;
}

Element summaryRow(std::string label, std::string value, std::string_view cls = {}) {
  return div()
      .cls("pu-row")
      .cls(cls, !cls.empty())
      .add(span().text(std::move(label)), span().cls("pu-row-value").text(std::move(value)));
}

}  // namespace

PurchaseScreen::PurchaseScreen(AppContext app)
    : app_(app), payments_(app.backend), checkout_(app.backend.settings().RazorpayCheckoutUrl) {}

// No value means that no coupon is applied; an applied offer without a percentage counts as 0. It
// peeks, so calling it does not tie the caller to later changes of the offer.
std::optional<double> PurchaseScreen::discount() const {
  const auto& offer = appliedOffer_.peek();
  if (!offer) return std::nullopt;
  return offer->discount_percentage.value_or(0);
}

// The one source of the figures: the cards, the choice between free and paid in purchase() and the
// amount sent for verification all come from here, so they follow the same price and discount.
checkout::Amounts PurchaseScreen::amounts() const {
  return checkout::amountsFor(price_, discount());
}

// The order matters. The course id must be set before watchSettled(), which filters by it, and
// before the opening tests, which query with it. The watch must also stand before retry(): it
// marks everything already settled as old, so a retry that settled earlier would go unannounced.
void PurchaseScreen::mounted() {
  const auto& state = router().current().state;
  courseId_ = textMember(state, "courseId");
  courseTitle_ = textMember(state, "courseTitle");
  price_ = numberMember(state, "price");
  watchSettled();
  if (unconfirmedPayment()) app_.payments.retry();
  spawn(runOpeningTests());
}

// Looks up a payment of this student for this course only; one for another course does not block
// this checkout. Without a signed-in user there is nothing to look up.
std::optional<VerifyRequest> PurchaseScreen::unconfirmedPayment() const {
  const auto& user = app_.session.user.peek();
  if (!user) return std::nullopt;
  app_.payments.pending();  // drawn again when it changes
  return app_.payments.unconfirmed(user->id, courseId_);
}

void PurchaseScreen::watchSettled() {
  // What was settled before the screen opened is not this visit's news.
  for (const auto& [paymentId, payment] : app_.payments.settled.peek()) answered_.insert(paymentId);
  // Reading settled() inside the watch makes it run again whenever the store's map changes. Each
  // run walks the whole map, so answered_ is what separates new entries from those already dealt
  // with.
  settledWatch_ = std::make_unique<Watch>([this] {
    const auto& user = app_.session.user.peek();
    std::vector<std::pair<std::string, SettledPayment>> news;
    for (const auto& [paymentId, payment] : app_.payments.settled()) {
      // The store is shared by the whole app, so entries of other students and other courses are
      // passed over. They are not put in answered_ either.
      if (!user || payment.userId != user->id || payment.courseId != courseId_) continue;
      // insert() reports true only the first time an id goes in, so each payment is announced once
      // however often the watch runs.
      if (answered_.insert(paymentId).second) news.emplace_back(paymentId, payment);
    }
    ReadingScope effects(nullptr);
    // The news is gathered first and acted on after the loop, so whatever a settle task does as it
    // starts happens outside the walk over the store's map.
    for (auto& [paymentId, payment] : news) spawn(settle(std::move(payment), paymentId));
  });
}

Element PurchaseScreen::render() {
  auto screen =
      div()
          .cls("pu-screen")
          .add(component<PageHeader>(app_, HeaderOptions{.title = "Checkout", .showBack = true}));
  if (loading_()) {
    screen.add(
        div()
            .cls("pu-loading")
            .add(div().cls("spinner").attr("role", "progressbar").attr("aria-label", "Loading"),
                 p().text("Loading checkout...")),
        nothing());  // the pay bar's slot, so the checkout island keeps its own
  } else {
    appliedOffer_();  // the figures follow the offer
    // amounts() only peeks at the offer, which is why the offer is read separately. The figures
    // are computed once per drawing and passed on, so the summary and the pay button show the same
    // total.
    const auto figures = amounts();
    const auto unconfirmed = unconfirmedPayment();
    screen.add(
        div().cls("pu-body").add(
            courseCard(), couponCard(), summaryCard(figures),
            div()
                .cls("pu-trust")
                .add(span()
                         .cls("pu-trust-badge")
                         .add(icon(Icon::ShieldCheck, 16), span().text("100% Secure Payment")),
                     span()
                         .cls("pu-trust-badge")
                         .add(icon(Icon::Lock, 16), span().text("SSL Encrypted")))),
        unconfirmed ? confirmingBar(*unconfirmed) : payBar(figures));
  }
  // Drawn from the start, so the checkout script loads while the student reads.
  return std::move(screen).add(checkout_.element());
}

Element PurchaseScreen::courseCard() {
  const auto days = expiryDays_();
  // Both a missing period and a period of 0 days mean lifetime access; 30 days, for example, gives
  // the limited badge with the clock.
  const bool limited = days && *days != 0;
  return el("section")
      .cls("pu-card pu-course")
      .add(span().cls("pu-caption").text("Enrolling in"),
           h2().cls("pu-course-title").text(courseTitle_),
           div().cls("pu-plan").add(span()
                                        .cls("pu-plan-badge")
                                        .cls(limited ? "limited" : "lifetime")
                                        .add(icon(limited ? Icon::Clock : Icon::Infinity, 14),
                                             span().text(checkout::accessPlanLabel(days))),
                                    span().cls("pu-plan-extra").text("· Certificate included")));
}

// Has two forms. With an offer applied it shows the code and a remove button but no input, so
// another coupon can be entered only after this one is removed. Otherwise it shows the input, the
// Apply button and any error.
Element PurchaseScreen::couponCard() {
  auto card = el("section").cls("pu-card pu-coupon").add(h3().text("Coupon Code"));
  if (const auto& offer = appliedOffer_()) {
    return std::move(card).add(
        div()
            .cls("pu-applied")
            .add(span().cls("pu-applied-icon").add(icon(Icon::Tag, 18)),
                 div()
                     .cls("pu-applied-text")
                     .add(el("strong").text(offer->code.value_or("")),
                          span().text(format::percentText(offer->discount_percentage.value_or(0)) +
                                      "% discount applied")),
                 button()
                     .cls("icon-button pu-remove")
                     .attr("aria-label", "Remove coupon")
                     .onClick([this] { removeCoupon(); })
                     .add(icon(Icon::X, 18))));
  }
  const bool validating = validating_();
  const auto& error = couponError_();
  const bool blank = format::trimWhitespace(couponInput_()).empty();
  auto field = input()
                   .cls("pu-coupon-input")
                   .cls("invalid", !error.empty())
                   .attr("placeholder", "ENTER CODE")
                   .attr("aria-label", "Coupon Code")
                   .attr("autocomplete", "off")
                   .attr("spellcheck", "false")
                   .value(couponInput_())
                   .onInput([this](const std::string& typed) {
                     // The text is stored as typed; trimming and upper-casing happen only for the
                     // lookup. Typing also clears the last error, which belonged to the previous
                     // code.
                     couponInput_.set(typed);
                     couponError_.set("");
                   })
                   .onKeyDown([this](const Event& e) {
                     // Enter does not pass through the Apply button, so the button's disabled
                     // state does not hold it back. applyCoupon() makes the same checks itself.
                     if (e.key == "Enter") spawn(applyCoupon());
                   });
  if (!error.empty()) {
    // The described-by value must match the id of the error paragraph added below, or screen
    // readers lose the link between the field and its error.
    field.attr("aria-invalid", "true").attr("aria-describedby", "pu-coupon-error");
  }
  auto apply = button().cls("pu-apply").onClick([this] { spawn(applyCoupon()); });
  if (blank || validating) apply.attr("disabled", "");
  if (validating) {
    apply.attr("aria-label", "Apply").add(span().cls("spinner-small"));
  } else {
    apply.text("Apply");
  }
  card.add(div().cls("pu-coupon-row").add(std::move(field), std::move(apply)));
  if (!error.empty()) {
    card.add(
        p().cls("pu-coupon-error").attr("id", "pu-coupon-error").attr("role", "alert").text(error));
  }
  return card;
}

// Rows depend on the figures: the original price is struck through only with an offer, and the
// platform fee appears only when something is left to pay. An offer that saves nothing still gets
// its discount row but not the closing note about savings.
Element PurchaseScreen::summaryCard(const checkout::Amounts& figures) {
  const auto& offer = appliedOffer_();
  auto card = el("section").cls("pu-card pu-summary").add(h3().text("Order Summary"));
  card.add(summaryRow("Original Price", priceText(price_), offer ? "struck" : ""));
  if (offer) {
    card.add(summaryRow(
        "Coupon Discount (" + format::percentText(offer->discount_percentage.value_or(0)) + "%)",
        "− " + rupees(figures.saving), "discount"));
  }
  if (figures.total > 0) {
    card.add(div().cls("pu-row").add(
        span().add(text("Platform Fee "), span().cls("pu-dim").text("(2%)")),
        span().cls("pu-row-value").text("+ " + rupees(figures.platformFee))));
  }
  card.add(el("hr").cls("pu-divider"),
           summaryRow("Total Amount", priceText(figures.total), "total"));
  if (offer && figures.saving > 0) {
    card.add(p().cls("pu-saving")
                 .text("🎉 You're saving " + rupees(figures.saving) + " on this course!"));
  }
  return card;
}

// Uses the same test for a free course as purchase(), a total of exactly 0, so the button's
// wording matches what pressing it does. While processing_ is set the button is disabled and shows
// a spinner.
Element PurchaseScreen::payBar(const checkout::Amounts& figures) {
  const bool free = figures.total == 0;
  const bool busy = processing_();
  auto main = button().cls("btn-primary pu-pay").onClick([this] { spawn(purchase()); });
  if (busy) {
    main.attr("disabled", "").add(span().cls("spinner-small"), span().text("Processing..."));
  } else {
    main.text(free ? "Enroll for Free" : "Pay " + rupees(figures.total));
  }
  return div().cls("pu-bar").add(
      div()
          .cls("pu-bar-inner")
          .add(std::move(main),
               p().cls("pu-bar-caption")
                   .text(free ? "🎓 Free enrollment · No payment required"
                              : "Powered by Razorpay · UPI · Cards · Net Banking"),
               p().cls("pu-access-note").text(checkout::accessNote(expiryDays_()))));
}

// A payment went through but the payment backend has not confirmed it: a
// second payment must not be one click away.
Element PurchaseScreen::confirmingBar(const VerifyRequest& payment) {
  // The button below resends the stored verification through retry() and never reaches purchase(),
  // so pressing it cannot open a new order. While a send is under way it is disabled.
  const bool sending = app_.payments.sending();
  auto again = button().cls("btn-primary pu-pay").onClick([this] { app_.payments.retry(); });
  if (sending) {
    again.attr("disabled", "").add(span().cls("spinner-small"), span().text("Confirming..."));
  } else {
    again.text("Try again");
  }
  return div().cls("pu-bar").add(
      div()
          .cls("pu-bar-inner pu-confirming")
          .attr("role", "status")
          .add(p().cls("pu-confirming-title")
                   .text("Payment received — we're confirming your access."),
               p().cls("pu-bar-caption")
                   .text("The course opens as soon as our server confirms it. You won't be "
                         "charged again."),
               p().cls("pu-access-note").text("Payment ID: " + payment.payment.razorpay_payment_id),
               std::move(again)));
}

// Clears loading_ only at the very end. When the course is closed or already bought the screen is
// being left, so the checkout is not drawn behind the dialog. A failed read is logged and does not
// stop the student.
Task<void> PurchaseScreen::runOpeningTests() {
  const auto& user = app_.session.user.peek();
  if (!user) co_return;
  // Copied before the first co_await: the reference points into the session store, whose user may
  // change while the task is suspended.
  const std::string userId = user->id;

  auto course = co_await readCourse();
  if (course) {
    expiryDays_.set(course->expiry_days ? std::optional<long long>(*course->expiry_days)
                                        : std::nullopt);
    if (course->is_enrollment_closed) {
      co_await ui().alert("Sorry, enrollment for this course is currently closed.");
      router().back();
      co_return;
    }
  } else {
    // The checkout goes on with lifetime access; the backend decides at payment.
    std::fprintf(stderr, "Error checking purchase: %s\n", course.error().message.c_str());
  }

  // Only a successful purchase counts, so an earlier failed or pending one does not stop a new
  // attempt. One row is enough, as the question is just whether any exists.
  auto earlier = co_await app_.backend.from("purchases")
                     .select("id")
                     .eq("user_id", userId)
                     .eq("course_id", courseId_)
                     .eq("status", "success")
                     .limit(1)
                     .as<std::vector<Purchase>>();
  if (!earlier) {
    std::fprintf(stderr, "Error checking purchase: %s\n", earlier.error().message.c_str());
  } else if (!earlier->empty()) {
    // Either answer leaves the checkout: yes opens the course, no goes back.
    const bool goToCourse =
        co_await ui().confirm("You have already purchased this course. Go to course?");
    if (goToCourse) {
      openCourseDetails();
    } else {
      router().back();
    }
    co_return;
  }
  loading_.set(false);
}

// Read at two moments: when the screen opens, and again after a refused free enrolment, to learn
// whether the course was closed in the meantime.
Task<Result<Course>> PurchaseScreen::readCourse() {
  return app_.backend.from("courses")
      .select("is_enrollment_closed, expiry_days")
      .eq("id", courseId_)
      .single()
      .as<Course>();
}

Task<void> PurchaseScreen::applyCoupon() {
  // Guards against a blank code and a second lookup while one is running. validating_ is set
  // before the first suspension, so a quick second Enter already finds it true.
  if (validating_.peek() || format::trimWhitespace(couponInput_.peek()).empty()) co_return;
  validating_.set(true);
  couponError_.set("");
  // The query itself demands an active offer that expires later than now. An unknown, a
  // switched-off and an expired code therefore all come back empty and share one message.
  auto found = co_await app_.backend.from("offers")
                   .select("*, courses:course_id(title)")
                   .eq("code", couponCode(couponInput_.peek()))
                   .eq("is_active", true)
                   .gt("expiry_date", format::formatInstant(format::nowInstant()))
                   .maybeSingle()
                   .as<std::optional<Offer>>();
  if (!found) {
    // Also a code that several active offers share: it cannot be told apart.
    std::fprintf(stderr, "Error verifying coupon: %s\n", found.error().message.c_str());
    couponError_.set("Failed to verify coupon");
  } else if (!found.value()) {
    // An offer without a course_id fits every course. One tied to another course is refused,
    // naming that course when the joined title is present and "another course" when it is not.
    couponError_.set("Invalid or expired coupon code");
  } else if (const Offer& offer = *found.value();
             offer.course_id && *offer.course_id != courseId_) {
    const auto title = offer.courses ? offer.courses->title : std::nullopt;
    couponError_.set("This coupon is only valid for " + title.value_or("another course"));
  } else {
    // Setting the offer is what turns the coupon card into its applied form and changes the
    // totals. The typed code stays in couponInput_ until removeCoupon() clears it.
    appliedOffer_.set(offer);
  }
  validating_.set(false);
}

void PurchaseScreen::removeCoupon() {
  appliedOffer_.set(std::nullopt);
  couponInput_.set("");
  couponError_.set("");
}

Task<void> PurchaseScreen::purchase() {
  const auto& user = app_.session.user.peek();
  // processing_ stays set for the whole of either path, dialogs included, so a second press during
  // that time ends here.
  if (!user || processing_.peek()) co_return;
  // A total of 0 can come from a free course or from a coupon that takes the whole price off; both
  // skip Razorpay.
  if (amounts().total == 0) {
    co_await enrolFree(user->id);
  } else {
    co_await payWithRazorpay();
  }
}

Task<void> PurchaseScreen::enrolFree(std::string userId) {
  processing_.set(true);
  const auto& offer = appliedOffer_.peek();
  // The status "success" is the one runOpeningTests() looks for, so after this row is stored a
  // later visit offers to open the course instead. Without a coupon code the column is sent as
  // JSON null, not as an empty string.
  Json row = {{"user_id", userId},
              {"course_id", courseId_},
              {"amount", 0},
              {"status", "success"},
              {"payment_method", "free"},
              {"coupon_code", offer && offer->code ? Json(*offer->code) : Json(nullptr)}};
  // Noted before the insert, because the coupon can be removed while the request runs and the
  // failure text must describe what was sent.
  const bool withCoupon = offer.has_value();
  auto inserted = co_await app_.backend.from("purchases").insert(std::move(row));
  if (inserted) {
    co_await finishPurchase("🎉 Enrolled successfully! Start Learning?");
  } else {
    std::fprintf(stderr, "Free enrollment error: %s\n", inserted.error().message.c_str());
    // Has three states: closed, open, and empty when the error was no refusal or the course could
    // not be read. Only a refusal makes a second look at the course worthwhile.
    std::optional<bool> closed;
    if (isRefusal(inserted.error())) {
      auto course = co_await readCourse();
      if (course) closed = course->is_enrollment_closed;
    }
    co_await ui().alert(checkout::freeEnrolmentFailure(inserted.error(), closed, withCoupon));
  }
  processing_.set(false);
}

// Relies on purchase() having checked that a student is signed in. Each way out must reset
// processing_, or the pay button would stay disabled.
Task<void> PurchaseScreen::payWithRazorpay() {
  processing_.set(true);
  // A copy, since the steps below suspend for as long as the student keeps the checkout open.
  const UserProfile user = *app_.session.user.peek();
  const auto& offer = appliedOffer_.peek();
  // Carries the course, the student and the coupon code but no price. The amount and currency
  // given to Razorpay below are those of the returned order, not the figures computed on this
  // screen.
  OrderRequest request{courseId_, user.id, offer ? offer->code : std::nullopt};
  auto order = co_await payments_.createOrder(std::move(request));
  if (!order) {
    const std::string message =
        order.error().message.empty() ? PaymentApi::kOrderFailed : order.error().message;
    co_await ui().alert(message);
    processing_.set(false);
    co_return;
  }
  const auto name = signUpName(user);
  nlohmann::json options;
  options["key"] = order->keyId;
  options["amount"] = order->amount;
  options["currency"] = order->currency;
  options["name"] = "Kestrova LMS";
  options["description"] = courseTitle_;
  options["image"] = app_.backend.settings().LogoUrl;
  options["order_id"] = order->orderId;
  options["prefill"]["name"] = name.value_or("User");
  options["prefill"]["email"] =
      user.email && !user.email->empty() ? *user.email : kPlaceholderEmail;
  options["theme"]["color"] = "#6366f1";
  auto outcome = co_await checkout_.open(std::move(options));
  // A failed payment leaves the checkout open for a retry: the student may
  // still pay in it, so the main button stays off until it is closed.
  while (outcome.kind == CheckoutOutcome::Kind::Failed) {
    co_await ui().alert("Payment Failed: " + outcome.failure);
    // Waits for the next result of the same checkout and the same order. Two declined attempts
    // followed by a good one give two alerts and then go on as Paid.
    outcome = co_await checkout_.next();
  }
  switch (outcome.kind) {
    case CheckoutOutcome::Kind::Unavailable:
      co_await ui().alert("Razorpay SDK failed to load. Are you online?");
      break;
    // Closing the checkout is the student's own choice and needs no message. Failed cannot get
    // past the loop above; it is listed so that the switch names each kind.
    case CheckoutOutcome::Kind::Dismissed:
    case CheckoutOutcome::Kind::Failed:
      break;
    case CheckoutOutcome::Kind::Paid:
      // Not awaited: the call only hands the payment over, and processing_ is reset right after.
      // From then on render() shows the confirming bar for as long as the store reports the
      // payment as unconfirmed.
      verifyPayment(std::move(outcome.payment));
      break;
  }
  processing_.set(false);
}

// Puts together all that the verification needs, so the store can send it again without this
// screen. The answer arrives through the watch set up in watchSettled().
void PurchaseScreen::verifyPayment(CheckoutPayment payment) {
  const UserProfile user = *app_.session.user.peek();
  const auto& offer = appliedOffer_.peek();
  app_.payments.submit(VerifyRequest{std::move(payment), user.id, user.email, signUpName(user),
                                     courseId_, checkout::decimalText(amounts().total),
                                     offer ? offer->code : std::nullopt});
}

// Takes its arguments by value because the spawned task outlives the watch run that started it. An
// unconfirmed payment ends with the payment ID for support and leaves the student on the screen; a
// confirmed one may carry a notice, shown before the question.
Task<void> PurchaseScreen::settle(SettledPayment payment, std::string paymentId) {
  if (!payment.confirmed) {
    co_await ui().alert(
        "Payment was successful, but server verification failed.\n\nError: " + payment.message +
        "\n\nPlease contact support with Payment ID: " + paymentId);
    co_return;
  }
  if (!payment.message.empty()) co_await ui().alert("Notice: " + payment.message);
  // The store has read the student's courses and this course again.
  co_await askToStartLearning("🎉 Course purchased successfully! Start Learning?");
}

// Used for free enrolment, which does not pass through the payment store and so must do the
// reloading itself. Both reloads finish before the question, so the course page opens on fresh
// data.
Task<void> PurchaseScreen::finishPurchase(std::string question) {
  const auto& user = app_.session.user.peek();
  std::optional<std::string> userId = user ? std::optional(user->id) : std::nullopt;
  co_await app_.courses.loadMyCourses(std::move(userId));
  // The paid-content views now show this student the course's lesson and
  // attachment addresses.
  co_await app_.courses.reloadCourse(courseId_);
  co_await askToStartLearning(std::move(question));
}

// Both answers leave the checkout, so neither path returns to a pay button for a course just
// acquired.
Task<void> PurchaseScreen::askToStartLearning(std::string question) {
  const bool startLearning = co_await ui().confirm(std::move(question));
  if (startLearning) {
    openCourseDetails();
  } else {
    router().back();
  }
}

void PurchaseScreen::openCourseDetails() {
  // Replaces the checkout's own route, so going back from the course does not lead into the
  // checkout again.
  router().navigate("/coursedetails", {{"course", {{"id", courseId_}, {"title", courseTitle_}}}},
                    /*replace=*/true);
}

}  // namespace kestrova
