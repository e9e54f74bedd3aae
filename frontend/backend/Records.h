/*
 * Plain structs that pair each column with a member, plus a fields() method that hands every name
 * and member to a visitor. recordJson() walks a row through that method and recurses into
 * optionals, vectors and nested rows, so this one list decides what is carried across: a member
 * missing from it is silently dropped. The structs enforce no rules between their members. A row
 * has to be defined above any row that embeds it in std::optional, which needs a complete type.
 */
#pragma once

// Typed rows of the project's tables, named by column. Only the columns some
// screen reads are listed; embedded relations appear under their select name
// or alias. A text column that may be empty is std::optional (none = empty).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Json.h"

namespace kestrova {

using Text = std::optional<std::string>;
using Integer = std::optional<std::int64_t>;
using Number = std::optional<double>;

// A `users` row, whole or as an embedded teacher, reviewer or ticket owner.
struct UserRow {
  // A plain string, so a row built without a key holds an empty string rather than none.
  std::string id;
  Text name, email, role, profile_image, phone, address, bio, class_name;
  Integer streak_count;
  Text streak_last_date;

  // The visitor is called once per member and meets several member types, so it has to be generic,
  // such as a lambda taking auto. It receives mutable references: a visitor that assigns changes
  // the row.
  template <class F>
  void fields(F&& f) {
    // The string, not the C++ member name, becomes the JSON key.
    f("id", id);
    f("name", name);
    f("email", email);
    f("role", role);
    f("profile_image", profile_image);
    f("phone", phone);
    f("address", address);
    f("bio", bio);
    f("class_name", class_name);
    f("streak_count", streak_count);
    f("streak_last_date", streak_last_date);
  }
};

// Carries no id, so the row that embeds it has to supply one; Course keeps instructor_id beside
// it.
struct Instructor {
  Text name, profile_image, bio, signature_url;

  template <class F>
  void fields(F&& f) {
    f("name", name);
    f("profile_image", profile_image);
    f("bio", bio);
    f("signature_url", signature_url);
  }
};

struct Lesson {
  std::string id;
  Text title, description, video_url;
  // Either may be none. Comparing optionals with < puts none before any number, so a plain sort by
  // position lists unplaced lessons first.
  Integer duration, position;
  // Not optional: a lesson built without this column reads as not free, and recordJson() writes
  // false, not null.
  bool is_free = false;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
    f("description", description);
    f("video_url", video_url);
    f("duration", duration);
    f("position", position);
    f("is_free", is_free);
  }
};

// title and name are separate and either can be none. Nothing here prefers one, so the reader has
// to choose.
struct Attachment {
  std::string id;
  Text title, name, file_url, file_type;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
    f("name", name);
    f("file_url", file_url);
    f("file_type", file_type);
  }
};

// A course embedded in another row with a few columns (`courses(id, title, thumbnail_url)`).
struct CourseSummary {
  // Even id is optional here, unlike in Course, so test it before using it as a key. A summary
  // holding only the id "c1" is written as {"id":"c1","title":null,"thumbnail_url":null}.
  Text id, title, thumbnail_url;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
    f("thumbnail_url", thumbnail_url);
  }
};

struct Chapter {
  std::string id;
  Text course_id, title, description, video_url;
  Integer position, duration;
  bool is_demo = false, is_published = false, is_live = false;
  // Times stay as text; nothing here parses them or checks their order. They can be none whatever
  // is_live says.
  Text live_starts_at, live_ends_at, live_status;
  // An empty vector is written as [], so it cannot tell a chapter without lessons from one whose
  // lessons were not selected.
  std::vector<Lesson> lessons;
  std::vector<Attachment> attachments;
  // The link back up is a summary because Course is defined further down and is still incomplete
  // here.
  std::optional<CourseSummary> courses;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("course_id", course_id);
    f("title", title);
    f("description", description);
    f("video_url", video_url);
    f("position", position);
    f("duration", duration);
    f("is_demo", is_demo);
    f("is_published", is_published);
    f("is_live", is_live);
    f("live_starts_at", live_starts_at);
    f("live_ends_at", live_ends_at);
    f("live_status", live_status);
    f("lessons", lessons);
    f("attachments", attachments);
    f("courses", courses);
  }
};

// Owns its chapters by value, and they own their lessons and attachments. Copying a Course copies
// that whole tree, so prefer references when passing one around.
struct Course {
  std::string id;
  Text title, description;
  // None and zero differ: none is written as null, zero as a number.
  Number price;
  // These ids can be set while teacher and instructors below are none, since the related rows are
  // present only when embedded.
  Text thumbnail_url, teacher_id, instructor_id, instructor_name;
  bool is_published = false, is_featured = false, is_enrollment_closed = false;
  Integer expiry_days, purchases_count;
  Text video_subject, created_at;
  std::optional<UserRow> teacher;
  std::optional<Instructor> instructors;
  std::vector<Chapter> chapters;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
    f("description", description);
    f("price", price);
    f("thumbnail_url", thumbnail_url);
    f("teacher_id", teacher_id);
    f("instructor_id", instructor_id);
    f("instructor_name", instructor_name);
    f("is_published", is_published);
    f("is_featured", is_featured);
    f("is_enrollment_closed", is_enrollment_closed);
    f("expiry_days", expiry_days);
    f("purchases_count", purchases_count);
    f("video_subject", video_subject);
    f("created_at", created_at);
    f("teacher", teacher);
    f("instructors", instructors);
    f("chapters", chapters);
  }
};

struct Review {
  std::string id;
  Text course_id, user_id;
  // Has no empty state, so a missing rating cannot be told from a stored 0. No range is enforced.
  std::int64_t rating = 0;
  Text comment, created_at;
  std::optional<UserRow> user;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("course_id", course_id);
    f("user_id", user_id);
    f("rating", rating);
    f("comment", comment);
    f("created_at", created_at);
    f("user", user);
  }
};

struct Purchase {
  std::string id;
  Text user_id, course_id;
  Number amount;
  Text status, provider, payment_method, provider_payment_id, coupon_code, expiry_date;
  Text subscription_status, created_at;
  // Two keys for the same kind of row, depending on the alias a query selects. Check the one your
  // query fills; recordJson() writes both, the unused one as null.
  std::optional<Course> course;   // `course:courses(...)`
  std::optional<Course> courses;  // `courses:course_id(...)`

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("user_id", user_id);
    f("course_id", course_id);
    f("amount", amount);
    f("status", status);
    f("provider", provider);
    f("payment_method", payment_method);
    f("provider_payment_id", provider_payment_id);
    f("coupon_code", coupon_code);
    f("expiry_date", expiry_date);
    f("subscription_status", subscription_status);
    f("created_at", created_at);
    f("course", course);
    f("courses", courses);
  }
};

struct ChapterSummary {
  Text id, title;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
  }
};

struct ChapterProgress {
  Text id, user_id, course_id, chapter_id;
  bool is_completed = false;
  Text updated_at;
  // Both start at zero, so a row built without them reads as nothing watched and a position at the
  // very start.
  std::int64_t watch_time_seconds = 0, last_position_seconds = 0;
  // The ids above can be set while these two are none.
  std::optional<CourseSummary> courses;
  std::optional<ChapterSummary> chapters;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("user_id", user_id);
    f("course_id", course_id);
    f("chapter_id", chapter_id);
    f("is_completed", is_completed);
    f("updated_at", updated_at);
    f("watch_time_seconds", watch_time_seconds);
    f("last_position_seconds", last_position_seconds);
    f("courses", courses);
    f("chapters", chapters);
  }
};

struct Certificate {
  std::string id;
  Text user_id, course_id, issued_at, certificate_number;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("user_id", user_id);
    f("course_id", course_id);
    f("issued_at", issued_at);
    f("certificate_number", certificate_number);
  }
};

struct Offer {
  Text id, code, title, description;
  // A double, so 12.5 keeps its fraction. None is not the same as 0, and no upper limit is
  // enforced.
  Number discount_percentage;
  Text expiry_date;
  bool is_active = false;
  Text image_url, course_id, created_at;
  std::optional<CourseSummary> courses;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("code", code);
    f("title", title);
    f("description", description);
    f("discount_percentage", discount_percentage);
    f("expiry_date", expiry_date);
    f("is_active", is_active);
    f("image_url", image_url);
    f("course_id", course_id);
    f("created_at", created_at);
    f("courses", courses);
  }
};

struct Notification {
  std::string id;
  // Any of these ids may be none, and nothing here ties them to the value of type.
  Text title, message, type, user_id, course_id, chapter_id, offer_id, chat_id, image_url;
  bool is_live = false;
  Text created_at;
  std::optional<Offer> offers;

  // A notification without a kind is a general one.
  std::string kind() const { return type.value_or("general"); }

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("title", title);
    f("message", message);
    // Passes the raw member, so a missing type is written as null and not as the "general" that
    // kind() returns.
    f("type", type);
    f("user_id", user_id);
    f("course_id", course_id);
    f("chapter_id", chapter_id);
    f("offer_id", offer_id);
    f("chat_id", chat_id);
    f("image_url", image_url);
    f("is_live", is_live);
    f("created_at", created_at);
    f("offers", offers);
  }
};

// Has no id of its own, so only the pair of user and notification tells one row from another.
struct NotificationRead {
  Text user_id, notification_id;

  template <class F>
  void fields(F&& f) {
    f("user_id", user_id);
    f("notification_id", notification_id);
  }
};

struct Chat {
  std::string id;
  Text user_id, status, created_at;
  // A single row despite the plural key, and none when the owner was not embedded.
  std::optional<UserRow> users;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("user_id", user_id);
    f("status", status);
    f("created_at", created_at);
    f("users", users);
  }
};

struct Message {
  std::string id;
  Text chat_id, sender_id, message, reply_to_id, created_at;

  template <class F>
  void fields(F&& f) {
    f("id", id);
    f("chat_id", chat_id);
    f("sender_id", sender_id);
    f("message", message);
    // Refers to another message by id only. A Message could not hold another one in std::optional,
    // as the type is incomplete inside itself.
    f("reply_to_id", reply_to_id);
    f("created_at", created_at);
  }
};

struct CourseProgressFigures {
  Text course_id, course_title;
  std::int64_t completed_chapters = 0, total_chapters = 0;
  // Held as given, not computed from the two counts. Code that divides them itself has to handle a
  // total of 0.
  double completion_percentage = 0;
  bool has_certificate = false;

  template <class F>
  void fields(F&& f) {
    f("course_id", course_id);
    f("course_title", course_title);
    f("completed_chapters", completed_chapters);
    f("total_chapters", total_chapters);
    f("completion_percentage", completion_percentage);
    f("has_certificate", has_certificate);
  }
};

// The answer of get_student_analytics.
struct Analytics {
  // Seconds: all of them, and those counted in the last seven days.
  std::int64_t courses_enrolled = 0, total_watch_time = 0, watch_time_this_week = 0;
  // One entry per course; an empty list is written as [].
  std::vector<CourseProgressFigures> course_progress;

  template <class F>
  void fields(F&& f) {
    f("courses_enrolled", courses_enrolled);
    f("total_watch_time", total_watch_time);
    f("watch_time_this_week", watch_time_this_week);
    f("course_progress", course_progress);
  }
};

}  // namespace kestrova
