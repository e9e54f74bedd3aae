#pragma once

// What the course details screen shows, apart from how it is drawn: the
// course put together from its sources, and the rules that turn it into
// lists, labels and button states.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/format/Instant.h"
#include "frontend/stores/CourseStore.h"

namespace kestrova::catalog {

// The course as the screen shows it: the course's columns, teacher,
// instructor and chapters, with the rating and the student's enrolment when
// some source brought them.
struct DetailsCourse : Course {
  Number rating;
  Integer reviewsCount;
  std::optional<Enrollment> enrollment;

  template <class F>
  void fields(F&& f) {
    Course::fields(f);
    f("rating", rating);
    f("reviewsCount", reviewsCount);
    f("enrollment", enrollment);
  }
};

// The course of the screen, from sources that answer in any order: the
// record it was opened with, overlaid by the student's enrolled-course
// record, overlaid by the details read. The details read always wins for the
// fields it returns; an enrolment found later and a rating recomputed after
// a review are laid on top.
class CourseLayers {
 public:
  CourseLayers() = default;
  // The record the screen was opened with. A record that carries the full
  // row under `raw` is read as that row with its own members laid over it.
  explicit CourseLayers(const nlohmann::json& passed);

  void setEnrolled(const EnrolledCourse& record);
  void setDetails(const nlohmann::json& row);
  void setEnrollment(const Enrollment& enrollment);
  void setRating(const RatingSummary& rating);

  const DetailsCourse& shown() const { return shown_; }

 private:
  void rebuild();

  nlohmann::json passed_ = nlohmann::json::object();
  nlohmann::json enrolled_ = nlohmann::json::object();
  nlohmann::json details_ = nlohmann::json::object();
  nlohmann::json top_ = nlohmann::json::object();
  DetailsCourse shown_;
};

// The id of the course in a route's `course` record, or none when there is
// no usable record.
std::optional<std::string> passedCourseId(const nlohmann::json& routeState);

bool isFree(const Course& course);
// The sum of the chapters' lengths as duration text.
std::string totalDurationText(const Course& course);
// Completed chapters over all chapters, as a whole percentage.
int progressPercent(std::size_t completed, std::size_t chapters);

// The recorded (not live) chapters and the live ones, each by position
// (missing counts 0), ties in the course's order.
std::vector<const Chapter*> recordedChapters(const Course& course);
std::vector<const Chapter*> liveChapters(const Course& course);
std::vector<const Lesson*> lessonsInOrder(const Chapter& chapter);

// Every attachment of the course once (the first chapter that carries it
// counts), chapter by chapter in the course's order.
struct ListedAttachment {
  Attachment attachment;
  std::string chapterTitle;
};
std::vector<ListedAttachment> courseAttachments(const Course& course);

// An enrolment's standing: expired by the remaining-days rule, and the
// access text ("{n} days left", "{n} days validity", "Lifetime Access").
struct EnrollmentStanding {
  bool expired = false;
  std::string accessText;
};
EnrollmentStanding standingOf(const Enrollment& enrollment, Integer expiryDays,
                              format::Instant now);
// The line beside the clock in the feature row.
std::string accessLine(bool enrolled, bool expired, const std::string& accessText,
                       Integer expiryDays);

enum class LiveState { Live, Scheduled, Ended, Unmarked };
LiveState liveState(const Chapter& chapter, format::Instant now);
const char* liveBadge(LiveState state);  // nullptr: no badge

enum class Tone { Red, Accent, Grey };
struct LiveButton {
  const char* text;
  bool disabled;
  Tone tone;
};
LiveButton liveButton(LiveState state, bool allowed, bool hasAddress);

struct InstructorView {
  std::string picture;
  std::string name;
  std::string bio;
};
InstructorView instructorOf(const Course& course);

// Pictures from the outside services named in the settings.
std::string nameAvatarAddress(const std::string& name);
std::string coursePictureAddress(const Course& course);
// The course's public page, for sharing.
std::string coursePageLink(const std::string& courseId);

}  // namespace kestrova::catalog
