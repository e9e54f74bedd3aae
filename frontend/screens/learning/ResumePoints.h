#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {
class LocalStore;
}

namespace kestrova::learning {

// One playlist item: a chapter's own video, or one of its lessons.
struct ResumeItem {
  std::string chapterId;
  std::optional<std::string> lessonId;
  bool operator==(const ResumeItem&) const = default;
};

// Where the student left each course on this computer: the item played last
// and the second reached in each item. The backend keeps a position for a
// chapter's own video only (lessons share their chapter's row), so lessons
// resume from here.
class ResumePoints {
 public:
  static constexpr const char* kKey = "resume-points";

  explicit ResumePoints(LocalStore& local) : local_(local) {}

  void played(const std::string& userId, const std::string& courseId, const ResumeItem& item,
              std::int64_t position);
  std::optional<ResumeItem> lastItem(const std::string& userId, const std::string& courseId) const;
  std::optional<std::int64_t> position(const std::string& userId, const std::string& courseId,
                                       const ResumeItem& item) const;

 private:
  LocalStore& local_;
};

}  // namespace kestrova::learning
