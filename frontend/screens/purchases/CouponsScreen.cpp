/*
 * Loads the active, unexpired offers from the backend and draws them as tickets with a button that
 * copies the code. Loading starts when the screen is mounted and again on each reconnection; it
 * fills the list, and drawing picks between spinner, empty message and tickets from the loading
 * flag and that list.
 */
#include "frontend/screens/purchases/CouponsScreen.h"

#include <cstdio>

#include "frontend/backend/BackendClient.h"
#include "frontend/format/Instant.h"
#include "frontend/format/LocalDate.h"
#include "frontend/format/Percent.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

namespace {

// A missing or unreadable date gives an empty text, so the ticket shows no validity rather than a
// wrong one.
std::string validUntil(const Text& expiry) {
  auto instant = expiry ? format::parseInstant(*expiry) : std::nullopt;
  return instant ? "Valid until " + format::longDateEnGb(*instant) : "";
}

}  // namespace

CouponsScreen::CouponsScreen(AppContext app) : app_(app) {}

void CouponsScreen::mounted() {
  spawn(load());
  reconnected_ = app_.connectivity.onReconnected([this] { spawn(load()); });
}

Task<void> CouponsScreen::load() {
  loading_.set(true);
  const OrderOptions soonestFirst{.ascending = true};
  // The backend does the filtering and sorting. The current time is taken anew on each load, so a
  // reload leaves out coupons that have expired since the last one.
  auto rows = co_await app_.backend.from("offers")
                  .select("*")
                  .eq("is_active", true)
                  .gte("expiry_date", format::formatInstant(format::nowInstant()))
                  .order("expiry_date", soonestFirst)
                  .as<std::vector<Offer>>();
  if (rows) {
    offers_ = std::move(rows.value());
  } else {
    // The list is left as it was, so coupons loaded earlier are still shown after a failed reload.
    std::fprintf(stderr, "Error fetching coupons: %s\n", rows.error().message.c_str());
  }
  // The list is a plain vector whose change is not noticed by itself, so the redraw is asked for
  // here.
  invalidate();
  loading_.set(false);
}

// The code is taken by value because the coroutine continues after the click handler has returned,
// and a reload may replace the offers meanwhile.
Task<void> CouponsScreen::copy(std::string code) {
  const bool copied = co_await ui().copyToClipboard(code);
  if (!copied) co_return;
  co_await ui().alert("Copied! Coupon code " + code + " copied to clipboard.");
}

Element CouponsScreen::render() {
  auto screen = div()
                    .cls("cp-screen")
                    .add(div()
                             .cls("cp-header")
                             .add(button()
                                      .cls("icon-button")
                                      .attr("aria-label", "Back")
                                      .onClick([this] { router().back(); })
                                      .add(icon(Icon::ChevronLeft, 20)),
                                  h1().cls("cp-title").text("Coupons")));
  // Checked before the empty list, so that "No active coupons" does not appear while the first
  // answer is awaited. A reload shows the spinner in place of the tickets as well.
  if (loading_()) {
    return std::move(screen).add(
        div()
            .cls("cp-center")
            .add(div().cls("spinner").attr("role", "progressbar").attr("aria-label", "Loading")));
  }
  if (offers_.empty()) {
    return std::move(screen).add(
        div()
            .cls("cp-center cp-empty")
            .add(icon(Icon::Ticket, 48), p().text("No active coupons available")));
  }
  auto list = ul().cls("cp-list");
  for (const Offer& offer : offers_) {
    auto ticket =
        li().key(offer.id.value_or(""))
            .cls("cp-ticket")
            .add(span()
                     .cls("cp-percent")
                     .text(format::percentText(offer.discount_percentage.value_or(0)) + "% off"),
                 h2().cls("cp-offer-title").text(offer.title.value_or("")));
    // An offer without a code keeps its ticket but gets no copy button.
    if (offer.code && !offer.code->empty()) {
      ticket.add(button()
                     .cls("cp-code")
                     .onClick([this, code = *offer.code] { spawn(copy(code)); })
                     .add(span().text("Code: " + *offer.code), text(" "),
                          span().cls("cp-copy-chip").text("COPY")));
    }
    ticket.add(p().cls("cp-valid").text(validUntil(offer.expiry_date)));
    list.add(std::move(ticket));
  }
  return std::move(screen).add(std::move(list));
}

}  // namespace kestrova
