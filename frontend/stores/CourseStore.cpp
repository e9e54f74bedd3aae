/*
 * Loads courses, purchases and chapter progress from the backend and publishes them in observable
 * fields. Public calls hand their backend work to finishInStore, so it completes and updates the
 * fields even if the calling screen goes away. Course lists are joined with ratings averaged from
 * a separate read of the reviews. Progress is held twice, as full rows by chapter and as lists of
 * completed chapter ids, and updateRows changes both together. Progress saves reach the fields
 * only after the backend has accepted them.
 */
#include "frontend/stores/CourseStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "frontend/backend/TransportFailure.h"
#include "frontend/runtime/Completion.h"

namespace kestrova {

namespace {

constexpr const char* kPublishedCourseColumns =
    "id, title, description, price, thumbnail_url, teacher_id, is_published, created_at, "
    "expiry_days, "
    "purchases_count, is_featured, video_subject, instructor_name, is_enrollment_closed, "
    "teacher:profiles!teacher_id(name, profile_image), "
    "chapters(id, course_id, title, description, is_demo, position, video_url, duration, is_live, "
    "live_starts_at, live_ends_at, live_status, attachments(*), lessons(*))";

// Chapters come with only id and duration here, so records in myCourses lack the chapter details
// that the published list carries.
constexpr const char* kPurchasedCourseColumns =
    "expiry_date, created_at, "
    "course:courses(id, title, description, price, thumbnail_url, teacher_id, is_published, "
    "created_at, "
    "expiry_days, is_featured, video_subject, instructor_name, "
    "teacher:profiles!teacher_id(name, profile_image), chapters(id, duration))";

constexpr OrderOptions kNewestFirst{.ascending = false};

std::string loadFailureText(const Error& error) {
  return error.message.empty() ? "Failed to load courses" : error.message;
}

Json progressRow(const std::string& courseId, const std::string& chapterId,
                 const std::string& userId, bool completed, format::Instant now) {
  return {{"user_id", userId},
          {"course_id", courseId},
          {"chapter_id", chapterId},
          {"is_completed", completed},
          {"updated_at", format::formatInstant(now)}};
}

// A missing position is sent as an explicit null, so the argument is present in each call.
Json watchArguments(const std::string& chapterId, std::int64_t seconds,
                    std::optional<std::int64_t> position, const std::string& saveId) {
  return {{"p_chapter_id", chapterId},
          {"p_seconds", seconds},
          {"p_position", position ? Json(*position) : Json(nullptr)},
          {"p_save_id", saveId}};
}

// Keeps a save the backend refused apart from one that failed otherwise, so that callers can treat
// the two differently.
SaveOutcome outcomeOf(const Error& error) {
  return isRefusal(error) ? SaveOutcome::Refused : SaveOutcome::Failed;
}

// Whether a student's purchase row gives access at `now`: status "success",
// no expiry or one not earlier than now (to the millisecond), and a
// subscription that is not "expired".
bool grantsAccess(const Purchase& purchase, format::Instant now) {
  if (purchase.status != "success" || purchase.subscription_status == "expired") return false;
  if (!purchase.expiry_date || purchase.expiry_date->empty()) return true;
  // An expiry that cannot be read gives no access rather than endless access.
  const auto expiry = format::parseInstant(*purchase.expiry_date);
  return expiry && *expiry >= now;
}

}  // namespace

void ReviewSummary::add(const std::string& courseId, double rating) {
  Totals& totals = totals_[courseId];
  totals.sum += rating;
  ++totals.count;
}

// Rounds the average to one decimal, halves upwards: ratings 4, 4, 4 and 5 average 4.25, and
// floor(42.5 + 0.5) / 10 gives 4.3. A course without reviews gets the default summary, which also
// avoids dividing by zero.
RatingSummary ReviewSummary::of(const std::string& courseId) const {
  const auto it = totals_.find(courseId);
  if (it == totals_.end() || it->second.count == 0) return {};
  const double average = it->second.sum / static_cast<double>(it->second.count);
  return {std::floor(average * 10 + 0.5) / 10, it->second.count};
}

CourseStore::CourseStore(BackendClient& backend, Clock clock)
    : backend_(backend), clock_(std::move(clock)) {}

// Runs `work` in the store's scope and waits for it there, so the work is
// not lost with the caller's frame; if the caller goes away, only its wait ends.
template <class T>
Task<T> CourseStore::finishInStore(Task<T> work) {
  // The meeting point of work and caller: whichever comes first leaves its part here, the work its
  // value or the caller its completer. Shared ownership keeps it alive when either side ends
  // early.
  struct Shared {
    std::optional<T> value;
    std::optional<Completer<T>> waiter;
  };
  auto shared = std::make_shared<Shared>();
  // The lambda captures nothing and takes its needs as parameters: parameters live in the
  // coroutine's frame, whereas captures would die with the temporary lambda at the first
  // suspension.
  work_.spawn([](Task<T> task, std::shared_ptr<Shared> shared) -> Task<void> {
    T value = co_await std::move(task);
    if (shared->waiter) {
      (*shared->waiter)(std::move(value));
    } else {
      shared->value = std::move(value);
    }
  }(std::move(work), shared));
  // Work that finished without having to wait has already left its value, so there is nothing to
  // wait for.
  if (shared->value) co_return std::move(*shared->value);
  Completion<T> finished([shared](Completer<T> done) {
    if (shared->value) {
      done(std::move(*shared->value));
    } else {
      shared->waiter = done;
    }
  });
  co_return co_await finished;
}

Task<ReviewSummary> CourseStore::fetchReviewSummary() {
  auto reviews = co_await backend_.from("course_reviews")
                     .select("course_id, rating")
                     .as<std::vector<Review>>();
  ReviewSummary summary;
  // Failed reviews do not fail the course load: the empty summary gives each course the default
  // rating.
  if (!reviews) {
    std::fprintf(stderr, "Could not load course reviews: %s\n", reviews.error().message.c_str());
    co_return summary;
  }
  for (const Review& review : reviews.value()) {
    if (review.course_id) summary.add(*review.course_id, static_cast<double>(review.rating));
  }
  co_return summary;
}

// Leaves the course lists alone, so whatever was loaded earlier stays visible beside the error.
void CourseStore::failLoad(Field<bool>& loading, const Error& failure) {
  loading.set(false);
  error.set(loadFailureText(failure));
}

// The one place where progress rows change. After `change` has run, the completed ids are rebuilt
// from all rows of the course, so the two fields cannot drift apart; the ids come out in the map's
// key order. A course not seen before gets an entry even if it ends up with no rows.
void CourseStore::updateRows(
    const std::string& courseId,
    const std::function<void(std::map<std::string, ChapterProgress>&)>& change) {
  std::vector<std::string> completed;
  chapterProgress.update([&](auto& map) {
    auto& rows = map[courseId];
    change(rows);
    for (const auto& [chapterId, row] : rows) {
      if (row.is_completed) completed.push_back(chapterId);
    }
  });
  progress.update([&](auto& map) { map[courseId] = std::move(completed); });
}

Task<void> CourseStore::loadPublishedCourses() {
  co_await finishInStore(fetchPublishedCourses());
}

// The fetch functions return a bool even where the caller ignores it, because finishInStore keeps
// the result in an optional, which cannot hold void.
Task<bool> CourseStore::fetchPublishedCourses() {
  loadingCourses.set(true);
  error.set(std::nullopt);
  auto rows = co_await backend_.from("courses")
                  .select(kPublishedCourseColumns)
                  .eq("is_published", true)
                  .order("created_at", kNewestFirst)
                  .as<std::vector<Course>>();
  if (!rows) {
    failLoad(loadingCourses, rows.error());
    co_return false;
  }
  // The loading flag stays set through this second read, so courses and their ratings appear in
  // one step.
  const ReviewSummary summary = co_await fetchReviewSummary();
  std::vector<CourseRecord> records;
  records.reserve(rows->size());
  for (Course& course : rows.value()) {
    // The rating is looked up before the course is moved, since the lookup needs its id.
    const RatingSummary rating = summary.of(course.id);
    records.push_back(CourseRecord{std::move(course), rating});
  }
  courses.set(std::move(records));
  loadingCourses.set(false);
  error.set(std::nullopt);
  co_return true;
}

Task<void> CourseStore::reloadCourse(std::string courseId) {
  co_await finishInStore(fetchCourse(std::move(courseId)));
}

// Refreshes one record in place. Failures are only logged: neither the loading flag nor the error
// field changes, so a background refresh does not disturb the catalogue.
Task<bool> CourseStore::fetchCourse(std::string courseId) {
  auto row = co_await backend_.from("courses")
                 .select(kPublishedCourseColumns)
                 .eq("id", courseId)
                 .eq("is_published", true)
                 .maybeSingle()
                 .as<std::optional<Course>>();
  if (!row) {
    std::fprintf(stderr, "Error fetching course details: %s\n", row.error().message.c_str());
    co_return false;
  }
  // No published course with this id: the record already held, if there is one, stays as it was.
  if (!row.value()) co_return false;
  courses.update([&](auto& records) {
    auto same = std::find_if(records.begin(), records.end(),
                             [&](const CourseRecord& r) { return r.id == courseId; });
    if (same == records.end()) return;  // the catalogue reads it with the rest
    // Reviews are not read again here, so the rating part of the old record is copied out and
    // carried into the new one.
    const RatingSummary rating = *same;
    *same = CourseRecord{std::move(*row.value()), rating};
  });
  co_return true;
}

// Without a user the list is emptied at once, with no request, so the previous student's courses
// do not linger.
Task<void> CourseStore::loadMyCourses(std::optional<std::string> userId) {
  if (!userId) {
    myCourses.set({});
    co_return;
  }
  co_await finishInStore(fetchMyCourses(std::move(*userId)));
}

// Builds the enrolled list from successful purchases, whether or not they have expired; the expiry
// date travels in each record's Enrollment. It shares the error field with the catalogue load but
// has its own loading flag.
Task<bool> CourseStore::fetchMyCourses(std::string userId) {
  loadingMyCourses.set(true);
  error.set(std::nullopt);
  auto rows = co_await backend_.from("purchases")
                  .select(kPurchasedCourseColumns)
                  .eq("user_id", userId)
                  .eq("status", "success")
                  .as<std::vector<Purchase>>();
  if (!rows) {
    failLoad(loadingMyCourses, rows.error());
    co_return false;
  }
  const ReviewSummary summary = co_await fetchReviewSummary();
  std::vector<EnrolledCourse> records;
  std::map<std::string, std::size_t, std::less<>> placeOf;
  for (Purchase& purchase : rows.value()) {
    // A purchase that came back without its course has nothing to show.
    if (!purchase.course) continue;
    const RatingSummary rating = summary.of(purchase.course->id);
    EnrolledCourse record{std::move(*purchase.course), rating,
                          Enrollment{purchase.expiry_date, purchase.created_at}};
    // A course bought twice keeps its first place and its last values.
    if (const auto it = placeOf.find(record.id); it != placeOf.end()) {
      records[it->second] = std::move(record);
    } else {
      // The size before the push is the index the record is about to take. The id is copied here,
      // before the record is moved away.
      placeOf.emplace(record.id, records.size());
      records.push_back(std::move(record));
    }
  }
  myCourses.set(std::move(records));
  loadingMyCourses.set(false);
  error.set(std::nullopt);
  co_return true;
}

// Only a remembered yes is answered from the map. A remembered no is asked again, so a purchase
// made since then takes effect at the next call. Without a user the answer is no, and nothing is
// stored.
Task<bool> CourseStore::ensureCourseAccess(std::string courseId,
                                           std::optional<std::string> userId) {
  if (userId) {
    const auto& known = hasAccessMap.peek();
    if (const auto it = known.find({*userId, courseId}); it != known.end() && it->second)
      co_return true;
  }
  if (!userId) co_return false;
  co_return co_await finishInStore(checkAccess(std::move(courseId), std::move(*userId)));
}

Task<bool> CourseStore::checkAccess(std::string courseId, std::string userId) {
  auto rows = co_await backend_.from("purchases")
                  .select("id, status, expiry_date, subscription_status")
                  .eq("user_id", userId)
                  .eq("course_id", courseId)
                  .eq("status", "success")
                  .limit(1)
                  .as<std::vector<Purchase>>();
  // The tests run left to right, so front() is reached only with a row present. A failed read
  // counts as no access, and the false stored below does not stop a later call from asking again.
  const bool access = rows && !rows->empty() && grantsAccess(rows->front(), clock_());
  hasAccessMap.update([&](auto& map) { map[{std::move(userId), std::move(courseId)}] = access; });
  co_return access;
}

Task<void> CourseStore::loadProgress(std::string courseId, std::string userId) {
  co_await finishInStore(fetchProgress(std::move(courseId), std::move(userId)));
}

// Replaces all rows of the course with the backend's. On failure the rows already held stay, and
// the error is only logged.
Task<bool> CourseStore::fetchProgress(std::string courseId, std::string userId) {
  auto rows = co_await backend_.from("chapter_progress")
                  .select("*")
                  .eq("user_id", userId)
                  .eq("course_id", courseId)
                  .as<std::vector<ChapterProgress>>();
  if (!rows) {
    std::fprintf(stderr, "Failed to load progress %s\n", rows.error().message.c_str());
    co_return false;
  }
  std::map<std::string, ChapterProgress> byChapter;
  for (ChapterProgress& row : rows.value()) {
    // Rows without a chapter cannot be keyed and are dropped; if a chapter occurs twice, the later
    // row wins.
    if (row.chapter_id) byChapter[*row.chapter_id] = std::move(row);
  }
  // The overlay may change the fetched rows before they are published. It has to run before
  // updateRows so that its changes also count in the list of completed chapters.
  if (overlay_) overlay_(courseId, byChapter);
  updateRows(courseId, [&](auto& rows) { rows = std::move(byChapter); });
  co_return true;
}

Task<SaveOutcome> CourseStore::markChapterCompleted(std::string courseId, std::string chapterId,
                                                    std::string userId) {
  co_return co_await finishInStore(
      writeCompletion(std::move(courseId), std::move(chapterId), std::move(userId), true));
}

Task<SaveOutcome> CourseStore::unmarkChapterCompleted(std::string courseId, std::string chapterId,
                                                      std::string userId) {
  co_return co_await finishInStore(
      writeCompletion(std::move(courseId), std::move(chapterId), std::move(userId), false));
}

// Changes only the local fields and sends nothing. An existing row keeps its watch time and
// position, while a new one needs its chapter_id filled in because try_emplace builds an empty
// row.
void CourseStore::showCompletion(const std::string& courseId, const std::string& chapterId,
                                 bool completed) {
  updateRows(courseId, [&](auto& rows) {
    auto [it, fresh] = rows.try_emplace(chapterId);
    if (fresh) it->second.chapter_id = chapterId;
    it->second.is_completed = completed;
  });
}

// Marking and unmarking both write a row with the flag set accordingly; unmarking deletes nothing.
// The fields change only after the write succeeds, so a refused or failed save leaves them as they
// were.
Task<SaveOutcome> CourseStore::writeCompletion(std::string courseId, std::string chapterId,
                                               std::string userId, bool completed) {
  Json row = progressRow(courseId, chapterId, userId, completed, clock_());
  // The conflict key makes a repeated save for the same user and chapter update the existing row
  // instead of adding another.
  const UpsertOptions onePerChapter{.onConflict = "user_id,chapter_id"};
  auto written = co_await backend_.from("chapter_progress").upsert(std::move(row), onePerChapter);
  if (!written) {
    std::fprintf(stderr, "%s %s\n",
                 completed ? "Failed to save progress" : "Failed to unmark progress",
                 written.error().message.c_str());
    co_return outcomeOf(written.error());
  }
  showCompletion(courseId, chapterId, completed);
  co_return SaveOutcome::Saved;
}

Task<SaveOutcome> CourseStore::recordWatchProgress(std::string courseId, std::string chapterId,
                                                   std::int64_t seconds,
                                                   std::optional<std::int64_t> position,
                                                   std::string saveId) {
  // Built before the call below because it reads chapterId, which is moved there; function
  // arguments have no fixed order of evaluation.
  Json arguments = watchArguments(chapterId, seconds, position, saveId);
  co_return co_await finishInStore(
      writeWatchProgress(std::move(courseId), std::move(chapterId), std::move(arguments)));
}

Task<SaveOutcome> CourseStore::writeWatchProgress(std::string courseId, std::string chapterId,
                                                  Json arguments) {
  auto row =
      co_await backend_.rpc("record_watch_progress", std::move(arguments)).as<ChapterProgress>();
  if (!row) {
    std::fprintf(stderr, "Failed to save watch time %s\n", row.error().message.c_str());
    co_return outcomeOf(row.error());
  }
  // Takes the totals from the row the backend returned, not from the arguments sent, so the fields
  // match what was stored. The completion flag of a known chapter is left untouched.
  updateRows(courseId, [&](auto& rows) {
    auto [it, fresh] = rows.try_emplace(chapterId);
    if (fresh) it->second.chapter_id = chapterId;
    it->second.watch_time_seconds = row->watch_time_seconds;
    it->second.last_position_seconds = row->last_position_seconds;
  });
  co_return SaveOutcome::Saved;
}

}  // namespace kestrova
