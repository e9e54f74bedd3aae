#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/Records.h"
#include "frontend/format/Instant.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// A course's rating as lists show it: the average review rating rounded to
// one decimal (4.5 for a course nobody reviewed) and the number of reviews.
struct RatingSummary {
  double rating = 4.5;
  std::int64_t reviewsCount = 0;
};

// Ratings per course id, from the ratings of every review.
class ReviewSummary {
 public:
  void add(const std::string& courseId, double rating);
  RatingSummary of(const std::string& courseId) const;

 private:
  struct Totals {
    double sum = 0;
    std::int64_t count = 0;
  };
  std::map<std::string, Totals, std::less<>> totals_;
};

// A container that fields never compare: every set counts as a change.
// Records carry no equality, and comparing a whole catalogue would cost more
// than drawing it again.
template <class C>
struct Uncompared : C {
  Uncompared() = default;
  Uncompared(C contents) : C(std::move(contents)) {}
  bool operator==(const Uncompared&) const = delete;
};

// A published course with its teacher, chapters (lessons and attachments
// embedded) and rating.
struct CourseRecord : Course, RatingSummary {};

// When the student's purchase of a course was made and when its access ends.
struct Enrollment {
  Text expiry_date;  // none: no end
  Text created_at;

  template <class F>
  void fields(F&& f) {
    f("expiry_date", expiry_date);
    f("created_at", created_at);
  }
};

// A course the signed-in student holds a successful purchase of; its
// chapters carry only `id` and `duration`.
struct EnrolledCourse : Course, RatingSummary {
  Enrollment enrollment;
};

// How a save of progress or watch time ended: accepted, refused by the
// backend (sending it again would not help), or not delivered (worth sending
// again later).
enum class SaveOutcome { Saved, Refused, Failed };

// The front end's one catalogue: published courses, the student's courses,
// access answers and chapter progress. Operations never fail towards their
// callers: loads write `error`, the access check answers false, progress
// operations log and leave the state as it was. Each operation runs to its
// end in the store's own scope, so a screen that closes while one is pending
// still leaves the store up to date; answers are applied in the order they
// arrive.
class CourseStore : public Store {
 public:
  using Clock = std::function<format::Instant()>;
  using AccessKey = std::pair<std::string, std::string>;  // (student id, course id)

  explicit CourseStore(BackendClient& backend, Clock clock = format::nowInstant);

  Field<Uncompared<std::vector<CourseRecord>>> courses{this, {}};  // published, newest first
  Field<Uncompared<std::vector<EnrolledCourse>>> myCourses{this, {}};
  Field<bool> loadingCourses{this, false};                      // loadPublishedCourses runs
  Field<bool> loadingMyCourses{this, false};                    // loadMyCourses runs
  Field<std::optional<std::string>> error{this, std::nullopt};  // of the last failed load
  Field<std::map<AccessKey, bool>> hasAccessMap{this, {}};
  // The student's progress rows per course and chapter.
  Field<Uncompared<std::map<std::string, std::map<std::string, ChapterProgress>>>> chapterProgress{
      this, {}};
  // Completed chapter ids per course, in chapter id order: drawn from
  // `chapterProgress` whenever its rows change. A field of its own, so that
  // what shows completion is not drawn again for every saved watch time.
  Field<std::map<std::string, std::vector<std::string>>> progress{this, {}};

  Task<void> loadPublishedCourses();
  // Without a student, empties `myCourses` and touches nothing else.
  Task<void> loadMyCourses(std::optional<std::string> userId);
  // Reads one course again into `courses`, as a purchase changes what the
  // paid-content views let the student see (lesson and attachment addresses).
  Task<void> reloadCourse(std::string courseId);
  // A true answer is kept for the rest of the run; a false one is asked again.
  Task<bool> ensureCourseAccess(std::string courseId, std::optional<std::string> userId);

  Task<void> loadProgress(std::string courseId, std::string userId);
  Task<SaveOutcome> markChapterCompleted(std::string courseId, std::string chapterId,
                                         std::string userId);
  Task<SaveOutcome> unmarkChapterCompleted(std::string courseId, std::string chapterId,
                                           std::string userId);
  // Shows a completion before the backend has it (it is on its way).
  void showCompletion(const std::string& courseId, const std::string& chapterId, bool completed);
  // Changes not yet sent, laid over every course's rows as they are read.
  using ProgressOverlay =
      std::function<void(const std::string& courseId, std::map<std::string, ChapterProgress>&)>;
  void overlayReadProgress(ProgressOverlay overlay) { overlay_ = std::move(overlay); }
  // Adds seconds played, and the position when given, to the signed-in
  // student's row of the chapter. A save sent again under the same id adds nothing.
  Task<SaveOutcome> recordWatchProgress(std::string courseId, std::string chapterId,
                                        std::int64_t seconds, std::optional<std::int64_t> position,
                                        std::string saveId);

 private:
  template <class T>
  Task<T> finishInStore(Task<T> work);

  Task<bool> fetchPublishedCourses();
  Task<bool> fetchMyCourses(std::string userId);
  Task<bool> fetchCourse(std::string courseId);
  Task<bool> checkAccess(std::string courseId, std::string userId);
  Task<bool> fetchProgress(std::string courseId, std::string userId);
  Task<SaveOutcome> writeCompletion(std::string courseId, std::string chapterId, std::string userId,
                                    bool completed);
  Task<SaveOutcome> writeWatchProgress(std::string courseId, std::string chapterId, Json arguments);
  Task<ReviewSummary> fetchReviewSummary();
  void failLoad(Field<bool>& loading, const Error& error);
  // The one way progress rows change: `change` edits the rows of `courseId`,
  // and the course's completed ids follow them.
  void updateRows(const std::string& courseId,
                  const std::function<void(std::map<std::string, ChapterProgress>&)>& change);

  BackendClient& backend_;
  Clock clock_;
  ProgressOverlay overlay_;
  Scope work_;
};

}  // namespace kestrova
