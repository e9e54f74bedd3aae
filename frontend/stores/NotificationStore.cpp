/*
 * Keeps one student's unread count and read marks in step with the backend. Every trigger, whether
 * a change event, a rejoined channel, a new mark or a changed course set, ends in the same full
 * recount, so the count is never adjusted by increments. Recounts from channels run in the store's
 * own scope, which is what lets a sign-out cancel them before the fields are cleared.
 */
#include "frontend/stores/NotificationStore.h"

#include <cstdio>
#include <random>

#include "frontend/backend/Rejoined.h"

namespace kestrova {

NotificationStore::NotificationStore(BackendClient& backend) : backend_(backend) {}

NotificationStore::~NotificationStore() {
  if (followed_) followed_->close();
}

// Both reads must succeed before either field is touched, so the count and the marks always come
// from the same pass. The arguments are taken by value because the coroutine still needs them
// after its awaits.
Task<void> NotificationStore::fetchUnreadCount(std::string userId, CourseIdSet courses) {
  auto notifications = co_await backend_.from("notifications")
                           .select("id, course_id, user_id, type")
                           .as<std::vector<Notification>>();
  if (!notifications) {
    std::fprintf(stderr, "Failed to fetch unread count %s\n",
                 notifications.error().message.c_str());
    co_return;
  }
  auto reads = co_await backend_.from("notification_reads")
                   .select("notification_id")
                   .eq("user_id", userId)
                   .as<std::vector<NotificationRead>>();
  if (!reads) {
    std::fprintf(stderr, "Failed to fetch unread count %s\n", reads.error().message.c_str());
    co_return;
  }
  // Marks this program stored meanwhile count too: a read that began before
  // them must not undo them on screen.
  auto read = readIds.peek();
  for (const auto& mark : reads.value()) {
    if (mark.notification_id) read.insert(*mark.notification_id);
  }
  // With notifications a, b and c, a mark on a, and c meant for other students, only b counts and
  // the result is 1.
  int unread = 0;
  for (const auto& notification : notifications.value()) {
    if (!read.contains(notification.id) && isForStudent(notification, userId, courses)) ++unread;
  }
  readIds.set(std::move(read));
  unreadCount.set(unread);
}

Task<Result<void>> NotificationStore::markRead(std::string userId, std::vector<std::string> ids,
                                               CourseIdSet courses) {
  Json marks = Json::array();
  for (const auto& id : ids) marks.push_back(Json{{"user_id", userId}, {"notification_id", id}});
  // The student and notification together identify a mark, and a pair already stored is skipped
  // instead of failing the whole request.
  const UpsertOptions keepStored{.onConflict = "user_id,notification_id", .ignoreDuplicates = true};
  auto written = co_await backend_.from("notification_reads").upsert(std::move(marks), keepStored);
  if (!written) co_return written.error();
  // Read after the request has finished, so marks added by others while it was under way are kept.
  // A recount that fails afterwards does not change the answer: the marks are stored, so the
  // result is still Ok.
  auto read = readIds.peek();
  read.insert(ids.begin(), ids.end());
  readIds.set(std::move(read));
  co_await fetchUnreadCount(std::move(userId), std::move(courses));
  co_return Ok{};
}

std::function<void()> NotificationStore::subscribeToUnreadCount(std::string userId,
                                                                CourseIdSet courses) {
  // The random suffix gives two subscriptions for the same student different channel names.
  auto channel = backend_.channel("unread_count_" + userId + "_" + randomChannelSuffix());
  auto recount = [this, userId, courses](const RealtimeChange&) {
    recounts_.spawn(fetchUnreadCount(userId, courses));
  };
  channel->on({.event = "*", .schema = "public", .table = "notifications", .filter = ""}, recount)
      .on({.event = "*",
           .schema = "public",
           .table = "notification_reads",
           .filter = "user_id=eq." + userId},
          recount)
      .subscribe(onRejoined(
          [this, userId, courses] { recounts_.spawn(fetchUnreadCount(userId, courses)); }));
  // The returned operation uses the store, so it must not be called after the store is gone.
  return [this, channel] { backend_.removeChannel(channel); };
}

void NotificationStore::keepCurrent(std::string userId, CourseIdSet courses) {
  if (followed_ && followed_->userId == userId && followed_->courses == courses) return;
  if (followed_) followed_->close();
  auto close = subscribeToUnreadCount(userId, courses);
  followed_ = Followed{userId, courses, std::move(close)};
  // The channel recounts only on changes and rejoins, so the first count is started here.
  recounts_.spawn(fetchUnreadCount(std::move(userId), std::move(courses)));
}

void NotificationStore::reset() {
  if (followed_) {
    followed_->close();
    // Without this, keepCurrent would take the same student signing in again for one it already
    // follows and open no channel.
    followed_.reset();
  }
  // A recount still under way belongs to the student who left.
  recounts_.cancelAll();
  unreadCount.set(0);
  readIds.set({});
}

std::string randomChannelSuffix() {
  // One engine serves the whole run and is seeded once.
  static std::mt19937_64 engine{std::random_device{}()};
  double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  // Each round takes one base-36 digit off the front of the fraction: 0.5 * 36 is 18, which gives
  // "i" and leaves 0, so the suffix ends after one character. A fraction of exactly 0 gives an
  // empty suffix.
  while (suffix.size() < 7 && fraction > 0) {
    fraction *= 36;
    int digit = static_cast<int>(fraction);
    suffix += kDigits[digit];
    fraction -= digit;
  }
  return suffix;
}

std::string unreadBadgeText(int count) {
  // 0 and below give no text, 99 gives "99" and 100 gives "99+".
  if (count <= 0) return {};
  return count > 99 ? "99+" : std::to_string(count);
}

}  // namespace kestrova
