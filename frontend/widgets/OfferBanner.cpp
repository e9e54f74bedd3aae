/*
 * Looks up the newest active, unexpired offer once mounted and shows it as a modal while offer_
 * holds a value. check records the offer's id in a set shared by all banners before showing it, so
 * a later mount in the same run finds the id taken and stays silent. Closing clears offer_, and
 * render then returns nothing.
 */
#include "frontend/widgets/OfferBanner.h"

#include <chrono>
#include <cstdio>

#include "frontend/backend/BackendClient.h"
#include "frontend/format/Instant.h"
#include "frontend/format/Percent.h"
#include "frontend/runtime/Ui.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

namespace {

constexpr std::chrono::milliseconds kCopiedMarkFor{2000};

// A null text and an empty one both count as absent, which lets render fall back to its own
// wording in either case.
bool present(const Text& text) {
  return text && !text->empty();
}

}  // namespace

OfferBanner::OfferBanner(AppContext app) : app_(app) {}

std::set<std::string>& OfferBanner::shownOffers() {
  // A function-local static is built at the first call and lives until the program ends, so it
  // outlasts each banner.
  static std::set<std::string> shown;
  return shown;
}

void OfferBanner::mounted() {
  spawn(check());
}

Task<void> OfferBanner::check() {
  const OrderOptions newestFirst{.ascending = false};
  // At most one row comes back: among the active offers that expire after this moment, the one
  // created last.
  auto newest = co_await app_.backend.from("offers")
                    .select("*")
                    .eq("is_active", true)
                    .gt("expiry_date", format::formatInstant(format::nowInstant()))
                    .order("created_at", newestFirst)
                    .limit(1)
                    .as<std::vector<Offer>>();
  if (!newest) {
    std::fprintf(stderr, "Error checking offers: %s\n", newest.error().message.c_str());
    co_return;
  }
  // The empty check comes first because front() needs a row. insert reports false for an id
  // already in the set, so looking up and recording are one step. Offers without an id share the
  // empty key, so only the first of them in a run is shown.
  if (newest->empty() || !shownOffers().insert(newest->front().id.value_or("")).second) co_return;
  offer_.set(std::move(newest->front()));
}

Task<void> OfferBanner::copyCode() {
  const auto& offer = offer_.peek();
  if (!offer || !present(offer->code)) co_return;
  const bool copied = co_await ui().copyToClipboard(*offer->code);
  // The mark appears only after the clipboard has taken the text; a refused copy leaves the button
  // as it was.
  if (!copied) co_return;
  copied_.set(true);
  after(kCopiedMarkFor, [this] { copied_.set(false); });
}

Element OfferBanner::render() {
  const auto& offer = offer_();
  if (!offer) return nothing();
  const std::string percent = format::percentText(offer->discount_percentage.value_or(0));
  // Shared by the close button, Escape and "Got it!". The id stays in the shown set, so a closed
  // offer does not return at the next mount.
  auto close = [this] { offer_.set(std::nullopt); };
  // An image that fails to load sets pictureFailed_, and the next render draws the tag icon in its
  // place, as it does for an offer without an image.
  const bool picture = present(offer->image_url) && !pictureFailed_();
  // A modal: it takes the focus (on "Got it!") and Escape puts it away.
  return div()
      .cls("ob-overlay")
      .add(div()
               .cls("ob-card")
               .onKeyDown([close](const Event& e) {
                 if (e.key == "Escape") close();
               })
               .attr("role", "dialog")
               .attr("aria-modal", "true")
               .attr("aria-labelledby", "ob-title")
               .add(button()
                        .cls("ob-close")
                        .attr("aria-label", "Close offer")
                        .onClick(close)
                        .add(icon(Icon::X, 18)),
                    div()
                        .cls("ob-picture")
                        .add(picture ? img(*offer->image_url)
                                           .attr("alt", "")
                                           .on("error",
                                               [this](const Event&) { pictureFailed_.set(true); })
                                     : icon(Icon::Tag, 34)),
                    h2().cls("ob-title")
                        .attr("id", "ob-title")
                        .text(present(offer->title) ? *offer->title : "Special Offer!"),
                    p().cls("ob-description")
                        .text(present(offer->description)
                                  ? *offer->description
                                  : "Get " + percent + "% OFF on your next purchase!"),
                    div()
                        .cls("ob-code-box")
                        .add(div().add(span().cls("ob-code-caption").text("Use Code:"),
                                       span().cls("ob-code").text(
                                           present(offer->code) ? *offer->code : "CODE")),
                             button()
                                 .cls("icon-button ob-copy")
                                 .cls("copied", copied_())
                                 .attr("aria-label", copied_() ? "Code copied" : "Copy code")
                                 .onClick([this] { spawn(copyCode()); })
                                 .add(icon(copied_() ? Icon::Check : Icon::Copy, 18))),
                    p().cls("ob-discount").text(percent + "% Discount"),
                    button()
                        .cls("btn-primary ob-done")
                        .attr("autofocus", "")
                        .onClick(close)
                        .text("Got it!")));
}

}  // namespace kestrova
