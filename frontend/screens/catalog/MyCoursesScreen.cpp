/*
 * Runs the student's course screen. Watches started in mounted load the courses, load progress for
 * each, rebuild items_ from both and pass access dates to the download store; render then reads
 * items_, the tab and the search. A click on a card comes back through open_, which holds `this`
 * and whose address is stored in the items. The Downloads tab is a component of its own that gets
 * just the search text and the app context.
 */
#include "frontend/screens/catalog/MyCoursesScreen.h"

#include <algorithm>

#include "frontend/format/Renewal.h"
#include "frontend/runtime/Router.h"
#include "frontend/screens/catalog/CatalogParts.h"
#include "frontend/screens/catalog/MyCourseCard.h"
#include "frontend/screens/catalog/MyCoursesDownloads.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/CourseRoute.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

MyCoursesScreen::MyCoursesScreen(AppContext app)
    : app_(app), open_([this](const std::string& id) { open(id); }) {}

// Passes an empty id when nobody is signed in, leaving that case to the store.
void MyCoursesScreen::load() {
  const auto& user = app_.session.user();
  spawn(app_.courses.loadMyCourses(user ? std::optional(user->id) : std::nullopt));
}

void MyCoursesScreen::mounted() {
  // Reading the courses and the progress here makes the watch run again when either changes, so
  // the cards fill in as progress arrives. Expiry is judged against the time of that run.
  rebuild_ = std::make_unique<Watch>([this] {
    items_.set(myCourseItems(app_.courses.myCourses(), app_.courses.progress(),
                             format::nowInstant(), open_));
  });
  // load reads the session's user inside the watch, so a change of user loads the list again. The
  // reconnection handler below calls the same method.
  load_ = std::make_unique<Watch>([this] { load(); });
  reconnected_ = app_.connectivity.onReconnected([this] { load(); });
  // Fresher enrolments (a renewal) move the end of their downloads' access.
  access_ = std::make_unique<Watch>([this] {
    // Downloads are optional in the app context; without a store there are no access dates to
    // move.
    if (!app_.downloads) return;
    for (const auto& course : app_.courses.myCourses()) {
      app_.downloads->updateAccess(course.id, enrolmentExpiry(course));
    }
  });
  // Courses and user are both read before the early return, so the watch follows both even when
  // nobody is signed in.
  progress_ = std::make_unique<Watch>([this] {
    const auto& courses = app_.courses.myCourses();
    const auto& user = app_.session.user();
    if (!user) return;
    for (const auto& course : courses) spawn(app_.courses.loadProgress(course.id, user->id));
  });
}

// Looks the id up twice: in the items for the expiry state and title, then in the store for the
// full record. An id no longer found in either is ignored.
void MyCoursesScreen::open(const std::string& courseId) {
  const auto& items = items_.peek();
  auto item = std::find_if(items.begin(), items.end(),
                           [&](const MyCourseItem& i) { return i.id == courseId; });
  if (item == items.end()) return;
  // An expired course ends here with a renewal request and does not reach the details page.
  if (item->isExpired) {
    spawn(format::requestRenewal(ui(), router(), item->id, item->title));
    return;
  }
  const auto& courses = app_.courses.myCourses.peek();
  auto course = std::find_if(courses.begin(), courses.end(),
                             [&](const EnrolledCourse& c) { return c.id == courseId; });
  if (course == courses.end()) return;
  nlohmann::json state;
  // The title comes from the item, where a missing one is already an empty string; "raw" carries
  // the whole enrolled course along.
  state["course"] = {
      {"id", course->id}, {"title", item->title}, {"raw", enrolledCourseJson(*course)}};
  router().navigate("/coursedetails", std::move(state));
}

Element MyCoursesScreen::render() {
  return div()
      .cls("my-courses")
      .add(div().cls("mc-top").add(button()
                                       .cls("icon-button")
                                       .attr("aria-label", "Back")
                                       .onClick([this] { router().back(); })
                                       .add(icon(Icon::ArrowLeft, 20)),
                                   h1().cls("mc-heading").text("My Courses")),
           controls(), content());
}

Element MyCoursesScreen::controls() {
  const auto& tab = tab_();
  auto tabs = div().cls("mc-tabs").attr("role", "group").attr("aria-label", "Show");
  // The names double as the values of tab_, and content and visibleMyCourses compare against the
  // same spelling. Capturing the bare pointer is fine because string literals live as long as the
  // program.
  for (const char* name : {"Completed", "Ongoing", "Downloads"}) {
    tabs.add(button()
                 .cls("mc-tab")
                 .cls("chosen", tab == name)
                 .attr("aria-pressed", tab == name ? "true" : "false")
                 .onClick([this, name] { tab_.set(name); })
                 .text(name));
  }
  return div()
      .cls("mc-controls")
      .add(catalogSearch("Search my courses...", search_(),
                         [this](const std::string& text) { search_.set(text); }),
           std::move(tabs));
}

Element MyCoursesScreen::content() {
  const auto& tab = tab_();
  // Checked ahead of the loading state, so the downloads can be used while the course list is
  // still being fetched.
  if (tab == "Downloads") return component<MyCoursesDownloads>(app_, search_());
  if (app_.courses.loadingMyCourses()) return coursesSpinner();
  auto shown = visibleMyCourses(items_(), search_(), tab);
  if (shown.empty()) {
    return p()
        .cls("mc-empty")
        .text(tab == "Completed" ? "No completed courses yet." : "No ongoing courses found.");
  }
  auto grid = div().cls("mc-grid");
  for (const auto* item : shown) grid.add(lazy(myCourseCard, *item).key(item->id));
  return grid;
}

}  // namespace kestrova
