// How the course details screen draws: the top block, the tab bar, the
// smaller tabs and the side panel.

#include <cstdio>

#include "frontend/format/Amount.h"
#include "frontend/format/DescriptionConverter.h"
#include "frontend/format/LocalTime.h"
#include "frontend/runtime/Router.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "frontend/screens/catalog/HeroPicture.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {
namespace {

using catalog::DetailsCourse;
using Tab = CourseDetailsScreen::Tab;

// Ties a tab to its label and to the short id from which element ids and keys are built.
struct TabName {
  Tab tab;
  const char* label;
  const char* id;
};
// The order here is the order in the tab bar. A new tab needs an entry here and a case in
// tabPanel().
constexpr TabName kTabs[] = {{Tab::About, "About", "about"},
                             {Tab::Lessons, "Lessons", "lessons"},
                             {Tab::Attachments, "Attachments", "attachments"},
                             {Tab::Live, "Live", "live"},
                             {Tab::Reviews, "Reviews", "reviews"}};

// Rounds to one decimal and keeps a trailing zero: 4.27 gives "4.3" and 5 gives "5.0". Output
// longer than the buffer would be cut off, which values of a rating's size never reach.
std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

Element fact(Icon which, std::string text) {
  return span().cls("cd-fact").add(icon(which, 16), span().text(std::move(text)));
}

Element emptyState(Icon which, const char* text) {
  return div().cls("cd-empty").add(icon(which, 36), p().text(text));
}

// A null subtitle leaves the paragraph out altogether, as the About tab does.
Element tabHeading(const char* title, const char* subtitle) {
  auto heading = div().cls("cd-tab-heading").add(el("h3").text(title));
  if (subtitle) heading.add(p().text(subtitle));
  return heading;
}

const char* toneClass(catalog::Tone tone) {
  switch (tone) {
    case catalog::Tone::Red:
      return "tone-red";
    case catalog::Tone::Accent:
      return "tone-accent";
    case catalog::Tone::Grey:
      return "tone-grey";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // still warn when a new tone lacks a case.
  return "tone-grey";
}

}  // namespace

Element CourseDetailsScreen::render() {
  // These two calls are made for their effect, not their value: reading the fields ties this draw
  // to them. layers_ is a plain member, so without the first one a course that arrives later would
  // not be drawn.
  courseRevision_();
  enrolled_();
  auto screen = div().cls("course-details");
  // Until open() has accepted a course id there is nothing to show, and the empty container stands
  // in for the page.
  if (courseId_.empty()) return screen;
  // Refers to the course inside layers_, which later reads can rebuild. It serves this draw only;
  // click handlers below copy what they need instead of keeping the reference.
  const DetailsCourse& course = layers_.shown();
  return std::move(screen).add(
      component<PageHeader>(app_,
                            HeaderOptions{.title = course.title.value_or(""), .showBack = true}),
      div().cls("cd-page").add(
          topBlock(course),
          div().cls("cd-body").add(div().cls("cd-main").add(tabBar(), tabPanel(course)),
                                   sidePanel(course))));
}

Element CourseDetailsScreen::topBlock(const DetailsCourse& course) {
  const std::string title = course.title.value_or("");
  // A missing subject and an empty one are treated alike, and both show "General". The figures
  // further down have fallbacks too: without a rating or counts from any source the chips read 4.5
  // and (0), and the students' figure is 0.
  const std::string subject =
      course.video_subject && !course.video_subject->empty() ? *course.video_subject : "General";
  return el("section")
      .cls("cd-hero")
      .attr("aria-label", "Course overview")
      .add(div()
               .cls("cd-hero-main")
               .add(div()
                        .cls("cd-picture")
                        .add(component<HeroPicture>(catalog::coursePictureAddress(course), title)),
                    div()
                        .cls("cd-summary")
                        .add(div()
                                 .cls("cd-chips")
                                 .add(span().cls("cd-subject").text(subject),
                                      span()
                                          .cls("cd-rating")
                                          .add(icon(Icon::Star, 15),
                                               span()
                                                   .cls("cd-rating-value")
                                                   .text(oneDecimal(course.rating.value_or(4.5))),
                                               span()
                                                   .cls("cd-rating-count")
                                                   .text("(" +
                                                         std::to_string(
                                                             course.reviewsCount.value_or(0)) +
                                                         ")"))),
                             el("h2").cls("cd-title").text(title),
                             div()
                                 .cls("cd-stats")
                                 .add(fact(Icon::Clock, catalog::totalDurationText(course)),
                                      fact(Icon::FileText,
                                           std::to_string(course.chapters.size()) + " Lessons"),
                                      fact(Icon::Users,
                                           std::to_string(course.purchases_count.value_or(0)) +
                                               " Students")))),
           featureRow(course), instructorRow(course));
}

Element CourseDetailsScreen::featureRow(const DetailsCourse& course) {
  // standing() looks at enrolled_ without following it, so the field is read again on the next
  // line as a followed value. While not enrolled the standing is empty, and accessLine() is given
  // the course's expiry days to work with.
  const auto standing = this->standing();
  const bool enrolled = enrolled_();
  return div()
      .cls("cd-features")
      .add(fact(Icon::Award, "Certificate of completion"),
           fact(Icon::Clock, catalog::accessLine(enrolled, standing.expired, standing.accessText,
                                                 course.expiry_days)),
           fact(Icon::CircleAlert, "Live doubt support & Resources"));
}

Element CourseDetailsScreen::instructorRow(const DetailsCourse& course) {
  const auto instructor = catalog::instructorOf(course);
  return div()
      .cls("cd-instructor")
      .add(component<Avatar>(AvatarProps{instructor.picture, instructor.name, 48}),
           div()
               .cls("cd-instructor-text")
               .add(span().cls("cd-instructor-name").text(instructor.name),
                    p().cls("cd-instructor-bio").text(instructor.bio)));
}

Element CourseDetailsScreen::tabBar() {
  const Tab open = tab_();
  auto bar = div().cls("cd-tabs").attr("role", "tablist").attr("aria-label", "Course sections");
  // Each button's id, such as "cd-tab-lessons", is what tabPanel() names in aria-labelledby, so
  // the prefix has to stay the same in both places. All buttons point to the one panel, whose id
  // is fixed while its content changes.
  for (const TabName& t : kTabs) {
    const bool selected = t.tab == open;
    bar.add(button()
                .key(t.id)
                .cls("cd-tab")
                .cls("active", selected)
                .attr("role", "tab")
                .attr("id", std::string("cd-tab-") + t.id)
                .attr("aria-selected", selected ? "true" : "false")
                .attr("aria-controls", "cd-tab-panel")
                .onClick([this, tab = t.tab] { tab_.set(tab); })
                .text(t.label));
  }
  return bar;
}

Element CourseDetailsScreen::tabPanel(const DetailsCourse& course) {
  const Tab open = tab_();
  Element content;
  switch (open) {
    case Tab::About:
      content = aboutTab(course);
      break;
    case Tab::Lessons:
      content = lessonsTab(course);
      break;
    case Tab::Attachments:
      content = attachmentsTab(course);
      break;
    case Tab::Live:
      content = liveTab(course);
      break;
    case Tab::Reviews:
      content = reviewsTab();
      break;
  }
  // Looks up the open tab's short id in the same table the bar is drawn from, so that the panel's
  // label and its button can't drift apart. The starting value would only remain for a tab missing
  // from the table.
  const char* id = "about";
  for (const TabName& t : kTabs) {
    if (t.tab == open) id = t.id;
  }
  // The content is keyed by tab, so that switching from Lessons to Live, for example, replaces it
  // instead of matching one tab's elements with the other's.
  return div()
      .cls("cd-panel")
      .attr("id", "cd-tab-panel")
      .attr("role", "tabpanel")
      .attr("aria-labelledby", std::string("cd-tab-") + id)
      .add(std::move(content).key(id));
}

Element CourseDetailsScreen::aboutTab(const DetailsCourse& course) {
  const bool described = course.description && !course.description->empty();
  // The converter's result is inserted as markup, not as text, so what it lets through is what the
  // page contains. The placeholder sentence takes the same route, which gives it the same styling
  // as a real description.
  return div().add(
      tabHeading("About this course", nullptr),
      rawHtml(format::convertDescription(described ? *course.description
                                                   : "No description available for this course."))
          .cls("description"));
}

Element CourseDetailsScreen::attachmentsTab(const DetailsCourse& course) {
  // This list is local to the draw and gone afterwards, so handlers made from its entries must own
  // their data.
  const auto attachments = catalog::courseAttachments(course);
  auto tab = div().add(tabHeading("Course Resources",
                                  "Download or view core attachments, study resources, and cheat "
                                  "sheets uploaded for this course."));
  if (attachments.empty())
    return std::move(tab).add(
        emptyState(Icon::FileText, "No attachments available for this course."));
  auto grid = div().cls("cd-attachments");
  // The attachment's id can serve as the key because courseAttachments() lists each attachment
  // once, even when several chapters carry it.
  for (const auto& listed : attachments) {
    const Attachment& a = listed.attachment;
    const std::string title = a.title.value_or("");
    grid.add(div()
                 .key(a.id)
                 .cls("cd-attachment")
                 .add(span().cls("cd-attachment-icon").add(icon(Icon::FileText, 22)),
                      div()
                          .cls("cd-attachment-text")
                          .add(span().cls("cd-attachment-title").attr("title", title).text(title),
                               span()
                                   .cls("cd-attachment-chapter")
                                   .text("Chapter: " + listed.chapterTitle)),
                      attachmentAction(a)));
  }
  return std::move(tab).add(std::move(grid));
}

// The backend gives an attachment's address only to students with access;
// the others see it locked, with the way to get access.
Element CourseDetailsScreen::attachmentAction(const Attachment& a) {
  const std::string title = a.title.value_or("");
  // The address alone decides this case; enrolment isn't consulted, so an attachment that came
  // with an address can be opened by whoever sees it.
  if (a.file_url && !a.file_url->empty()) {
    // The handler captures copies of the address, title and type, since the attachment it was
    // built from no longer exists when the click comes.
    return button()
        .cls("cd-link-button")
        .attr("aria-label", "View Resource: " + title)
        .onClick([this, url = *a.file_url, title, type = a.file_type.value_or("")] {
          router().navigate("/attachmentviewer",
                            nlohmann::json{{"url", url}, {"title", title}, {"type", type}});
        })
        .text("View Resource");
  }
  // A student with valid access but no address has nothing to buy or renew, so this is plain text
  // and not a button.
  if (allowed()) {
    return span().cls("cd-attachment-locked").add(icon(Icon::Lock, 14), span().text("Unavailable"));
  }
  // Past the check above the student is either not enrolled or expired, and this flag picks
  // between the two wordings. The click goes to mainAction(), which makes the same distinction
  // again and leads to renewal or purchase.
  const bool expired = enrolled_() && standing().expired;
  return button()
      .cls("cd-link-button cd-attachment-locked")
      .attr("aria-label", "Locked: " + title + (expired ? ". Renew Access" : ". Enroll to Access"))
      .onClick([this] { spawn(mainAction()); })
      .add(icon(Icon::Lock, 14), span().text(expired ? "Renew Access" : "Enroll to Access"));
}

Element CourseDetailsScreen::liveTab(const DetailsCourse& course) {
  // The pointers lead into the course held by layers_ and are valid for this draw only, which is
  // why the join handler copies the address and not the chapter.
  const auto chapters = catalog::liveChapters(course);
  auto tab = div().add(tabHeading("Live Interactive Classes",
                                  "Stay tuned for scheduled live lecture calls, doubt discussions, "
                                  "and exam preparation classes."));
  if (chapters.empty())
    return std::move(tab).add(emptyState(Icon::Presentation, "No live sessions scheduled."));
  const bool allowed = this->allowed();
  // Taken once before the loop, so that all chapters are judged against the same instant.
  const auto now = format::nowInstant();
  auto list = div().cls("cd-live-list");
  for (const Chapter* chapter : chapters) {
    const auto state = catalog::liveState(*chapter, now);
    const bool hasAddress = chapter->video_url && !chapter->video_url->empty();
    // The chapter's state, the student's access and the presence of an address together settle the
    // button's text, tone and whether it can be pressed. An empty address counts as none, just as
    // in joinLive().
    const auto action = catalog::liveButton(state, allowed, hasAddress);
    // Null means the state has no badge; an empty element is then added in its place.
    const char* badge = catalog::liveBadge(state);
    // Stays empty when the chapter has no start time, and the foot of the card then reads "Starts:
    // TBD".
    const std::string starts = chapter->live_starts_at
                                   ? format::localDateTimeText(*chapter->live_starts_at)
                                   : std::string();
    const bool described = chapter->description && !chapter->description->empty();
    auto joinButton =
        button()
            .cls("cd-live-button")
            .cls(toneClass(action.tone))
            .onClick([this, address = chapter->video_url] { spawn(joinLive(address)); })
            .text(action.text);
    // In HTML the mere presence of this attribute disables a button, whatever its value, so it is
    // added only when needed and never set to "false".
    if (action.disabled) joinButton.attr("disabled", "");
    list.add(div()
                 .key(chapter->id)
                 .cls("cd-live")
                 .cls("is-live", state == catalog::LiveState::Live)
                 .add(badge ? span()
                                  .cls("cd-live-badge")
                                  .cls("is-live", state == catalog::LiveState::Live)
                                  .text(badge)
                            : nothing(),
                      el("h4").cls("cd-live-title").text(chapter->title.value_or("")),
                      p().cls("cd-live-text")
                          .text(described ? *chapter->description
                                          : "Live interaction class for core chapter breakdown and "
                                            "feedback."),
                      div()
                          .cls("cd-live-foot")
                          .add(fact(Icon::Clock,
                                    "Starts: " + (starts.empty() ? std::string("TBD") : starts)),
                               std::move(joinButton))));
  }
  return std::move(tab).add(std::move(list));
}

Element CourseDetailsScreen::sidePanel(const DetailsCourse& course) {
  auto panel = el("aside").cls("cd-side").attr("aria-label", "Enrolment");
  // Progress is shown only with valid access; an expired student gets the renewal button without
  // the bar.
  if (allowed()) {
    std::size_t completed = 0;
    const auto& progress = app_.courses.progress();
    // A course with no entry in the progress store counts as zero completed chapters.
    if (const auto it = progress.find(course.id); it != progress.end())
      completed = it->second.size();
    // The total takes in every chapter of the course, live ones included: 3 completed out of 12
    // gives 25, used for the text, the bar's width and aria-valuenow alike.
    const int percent = catalog::progressPercent(completed, course.chapters.size());
    panel.add(
        div()
            .cls("cd-progress")
            .add(div()
                     .cls("cd-progress-head")
                     .add(span().text("Your Progress"),
                          span().cls("cd-progress-value").text(std::to_string(percent) + "%")),
                 div()
                     .cls("cd-progress-track")
                     .attr("role", "progressbar")
                     .attr("aria-label", "Your Progress")
                     .attr("aria-valuenow", std::to_string(percent))
                     .attr("aria-valuemin", "0")
                     .attr("aria-valuemax", "100")
                     .add(div()
                              .cls("cd-progress-bar")
                              .style("width", std::to_string(percent) + "%"))));
  }
  // Shared by both forms of the main button. It carries no decision of its own: mainAction() looks
  // at the state when clicked, so a button drawn before access ran out still leads to renewal.
  auto act = [this] { spawn(mainAction()); };
  // Enrolled students leave here, so the fee and the Share and Save buttons below are drawn only
  // for those who are not enrolled.
  if (enrolled_()) {
    const bool expired = standing().expired;
    return std::move(panel).add(
        button()
            .cls("cd-main-action")
            .cls(expired ? "tone-red" : "tone-accent")
            .onClick(act)
            .add(icon(expired ? Icon::Clock : Icon::Play, 18),
                 span().text(expired ? "Renew Access" : "Resume Learning")));
  }
  const bool free = catalog::isFree(course);
  // Closed enrolment takes precedence over the price: a free course that is closed shows "Free" as
  // its fee but "Enrollment Closed" on the button. The button is only greyed, not disabled, and a
  // click lets mainAction() explain; someone not signed in is asked to log in first.
  const char* label = course.is_enrollment_closed ? "Enrollment Closed"
                      : free                      ? "Enroll Now"
                                                  : "Buy Now";
  // As in purchaseState(), reading the price here depends on isFree() having ruled out a course
  // without one.
  return std::move(panel).add(
      div().cls("cd-fee").add(span().cls("cd-fee-label").text("Course Fee"),
                              span()
                                  .cls("cd-fee-value")
                                  .text(free ? "Free" : "₹" + format::formatAmount(*course.price))),
      button()
          .cls("cd-main-action")
          .cls(course.is_enrollment_closed ? "tone-grey" : "tone-accent")
          .onClick(act)
          .text(label),
      div()
          .cls("cd-side-row")
          .add(button()
                   .cls("cd-secondary")
                   .onClick([this] { spawn(share()); })
                   .add(icon(Icon::Share2, 16), span().text("Share")),
               // Saving a course for later has nowhere to go yet: the button is
               // shown, as students know it, and does nothing.
               button().cls("cd-secondary").add(icon(Icon::Bookmark, 16), span().text("Save"))));
}

}  // namespace kestrova
