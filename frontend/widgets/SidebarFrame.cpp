/*
 * Draws the routed screen beside the sidebar, with the offer banner, sign-out question and offline
 * mark laid over them as state requires. The sidebar's width lives in the shared UI store, so one
 * number sets both the sidebar's width and the content's left margin, and dragging the handle only
 * writes to that store. Log Out goes through requestSignOut(), which either calls signOut() at
 * once or opens a dialog whose buttons call it.
 */
#include "frontend/widgets/SidebarFrame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/Navigation.h"
#include "frontend/widgets/OfferBanner.h"

namespace kestrova {

// Rounds to a whole pixel first and clamps afterwards: a start of 240 and a distance of 10.6 give
// 250.6, so 251 if the limits allow it. A result beyond a limit becomes that limit.
int draggedSidebarWidth(int startWidth, double distance) {
  auto width = static_cast<int>(std::lround(startWidth + distance));
  return std::clamp(width, UiStore::kMinSidebarWidth, UiStore::kMaxSidebarWidth);
}

SidebarFrame::SidebarFrame(AppContext app, Element screen)
    : app_(app), screen_(std::move(screen)) {}

void SidebarFrame::update(AppContext app, Element screen) {
  (void)app;  // the same shared objects for the program's whole life
  // Only the screen is replaced, so an open sign-out question, a drag in progress and the
  // failed-logo mark all survive a route change.
  screen_ = std::move(screen);
}

Element SidebarFrame::render() {
  const auto left = std::to_string(app_.ui.sidebarWidth()) + "px";
  // A copy, because render() can run again without an update() in between and must then find the
  // screen still in the member.
  Element screen = screen_;
  return div().cls("frame").add(
      sidebar(),
      el("main")
          .cls("frame-content")
          .style("margin-left", left)
          .add(div().cls("frame-inner").add(std::move(screen))),
      component<OfferBanner>(app_), askingSignOut_() ? signOutQuestion() : nothing(),
      app_.connectivity.offline() ? offlineIndicator() : nothing(), searchShortcut());
}

// Ctrl+K on every screen of the frame: the screen's own search field when it
// shows one, else the dashboard's search. The dashboard keeps its own.
Element SidebarFrame::searchShortcut() {
  if (router().current().path == "/dashboard") return nothing();
  return island("search-shortcut", nlohmann::json{{"fields", true}})
      .on("shortcut", [this](const Event&) {
        router().navigate("/dashboard", {{"openSearch", true}});
      });
}

Element SidebarFrame::offlineIndicator() {
  return div()
      .cls("offline-indicator")
      .attr("role", "status")
      .add(span().cls("offline-dot"), span().text("Offline — trying to reconnect"));
}

// The logo's error handler sets logoFailed_, which leaves the image out from then on and shows the
// name alone. Nothing sets the flag back, so a failed logo is not tried again while this frame
// lives.
Element SidebarFrame::sidebar() {
  bool dark = app_.theme.isDarkMode();
  return el("aside")
      .cls("sidebar")
      .style("width", std::to_string(app_.ui.sidebarWidth()) + "px")
      .add(div()
               .cls("sb-brand")
               .add(logoFailed_()
                        ? nothing()
                        : img("/logo.png")
                              .attr("alt", "")
                              .on("error", [this](const Event&) { logoFailed_.set(true); }),
                    span().cls("sb-brand-name").text("Kestrova")),
           navigation(),
           div()
               .cls("sb-bottom")
               .add(div().cls("sb-row").add(icon(Icon::Moon),
                                            span().cls("sb-item-label").text("Dark Mode"),
                                            button()
                                                .cls("switch")
                                                .cls("on", dark)
                                                .attr("role", "switch")
                                                .attr("aria-label", "Dark Mode")
                                                .attr("aria-checked", dark ? "true" : "false")
                                                .onClick([this] { app_.theme.toggleTheme(); })),
                    button()
                        .cls("sb-row sb-logout")
                        .onClick([this] { requestSignOut(); })
                        .add(icon(Icon::LogOut), span().cls("sb-item-label").text("Log Out"))),
           resizeHandle());
}

// Builds the group sections in one pass, starting a new section whenever the group name changes.
// Entries of a group must therefore stand together in kNavEntries: the order A, A, B gives two
// sections, while A, B, A would give A twice.
Element SidebarFrame::navigation() {
  const auto& path = router().current().path;
  auto nav = el("nav").cls("sb-nav");
  std::string_view group;
  Element section;
  for (const auto& entry : kNavEntries) {
    if (entry.group != group) {
      // An empty name means that no section has been started yet, so the first entry has nothing
      // to add here.
      if (!group.empty()) nav.add(std::move(section));
      group = entry.group;
      section = div().cls("sb-group").add(div().cls("sb-group-label").text(std::string(group)));
    }
    // Worked out once so that the highlight, aria-current, the icon variant and the dot cannot
    // disagree.
    bool active = isActiveEntry(entry, path);
    section.add(button()
                    .key(std::string(entry.name))
                    .cls("sb-item")
                    .cls("active", active)
                    .attr("aria-current", active ? "page" : "false")
                    .onClick([this, route = std::string(entry.route)] { router().navigate(route); })
                    .add(icon(entry.icon, 20, active),
                         span().cls("sb-item-label").text(std::string(entry.label)),
                         active ? span().cls("sb-dot") : nothing()));
  }
  // The loop adds a section only when the next one begins, so the last is still waiting here and
  // would otherwise be lost.
  nav.add(std::move(section));
  return nav;
}

// Each move is measured from where the drag began, not from the previous move, so rounding never
// adds up. Pressing at x 250 with a width of 240 and moving to x 270 gives 260; going back to x
// 265 gives 255, limits permitting.
Element SidebarFrame::resizeHandle() {
  return div()
      .cls("sb-handle")
      .attr("role", "separator")
      .attr("aria-orientation", "vertical")
      .attr("aria-label", "Resize sidebar")
      .on(
          "pointerdown",
          [this](const Event& e) {
            dragging_ = true;
            dragStartX_ = e.x;
            dragStartWidth_ = app_.ui.sidebarWidth.peek();
            // Set on the whole document because the pointer can leave the narrow handle during a
            // drag; the pointer-up handler must take it off again.
            ui().setDocumentClass("col-resizing", true);
          },
          /*preventDefault=*/true)
      .onPointerMove([this](const Event& e) {
        // Moves also arrive when nothing is pressed; without this check they would resize from a
        // stale start position.
        if (!dragging_) return;
        app_.ui.setSidebarWidth(draggedSidebarWidth(dragStartWidth_, e.x - dragStartX_));
      })
      .onPointerUp([this](const Event&) {
        if (!dragging_) return;
        dragging_ = false;
        ui().setDocumentClass("col-resizing", false);
      });
}

void SidebarFrame::requestSignOut() {
  // Without a download store, or with an empty one, there is nothing to ask about and sign-out
  // starts at once.
  if (app_.downloads && !app_.downloads->downloads.peek().empty()) {
    askingSignOut_.set(true);
    return;
  }
  signOut(false);
}

// Cancel only clears askingSignOut_, leaving session and downloads as they were. The other two
// buttons differ just in the flag they pass to signOut(), which closes the dialog itself.
Element SidebarFrame::signOutQuestion() {
  return div().cls("dl-veil").add(
      div()
          .cls("dl-dialog")
          .attr("role", "dialog")
          .attr("aria-modal", "true")
          .attr("aria-labelledby", "dl-signout-title")
          .add(h2().attr("id", "dl-signout-title").text("Keep your downloaded lessons?"),
               p().text("Lessons you downloaded stay on this computer for your next sign-in, "
                        "unless you delete them now."),
               div()
                   .cls("dl-dialog-actions")
                   .add(button()
                            .cls("dl-button")
                            .onClick([this] { askingSignOut_.set(false); })
                            .text("Cancel"),
                        button()
                            .cls("dl-button danger")
                            .onClick([this] { signOut(true); })
                            .text("Delete and log out"),
                        button()
                            .cls("dl-button primary")
                            .onClick([this] { signOut(false); })
                            .text("Keep and log out"))));
}

// The dialog is closed and any removal requested before the sign-out coroutine is spawned. Closing
// is harmless when no question was open.
void SidebarFrame::signOut(bool deleteDownloads) {
  askingSignOut_.set(false);
  if (deleteDownloads && app_.downloads) app_.downloads->removeAll();
  // The frame is passed as a parameter, not captured: a coroutine keeps its parameters, but
  // captures live in the lambda object, which is gone once this statement ends.
  spawn([](SidebarFrame& self) -> Task<void> {
    // Signing out always ends the session on this machine, even when the
    // service cannot be told.
    auto done = co_await self.app_.session.signOut();
    if (done) self.router().navigate("/login");
  }(*this));
}

}  // namespace kestrova
