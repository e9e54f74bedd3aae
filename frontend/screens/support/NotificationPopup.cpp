/*
 * Shows a newly inserted notification as a modal card, one at a time. mounted() opens a realtime
 * channel and a watch on the course list; arrived() drops rows that do not concern the student and
 * keeps the accepted one in shown_, which render() draws. close() empties shown_ and starts
 * markRead(), while the action button empties it and navigates. studentId_, set once a user is
 * found, is what the filtering and the store calls rely on.
 */
#include "frontend/screens/support/NotificationPopup.h"

#include <cstdio>

#include "frontend/runtime/Router.h"
#include "frontend/screens/support/NotificationTargets.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

struct PopupStyle {
  Icon icon;
  const char* tile;    // a class naming the tile's colour
  const char* button;  // and the button's
  const char* title;
  const char* action;
};

// Any kind not listed falls through to the last style. The pointers are to string literals, so a
// PopupStyle can be copied and kept freely.
PopupStyle popupStyle(const Notification& n) {
  auto kind = n.kind();
  if (kind == "general") return {Icon::Megaphone, "tone-blue", "tone-blue", "Announcement", "Okay"};
  if (kind == "offer") return {Icon::Tag, "tone-emerald", "tone-emerald", "Special Offer", "Claim"};
  if (kind == "course_update") {
    return {n.is_live ? Icon::Video : Icon::BookOpen, "tone-indigo", "tone-indigo", "Course Update",
            "View"};
  }
  if (kind == "live_class") return {Icon::Video, "tone-red", "tone-red", "Live Class", "Join"};
  if (kind == "system") return {Icon::Info, "tone-orange", "tone-orange", "App Update", "Update"};
  if (kind == "user") return {Icon::User, "tone-purple", "tone-purple", "Personal Update", "View"};
  if (kind == "chat_reply") {
    return {Icon::MessageCircle, "tone-pink", "tone-pink", "Message from Support", "Read"};
  }
  if (kind == "success")
    return {Icon::CircleCheck, "tone-emerald", "tone-emerald", "Success", "Continue"};
  return {Icon::Mail, "tone-amber", "tone-lime", "New Notification", "Mark as Read"};
}

}  // namespace

NotificationPopupManager::NotificationPopupManager(AppContext app) : app_(app) {}

void NotificationPopupManager::mounted() {
  const auto& user = app_.session.user.peek();
  // Without a user neither watch nor channel is started, which is why unmounted() checks channel_.
  if (!user) return;
  // follow() and arrived() both use the id, so it is set before the watch and the channel that
  // call them.
  studentId_ = user->id;
  // An empty list is taken as not loaded, so a student without courses causes a load on each
  // mount.
  if (app_.courses.myCourses.peek().empty()) spawn(app_.courses.loadMyCourses(studentId_));
  courseWatch_ = std::make_unique<Watch>([this] { follow(); });
  channel_ = app_.backend.channel("public:notifications:modal");
  // The subscription names no filter; arrived() does the choosing.
  channel_
      ->on({.event = "INSERT", .schema = "public", .table = "notifications", .filter = ""},
           [this](const RealtimeChange& change) { arrived(change); })
      .subscribe();
}

void NotificationPopupManager::unmounted() {
  // The watch goes first, so that follow() cannot start the recount again after the store is
  // reset.
  courseWatch_.reset();
  if (channel_) app_.backend.removeChannel(channel_);
  app_.notifications.reset();
}

// The count follows the student's courses: each time the list is loaded
// anew with another set, the recount channel is opened again for it.
void NotificationPopupManager::follow() {
  // The value is not used: reading the list here ties the watch that runs follow() to it.
  app_.courses.myCourses();
  app_.notifications.keepCurrent(studentId_, enrolledCourseIds(app_.courses));
}

void NotificationPopupManager::arrived(const RealtimeChange& change) {
  std::string body = change.newRow.dump();
  auto row = decodeAnswer<Notification>(body);
  // A row that cannot be decoded, or has no id to mark as read later, is ignored.
  if (!row || row.value().id.empty()) return;
  auto& n = row.value();
  // A row without a user_id is addressed to no one in particular and passes on to the course
  // check.
  if (n.user_id && *n.user_id != studentId_) return;
  // The course set of this moment, not the one the channel was opened with.
  if (n.course_id && n.kind() != "offer" && n.kind() != "general" &&
      !enrolledCourseIds(app_.courses).contains(*n.course_id)) {
    // Offers and general notices never get here: they are shown even when they name a course the
    // student is not enrolled in.
    return;
  }
  // lastShownId_ is kept after closing, so a second delivery of the same row does not bring the
  // popup back.
  if (n.id == lastShownId_) return;
  std::fprintf(stderr, "Showing modal for realtime notification: %s\n", n.id.c_str());
  // The id is copied before `n` is moved from. A notification still on screen is replaced by the
  // new one.
  lastShownId_ = n.id;
  shown_ = std::move(n);
  invalidate();
}

void NotificationPopupManager::close() {
  if (!shown_) return;
  // Copied out first, since the reset destroys the notification that holds it.
  std::string id = shown_->id;
  shown_.reset();
  invalidate();
  spawn(markRead(std::move(id)));
}

// Takes the id by value, because the coroutine can still be running after close() has returned. A
// failure is only logged; the popup stays closed.
Task<void> NotificationPopupManager::markRead(std::string notificationId) {
  std::vector<std::string> ids{std::move(notificationId)};
  auto marked = co_await app_.notifications.markRead(studentId_, std::move(ids),
                                                     enrolledCourseIds(app_.courses));
  if (!marked) {
    std::fprintf(stderr, "Error marking modal notification as read on close %s\n",
                 marked.error().message.c_str());
  }
}

Element NotificationPopupManager::render() {
  // The empty slot is the same outer element that holds the card otherwise.
  if (!shown_) return div().cls("popup-slot");
  const auto& n = *shown_;
  auto style = popupStyle(n);
  // A missing or empty title falls back to the kind's own, such as "Special Offer" for an offer.
  std::string title = n.title && !n.title->empty() ? *n.title : style.title;
  return div()
      .cls("popup-slot")
      .add(
          div()
              .cls("popup-overlay")
              .add(
                  div()
                      .cls("popup-card")
                      .attr("role", "dialog")
                      .attr("aria-modal", "true")
                      .attr("aria-labelledby", "popup-title")
                      .add(
                          div()
                              .cls("popup-tile")
                              .cls(style.tile)
                              .add(icon(style.icon, 34),
                                   span().cls("popup-badge").attr("aria-hidden", "true").text("1")),
                          h2().attr("id", "popup-title").cls("popup-title").text(title),
                          p().cls("popup-message").text(n.message.value_or("")),
                          button()
                              .cls("popup-action")
                              .cls(style.button)
                              .onClick([this] {
                                // A second click can come before the redraw, when shown_ is
                                // already empty.
                                if (!shown_) return;
                                // Following the notification leaves it unread.
                                auto target = popupDestination(*shown_, app_.courses);
                                // The destination is worked out from *shown_, so the reset has to
                                // come after it.
                                shown_.reset();
                                invalidate();
                                router().navigate(target.path, target.state);
                              })
                              .text(style.action),
                          button().cls("popup-close").onClick([this] { close(); }).text("Close"))));
}

}  // namespace kestrova
