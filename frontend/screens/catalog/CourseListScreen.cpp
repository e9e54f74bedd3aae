/*
 * Runs the course list: loads the courses, turns them into items and draws the header and grid.
 * load starts the store's requests, rebuildItems derives items_ and categories_ from the store's
 * lists, and render reads those fields together with the search, category and sort set by the
 * header's controls. These three are applied while drawing, so changing them does not rebuild the
 * items. A click on a card comes back through open_, which looks the course up by id.
 */
#include "frontend/screens/catalog/CourseListScreen.h"

#include <algorithm>

#include "frontend/backend/Settings.h"
#include "frontend/format/Renewal.h"
#include "frontend/runtime/Router.h"
#include "frontend/screens/catalog/CatalogParts.h"
#include "frontend/screens/catalog/CourseListCard.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/CategoryPicker.h"
#include "frontend/widgets/CourseRoute.h"
#include "frontend/widgets/OptionPicker.h"

namespace kestrova {
namespace {

// The header's picture for a student without one of their own.
constexpr const char* kFallbackSeed = "KS";

}  // namespace

// The items hold a pointer to open_, and open_ captures this, so the screen must stay at one
// address while its items are in use.
CourseListScreen::CourseListScreen(AppContext app)
    : app_(app), open_([this](const std::string& id) { open(id); }) {}

// The filters are read from the route state before the watches are made, because rebuildItems uses
// them. State that is not an object, or holds something other than a string, leaves them unset.
void CourseListScreen::mounted() {
  const auto& state = router().current().state;
  if (state.is_object() && state.contains("subjectFilter") && state["subjectFilter"].is_string()) {
    subjectFilter_ = state["subjectFilter"].get<std::string>();
  }
  // The dashboard's "Free" and "Premium" tiles.
  if (state.is_object() && state.contains("priceFilter") && state["priceFilter"].is_string()) {
    priceFilter_ = state["priceFilter"].get<std::string>();
  }
  lists_ = std::make_unique<Watch>([this] { rebuildItems(); });
  // Loads again whenever the signed-in student changes while the list is shown.
  loads_ = std::make_unique<Watch>([this] { load(); });
  reconnected_ = app_.connectivity.onReconnected([this] { load(); });
}

// With nobody signed in the published courses still load; the student's own need the user's id.
void CourseListScreen::load() {
  const auto& user = app_.session.user();
  spawn(app_.courses.loadPublishedCourses());
  if (user) spawn(app_.courses.loadMyCourses(user->id));
}

void CourseListScreen::rebuildItems() {
  const auto& courses = app_.courses.courses();
  items_.set(courseListItems(courses, app_.courses.myCourses(), format::nowInstant(), open_));
  auto categories = courseCategories(courses);
  // The subjects lie between "All" and the two price categories.
  const auto firstSubject = categories.begin() + 1, pastSubjects = categories.end() - 2;
  // A subject that no course has leaves the category as it is. The price filter is tested second,
  // so it wins when both are given and found. With no courses the subject range is empty but
  // valid, as courseCategories still returns its three fixed entries.
  if (subjectFilter_ && std::find(firstSubject, pastSubjects, *subjectFilter_) != pastSubjects) {
    category_.set(*subjectFilter_);
  }
  if (priceFilter_ &&
      std::find(pastSubjects, categories.end(), *priceFilter_) != categories.end()) {
    category_.set(*priceFilter_);
  }
  // Moved last, since the searches above still need the list.
  categories_.set(std::move(categories));
}

void CourseListScreen::open(const std::string& courseId) {
  const auto& items = items_.peek();
  auto item = std::find_if(items.begin(), items.end(),
                           [&](const CourseListItem& i) { return i.id == courseId; });
  // An expired item asks for a renewal instead of opening the details, which the card's "Renew
  // Access" bar relies on. The same holds for a click on the rest of the card.
  if (item != items.end() && item->isExpired) {
    spawn(format::requestRenewal(ui(), router(), item->id, item->title));
    return;
  }
  // openCourseDetails is given the store's record, not the item, hence the second search. An id
  // that is not found does nothing.
  const auto& courses = app_.courses.courses.peek();
  auto course = std::find_if(courses.begin(), courses.end(),
                             [&](const CourseRecord& c) { return c.id == courseId; });
  if (course != courses.end()) openCourseDetails(router(), *course);
}

Element CourseListScreen::render() {
  const auto& category = category_();
  // The spinner replaces the grid while either list is loading, since items built without the
  // student's courses would offer enrolled courses for sale. The header stays in place.
  return div().cls("catalog").add(
      headerBar(),
      h2().cls("catalog-heading").text(category == "All" ? "All Courses" : category + " Courses"),
      app_.courses.loadingCourses() || app_.courses.loadingMyCourses() ? coursesSpinner() : grid());
}

Element CourseListScreen::headerBar() {
  const auto& user = app_.session.user();
  // Goes to both the picker and categoryCounts, so each count stands at the index of its category.
  const auto& categories = categories_();
  std::string picture = user ? user->profileImage.value_or("") : "";
  if (picture.empty()) {
    picture = Settings::current().AvatarServiceUrl + "7.x/initials/png?seed=" + kFallbackSeed;
  }
  return el("header")
      .cls("catalog-bar")
      .add(h1().cls("catalog-title").text("Courses"),
           catalogSearch(
               "Search courses...", search_(),
               [this](const std::string& text) { search_.set(text); }, [this] { search_.set(""); }),
           div()
               .cls("catalog-category")
               .add(categoryPicker({.filters = categories,
                                    .selectedFilter = category_(),
                                    .onSelect = [this](const std::string& c) { category_.set(c); },
                                    .counts = categoryCounts(items_(), categories)})),
           div()
               .cls("catalog-sort")
               .add(component<OptionPicker>(
                   OptionPickerProps{.label = "Sort By",
                                     .options = kSortOptions,
                                     .selected = sort_(),
                                     .onSelect = [this](const std::string& s) { sort_.set(s); }})),
           button()
               .cls("catalog-profile")
               .onClick([this] { router().navigate("/profile"); })
               // The initials are a picture of the student; the button's name is
               // the hidden "Profile".
               .add(span().cls("sr-only").text("Profile"),
                    span()
                        .attr("aria-hidden", "true")
                        .add(component<Avatar>(
                            AvatarProps{.picture = picture,
                                        .name = user ? user->name.value_or("") : "",
                                        .size = 40}))));
}

Element CourseListScreen::grid() {
  auto grid = div().cls("catalog-grid");
  // An error is shown above the cards, not instead of them, so courses already loaded stay in
  // view.
  if (const auto& error = app_.courses.error()) {
    grid.add(p().cls("catalog-error").attr("role", "alert").text(*error));
  }
  for (const auto& [item, shown] : placeItems(items_(), search_(), category_(), sort_())) {
    auto cell = div().key(item->id).cls("catalog-cell").add(lazy(courseListCard, *item));
    if (!shown) cell.attr("hidden", "");
    grid.add(std::move(cell));
  }
  return grid;
}

}  // namespace kestrova
