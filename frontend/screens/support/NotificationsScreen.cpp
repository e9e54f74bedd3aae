/*
 * Lists the notifications meant for the student and keeps them current. A Watch runs follow(),
 * which compares the student and their course ids with the pair last loaded; a difference cancels
 * the running load, starts another and reopens the realtime channel. A load replaces entries_,
 * live inserts go to its front, and card actions come back by id because positions shift while
 * requests are pending. A card counts as read by its own flag or by the store's readIds. entries_
 * is a plain vector, so code that changes it has to call invalidate() to get it drawn.
 */
#include "frontend/screens/support/NotificationsScreen.h"

#include <cstdio>
#include <unordered_set>

#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/support/NotificationTargets.h"
#include "frontend/screens/support/TimeText.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr OrderOptions kNewestFirst{.ascending = false};

struct CardStyle {
  const char* accent;  // a class naming the accent colour
  Icon icon;
};

CardStyle cardStyle(const std::string& kind) {
  if (kind == "offer") return {"accent-orange", Icon::Gift};
  if (kind == "course_update") return {"accent-indigo", Icon::RefreshCw};
  if (kind == "live_class") return {"accent-rose", Icon::Video};
  if (kind == "chat_reply") return {"accent-purple", Icon::MessageCircle};
  if (kind == "success") return {"accent-emerald", Icon::CircleCheck};
  return {"accent-sky", Icon::Info};
}

// Everything one card shows, so a card is built again only when it changed.
struct CardView {
  // The time is held as finished text, so a card whose age still reads the same compares equal and
  // is left alone.
  std::string id, kind, title, message, time, imageUrl, code, chip;
  bool read = false;
  NotificationCardActions* actions = nullptr;
  bool operator==(const CardView&) const = default;
};

// %g drops trailing zeros: 20.0 becomes "20" and 12.5 becomes "12.5".
std::string discountText(double percentage) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", percentage);
  return text;
}

Element card(const CardView& v) {
  auto style = cardStyle(v.kind);
  // The handlers below copy the pointer and the id, because they run long after the view passed in
  // here may be gone.
  auto* actions = v.actions;
  auto body = div().cls("nc-body").add(
      div().cls("nc-head").add(
          div().cls("nc-tile").add(icon(style.icon, 20)),
          div()
              .cls("nc-titles")
              .add(button()
                       .cls("nc-title")
                       .onClick([actions, id = v.id] { actions->open(id); })
                       .text(v.title),
                   span().cls("nc-time").text(v.time)),
          v.read ? nothing()
                 : span().cls("nc-dot").attr("role", "img").attr("aria-label", "Unread")),
      p().cls("nc-message").text(v.message),
      v.imageUrl.empty()
          ? nothing()
          : img(v.imageUrl)
                .cls("nc-image")
                .attr("alt", "")
                .on("error", [actions, id = v.id](const Event&) { actions->pictureFailed(id); }),
      v.chip.empty() ? nothing()
                     : button()
                           .cls("nc-chip")
                           .onClick([actions, code = v.code] { actions->copyCode(code); })
                           .text(v.chip),
      v.read ? nothing()
             : button()
                   .cls("nc-mark")
                   .onClick([actions, id = v.id] { actions->markRead(id); })
                   .add(icon(Icon::Check, 16), span().text("Mark as read")));
  return el("article")
      .cls("nc-card")
      .cls(style.accent)
      .cls("read", v.read)
      .onClick([actions, id = v.id] { actions->open(id); })
      .add(div().cls("nc-bar"), std::move(body));
}

}  // namespace

NotificationsScreen::NotificationsScreen(AppContext app) : app_(app) {}

void NotificationsScreen::mounted() {
  // The first load comes from this watch; nothing else in mounted() starts one.
  watch_ = std::make_unique<Watch>([this] { follow(); });
  reconnected_ = app_.connectivity.onReconnected([this] {
    // Student and courses are usually the same after a reconnect, so without this reset follow()
    // would return at its comparison and load nothing.
    loadedFor_.reset();
    follow();
  });
}

void NotificationsScreen::unmounted() {
  // The watch and the reconnect subscription go first, so that neither can run follow() and open a
  // new channel after this one is removed.
  watch_.reset();
  reconnected_.reset();
  if (channel_) app_.backend.removeChannel(channel_);
}

// Loads again, and listens again, whenever the student or the student's
// course list is another than the one the list was loaded for.
void NotificationsScreen::follow() {
  const auto& user = app_.session.user();
  // Called for the tracked read alone. enrolledCourseIds() peeks, so without this line the watch
  // would not run again when the course list changes.
  app_.courses.myCourses();
  if (!user) return;
  auto wanted = std::make_pair(user->id, enrolledCourseIds(app_.courses));
  // An empty loadedFor_ equals no pair, so the first run and the run after a reconnect both go on
  // to load.
  if (loadedFor_ == wanted) return;
  loadedFor_ = wanted;
  // A slower load for the previous student or course set would otherwise finish late and overwrite
  // the newer list.
  loads_.cancelAll();
  loads_.spawn(load(wanted.first, wanted.second));
  listen();
}

// The parameters are taken by value because the coroutine goes on after follow() has returned and
// its locals are gone. Both queries must succeed before entries_ is touched, so a failure leaves
// the earlier list in place.
Task<void> NotificationsScreen::load(std::string studentId, CourseIdSet courses) {
  loading_.set(true);
  auto rows = co_await app_.backend.from("notifications")
                  .select("*, offers(code, discount_percentage)")
                  .order("created_at", kNewestFirst)
                  .as<std::vector<Notification>>();
  if (!rows) {
    std::fprintf(stderr, "Error loading notifications: %s\n", rows.error().message.c_str());
    loading_.set(false);
    co_return;
  }
  auto reads = co_await app_.backend.from("notification_reads")
                   .select("notification_id")
                   .eq("user_id", studentId)
                   .as<std::vector<NotificationRead>>();
  if (!reads) {
    std::fprintf(stderr, "Error loading notifications: %s\n", reads.error().message.c_str());
    loading_.set(false);
    co_return;
  }
  std::unordered_set<std::string> read;
  for (const auto& mark : reads.value()) {
    if (mark.notification_id) read.insert(*mark.notification_id);
  }
  entries_.clear();
  for (auto& row : rows.value()) {
    // The query names no student, so this test decides which rows belong in the list.
    if (!isForStudent(row, studentId, courses)) continue;
    // Looked up before the row is moved: inside the braces the move would come first and leave
    // row.id unusable for the lookup.
    const bool marked = read.contains(row.id);
    entries_.push_back({std::move(row), marked});
  }
  invalidate();
  // Spawned on the component and not in loads_, so a later cancelAll() does not stop the count.
  spawn(app_.notifications.fetchUnreadCount(studentId, courses));
  loading_.set(false);
}

void NotificationsScreen::listen() {
  // follow() can come here many times, and the channel name stays the same, so the previous
  // channel is removed before a new one is made.
  if (channel_) app_.backend.removeChannel(channel_);
  channel_ = app_.backend.channel("public:notifications:screen");
  channel_
      ->on({.event = "INSERT", .schema = "public", .table = "notifications", .filter = ""},
           [this](const RealtimeChange& change) { arrived(change); })
      .subscribe();
}

void NotificationsScreen::arrived(const RealtimeChange& change) {
  const auto& user = app_.session.user.peek();
  if (!user) return;
  // The decoder takes text, so the row is written out as JSON again. A row that does not decode or
  // has no id is dropped.
  std::string body = change.newRow.dump();
  auto row = decodeAnswer<Notification>(body);
  if (!row || row.value().id.empty()) return;
  if (!isForStudentLive(row.value(), user->id, enrolledCourseIds(app_.courses))) return;
  // The same insert can come twice (a channel joined again): list it once.
  if (find(row.value().id)) return;
  // A fresh insert is taken as the newest and put in front, which keeps the order the load asked
  // for without sorting.
  entries_.insert(entries_.begin(), Entry{std::move(row).value(), false});
  invalidate();
}

// The pointer goes stale as soon as entries_ is reloaded, cleared or inserted into, so don't hold
// it across a co_await.
NotificationsScreen::Entry* NotificationsScreen::find(const std::string& id) {
  for (auto& entry : entries_) {
    if (entry.row.id == id) return &entry;
  }
  return nullptr;
}

// True means that this call did the marking. An entry that is gone or already read gives false
// without a request.
Task<bool> NotificationsScreen::markReadAndWait(std::string id) {
  const auto& user = app_.session.user.peek();
  auto* entry = find(id);
  if (!user || !entry || isRead(*entry, app_.notifications.readIds.peek())) co_return false;
  // Copied before the wait, since the session's user may change while the request is pending.
  std::string studentId = user->id;
  std::vector<std::string> ids{id};
  auto marked = co_await app_.notifications.markRead(studentId, std::move(ids),
                                                     enrolledCourseIds(app_.courses));
  // A failed mark leaves the card unread and says nothing.
  if (!marked) co_return false;
  // Looked up again because the list may have been cleared or reloaded during the wait.
  if (auto* stillListed = find(id)) {
    stillListed->read = true;
    invalidate();
  }
  co_return true;
}

bool NotificationsScreen::isRead(const Entry& entry, const std::set<std::string>& readIds) {
  return entry.read || readIds.contains(entry.row.id);
}

void NotificationsScreen::markRead(const std::string& id) {
  // The lambda captures nothing and gets self and id as parameters. Parameters are kept in the
  // coroutine frame, while captures would die with the temporary lambda at the first suspension.
  spawn([](NotificationsScreen* self, std::string id) -> Task<void> {
    co_await self->markReadAndWait(std::move(id));
  }(this, id));
}

Task<void> NotificationsScreen::openEntry(std::string id) {
  // The answer is ignored, so a card that was already read, or whose mark failed, still opens.
  // Navigation waits for the request to finish.
  co_await markReadAndWait(id);
  auto* entry = find(id);
  // If the card was cleared during the wait, nothing opens.
  if (!entry) co_return;
  if (auto target = screenDestination(entry->row, app_.courses)) {
    router().navigate(target->path, target->state);
  }
}

void NotificationsScreen::open(const std::string& id) {
  spawn(openEntry(id));
}

void NotificationsScreen::pictureFailed(const std::string& id) {
  // Ids are not taken out again, so a picture that failed once stays hidden through later reloads
  // while this screen exists.
  failedPictures_.insert(id);
  invalidate();
}

void NotificationsScreen::copyCode(const std::string& code) {
  spawn([](NotificationsScreen* self, std::string code) -> Task<void> {
    const bool copied = co_await self->ui().copyToClipboard(code);
    if (copied) co_await self->ui().alert("Coupon code copied to clipboard!");
  }(this, code));
}

void NotificationsScreen::markAllRead() {
  const auto& user = app_.session.user.peek();
  if (!user) return;
  std::vector<std::string> ids;
  for (auto& entry : entries_) {
    // Skipping read entries keeps the request to what is new: with five cards of which three are
    // read, two ids are sent, and with none left no request is made.
    if (isRead(entry, app_.notifications.readIds.peek())) continue;
    entry.read = true;
    ids.push_back(entry.row.id);
  }
  if (ids.empty()) return;
  invalidate();
  // One request for all, its answer not awaited: the cards stay read and the
  // count follows through the store.
  spawn([](NotificationStore& store, std::string studentId, std::vector<std::string> ids,
           CourseIdSet courses) -> Task<void> {
    auto marked = co_await store.markRead(std::move(studentId), std::move(ids), std::move(courses));
    if (!marked)
      std::fprintf(stderr, "Error marking all read: %s\n", marked.error().message.c_str());
  }(app_.notifications, user->id, std::move(ids), enrolledCourseIds(app_.courses)));
}

Element NotificationsScreen::headerBar() {
  return el("header")
      .cls("nc-header")
      .add(button()
               .cls("icon-button")
               .attr("aria-label", "Back")
               .onClick([this] { router().back(); })
               .add(icon(Icon::ChevronLeft, 22)),
           h1().cls("nc-heading").text("Notifications"),
           div()
               .cls("nc-actions")
               .add(button()
                        .cls("nc-clear")
                        .onClick([this] {
                          // Empties the list on screen without telling the backend. loadedFor_ is
                          // kept, so the rows come back with the next load, for instance after a
                          // reconnect or a change of courses.
                          entries_.clear();
                          invalidate();
                        })
                        .add(icon(Icon::Trash2, 16), span().text("Clear all")),
                    button()
                        .cls("nc-mark-all")
                        .onClick([this] { markAllRead(); })
                        .add(icon(Icon::CheckCheck, 16), span().text("Mark all read"))));
}

Element NotificationsScreen::cards() {
  if (loading_())
    return div()
        .cls("nc-loading")
        .add(div().cls("spinner").attr("role", "status").attr("aria-label", "Loading"));
  if (entries_.empty()) {
    return div()
        .cls("nc-empty")
        .add(div().cls("nc-empty-icon").add(icon(Icon::Bell, 40)), h2().text("No Notifications"),
             p().text("You're all caught up! Check back later for updates."));
  }
  // Taken once, so that all cards of one drawing measure their age from the same moment.
  auto now = format::nowInstant();
  // A tracked read, unlike the peeks in the handlers: the cards are drawn again when the store
  // learns of a mark made elsewhere.
  const auto& readIds = app_.notifications.readIds();
  auto grid = div().cls("nc-grid");
  for (const auto& entry : entries_) {
    const auto& n = entry.row;
    CardView view{.id = n.id,
                  .kind = n.kind(),
                  .title = n.title.value_or(""),
                  .message = n.message.value_or(""),
                  .time = {},
                  .imageUrl = failedPictures_.contains(n.id) ? "" : n.image_url.value_or(""),
                  .code = {},
                  .chip = {},
                  .read = isRead(entry, readIds),
                  .actions = this};
    if (n.created_at) {
      if (auto created = format::parseInstant(*n.created_at))
        view.time = relativeTime(*created, now);
    }
    // For a code ABC at 20 percent the chip reads "Code: ABC • 20% OFF (Click to copy)", while the
    // button copies just ABC. A missing percentage is shown as 0.
    if (n.offers && n.offers->code) {
      view.code = *n.offers->code;
      view.chip = "Code: " + view.code + " • " +
                  discountText(n.offers->discount_percentage.value_or(0)) + "% OFF (Click to copy)";
    }
    grid.add(lazy(card, std::move(view)).key(n.id));
  }
  return grid;
}

Element NotificationsScreen::render() {
  return div().cls("notifications-screen").add(headerBar(), cards());
}

}  // namespace kestrova
