/*
 * Loads a student's learning figures and draws them as a summary, a week chart, hints, recent
 * activity and course progress. mounted starts load, which makes three backend requests in turn
 * and stores their results together at the end; the section methods read those members and leave
 * out or replace what is empty. The same load runs again after a reconnection. A course with a
 * certificate leads through openCertificate to dialog_, whose content the dialog method draws and
 * whose download button hands over to download_.
 */
#include "frontend/screens/learning/AnalyticsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/format/Duration.h"
#include "frontend/format/LocalDate.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/learning/CertificateReads.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr OrderOptions kNewestFirst{.ascending = false};

// Rounds to the nearest whole number for display: 66.67 becomes "67%".
std::string percentText(double percent) {
  return std::to_string(static_cast<long>(std::lround(percent))) + "%";
}

// Limits the value to 0 to 100 so a bar cannot outgrow its track, and keeps two decimals: 200.0 /
// 3 gives "66.67%". The longest result, "100.00%", fits the buffer easily.
std::string cssPercent(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", std::clamp(percent, 0.0, 100.0));
  return text;
}

ActivityEntry activityEntry(const ChapterProgress& row) {
  // The joined course and chapter may each be missing, as may their titles; both cases end in the
  // "Unknown" texts below.
  auto courseTitle = row.courses ? row.courses->title : std::nullopt;
  auto chapterTitle = row.chapters ? row.chapters->title : std::nullopt;
  ActivityEntry entry;
  // A missing or unreadable time leaves this empty, and recent then shows the entry without a
  // date.
  entry.updatedAt = row.updated_at ? format::parseInstant(*row.updated_at) : std::nullopt;
  entry.completed = row.is_completed;
  entry.courseTitle = courseTitle.value_or("Unknown Course");
  entry.chapterTitle = chapterTitle.value_or("Unknown Chapter");
  return entry;
}

Element figure(Icon which, std::string value, std::string label) {
  return div()
      .cls("an-figure")
      .add(icon(which, 20), div().cls("an-figure-value").text(std::move(value)),
           div().cls("an-figure-label").text(std::move(label)));
}

}  // namespace

AnalyticsScreen::AnalyticsScreen(AppContext app, Clock clock)
    : app_(app), clock_(std::move(clock)) {}

// Signing out leaves the signed-in screens, so a screen serves one student
// from mounting to unmounting.
void AnalyticsScreen::mounted() {
  // Shared by the first load and by reconnections. It looks up the user at each call instead of
  // keeping an id, and does nothing when nobody is signed in.
  auto reload = [this] {
    if (const auto& user = app_.session.user.peek()) spawn(load(user->id));
  };
  reload();
  reconnected_ = app_.connectivity.onReconnected(reload);
}

Element AnalyticsScreen::render() {
  auto screen = div().cls("an-screen").add(header());
  // While loading, the header stays so that the back button works, and the sections and dialog are
  // left out.
  if (loading_()) {
    return std::move(screen).add(div()
                                     .cls("pg-loading")
                                     .attr("role", "status")
                                     .attr("aria-label", "Loading")
                                     .add(div().cls("spinner")));
  }
  // The dialog sits beside the body and not in it, as it covers the screen with its own veil.
  return std::move(screen).add(div().cls("an-body").add(download_.notice(), summary(), weekly(),
                                                        hints(), recent(), courses()),
                               dialog());
}

Element AnalyticsScreen::header() {
  return el("header")
      .cls("an-header")
      .add(button()
               .cls("icon-button")
               .attr("aria-label", "Back")
               .onClick([this] { router().back(); })
               .add(icon(Icon::ChevronLeft, 22)),
           div().cls("an-header-title").add(icon(Icon::TrendingUp, 22), h1().text("My Analytics")),
           div().cls("an-header-spacer"));
}

Element AnalyticsScreen::summary() {
  const auto& user = app_.session.user();
  // A missing user, a missing name and an empty name all end up as "Student".
  std::string name = user && user->name && !user->name->empty() ? *user->name : "Student";
  // Stands in until figures have loaded, and after a failed first load, so the tiles show default
  // values. It must be a local that lives through the whole method because f may refer to it.
  Analytics none;
  const Analytics& f = figures_ ? *figures_ : none;
  return el("section")
      .cls("an-summary")
      .add(div()
               .cls("an-summary-top")
               .add(div().add(p().cls("an-welcome").text("Welcome back,"),
                              h2().cls("an-name").text(name)),
                    div().cls("an-summary-award").add(icon(Icon::Award, 36))),
           div()
               .cls("an-figures")
               .add(figure(Icon::BookOpen, std::to_string(f.courses_enrolled), "Courses"),
                    figure(Icon::Clock,
                           format::watchTimeText(static_cast<double>(f.total_watch_time)), "Hours"),
                    figure(Icon::CircleCheck, std::to_string(finishedCourses(f)), "Done"),
                    figure(Icon::Award, std::to_string(certificatesEarned(f)), "Certs")));
}

// Draws a column per bucket, scaled to the busiest day of the week and not to a fixed maximum.
// Until load has stored the buckets, the card is left out.
Element AnalyticsScreen::weekly() {
  const auto& week = week_();
  if (week.empty()) return nothing();
  // Starting at 1 keeps the division below valid in a week without activity. With counts of 2 and
  // 4 the bars are 50.00% and 100.00% high.
  int largest = 1;
  for (const auto& bucket : week) largest = std::max(largest, bucket.count);
  auto columns = div().cls("an-chart");
  for (const auto& bucket : week) {
    columns.add(div()
                    .cls("an-day")
                    .attr("aria-label", bucket.name + ": " + std::to_string(bucket.count))
                    .add(div()
                             .cls("an-day-count")
                             .text(bucket.count > 0 ? std::to_string(bucket.count) : ""),
                         div()
                             .cls("an-track")
                             .add(div().cls("an-bar").style(
                                 "height", cssPercent(100.0 * bucket.count / largest))),
                         div().cls("an-day-name").text(bucket.name)));
  }
  return el("section").cls("an-card").add(
      h3().cls("an-card-title").add(icon(Icon::TrendingUp, 18), span().text("Weekly Activity")),
      std::move(columns));
}

// Depends on both figures_ and week_, which load stores in the same step, so the advice and the
// chart describe the same data.
Element AnalyticsScreen::hints() {
  if (!figures_) return nothing();
  auto list = ul().cls("an-hints");
  for (auto& line : analyticsHints(week_(), *figures_)) {
    list.add(li().add(span().cls("an-hint-dot"), span().text(line)));
  }
  return el("section").cls("an-card").add(
      h3().cls("an-card-title").add(icon(Icon::Lightbulb, 18), span().text("Smart Hints")),
      std::move(list));
}

// Lists the entries in the order load received them, newest first. The section disappears when
// there are none, which includes a failed request for them.
Element AnalyticsScreen::recent() {
  if (activity_.empty()) return nothing();
  auto cards = div().cls("an-recent");
  for (const auto& entry : activity_) {
    cards.add(div()
                  .cls("an-activity")
                  .add(div()
                           .cls("an-activity-mark")
                           .cls("done", entry.completed)
                           .add(icon(entry.completed ? Icon::Check : Icon::Play, 16)),
                       div()
                           .cls("an-activity-text")
                           .add(div().cls("an-activity-chapter").text(entry.chapterTitle),
                                div().cls("an-activity-course").text(entry.courseTitle),
                                div()
                                    .cls("an-activity-date")
                                    .text(entry.updatedAt ? format::shortLocalDate(*entry.updatedAt)
                                                          : ""))));
  }
  return el("section")
      .cls("an-section")
      .add(h3().cls("an-card-title").add(icon(Icon::History, 18), span().text("Recent Activity")),
           std::move(cards));
}

Element AnalyticsScreen::courses() {
  auto section =
      el("section").cls("an-section").add(h3().cls("an-card-title").text("Course Progress"));
  // The same panel covers figures that could not be loaded and a student without any course
  // progress.
  if (!figures_ || figures_->course_progress.empty()) {
    return std::move(section).add(
        div()
            .cls("an-empty")
            .add(icon(Icon::BookOpen, 40),
                 p().cls("an-empty-title").text("No course progress yet."),
                 p().text("Jump into a course to see your stats!")));
  }
  for (const auto& entry : figures_->course_progress) {
    // The exact value sets the bar's width while percentText rounds it for the label, so 2 of 3
    // chapters shows "67%" beside a bar of 66.67%.
    double percent = coursePercent(entry);
    // has_certificate alone chooses the foot, so a course at 100% without a certificate still
    // reads "In Progress". The handler copies the entry because a later load replaces figures_ and
    // with it the entries this loop refers to.
    auto foot =
        entry.has_certificate
            ? button()
                  .cls("an-view-cert")
                  .onClick([this, entry] { spawn(openCertificate(entry)); })
                  .add(icon(Icon::Award, 16), span().text("View Certificate"))
            : div().cls("an-in-progress").add(icon(Icon::Clock, 16), span().text("In Progress"));
    section.add(
        div()
            .cls("an-course")
            .add(
                div()
                    .cls("an-course-head")
                    .add(div().add(
                             el("h4").cls("an-course-title").text(entry.course_title.value_or("")),
                             p().cls("an-course-count")
                                 .text(std::to_string(entry.completed_chapters) + " of " +
                                       std::to_string(entry.total_chapters) + " Chapters")),
                         div().cls("an-course-percent").text(percentText(percent))),
                div().cls("pg-track").add(div().cls("pg-fill").style("width", cssPercent(percent))),
                div().cls("an-course-foot").add(std::move(foot))));
  }
  return section;
}

// Draws whatever certificate dialog_ holds; storing an item opens the dialog and clearing it
// closes it. Nothing else tracks whether it is open.
Element AnalyticsScreen::dialog() {
  const auto& item = dialog_();
  if (!item) return nothing();
  bool making = download_.isMaking(item->id);
  // The handler takes its own copy of the certificate, so the download does not depend on dialog_,
  // which closing the dialog empties.
  auto action =
      button()
          .cls("btn-primary an-dialog-download")
          .onClick([this, certificate = *item] { spawn(download_.make(ui(), certificate)); })
          .add(making ? span().cls("spinner-small") : icon(Icon::Download, 18),
               span().text("Download PDF"));
  // Keeps a second click from starting the same PDF again while the first is being made; the
  // spinner replaces the icon for the same period.
  if (making) action.attr("disabled", "");
  return div().cls("an-veil").add(
      div()
          .cls("an-dialog")
          .attr("role", "dialog")
          .attr("aria-modal", "true")
          .attr("aria-label", "Certificate")
          .add(
              div()
                  .cls("an-dialog-bar")
                  .add(h3().text("Certificate"), button()
                                                     .cls("icon-button")
                                                     .attr("aria-label", "Close")
                                                     .onClick([this] { dialog_.set(std::nullopt); })
                                                     .add(icon(Icon::X, 18))),
              div()
                  .cls("an-dialog-body")
                  .add(div().cls("an-dialog-award").add(icon(Icon::Award, 44)),
                       p().text("You have successfully completed"),
                       p().cls("an-dialog-course").text(item->courseTitle),
                       div()
                           .cls("an-dialog-id")
                           .add(span().text("ID: "),
                                span().cls("mono").text(item->certificateNumber)),
                       std::move(action))));
}

// Fetches everything into locals and publishes it after the last request. studentId is taken by
// value because the coroutine uses it after suspending, when the caller's user record may have
// changed.
Task<void> AnalyticsScreen::load(std::string studentId) {
  loading_.set(true);
  auto figures = co_await studentAnalytics(app_.backend, studentId);
  // Without the main figures the load ends here, and whatever an earlier load stored stays in
  // place. loading_ is cleared before the alert is awaited, so the spinner does not stay on behind
  // the message.
  if (!figures) {
    std::fprintf(stderr, "Error fetching analytics: %s\n", figures.error().message.c_str());
    loading_.set(false);
    co_await ui().alert(figures.error().message);
    co_return;
  }
  // The two requests from here on are optional extras: if one fails, its list stays empty and the
  // rest of the screen still appears.
  auto latest = co_await app_.backend.from("chapter_progress")
                    .select("updated_at, is_completed, courses(title), chapters(title)")
                    .eq("user_id", studentId)
                    .order("updated_at", kNewestFirst)
                    .limit(5)
                    .as<std::vector<ChapterProgress>>();
  std::vector<ActivityEntry> activity;
  if (latest) {
    for (const auto& row : latest.value()) activity.push_back(activityEntry(row));
  }
  // Read once and used for both the cut-off and the buckets, so they agree even if midnight passes
  // while the request is running.
  auto now = clock_();
  // Seven times 24 hours reaches back further than the seven calendar days shown. At 15:00 on a
  // Wednesday it asks from 15:00 the Wednesday before, while the first bucket is Thursday;
  // weekBuckets drops the surplus.
  auto cutOff = format::formatInstant(now - std::chrono::days(7));
  auto lastWeek = co_await app_.backend.from("chapter_progress")
                      .select("updated_at")
                      .eq("user_id", studentId)
                      .gte("updated_at", cutOff)
                      .as<std::vector<ChapterProgress>>();
  std::vector<format::Instant> updates;
  if (lastWeek) {
    for (const auto& row : lastWeek.value()) {
      // Rows whose time is missing or cannot be read are left out of the count.
      if (auto at = row.updated_at ? format::parseInstant(*row.updated_at) : std::nullopt)
        updates.push_back(*at);
    }
  }
  // No co_await stands between here and the end, so a screen drawn after a suspension cannot mix
  // old and new results. figures_ and activity_ are plain members without a set call, hence the
  // explicit invalidate after them.
  figures_ = std::move(figures).value();
  activity_ = std::move(activity);
  week_.set(weekBuckets(now, updates));
  loading_.set(false);
  invalidate();
}

// Runs from a click, so it takes its own copy of the entry and uses peek to read the user. dialog_
// is set last, after both reads, so the dialog opens with complete content.
Task<void> AnalyticsScreen::openCertificate(CourseProgressFigures entry) {
  const auto& user = app_.session.user.peek();
  if (!user) co_return;
  auto courseId = entry.course_id.value_or("");
  auto row = co_await readCertificateRow(app_.backend, user->id, courseId);
  // The certificate row is required: without it there is no number to show, so the user gets a
  // message and the dialog stays closed.
  if (!row) {
    co_await ui().alert("Could not load certificate details");
    co_return;
  }
  // The instructor only decorates the PDF; without it the certificate still opens.
  auto course = co_await readCourseInstructor(app_.backend, courseId);
  // The title comes from the progress entry already on screen, so the dialog names the course as
  // the list does. A failed instructor read is passed on as a null pointer.
  dialog_.set(certificateItem(row.value(), courseId, entry.course_title.value_or(""),
                              course ? &course.value() : nullptr));
}

}  // namespace kestrova
