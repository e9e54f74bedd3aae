/*
 * Draws the signed-in student's landing page and keeps it current while it is mounted. mounted()
 * opens a live-class channel, sets up two watches over the course store and starts openingLoad(),
 * which runs again on Retry and after each reconnect. The loads put their results in signals such
 * as live_ and streak_, or in the plain fields figures_ and notifications_, which need
 * invalidate() to be drawn. render() rebuilds the page from those and from the shared stores,
 * showing either the dashboard, the search results or the failure overlay. The course-dependent
 * subscriptions are replaced when the student's set of courses changes, and unmounted() takes down
 * the channels and watches.
 */
#include "frontend/screens/learning/DashboardScreen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "frontend/backend/Settings.h"
#include "frontend/format/Duration.h"
#include "frontend/format/LocalDate.h"
#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/WhenAll.h"
#include "frontend/screens/learning/AnalyticsRules.h"
#include "frontend/screens/learning/CertificateReads.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/UiStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/CourseCard.h"
#include "frontend/widgets/CourseRoute.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr OrderOptions kNewestFirst{.ascending = false};
constexpr OrderOptions kEarliestFirst{.ascending = true};
constexpr Loop::Duration kCarouselStep{4000};
constexpr Loop::Duration kMinimumOverlay{1000};
// Shown when one of the opening loads throws; a failure recorded by the course store brings its
// own text instead.
constexpr const char* kLoadFailed =
    "Failed to load dashboard data. Please check your internet connection.";

// The row stored in the users table carries the date with the count, because the next keepStreak()
// reads both to decide how the streak goes on.
Json streakWrite(int streak, const std::string& today) {
  return Json{{"streak_count", streak}, {"streak_last_date", today}};
}

// Changes only the count in the session's copy of the profile; the date goes to the database
// through streakWrite().
UserProfileUpdate streakUpdate(int streak) {
  UserProfileUpdate update;
  update.streak_count = Integer(streak);
  return update;
}

// The "*" event covers inserts, updates and deletes alike, so the handlers reload their list
// rather than work out what a single change meant.
PostgresChangesFilter changesOf(std::string table, std::string filter) {
  return PostgresChangesFilter{
      .event = "*", .schema = "public", .table = std::move(table), .filter = std::move(filter)};
}

// Limits bar widths to their track: 130 gives "100%" and -5 gives "0%". The percentages written as
// text beside the bars do not pass through here.
std::string cssPercent(int percent) {
  return std::to_string(std::clamp(percent, 0, 100)) + "%";
}

Element sectionHead(std::string title, Element action = Element()) {
  return div().cls("dash-section-head").add(h2().text(std::move(title)), std::move(action));
}

Element linkButton(std::string text, std::function<void()> go) {
  return button().cls("dash-link").text(std::move(text)).onClick(std::move(go));
}

// One decimal place, so 4.666 reads "4.7". snprintf ends the text within the 16 bytes, cutting off
// a longer number rather than writing past the buffer.
std::string ratingText(double rating) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", rating);
  return text;
}

// A picture address as a CSS url(): only web and own addresses, with every
// character that could end the value escaped.
std::string cssUrl(const std::string& address) {
  // An own address needs one leading slash and something after it. "//host/a.png" is turned down,
  // since a browser would read it as another host, and so is a lone "/". The scheme test is
  // case-sensitive.
  bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0 ||
             (address.size() > 1 && address[0] == '/' && address[1] != '/');
  if (!web) return "none";
  std::string out = "url(\"";
  // The bytes are read as unsigned so that c >> 4 stays within 0 to 15; a negative char would
  // index kHex out of range.
  for (unsigned char c : address) {
    // Control bytes and the space fall under 0x21, so a space becomes "%20" and "(" becomes "%28".
    // A percent sign passes unchanged, which keeps an address that is already encoded from being
    // encoded twice. Bytes above 0x7f pass as they are.
    if (c < 0x21 || c == '"' || c == '\\' || c == '(' || c == ')' || c == '\'' || c == 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\")";
}

// A course picture as a background over a plain tile with a book: a picture
// that cannot load (an outside service out of reach) leaves the tile, never a
// broken image. Without its own picture a course shows the stock one.
Element coursePicture(const Text& thumbnail) {
  // A missing and an empty address both fall back to the configured picture, which then goes
  // through cssUrl() under the same rules as any other.
  auto address =
      thumbnail && !thumbnail->empty() ? *thumbnail : Settings::current().CoursePlaceholderImageUrl;
  return div()
      .cls("dash-picture")
      .add(icon(Icon::BookOpen, 32),
           div().cls("dash-picture-image").style("background-image", cssUrl(address)));
}

}  // namespace

// openCourse_ is one callback kept for the screen's lifetime and handed to the course cards in
// both the search results and the featured grid. It holds this, so it must not outlive the screen.
DashboardScreen::DashboardScreen(AppContext app, Clock clock)
    : app_(app),
      clock_(std::move(clock)),
      openCourse_([this](const std::string& id) { openCourse(id); }) {}

// Signing out leaves the signed-in screens, so a dashboard serves one
// student from mounting to unmounting.
void DashboardScreen::mounted() {
  // Ctrl+K on a screen without a search field of its own leads here.
  const auto& state = router().current().state;
  // The order of the tests matters: contains() guards the const operator[], which may not be used
  // with an absent key. Anything but a boolean true leaves the overlay closed.
  if (state.is_object() && state.contains("openSearch") && state["openSearch"] == true) {
    overlayOpen_.set(true);
  }
  // The change itself is ignored; each one triggers a fresh read of the whole list, which also
  // sorts it again and compares it with the current time.
  liveChannel_ = app_.backend.channel("public:chapters");
  liveChannel_
      ->on(changesOf("chapters", "is_live=eq.true"),
           [this](const RealtimeChange&) { spawn(loadLive()); })
      .subscribe();
  // Both the user and the course list are read before the early return, so the watch depends on
  // both even when it first runs without a user.
  coursesWatch_ = std::make_unique<Watch>([this] {
    const auto& user = app_.session.user();
    const auto& mine = app_.courses.myCourses();
    if (!user) return;
    CourseIdSet ids;
    for (const auto& course : mine) ids.insert(course.id);
    // The null scope keeps whatever followCourses() reads from being added to what this watch
    // reruns for; only the two values read above should do that.
    ReadingScope effects(nullptr);
    followCourses(user->id, ids);
  });
  // Only the number of picks is passed on. featuredCarousel() works out the picks themselves at
  // each draw, and the timer and the wrap-around need no more than the count.
  picksWatch_ = std::make_unique<Watch>([this] {
    auto count = featuredPicks(app_.courses.courses(), app_.courses.myCourses()).size();
    ReadingScope effects(nullptr);
    followPicks(count);
  });
  // Starts after the watches exist, so the courses it brings in reach followCourses() and
  // followPicks().
  spawn(openingLoad());
  reconnected_ = app_.connectivity.onReconnected([this] {
    spawn(openingLoad());
    // The student's courses are the same after an outage, so the feed that
    // follows them would not be read again by itself.
    if (followed_) spawn(loadNotifications(followed_->first, followed_->second));
  });
}

// coursesWatch_ goes before the channels: were it still there, a change of courses could open a
// new notification channel after the old one was removed. The last two members are tested because
// they are set only once followCourses() has run, while mounted() opens liveChannel_ every time.
void DashboardScreen::unmounted() {
  coursesWatch_.reset();
  picksWatch_.reset();
  reconnected_.reset();
  app_.backend.removeChannel(liveChannel_);
  if (notificationChannel_) app_.backend.removeChannel(notificationChannel_);
  if (closeUnread_) closeUnread_();
}

// Moves the progress loads, the unread count and the notification feed over to a new student and
// course set. The old subscriptions are closed before their handles are overwritten, since there
// would be no way to close them afterwards.
void DashboardScreen::followCourses(const std::string& studentId, const CourseIdSet& courses) {
  auto following = std::make_pair(studentId, courses);
  // A reload that brings back the same courses stops here. Reporting {c1, c2} twice subscribes
  // once; a later {c1, c2, c3} replaces both subscriptions and reads the progress of all three
  // courses again.
  if (followed_ == following) return;
  // The pair is also what the reconnect handler uses to read the notifications again, so it has to
  // match the subscriptions opened below.
  followed_ = following;
  for (const auto& id : courses) spawn(app_.courses.loadProgress(id, studentId));

  if (closeUnread_) closeUnread_();
  spawn(app_.notifications.fetchUnreadCount(studentId, courses));
  closeUnread_ = app_.notifications.subscribeToUnreadCount(studentId, courses);

  // The channel name depends on the student alone, so a new course set uses the same name and the
  // earlier channel has to be removed first.
  if (notificationChannel_) app_.backend.removeChannel(notificationChannel_);
  notificationChannel_ = app_.backend.channel("dash_n_" + studentId);
  // The handler keeps its own copies of the id and the course set, as the set passed in is a local
  // of the watch callback and is gone by the time a change arrives.
  notificationChannel_
      ->on(changesOf("notifications", ""),
           [this, studentId, courses](const RealtimeChange&) {
             spawn(loadNotifications(studentId, courses));
           })
      .subscribe();
  // The channel reports only what changes from now on, so the present list needs a read of its
  // own.
  spawn(loadNotifications(studentId, courses));
}

// Keeps the carousel's index and timer in step with the number of picks. An index past the new end
// goes back to the start: index 4 with 3 picks left becomes 0.
void DashboardScreen::followPicks(std::size_t count) {
  pickCount_ = count;
  if (static_cast<std::size_t>(carousel_.peek()) >= count) carousel_.set(0);
  // A zero carouselTimer_ means that none is running. Going from 3 picks to 5 keeps the running
  // timer rather than adding a second one; dropping to one pick or none stops it.
  if (count > 1 && !carouselTimer_) {
    carouselTimer_ = every(kCarouselStep, [this] { stepCarousel(1); });
  } else if (count <= 1 && carouselTimer_) {
    cancelTimer(carouselTimer_);
    carouselTimer_ = 0;
  }
}

// Wraps in both directions. With 3 picks, stepping back from 0 gives (-1 % 3 + 3) % 3 = 2, and
// stepping on from 2 gives 0. Adding n is needed because % keeps the minus sign in C++.
void DashboardScreen::stepCarousel(int by) {
  // Without this test an empty list would divide by zero.
  if (pickCount_ == 0) return;
  auto n = static_cast<int>(pickCount_);
  carousel_.set(((carousel_.peek() + by) % n + n) % n);
}

// Looks the course up in the catalogue at the moment of the click, so the details screen gets the
// current record. An id that is no longer in the catalogue does nothing.
void DashboardScreen::openCourse(const std::string& courseId) {
  const auto& courses = app_.courses.courses.peek();
  auto course = std::find_if(courses.begin(), courses.end(),
                             [&](const CourseRecord& c) { return c.id == courseId; });
  if (course != courses.end()) openCourseDetails(router(), *course);
}

// ---- Loading -----------------------------------------------------------------

Task<void> DashboardScreen::openingLoad() {
  // Clearing the error first turns a failure overlay back into the spinner on a retry, and lets
  // render() draw the page again.
  error_.set(std::nullopt);
  loading_.set(true);
  // This reference is used only to build the list of work, before the first co_await. The id is
  // passed on from there, so a profile changed during the loads does not matter here.
  const auto& user = app_.session.user.peek();
  std::vector<Task<void>> work;
  if (user) work.push_back(app_.courses.loadMyCourses(user->id));
  work.push_back(app_.courses.loadPublishedCourses());
  work.push_back(loadLive());
  // Without a user only the catalogue, the live classes and the minimum wait are run.
  if (user) {
    work.push_back(loadFigures(user->id));
    work.push_back(keepStreak(user->id));
  }
  // The overlay stays at least this long, so it never flickers.
  work.push_back(sleepFor(kMinimumOverlay));
  // loadLive(), loadFigures() and keepStreak() deal with a failed answer themselves, so one of
  // those failing to read does not bring up the overlay.
  try {
    co_await whenAll(std::move(work));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error loading dashboard: %s\n", e.what());
    // loading_ stays true on both failure paths. loadingOverlay() draws nothing once it is false,
    // so resetting it here would leave a blank page without message or Retry button.
    error_.set(std::string(kLoadFailed));
    co_return;
  }
  // The course store records a failure in its own signal, so it has to be checked even when
  // nothing was thrown.
  if (auto failure = app_.courses.error.peek()) {
    error_.set(*failure);
    co_return;
  }
  loading_.set(false);
}

Task<void> DashboardScreen::loadLive() {
  // Each chapter arrives with the id, title and picture of its course embedded, which saves a
  // second query. Both flags must be set for a chapter to be listed.
  auto rows = co_await app_.backend.from("chapters")
                  .select("*, courses(id, title, thumbnail_url)")
                  .eq("is_live", true)
                  .eq("is_published", true)
                  .order("live_starts_at", kEarliestFirst)
                  .as<std::vector<Chapter>>();
  // A failed read empties the list, unlike loadNotifications(), which keeps the earlier one. The
  // clock is read after the answer arrives, so the time spent waiting counts.
  live_.set(rows ? upcomingLive(rows.value(), clock_()) : std::vector<LiveClass>());
}

// The id is taken by value so that the coroutine has its own copy while it is suspended;
// keepStreak() and loadNotifications() do the same.
Task<void> DashboardScreen::loadFigures(std::string studentId) {
  auto figures = co_await studentAnalytics(app_.backend, studentId);
  // A failed call reads as an empty record: every count 0, "0m" watched.
  figures_ = figures ? std::move(figures).value() : Analytics();
  // figures_ is a plain field, so assigning it does not cause a redraw by itself.
  invalidate();
}

// Reads the stored count and date, lets streakStep() decide which number to show and whether to
// store it, and shows the number before the write. A failed read leaves the displayed streak
// alone, and a failed write does not take the new number back.
Task<void> DashboardScreen::keepStreak(std::string studentId) {
  auto row = co_await app_.backend.from("users")
                 .select("streak_count, streak_last_date")
                 .eq("id", studentId)
                 .maybeSingle()
                 .as<std::optional<UserRow>>();
  if (!row) {
    std::fprintf(stderr, "Error updating streak in DB: %s\n", row.error().message.c_str());
    co_return;
  }
  // One reading of the clock serves both the decision and the stored date. Two readings on either
  // side of midnight UTC could count one day and store another.
  auto now = clock_();
  const auto& stored = row.value();
  // A student without a row is handled like one whose count and date are both empty.
  auto step = streakStep(now, stored ? stored->streak_last_date : std::nullopt,
                         stored ? stored->streak_count : std::nullopt);
  streak_.set(step.shown);
  // The profile is updated only when the number differs. The session user is also read by
  // coursesWatch_, so an update may rerun it; followCourses() then sees the same pair and returns.
  const auto& profile = app_.session.user.peek();
  if (profile && profile->streak_count != Integer(step.shown))
    app_.session.updateProfile(streakUpdate(step.shown));
  if (!step.write) co_return;
  auto written = co_await app_.backend.from("users")
                     .update(streakWrite(step.shown, utcDate(now)))
                     .eq("id", studentId);
  // Only a request that never got an answer is worth a line; the answer itself is not examined.
  if (!written && written.error().status == 0) {
    std::fprintf(stderr, "Error updating streak in DB: %s\n", written.error().message.c_str());
  }
}

Task<void> DashboardScreen::loadNotifications(std::string studentId, CourseIdSet courses) {
  // The query itself names no student or course; panelNotifications() picks the entries for this
  // panel using the id and the course set.
  auto rows = co_await app_.backend.from("notifications")
                  .select("*")
                  .order("created_at", kNewestFirst)
                  .as<std::vector<Notification>>();
  // A failed read keeps the list it had.
  if (!rows) co_return;
  notifications_ = panelNotifications(std::move(rows).value(), studentId, courses);
  invalidate();
}

// ---- Search ------------------------------------------------------------------

std::vector<const CourseRecord*> DashboardScreen::searchMatches() const {
  // The conversion to unsigned char is required, as tolower() is undefined for negative values. It
  // works byte by byte, so accented letters in UTF-8 are not matched across upper and lower case.
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  // An empty search is found in every title, so the whole catalogue matches. Callers therefore
  // have to test for empty text themselves, as the Enter key does.
  auto wanted = lower(search_());
  // The pointers lead into the store's course list and hold only until that list changes, so use
  // them at once and do not keep them in a handler.
  std::vector<const CourseRecord*> matches;
  for (const auto& course : app_.courses.courses()) {
    // The text may stand anywhere in the title: "ALG" finds "Linear Algebra". A course without a
    // title counts as having an empty one.
    if (lower(course.title.value_or("")).find(wanted) != std::string::npos)
      matches.push_back(&course);
  }
  return matches;
}

// Clearing the text matters as much as closing the overlay: the results view depends on search_
// alone and would otherwise stay.
void DashboardScreen::closeSearch() {
  overlayOpen_.set(false);
  search_.set(std::string());
  activeResult_.set(-1);
}

Element DashboardScreen::searchBox(const std::string& placeholder, bool inOverlay) {
  return div()
      .cls("dash-search-bar")
      .add(div()
               .cls("dash-search-field")
               .add(icon(Icon::Search, 18),
                    input("search")
                        .attr("placeholder", placeholder)
                        .attr("aria-label", placeholder)
                        .value(search_())
                        .onInput([this](const std::string& text) {
                          search_.set(text);
                          // The highlight is a position in the old list of matches, so new text
                          // sets it back to -1, meaning none.
                          activeResult_.set(-1);
                        })
                        .onKeyDown([this](const Event& e) {
                          // The matches are worked out afresh for each key, so the limits below
                          // fit the catalogue as it is now.
                          auto count = static_cast<int>(searchMatches().size());
                          if (e.key == "Escape") {
                            closeSearch();
                          } else if (e.key == "ArrowDown" && count > 0) {
                            // Starts from -1, so the first press highlights match 0. The highlight
                            // stops at the end instead of wrapping: with 3 matches it stays at 2.
                            activeResult_.set(std::min(activeResult_.peek() + 1, count - 1));
                          } else if (e.key == "ArrowUp" && count > 0) {
                            // With nothing highlighted this gives max(-2, 0) = 0, so the up arrow
                            // also lands on the first match.
                            activeResult_.set(std::max(activeResult_.peek() - 1, 0));
                          } else if (e.key == "Enter" && count > 0 && !search_.peek().empty()) {
                            // With nothing highlighted, max(-1, 0) opens the first match. The test
                            // for empty text keeps Enter in the blank overlay from opening the
                            // first course of the catalogue.
                            auto matches = searchMatches();
                            openCourse(
                                matches[static_cast<std::size_t>(std::max(activeResult_.peek(), 0))]
                                    ->id);
                          }
                        }),
                    island("focus-field", Json::object())),
           button().cls("dash-cancel").text("Cancel").onClick([this, inOverlay] {
             // In the results the overlay stays open; in the overlay both go.
             if (inOverlay) {
               closeSearch();
             } else {
               search_.set(std::string());
               activeResult_.set(-1);
             }
           }));
}

// The search field stays one element from the overlay to the results, so
// typing on while the view switches loses no key.
Element DashboardScreen::searchOverlay() {
  // The text decides which form is drawn. overlayOpen_ stays true while the student types, so
  // clearing the text from the results goes back to the overlay if it was opened there.
  bool searching = !search_().empty();
  if (!searching && !overlayOpen_()) return nothing();
  auto panel = div().cls("dash-search-panel").add(searchBox("Search courses...", !searching));
  if (!searching)
    panel.add(p().cls("dash-search-hint").text("Type to search the catalogue. Esc closes."));
  // The nesting is the same in both forms and only the class and attributes differ, which is what
  // lets the field survive the switch. Only the overlay is announced as a modal dialog.
  auto layer = div().add(std::move(panel));
  if (searching) return std::move(layer).cls("dash-results-bar");
  return std::move(layer)
      .cls("dash-search-overlay")
      .attr("role", "dialog")
      .attr("aria-modal", "true")
      .attr("aria-label", "Search courses");
}

Element DashboardScreen::searchResults() {
  auto matches = searchMatches();
  auto active = activeResult_();
  auto body = div()
                  .cls("dash-results")
                  .add(h2().cls("dash-results-title")
                           .text("Search Results (" + std::to_string(matches.size()) + ")"));
  if (matches.empty()) {
    return std::move(body).add(
        div()
            .cls("dash-no-results")
            .add(icon(Icon::BookOpen, 40), p().text("No courses found for \"" + search_() + "\"")));
  }
  auto grid = div().cls("dash-card-grid").attr("role", "list");
  const auto& mine = app_.courses.myCourses();
  for (std::size_t i = 0; i < matches.size(); ++i) {
    // Keyed by course id, because a course can change position with every letter typed. The
    // highlight goes by position instead and is compared with the index.
    grid.add(div()
                 .key(matches[i]->id)
                 .cls("dash-result")
                 .cls("active", static_cast<int>(i) == active)
                 .attr("role", "listitem")
                 .add(lazy(courseCard, courseCardItem(*matches[i], mine, clock_(), openCourse_))));
  }
  return std::move(body).add(std::move(grid));
}

// ---- Dashboard -----------------------------------------------------------------

Element DashboardScreen::shortcut() {
  return island("search-shortcut", Json::object()).on("shortcut", [this](const Event&) {
    overlayOpen_.set(true);
  });
}

// Hidden parts give way to nothing() instead of being left out, so searchOverlay() stays the third
// child in both views and its field is kept.
Element DashboardScreen::render() {
  // After a failed load only the overlay shows: nothing half-loaded below it.
  if (error_()) return div().cls("dash").add(loadingOverlay());
  const bool searching = !search_().empty();
  return div().cls("dash").add(
      shortcut(), searching ? nothing() : topBar(), searchOverlay(),
      searching ? searchResults() : nothing(),
      searching ? nothing() : div().cls("dash-layout").add(mainColumn(), rightPanel()),
      loadingOverlay());
}

Element DashboardScreen::loadingOverlay() {
  // This comes before the error test, so a failure is visible only while loading_ is still true,
  // as openingLoad() leaves it.
  if (!loading_()) return nothing();
  const auto& error = error_();
  auto overlay = div().cls("dash-overlay");
  if (!error) {
    return std::move(overlay)
        .attr("role", "status")
        .add(img("/icon.png").cls("dash-overlay-logo").attr("alt", "Kestrova"),
             div().cls("spinner"), p().text("Loading your content..."));
  }
  // An error with an empty text still counts as a failure and gets a general sentence. Retry only
  // has to start openingLoad(), which clears the error itself.
  return std::move(overlay)
      .attr("role", "alert")
      .add(div().cls("dash-overlay-error").add(icon(Icon::WifiOff, 48)),
           h2().text("Connection Error"),
           p().text(error->empty() ? "Unable to load data. Please check your internet connection."
                                   : *error),
           button().cls("btn-primary dash-retry").text("Retry").onClick([this] {
             spawn(openingLoad());
           }));
}

Element DashboardScreen::topBar() {
  const auto& user = app_.session.user();
  bool panelOpen = app_.ui.isRightPanelOpen();
  // An empty text means there is no badge; it decides both the visible mark and the wording of the
  // button's label.
  auto badge = unreadBadgeText(app_.notifications.unreadCount());
  auto bar =
      el("header")
          .cls("dash-top")
          .add(
              button()
                  .cls("dash-search-launch")
                  .attr("aria-keyshortcuts", "Control+K")
                  .onClick([this] { overlayOpen_.set(true); })
                  .add(
                      icon(Icon::Search, 18),
                      span().cls("dash-search-text").text("Search courses, resources, students..."),
                      span().cls("dash-kbd").text("Ctrl K")));
  // The toggle button reads the panel state again when clicked, rather than relying on the value
  // that was current when the bar was drawn.
  auto right =
      div()
          .cls("dash-top-right")
          .add(button()
                   .cls("icon-button")
                   .attr("aria-label", panelOpen ? "Hide side panel" : "Show side panel")
                   .attr("aria-expanded", panelOpen ? "true" : "false")
                   .onClick(
                       [this] { app_.ui.setIsRightPanelOpen(!app_.ui.isRightPanelOpen.peek()); })
                   .add(icon(panelOpen ? Icon::ChevronRight : Icon::ChevronLeft, 20)),
               div()
                   .cls("dash-streak")
                   .attr("title", "Day streak")
                   .add(icon(Icon::Flame, 18), span().text(std::to_string(streak_()))),
               button()
                   .cls("icon-button")
                   .attr("aria-label",
                         badge.empty() ? "Notifications" : "Notifications, " + badge + " unread")
                   .onClick([this] { router().navigate("/notifications"); })
                   .add(icon(Icon::Bell, 19),
                        badge.empty() ? nothing() : span().cls("badge").text(badge)));
  // The profile button needs a loaded user; a missing picture or name is passed on as empty text.
  if (user) {
    right.add(profileButton(
        {.picture = user->profileImage.value_or(""), .name = user->name.value_or(""), .size = 36},
        [this] { router().navigate("/profile"); }));
  }
  return std::move(bar).add(std::move(right));
}

Element DashboardScreen::mainColumn() {
  // Worked out once and handed to both cards, so the greeting and the overall card show the same
  // percentage.
  auto overall = overallProgress(app_.courses.myCourses(), app_.courses.progress());
  return el("main")
      .cls("dash-main")
      .add(greetingCard(overall), figureCards(), continueLearning(), overallCard(overall),
           categoryGrid(), featuredCourses());
}

Element DashboardScreen::greetingCard(const OverallProgress& overall) {
  const auto& user = app_.session.user();
  // The greeting follows the local hour, while the streak's stored date is in UTC, so the two can
  // turn over at different moments.
  auto hello = greeting(format::localHour(clock_())) + ", " +
               firstName(user ? user->name : std::nullopt) + " 👋";
  return el("section")
      .cls("dash-card dash-greeting")
      .add(div().add(h1().cls("dash-hello").text(hello),
                     p().cls("dash-muted").text("Let's continue your learning journey today.")),
           div()
               .cls("dash-greeting-progress")
               .add(div().cls("dash-muted").text("Overall Progress"),
                    div().cls("dash-greeting-percent").text(std::to_string(overall.percent) + "%"),
                    div()
                        .cls("pg-track dash-grow")
                        .add(div().cls("pg-fill").style("width", cssPercent(overall.percent)))));
}

Element DashboardScreen::figureCards() {
  // Stands in until loadFigures() has finished, so the cards show zeros at first. f may refer to
  // this local, so it must not be kept beyond this call.
  Analytics none;
  const Analytics& f = figures_ ? *figures_ : none;
  // The enrolled number comes from the course store and the other figures from the analytics
  // record, so they may arrive at different times.
  auto enrolled = app_.courses.myCourses().size();
  // Only exactly 100 counts as completed; a course at 99 does not.
  int completed =
      static_cast<int>(std::count_if(f.course_progress.begin(), f.course_progress.end(),
                                     [](const auto& e) { return e.completion_percentage == 100; }));
  // Each line in its figure's colour (indigo, emerald, amber, violet).
  auto card = [](std::string label, std::string value, std::string line, std::string_view colour) {
    return div()
        .cls("dash-card dash-figure")
        .add(div().cls("dash-muted dash-figure-label").text(std::move(label)),
             div().cls("dash-figure-value").text(std::move(value)),
             div().cls("dash-figure-line").cls(colour).text(std::move(line)));
  };
  return el("section")
      .cls("dash-figures")
      .attr("aria-label", "Figures")
      .add(card("Enrolled Courses", std::to_string(enrolled),
                "+" + std::to_string(std::min<std::size_t>(enrolled, 2)) + " this month", "indigo"),
           card("Completed", std::to_string(completed), "+1 this month", "emerald"),
           card("Certificates", std::to_string(certificatesEarned(f)), "View all", "amber"),
           card("Learning Hours", format::watchTimeText(static_cast<double>(f.total_watch_time)),
                "+" + format::watchTimeText(static_cast<double>(f.watch_time_this_week)) +
                    " this week",
                "violet"));
}

Element DashboardScreen::continueLearning() {
  const auto& mine = app_.courses.myCourses();
  // Besides hiding the section, this is what allows mine.front() below, which is undefined on an
  // empty list.
  if (mine.empty()) return nothing();
  const auto& progress = app_.courses.progress();
  // Builds a click handler holding the course as JSON from the time of drawing, so the click does
  // not depend on the store's list still being the same. openCourse() differs in looking the
  // course up when clicked.
  auto open = [this](const EnrolledCourse& course) {
    return [this, state = nlohmann::json{{"course", enrolledCourseJson(course)}}] {
      router().navigate("/coursedetails", state);
    };
  };
  const auto& first = mine.front();
  int percent = coursePercent(first, progress);
  // A course without a progress entry counts as 0 lessons done; at() would throw for it, hence the
  // count() first.
  auto done = progress.count(first.id) ? progress.at(first.id).size() : 0;
  auto big =
      div()
          .cls("dash-card dash-continue-main")
          .onClick(open(first))
          .add(div()
                   .cls("dash-continue-picture")
                   .add(coursePicture(first.thumbnail_url),
                        div()
                            .cls("dash-play")
                            .add(span().cls("dash-play-disc").add(icon(Icon::Play, 26))),
                        div()
                            .cls("dash-continue-progress")
                            .add(div()
                                     .cls("pg-track")
                                     .add(div().cls("pg-fill").style("width", cssPercent(percent))),
                                 span().text(std::to_string(percent) + "% complete"))),
               div()
                   .cls("dash-continue-body")
                   .add(h3().cls("dash-clamp").text(first.title.value_or("")),
                        p().cls("dash-muted")
                            .text(std::to_string(done) + " / " +
                                  std::to_string(first.chapters.size()) + " lessons completed"),
                        button()
                            .cls("btn-primary dash-resume")
                            .text("Resume Learning")
                            .onClick(open(first))));
  auto rows = div().cls("dash-continue-rows");
  // At most three rows follow the large card. With six courses, index 0 is the large card, 1 to 3
  // are rows, and the last two are reached through View All.
  for (std::size_t i = 1; i < mine.size() && i < 4; ++i) {
    const auto& course = mine[i];
    int p = coursePercent(course, progress);
    rows.add(
        button()
            .key(course.id)
            .cls("dash-card dash-continue-row")
            .onClick(open(course))
            .add(div().cls("dash-row-picture").add(coursePicture(course.thumbnail_url)),
                 div()
                     .cls("dash-row-body")
                     .add(div().cls("dash-row-title").text(course.title.value_or("")),
                          div()
                              .cls("dash-muted dash-small")
                              .text(p == 0 ? "Not started" : std::to_string(p) + "% complete"),
                          div()
                              .cls("dash-row-bar")
                              .add(div()
                                       .cls("pg-track")
                                       .add(div().cls("pg-fill").style("width", cssPercent(p))),
                                   span().cls("dash-small").text(std::to_string(p) + "%")))));
  }
  return el("section")
      .cls("dash-section")
      .add(sectionHead("Continue Learning",
                       linkButton("View All", [this] { router().navigate("/mycourses"); })),
           div().cls("dash-continue").add(std::move(big), std::move(rows)));
}

Element DashboardScreen::overallCard(const OverallProgress& overall) {
  const auto& mine = app_.courses.myCourses();
  // Hidden for a student without courses, whereas the greeting card shows its percentage either
  // way.
  if (mine.empty()) return nothing();
  return el("section")
      .cls("dash-card dash-overall")
      .add(div()
               .cls("dash-section-head")
               .add(h2().text("Overall Learning Progress"),
                    div().cls("dash-overall-percent").text(std::to_string(overall.percent) + "%")),
           p().cls("dash-muted")
               .add(text("You have completed "), el("strong").text(std::to_string(overall.done)),
                    text(" out of "), el("strong").text(std::to_string(overall.total)),
                    text(" chapters across all your "),
                    el("strong").text(std::to_string(mine.size())), text(" enrolled courses.")),
           div()
               .cls("pg-track")
               .add(div().cls("pg-fill").style("width", cssPercent(overall.percent))));
}

Element DashboardScreen::categoryGrid() {
  auto categories = dashboardCategories(app_.courses.courses());
  auto grid = div().cls("dash-categories");
  for (const auto& category : categories) {
    // The handler copies the name and the price flag, because the list of categories is a local
    // that is gone before anyone clicks.
    grid.add(button()
                 .key(category.key)
                 .cls("dash-category")
                 .style("--tile", category.colour)
                 .onClick([this, name = category.name, price = category.byPrice] {
                   nlohmann::json state;
                   // The flag picks the filter that the catalogue screen receives: price
                   // categories go under "priceFilter" and the rest under "subjectFilter".
                   state[price ? "priceFilter" : "subjectFilter"] = name;
                   router().navigate("/courses", std::move(state));
                 })
                 .add(div().cls("dash-category-icon").add(icon(category.icon, 22)),
                      div()
                          .cls("dash-category-text")
                          .add(div().cls("dash-category-name").text(category.name),
                               div()
                                   .cls("dash-muted dash-small")
                                   .text(std::to_string(category.count) + " Courses"))));
  }
  return el("section")
      .cls("dash-section")
      .add(sectionHead("Course Categories",
                       linkButton("View All", [this] { router().navigate("/courses"); })),
           std::move(grid));
}

Element DashboardScreen::featuredCourses() {
  const auto& courses = app_.courses.courses();
  const auto& mine = app_.courses.myCourses();
  auto grid = div().cls("dash-card-grid");
  int shown = 0;
  for (const auto& course : courses) {
    // Takes the first three featured courses in catalogue order, whether or not the student is
    // enrolled. The carousel has its own selection from featuredPicks(), so the two need not
    // agree.
    if (!course.is_featured) continue;
    grid.add(lazy(courseCard, courseCardItem(course, mine, clock_(), openCourse_)).key(course.id));
    if (++shown == 3) break;
  }
  if (shown == 0) return nothing();
  return el("section")
      .cls("dash-section")
      .add(sectionHead("Featured Courses",
                       linkButton("See All", [this] { router().navigate("/courses"); })),
           std::move(grid));
}

// ---- Right panel -------------------------------------------------------------------

Element DashboardScreen::rightPanel() {
  // Closing the panel only stops it from being drawn; the notification feed, the live channel and
  // the carousel timer carry on, so it is up to date when reopened.
  if (!app_.ui.isRightPanelOpen()) return nothing();
  return el("aside")
      .cls("dash-panel")
      .attr("aria-label", "Side panel")
      .add(liveClasses(), featuredCarousel(), notificationList());
}

Element DashboardScreen::liveClasses() {
  const auto& live = live_();
  if (live.empty()) return nothing();
  auto list = div().cls("dash-live-list");
  for (const auto& session : live) {
    // The course is copied into the handler because loadLive() may replace the list before the
    // click. Both button texts, "Join Live Class" and "View Course", lead to the same course
    // details.
    auto open = [this, course = session.course] {
      nlohmann::json state;
      state["course"] = course;
      router().navigate("/coursedetails", std::move(state));
    };
    list.add(div()
                 .key(session.chapterId)
                 .cls("dash-live")
                 .cls("on-air", session.live)
                 .onClick(open)
                 .add(div()
                          .cls("dash-live-state")
                          .add(session.live ? span().cls("dash-live-dot") : nothing(),
                               span()
                                   .cls(session.live ? "dash-live-now" : "dash-upcoming")
                                   .text(session.live ? "LIVE NOW" : "UPCOMING"),
                               span().cls("dash-muted dash-small").text(session.startsAt)),
                      div().cls("dash-live-title").text(session.title),
                      div().cls("dash-muted dash-small").text("Course: " + session.courseTitle),
                      button()
                          .cls(session.live ? "dash-join" : "dash-view")
                          .text(session.live ? "Join Live Class" : "View Course")
                          .onClick(open)));
  }
  return el("section")
      .cls("dash-panel-section")
      .add(div()
               .cls("dash-panel-head")
               .add(div().cls("dash-live-icon").add(icon(Icon::Video, 18)),
                    h2().text("Upcoming Live")),
           std::move(list));
}

Element DashboardScreen::featuredCarousel() {
  auto picks = featuredPicks(app_.courses.courses(), app_.courses.myCourses());
  if (picks.empty()) return nothing();
  // The index may briefly point past a list that has just become shorter: 4 with 3 picks shows
  // position 2. Negative values are raised to 0 before the cast, which would otherwise make them
  // huge.
  auto position =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(carousel_(), 0)), picks.size() - 1);
  const auto& pick = *picks[position];
  // Copies the id rather than the pointer, since the record may be replaced before the click;
  // openCourse() then finds it again.
  auto open = [this, id = pick.id] { openCourse(id); };
  // The course's own instructor name comes first unless it is empty, then the linked teacher's
  // name, then a plain word.
  auto instructor = pick.instructor_name && !pick.instructor_name->empty() ? *pick.instructor_name
                    : pick.teacher && pick.teacher->name                   ? *pick.teacher->name
                                                                           : "Instructor";
  // A missing price counts as 0, so such a course offers "Enroll" rather than "Buy Now".
  bool priced = pick.price.value_or(0) > 0;
  auto slide =
      div()
          .key(pick.id)
          .cls("dash-pick")
          .onClick(open)
          .add(coursePicture(pick.thumbnail_url), div().cls("dash-pick-shade"),
               span().cls("dash-pick-price").text(priceText(pick.price)),
               span().cls("dash-pick-tag").text("★ FEATURED"),
               div()
                   .cls("dash-pick-body")
                   .add(h3().cls("dash-clamp").text(pick.title.value_or("")),
                        div()
                            .cls("dash-pick-meta")
                            .add(span().text("★ " + ratingText(pick.rating) + " (" +
                                             std::to_string(pick.reviewsCount) + ")"),
                                 span().text(instructor),
                                 span().text(std::to_string(pick.purchases_count.value_or(0)) +
                                             " enrolled")),
                        button()
                            .cls("dash-pick-button")
                            .text(priced ? "Buy Now" : "Enroll")
                            .onClick(open)));
  auto carousel =
      div().cls("dash-carousel").attr("aria-roledescription", "carousel").add(std::move(slide));
  // The same limit as in followPicks(): with a single pick there is no timer and nothing to step
  // to.
  if (picks.size() > 1) {
    carousel.add(button()
                     .cls("dash-arrow prev")
                     .attr("aria-label", "Previous pick")
                     .onClick([this] { stepCarousel(-1); })
                     .add(icon(Icon::ChevronLeft, 18)),
                 button()
                     .cls("dash-arrow next")
                     .attr("aria-label", "Next pick")
                     .onClick([this] { stepCarousel(1); })
                     .add(icon(Icon::ChevronRight, 18)));
  }
  auto dots = div().cls("dash-dots");
  if (picks.size() > 1) {
    for (std::size_t i = 0; i < picks.size(); ++i) {
      // A dot sets the index directly and leaves the timer running, so the next automatic step can
      // follow sooner than a full interval.
      dots.add(button()
                   .cls("dash-dot")
                   .cls("current", i == position)
                   .attr("aria-label", "Pick " + std::to_string(i + 1))
                   .attr("aria-current", i == position ? "true" : "false")
                   .onClick([this, i] { carousel_.set(static_cast<int>(i)); }));
    }
  }
  return el("section")
      .cls("dash-panel-section")
      .add(div()
               .cls("dash-section-head")
               .add(h2().text("✨ Featured Picks"),
                    linkButton("See All", [this] { router().navigate("/courses"); })),
           std::move(carousel), picks.size() > 1 ? std::move(dots) : nothing());
}

Element DashboardScreen::notificationList() {
  auto list = ul().cls("dash-notes");
  // One reading of the clock serves all entries, so their relative times agree with each other.
  auto now = clock_();
  auto entry = [](std::string key, std::string title, std::string when) {
    return li()
        .key(std::move(key))
        .cls("dash-note")
        .add(div().cls("dash-note-icon").add(icon(Icon::Bell, 16)),
             div().add(div().cls("dash-note-title").text(std::move(title)),
                       div().cls("dash-muted dash-small").text(std::move(when))));
  };
  // These two entries also appear before the first read has finished, and when it fails, because
  // notifications_ is empty then too.
  if (notifications_.empty()) {
    list.add(entry("welcome", "Welcome to Kestrova!", "Start your learning journey"),
             entry("new-courses", "New courses available", "Check out the latest courses"));
  }
  for (const auto& n : notifications_) {
    // The title wins, then the message, then a fixed text; empty strings are skipped like missing
    // ones, so no entry is drawn without words.
    auto title = n.title && !n.title->empty()       ? *n.title
                 : n.message && !n.message->empty() ? *n.message
                                                    : "New notification";
    list.add(entry(n.id, title, relativeTime(now, n.created_at)));
  }
  return el("section")
      .cls("dash-panel-section")
      .add(div()
               .cls("dash-section-head")
               .add(h2().text("Notifications"),
                    linkButton("View All", [this] { router().navigate("/notifications"); })),
           std::move(list));
}

}  // namespace kestrova
