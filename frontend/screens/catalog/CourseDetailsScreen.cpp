/*
 * Gathers one course from several independent reads and carries out the student's actions on it.
 * open() is the way in: it takes the course id from the history entry, resets the screen's state
 * when the course differs, and starts the reads, which may finish in any order. Course data goes
 * into layers_, which is not a field itself, so each change to it is followed by a bump of
 * courseRevision_ to get a redraw. Every read carries the course id it was started for and drops
 * its answer when courseId_ has moved on meanwhile.
 */
#include "frontend/screens/catalog/CourseDetailsScreen.h"

#include <algorithm>
#include <cstdio>

#include "frontend/backend/BackendClient.h"
#include "frontend/format/Renewal.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"

namespace kestrova {
namespace {

constexpr const char* kPath = "/coursedetails";

// The parenthesised parts bring related rows along in the same read. The row goes to
// CourseLayers::setDetails, so a course column the screen should take from this read has to be
// named here as well as in the record type.
constexpr const char* kDetailsColumns =
    "id, title, description, price, thumbnail_url, teacher_id, is_published, created_at, "
    "expiry_days, purchases_count, is_featured, video_subject, instructor_name, instructor_id, "
    "is_enrollment_closed, instructors(name, profile_image, bio), "
    "teacher:profiles!teacher_id(name, profile_image, bio), "
    "chapters(id, course_id, title, description, is_demo, position, video_url, duration, is_live, "
    "live_starts_at, live_ends_at, live_status, attachments(*), lessons(*))";

constexpr OrderOptions kNewestFirst{.ascending = false};

// Empty ids are left out of the state rather than sent as empty strings; mainAction() relies on
// this when it opens the player with the course alone.
nlohmann::json playerState(const std::string& courseId, const std::string& chapterId,
                           const std::string& lessonId) {
  nlohmann::json state = {{"courseId", courseId}};
  if (!chapterId.empty()) state["chapterId"] = chapterId;
  if (!lessonId.empty()) state["lessonId"] = lessonId;
  return state;
}

nlohmann::json purchaseState(const catalog::DetailsCourse& course) {
  nlohmann::json state = {{"courseId", course.id}, {"courseTitle", course.title.value_or("")}};
  // The dereference depends on isFree() being true for a course without a price; a change to that
  // rule has to keep this line in mind.
  state["price"] = catalog::isFree(course) ? nlohmann::json(0) : nlohmann::json(*course.price);
  return state;
}

Json reviewRow(const std::string& courseId, const std::string& studentId, int rating,
               const std::string& comment) {
  return {
      {"course_id", courseId}, {"user_id", studentId}, {"rating", rating}, {"comment", comment}};
}

// Text made only of blanks finds no first character and gives an empty string; " good \n" gives
// "good".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

CourseDetailsScreen::CourseDetailsScreen(AppContext app) : app_(app) {}

void CourseDetailsScreen::mounted() {
  // Both registrations are held as members, so they last until unmounted() resets them; after that
  // neither a change nor a reconnect calls open().
  opening_ = std::make_unique<Watch>([this] { open(); });
  reconnected_ = app_.connectivity.onReconnected([this] { open(); });
}

void CourseDetailsScreen::unmounted() {
  opening_.reset();
  reconnected_.reset();
}

std::optional<std::string> CourseDetailsScreen::studentId() const {
  const auto& user = app_.session.user.peek();
  return user ? std::optional<std::string>(user->id) : std::nullopt;
}

catalog::EnrollmentStanding CourseDetailsScreen::standing() const {
  const auto& course = layers_.shown();
  // Without an enrolment the result is the default standing, whose expired is false. A false
  // expired therefore does not mean access, and callers have to check enrolled_ as well, as
  // allowed() does.
  if (!enrolled_.peek()) return {};
  // A student can be marked enrolled while no source brought an enrolment record; an empty one is
  // then judged together with the course's own expiry days.
  return catalog::standingOf(course.enrollment.value_or(Enrollment{}), course.expiry_days,
                             format::nowInstant());
}

bool CourseDetailsScreen::allowed() const {
  return enrolled_.peek() && !standing().expired;
}

// Runs when the screen opens and again whenever the history entry, the
// signed-in student or the student's courses change.
void CourseDetailsScreen::open() {
  // All three values are read before the first return, so that each of them is followed even on a
  // run that stops early.
  const HistoryEntry& entry = router().current();
  const auto& user = app_.session.user();
  const auto& mine = app_.courses.myCourses();
  if (entry.path != kPath) return;  // on the way out
  const auto id = catalog::passedCourseId(entry.state);
  if (!id) {
    router().back();
    return;
  }
  // For the same course the state is kept: a reconnect or a change in the student's courses
  // refreshes the data while the open tab and expanded chapter stay as they are.
  if (*id != courseId_) {
    // Another course in the same place starts from scratch.
    courseId_ = *id;
    layers_ = catalog::CourseLayers(entry.state.at("course"));
    tab_.set(Tab::About);
    expandedChapter_.set(std::nullopt);
    enrolled_.set(false);
    reviews_.set({});
    alreadyReviewed_.set(false);
    courseRevision_.set(courseRevision_.peek() + 1);
  }
  spawn(loadDetails(courseId_));
  spawn(loadReviews(courseId_));
  if (!user) return;
  const auto found = std::find_if(mine.begin(), mine.end(),
                                  [&](const EnrolledCourse& c) { return c.id == courseId_; });
  // The student's own course list answers without a request; the purchases are asked only when the
  // course is not in it.
  if (found != mine.end()) {
    layers_.setEnrolled(*found);
    enrolled_.set(true);
    courseRevision_.set(courseRevision_.peek() + 1);
  } else {
    spawn(lookUpEnrollment(courseId_, user->id));
  }
}

Task<void> CourseDetailsScreen::loadDetails(std::string courseId) {
  auto row =
      co_await app_.backend.from("courses").select(kDetailsColumns).eq("id", courseId).single();
  if (!row) {
    std::fprintf(stderr, "Error fetching course details: %s\n", row.error().message.c_str());
    co_return;
  }
  // If course A was opened and then B, A's late answer arrives with courseId "A" while courseId_
  // is "B", and must not overwrite B's layers.
  if (courseId != courseId_) co_return;
  layers_.setDetails(nlohmann::json::parse(row.value().dump()));
  courseRevision_.set(courseRevision_.peek() + 1);
}

Task<void> CourseDetailsScreen::loadReviews(std::string courseId) {
  const auto student = studentId();
  reviewsLoading_.set(true);
  auto rows = co_await app_.backend.from("course_reviews")
                  .select("*, user:profiles(name, profile_image)")
                  .eq("course_id", courseId)
                  .order("created_at", kNewestFirst)
                  .as<std::vector<Review>>();
  if (!rows) {
    std::fprintf(stderr, "Error fetching course reviews: %s\n", rows.error().message.c_str());
  } else if (courseId == courseId_) {
    // Worked out before the rows are moved into reviews_, since they can't be searched afterwards.
    // Without a signed-in student it is false.
    const bool mine = student && std::any_of(rows->begin(), rows->end(), [&](const Review& r) {
                        return r.user_id == *student;
                      });
    reviews_.set(std::move(rows.value()));
    alreadyReviewed_.set(mine);
  }
  reviewsLoading_.set(false);
}

Task<void> CourseDetailsScreen::lookUpEnrollment(std::string courseId, std::string student) {
  auto row = co_await app_.backend.from("purchases")
                 .select("*")
                 .eq("course_id", courseId)
                 .eq("user_id", student)
                 .eq("status", "success")
                 .maybeSingle()
                 .as<std::optional<Purchase>>();
  if (!row) {
    std::fprintf(stderr, "Error checking enrollment: %s\n", row.error().message.c_str());
    co_return;
  }
  // No matching purchase is a normal answer, not an error, and leaves enrolled_ untouched.
  if (!row.value() || courseId != courseId_) co_return;
  layers_.setEnrollment(Enrollment{row.value()->expiry_date, row.value()->created_at});
  enrolled_.set(true);
  courseRevision_.set(courseRevision_.peek() + 1);
}

Task<void> CourseDetailsScreen::mainAction() {
  // A copy, because layers_ may be rebuilt while one of the dialogs below is awaited.
  const catalog::DetailsCourse course = layers_.shown();
  if (!studentId()) {
    co_await ui().alert("Please log in to continue.");
  } else if (enrolled_.peek() && standing().expired) {
    co_await format::requestRenewal(ui(), router(), course.id, course.title.value_or(""));
  } else if (enrolled_.peek()) {
    play({});
  } else if (course.is_enrollment_closed) {
    co_await ui().alert("Enrollment is currently closed for this course.");
  } else {
    router().navigate("/purchase", purchaseState(course));
  }
}

Task<void> CourseDetailsScreen::share() {
  const catalog::DetailsCourse course = layers_.shown();
  const std::string title = course.title.value_or("");
  const std::string link = catalog::coursePageLink(course.id);
  const Ui::ShareOutcome outcome =
      co_await ui().share(title, "Check out this course: " + title, link);
  if (outcome == Ui::ShareOutcome::Refused) {
    std::fprintf(stderr, "Error sharing: the share was cancelled or refused\n");
  }
  // Only a platform without sharing falls through to the clipboard; a share that was completed,
  // cancelled or refused ends here.
  if (outcome != Ui::ShareOutcome::Unavailable) co_return;
  const bool copied = co_await ui().copyToClipboard(link);
  if (copied) {
    co_await ui().alert("Link copied to clipboard!");
  } else {
    // Saying "copied" when nothing was would mislead; the link is shown
    // instead so it can still be copied by hand.
    co_await ui().alert("Could not copy the link. The course's address is " + link);
  }
}

Task<void> CourseDetailsScreen::submitReview() {
  // submitting_ stays true until the reviews and rating have been read again, so a second press
  // during that time does nothing.
  if (submitting_.peek() || reviewComment_.peek().empty()) co_return;
  const auto student = studentId();
  if (!student) {
    co_await ui().alert("You must be logged in to submit a review.");
    co_return;
  }
  if (!enrolled_.peek()) {
    co_await ui().alert("You must be enrolled in the course to write a review.");
    co_return;
  }
  if (alreadyReviewed_.peek()) {
    co_await ui().alert("You have already reviewed this course.");
    co_return;
  }
  // The review and both follow-up reads stay with this course even if the screen moves to another
  // one during the awaits.
  const std::string courseId = courseId_;
  submitting_.set(true);
  Json row = reviewRow(courseId, *student, reviewRating_.peek(), trimmed(reviewComment_.peek()));
  auto inserted = co_await app_.backend.from("course_reviews").insert(std::move(row));
  if (inserted) {
    co_await ui().alert("Thank you for your review!");
    reviewComment_.set("");
    reviewRating_.set(5);
    // Reading the list again also sets alreadyReviewed_, which turns away a second review.
    co_await loadReviews(courseId);
    co_await refreshRating(courseId);
  } else {
    std::fprintf(stderr, "Error submitting review: %s\n", inserted.error().message.c_str());
    const std::string message =
        inserted.error().message.empty() ? "Failed to submit review." : inserted.error().message;
    co_await ui().alert(message);
  }
  submitting_.set(false);
}

Task<void> CourseDetailsScreen::refreshRating(std::string courseId) {
  auto ratings = co_await app_.backend.from("course_reviews")
                     .select("rating")
                     .eq("course_id", courseId)
                     .as<std::vector<Review>>();
  // A failed read keeps the rating shown so far; the review itself is already stored.
  if (!ratings || courseId != courseId_) co_return;
  ReviewSummary summary;
  for (const Review& review : ratings.value()) {
    summary.add(courseId, static_cast<double>(review.rating));
  }
  layers_.setRating(summary.of(courseId));
  courseRevision_.set(courseRevision_.peek() + 1);
}

Task<void> CourseDetailsScreen::joinLive(std::optional<std::string> address) {
  // Access is judged again at the moment of the click, since it may have run out after the button
  // was drawn.
  if (allowed() && address && !address->empty()) {
    ui().openExternal(*address);
  } else if (enrolled_.peek()) {
    co_await ui().alert("Live session link is not available or hasn't started yet.");
  } else {
    co_await ui().alert("Please enroll in the course to join the live session.");
  }
}

void CourseDetailsScreen::play(const std::string& chapterId, const std::string& lessonId) {
  router().navigate("/chapterplayer", playerState(courseId_, chapterId, lessonId));
}

}  // namespace kestrova
