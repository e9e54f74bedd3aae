/*
 * Shows the signed-in student's purchases, newest first, one card for each. Mounting and each
 * reconnection start a load for the current user, which replaces the list on success; drawing then
 * shows a spinner, an empty message or the cards. Two label functions turn the stored provider and
 * status into what a card displays, and the status style also picks the icon.
 */
#include "frontend/screens/purchases/PaymentsScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frontend/backend/BackendClient.h"
#include "frontend/format/Amount.h"
#include "frontend/format/Instant.h"
#include "frontend/format/LocalDate.h"
#include "frontend/runtime/Ui.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {

namespace {

bool present(const Text& text) {
  return text && !text->empty();
}

std::string capitals(std::string text) {
  // The parameter is unsigned because std::toupper is undefined for negative values, which a plain
  // char can hold for bytes outside ASCII.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Expects the result of paymentStatusStyle(), not the raw status; both "pending" and "other" get
// the clock.
Icon statusIcon(const std::string& style) {
  if (style == "success") return Icon::CircleCheck;
  if (style == "failed") return Icon::CircleX;
  return Icon::Clock;
}

// Returns an empty text when the time is missing or cannot be parsed, so the card simply has no
// date.
std::string whenText(const Text& createdAt) {
  auto instant = createdAt ? format::parseInstant(*createdAt) : std::nullopt;
  if (!instant) return "";
  return format::shortLocalDate(*instant) + " • " + format::localTime(*instant);
}

}  // namespace

// No provider, or an empty one, means that nothing was paid through a service. A provider not
// named here is shown as stored, so a new one appears without a change to this code.
std::string paymentMethodLabel(const Text& provider) {
  if (!present(provider)) return "Free";
  if (*provider == "razorpay") return "Razorpay";
  if (*provider == "manual_assignment") return "Admin Assigned";
  return *provider;
}

std::string paymentStatusStyle(const Text& status) {
  // An empty optional equals none of these texts, so the dereference is reached only with a value.
  // The match is exact: "SUCCESS" or "refunded" becomes "other".
  if (status == "success" || status == "failed" || status == "pending") return *status;
  return "other";
}

PaymentsScreen::PaymentsScreen(AppContext app) : app_(app) {}

void PaymentsScreen::mounted() {
  // The user is looked up on each run rather than captured, so a reconnection loads the purchases
  // of whoever is signed in then. With no user, nothing is requested.
  auto reload = [this] {
    if (const auto& user = app_.session.user.peek()) spawn(load(user->id));
  };
  reload();
  reconnected_ = app_.connectivity.onReconnected(reload);
}

Task<void> PaymentsScreen::load(std::string userId) {
  loading_.set(true);
  const OrderOptions newestFirst{.ascending = false};
  // The select also brings in the course that course_id refers to, under the name "courses", from
  // which card() takes the title. Renaming it here would leave the cards without titles.
  auto rows = co_await app_.backend.from("purchases")
                  .select("*, courses:course_id (title, thumbnail_url)")
                  .eq("user_id", userId)
                  .order("created_at", newestFirst)
                  .as<std::vector<Purchase>>();
  if (rows) {
    purchases_ = std::move(rows.value());
    invalidate();
  } else {
    // Purchases from an earlier load stay in place, and the error goes to the log only.
    std::fprintf(stderr, "Error fetching payments: %s\n", rows.error().message.c_str());
  }
  loading_.set(false);
}

// Takes its own copy of the id, since the list may be replaced while the clipboard is awaited.
// When copying fails, no message is shown.
Task<void> PaymentsScreen::copy(std::string paymentId) {
  const bool copied = co_await ui().copyToClipboard(paymentId);
  if (!copied) co_return;
  co_await ui().alert("Copied: Payment ID copied to clipboard");
}

Element PaymentsScreen::card(const Purchase& purchase) {
  const std::string style = paymentStatusStyle(purchase.status);
  // A purchase without a provider's payment id, such as a free one, shows its own record id
  // instead, so there is something to copy and quote.
  const std::string paymentId =
      present(purchase.provider_payment_id) ? *purchase.provider_payment_id : purchase.id;
  // The course may be absent from the row; the title is then empty and the card says "Unknown
  // Course".
  const auto title = purchase.courses ? purchase.courses->title : std::nullopt;
  // The style sets the class and icon, but the text is the stored status in capitals: "refunded"
  // is drawn with class "other", a clock and "REFUNDED". A missing amount is shown as 0.
  auto card =
      li().key(purchase.id)
          .cls("pay-card")
          .add(div().cls("pay-top").add(
                   div()
                       .cls("pay-course")
                       .add(h2().cls("pay-course-title")
                                .text(present(title) ? *title : "Unknown Course"),
                            span().cls("pay-when").text(whenText(purchase.created_at))),
                   span()
                       .cls("pay-amount")
                       .text("₹" + format::formatAmount(purchase.amount.value_or(0)))),
               el("hr").cls("pay-divider"),
               div().cls("pay-row").add(
                   span().cls("pay-label").text("Status"),
                   span()
                       .cls("pay-status")
                       .cls(style)
                       .add(icon(statusIcon(style), 14),
                            span().text(capitals(purchase.status.value_or(""))))),
               div().cls("pay-row").add(
                   span().cls("pay-label").text("Payment ID"),
                   button()
                       .cls("pay-id")
                       .attr("aria-label", "Copy payment ID " + paymentId)
                       .attr("title", paymentId)
                       .onClick([this, paymentId] { spawn(copy(paymentId)); })
                       .add(span().cls("pay-id-text").text(paymentId), icon(Icon::Copy, 14))),
               div().cls("pay-row").add(
                   span().cls("pay-label").text("Method"),
                   span().cls("pay-value").text(paymentMethodLabel(purchase.provider))));
  // This row is added last and only for a non-empty code, so purchases without a coupon have no
  // blank line.
  if (present(purchase.coupon_code)) {
    card.add(
        div().cls("pay-row").add(span().cls("pay-label").text("Coupon Applied"),
                                 span().cls("pay-value pay-coupon").text(*purchase.coupon_code)));
  }
  return card;
}

Element PaymentsScreen::render() {
  auto screen = div()
                    .cls("pay-screen")
                    .add(component<PageHeader>(
                        app_, HeaderOptions{.title = "Payment History", .showBack = true}));
  // Tested before the empty list, so the "no payment history" message waits until a load has
  // ended.
  if (loading_()) {
    return std::move(screen).add(
        div()
            .cls("cp-center")
            .add(div().cls("spinner").attr("role", "progressbar").attr("aria-label", "Loading")));
  }
  if (purchases_.empty()) {
    return std::move(screen).add(
        div()
            .cls("cp-center cp-empty")
            .add(icon(Icon::CreditCard, 48), p().text("No payment history found")));
  }
  auto list = ul().cls("pay-list");
  for (const Purchase& purchase : purchases_) list.add(card(purchase));
  return std::move(screen).add(std::move(list));
}

}  // namespace kestrova
