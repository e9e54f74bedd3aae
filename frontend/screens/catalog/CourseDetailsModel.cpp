/*
 * Merges what is known about a course from several sources into one record, and derives from such
 * a record the texts, lists and button states of its details page. CourseLayers keeps each source
 * as its own JSON layer and rebuilds shown_ from all of them on each setter call, so the order in
 * which different answers arrive does not matter. The free functions work from their arguments
 * and, for addresses, the current settings; the time is passed in as now. Those that return
 * pointers point into the course or chapter they were given.
 */
#include "frontend/screens/catalog/CourseDetailsModel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "frontend/backend/RecordJson.h"
#include "frontend/backend/SearchParams.h"
#include "frontend/backend/Settings.h"
#include "frontend/format/Duration.h"
#include "frontend/format/RemainingDays.h"

namespace kestrova::catalog {
namespace {

// Replaces whole values by name, without merging inside them. A null in the layer overwrites as
// well, which is why enrolledLayer() drops its nulls first.
void layOver(nlohmann::json& target, const nlohmann::json& layer) {
  for (const auto& [name, value] : layer.items()) target[name] = value;
}

// The student's enrolled-course record as a layer: only what it knows, so
// the columns its read leaves out (the student count, say) do not blank
// those of the record underneath.
nlohmann::json enrolledLayer(const EnrolledCourse& record) {
  nlohmann::json layer = recordJson(static_cast<const Course&>(record));
  for (auto it = layer.begin(); it != layer.end();) {
    it = it->is_null() ? layer.erase(it) : std::next(it);
  }
  // Set after the nulls are gone, so these three entries are kept whatever their value.
  layer["rating"] = record.rating;
  layer["reviewsCount"] = record.reviewsCount;
  layer["enrollment"] = recordJson(record.enrollment);
  return layer;
}

DetailsCourse decode(const nlohmann::json& course) {
  // The replace handler turns invalid UTF-8 into the replacement character, where the default
  // would throw.
  std::string text = course.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto decoded = decodeAnswer<DetailsCourse>(text);
  // A course that cannot be decoded becomes a default-constructed one, so the setters have no
  // failure to report.
  return decoded ? std::move(decoded.value()) : DetailsCourse{};
}

bool hasDays(Integer days) {
  return days && *days != 0;
}

std::vector<const Chapter*> chaptersWhere(const Course& course, bool live) {
  std::vector<const Chapter*> out;
  for (const Chapter& chapter : course.chapters) {
    if (chapter.is_live == live) out.push_back(&chapter);
  }
  // A missing position counts as 0, and the stable sort keeps equal ones in record order:
  // positions 2, none, 1 come out as none, 1, 2.
  std::stable_sort(out.begin(), out.end(), [](const Chapter* a, const Chapter* b) {
    return a->position.value_or(0) < b->position.value_or(0);
  });
  return out;
}

bool present(const Text& text) {
  return text && !text->empty();
}

}  // namespace

CourseLayers::CourseLayers(const nlohmann::json& passed) {
  if (passed.is_object()) {
    if (const auto raw = passed.find("raw"); raw != passed.end() && raw->is_object()) {
      layOver(passed_, *raw);
    }
    // The outer fields go over those of raw, so a name present in both keeps the outer value; raw
    // itself is then dropped.
    layOver(passed_, passed);
    passed_.erase("raw");
  }
  rebuild();
}

void CourseLayers::setEnrolled(const EnrolledCourse& record) {
  enrolled_ = enrolledLayer(record);
  rebuild();
}

void CourseLayers::setDetails(const nlohmann::json& row) {
  details_ = row.is_object() ? row : nlohmann::json::object();
  rebuild();
}

void CourseLayers::setEnrollment(const Enrollment& enrollment) {
  top_["enrollment"] = recordJson(enrollment);
  rebuild();
}

void CourseLayers::setRating(const RatingSummary& rating) {
  top_["rating"] = rating.rating;
  top_["reviewsCount"] = rating.reviewsCount;
  rebuild();
}

void CourseLayers::rebuild() {
  nlohmann::json merged = passed_;
  nlohmann::json enrolled = enrolled_;
  // The enrolled record's chapters carry only ids and lengths; whole
  // chapters from the opening record are worth more until the details come.
  if (const auto own = merged.find("chapters");
      own != merged.end() && own->is_array() && !own->empty()) {
    enrolled.erase("chapters");
  }
  // Later layers win: with a title in both passed_ and details_, the one from details_ shows, and
  // top_ beats both. Decoding replaces shown_, so chapter pointers taken from it earlier no longer
  // hold.
  layOver(merged, enrolled);
  layOver(merged, details_);
  layOver(merged, top_);
  shown_ = decode(merged);
}

std::optional<std::string> passedCourseId(const nlohmann::json& routeState) {
  if (!routeState.is_object()) return std::nullopt;
  const auto course = routeState.find("course");
  if (course == routeState.end() || !course->is_object()) return std::nullopt;
  const auto id = course->find("id");
  if (id == course->end()) return std::nullopt;
  // A numeric id is accepted in its text form, so 42 becomes "42"; an empty string counts as no
  // id.
  if (id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
  if (id->is_number_integer()) return id->dump();
  return std::nullopt;
}

bool isFree(const Course& course) {
  return !course.price || *course.price == 0;
}

std::string totalDurationText(const Course& course) {
  double seconds = 0;
  for (const Chapter& chapter : course.chapters) {
    seconds += static_cast<double>(chapter.duration.value_or(0));
  }
  return format::durationText(seconds);
}

int progressPercent(std::size_t completed, std::size_t chapters) {
  if (chapters == 0) return 0;
  // Rounded to the nearest whole: 1 of 3 gives 33 and 2 of 3 gives 67. The check above keeps a
  // course without chapters from dividing by zero.
  return static_cast<int>(
      std::lround(static_cast<double>(completed) * 100.0 / static_cast<double>(chapters)));
}

std::vector<const Chapter*> recordedChapters(const Course& course) {
  return chaptersWhere(course, false);
}

std::vector<const Chapter*> liveChapters(const Course& course) {
  return chaptersWhere(course, true);
}

std::vector<const Lesson*> lessonsInOrder(const Chapter& chapter) {
  std::vector<const Lesson*> out;
  for (const Lesson& lesson : chapter.lessons) out.push_back(&lesson);
  std::stable_sort(out.begin(), out.end(), [](const Lesson* a, const Lesson* b) {
    return a->position.value_or(0) < b->position.value_or(0);
  });
  return out;
}

std::vector<ListedAttachment> courseAttachments(const Course& course) {
  std::vector<ListedAttachment> out;
  std::set<std::string, std::less<>> seen;
  for (const Chapter& chapter : course.chapters) {
    for (const Attachment& attachment : chapter.attachments) {
      // An attachment listed under several chapters appears once, with the title of the first.
      if (!seen.insert(attachment.id).second) continue;
      out.push_back({attachment, chapter.title.value_or("")});
    }
  }
  return out;
}

EnrollmentStanding standingOf(const Enrollment& enrollment, Integer expiryDays,
                              format::Instant now) {
  // A stored date takes precedence over the day count; a date that cannot be parsed falls through
  // to it.
  if (present(enrollment.expiry_date)) {
    if (const auto expiry = format::parseInstant(*enrollment.expiry_date)) {
      const auto left = format::remainingDays(*expiry, now);
      return {left.expired, left.label};
    }
  }
  if (hasDays(expiryDays)) return {false, std::to_string(*expiryDays) + " days validity"};
  return {false, "Lifetime Access"};
}

std::string accessLine(bool enrolled, bool expired, const std::string& accessText,
                       Integer expiryDays) {
  if (enrolled && expired) return "Access Expired";
  if (!accessText.empty()) return accessText;
  if (hasDays(expiryDays)) return std::to_string(*expiryDays) + " days access";
  return "Lifetime access";
}

LiveState liveState(const Chapter& chapter, format::Instant now) {
  const std::string status = chapter.live_status.value_or("");
  if (status == "LIVE") return LiveState::Live;
  if (status == "ENDED") return LiveState::Ended;
  if (status == "SCHEDULED") return LiveState::Scheduled;
  // The start time matters only when no status is set; a status other than the three above ends as
  // Unmarked even if the start lies ahead.
  if (status.empty() && present(chapter.live_starts_at)) {
    const auto start = format::parseInstant(*chapter.live_starts_at);
    if (start && *start > now) return LiveState::Scheduled;
  }
  return LiveState::Unmarked;
}

const char* liveBadge(LiveState state) {
  switch (state) {
    case LiveState::Live:
      return "● LIVE NOW";
    case LiveState::Scheduled:
      return "Scheduled";
    case LiveState::Ended:
      return "Ended";
    case LiveState::Unmarked:
      return nullptr;
  }
  return nullptr;
}

LiveButton liveButton(LiveState state, bool allowed, bool hasAddress) {
  const bool live = state == LiveState::Live;
  // Without an address a scheduled session is disabled, while a live one stays enabled. allowed
  // affects the tone alone.
  const bool disabled = state == LiveState::Ended || (!live && !hasAddress);
  Tone tone = Tone::Grey;
  if (live && allowed) tone = Tone::Red;
  if (state == LiveState::Scheduled && allowed && hasAddress) tone = Tone::Accent;
  const char* text = live                        ? "Join Live Now"
                     : state == LiveState::Ended ? "Session Ended"
                                                 : "Join Session";
  return {text, disabled, tone};
}

InstructorView instructorOf(const Course& course) {
  const Instructor none;
  const Instructor& instructor = course.instructors ? *course.instructors : none;
  const UserRow noTeacher;
  const UserRow& teacher = course.teacher ? *course.teacher : noTeacher;
  // Takes the first filled text in order of preference; unset and empty texts are passed over
  // alike.
  auto first = [](std::initializer_list<const Text*> texts, const char* fallback) {
    for (const Text* text : texts) {
      if (present(*text)) return **text;
    }
    return std::string(fallback);
  };
  InstructorView view;
  view.name = first({&instructor.name, &teacher.name, &course.instructor_name}, "Instructor");
  view.picture = first({&instructor.profile_image, &teacher.profile_image}, "");
  // Has to follow the choice of name, since the generated picture is built from it.
  if (view.picture.empty()) view.picture = nameAvatarAddress(view.name);
  view.bio = first({&instructor.bio, &teacher.bio}, "Course Faculty / Specialist");
  return view;
}

std::string nameAvatarAddress(const std::string& name) {
  SearchParams query;
  query.set("name", name);
  query.set("background", "random");
  return Settings::current().NameAvatarServiceUrl + "?" + query.toString();
}

std::string coursePictureAddress(const Course& course) {
  if (present(course.thumbnail_url)) return *course.thumbnail_url;
  const std::string& placeholder = Settings::current().CoursePlaceholderImageUrl;
  // A query already on the placeholder is cut before the new one is added; without a "?" find()
  // gives npos and substr() keeps the whole address.
  return placeholder.substr(0, placeholder.find('?')) + "?w=1200&q=80";
}

std::string coursePageLink(const std::string& courseId) {
  std::string base = Settings::current().CoursePageBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/course/" + formEncode(courseId);
}

}  // namespace kestrova::catalog
