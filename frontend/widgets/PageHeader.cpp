/*
 * Draws the top bar from the screen's options, the signed-in user, the theme and the unread count.
 * Opening the bell's panel shows the rows already held in recent_ and, for a signed-in user,
 * starts a load that replaces them. recent_ is a plain vector, so loadRecent has to ask for the
 * redraw itself. The panel's open state is one field, which the bar's class, the bell and the
 * panel's closing layer all follow.
 */
#include "frontend/widgets/PageHeader.h"

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Router.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr OrderOptions kNewestFirst{.ascending = false};

}  // namespace

PageHeader::PageHeader(AppContext app, HeaderOptions options)
    : app_(app), options_(std::move(options)) {}

void PageHeader::update(AppContext app, HeaderOptions options) {
  (void)app;
  // Only the options follow the screen; the context stays the one given at construction.
  options_ = std::move(options);
}

Element PageHeader::render() {
  bool open = panelOpen_();
  return el("header").cls("page-header").cls("panel-open", open).add(leftGroup(), rightGroup());
}

Element PageHeader::leftGroup() {
  auto group = div().cls("ph-left");
  if (options_.showBack) {
    group.add(button()
                  .cls("icon-button")
                  .attr("aria-label", "Back")
                  .onClick([this] {
                    // A screen's onBack replaces the router's step back; the two do not both run.
                    if (options_.onBack) {
                      options_.onBack();
                    } else {
                      router().back();
                    }
                  })
                  .add(icon(Icon::ChevronLeft, 22)));
  }
  if (options_.showLogo) group.add(img("/logo.png").cls("ph-logo").attr("alt", "Kestrova"));
  if (!options_.titleImage.empty()) {
    group.add(img(options_.titleImage).cls("ph-title-image").attr("alt", ""));
  }
  auto titles = div().cls("ph-titles");
  if (!options_.title.empty()) titles.add(h1().cls("ph-title").text(options_.title));
  if (!options_.subtitle.empty()) titles.add(p().cls("ph-subtitle").text(options_.subtitle));
  // The titles block is added even when title and subtitle are both empty, so the group keeps the
  // same last child.
  return std::move(group).add(std::move(titles));
}

Element PageHeader::rightGroup() {
  const auto& user = app_.session.user();
  bool dark = app_.theme.isDarkMode();
  auto group = div().cls("ph-right");
  // Passed without a move, because options_ has to supply the control again at the next render.
  group.add(options_.rightComponent);
  // The student's own items need a student; signed out only the theme
  // switch remains.
  if (user && options_.showStreak) {
    // The streak shows as at least 1: a missing, zero or negative count becomes 1, while 5 stays
    // 5.
    auto streak = user->streak_count.value_or(0);
    group.add(
        div()
            .cls("ph-streak")
            .attr("title", "Day streak")
            .add(icon(Icon::Flame, 18), span().text(std::to_string(streak > 0 ? streak : 1))));
  }
  // Icon and wording name the mode a press switches to, not the present one: a sun while dark, a
  // moon while light.
  group.add(button()
                .cls("icon-button")
                .attr("title", dark ? "Switch to Light Mode" : "Switch to Dark Mode")
                .attr("aria-label", dark ? "Switch to Light Mode" : "Switch to Dark Mode")
                .onClick([this] { app_.theme.toggleTheme(); })
                .add(icon(dark ? Icon::Sun : Icon::Moon, 19)));
  if (user && options_.showNotification) group.add(bell());
  if (user && options_.showProfile) {
    group.add(profileButton(
        {.picture = user->profileImage.value_or(""), .name = user->name.value_or(""), .size = 36},
        [this] { router().navigate("/profile"); }));
  }
  return group;
}

Element PageHeader::bell() {
  // The badge text, not the count, decides what shows: an empty text leaves out the badge and the
  // "unread" part of the button's name.
  auto badge = unreadBadgeText(app_.notifications.unreadCount());
  bool open = panelOpen_();
  return div()
      .cls("ph-bell-wrap")
      .add(open ? div()
                      .cls("ph-outside")
                      .on("pointerdown", [this](const Event&) { panelOpen_.set(false); })
                : nothing(),
           button()
               .cls("icon-button")
               // The badge's number is part of the name, as it is of what shows.
               .attr("aria-label",
                     badge.empty() ? "Notifications" : "Notifications, " + badge + " unread")
               .attr("aria-expanded", open ? "true" : "false")
               .onClick([this] { togglePanel(); })
               .add(icon(Icon::Bell, 19),
                    badge.empty() ? nothing() : span().cls("badge").text(badge)),
           open ? recentPanel() : nothing());
}

Element PageHeader::recentPanel() {
  auto panel =
      div().cls("ph-panel").attr("role", "dialog").attr("aria-label", "Recent Notifications");
  panel.add(div().cls("ph-panel-title").text("Recent Notifications"));
  const auto& recent = recent_;
  // The list is also empty until the first load has finished, so this text shows during that load
  // too.
  if (recent.empty()) {
    panel.add(div().cls("ph-empty").text("No recent notifications"));
  }
  for (const auto& n : recent) {
    panel.add(div().key(n.id).cls("ph-note").add(
        div().cls("ph-note-title").text(n.title.value_or("")),
        div().cls("ph-note-message").text(n.message.value_or(""))));
  }
  panel.add(button().cls("ph-view-all").text("View All Notifications").onClick([this] {
    panelOpen_.set(false);
    router().navigate("/notifications");
  }));
  return panel;
}

void PageHeader::togglePanel() {
  // The new state is worked out once and serves both the field and the check below, so closing the
  // panel starts no query. Signed out, the panel would open without loading anything.
  bool open = !panelOpen_.peek();
  panelOpen_.set(open);
  const auto& user = app_.session.user.peek();
  if (open && user) spawn(loadRecent(user->id));
}

// The id is taken by value so that it lives in the coroutine's own frame and does not depend on
// the session's user staying as it was.
Task<void> PageHeader::loadRecent(std::string studentId) {
  // Takes the rows addressed to this student together with those that have no user_id, newest
  // first and three at most.
  auto rows = co_await app_.backend.from("notifications")
                  .select("*")
                  .or_("user_id.eq." + studentId + ",user_id.is.null")
                  .order("created_at", kNewestFirst)
                  .limit(3)
                  .as<std::vector<Notification>>();
  // A failed load keeps what the list showed.
  if (!rows) co_return;
  // A successful load replaces the whole list, even with an empty one. The rows are stored before
  // invalidate, so the redraw reads the new ones; if two loads overlap, the one that finishes last
  // decides.
  recent_ = std::move(rows).value();
  invalidate();
}

}  // namespace kestrova
