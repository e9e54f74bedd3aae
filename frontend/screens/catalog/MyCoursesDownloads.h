#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// A course's downloads as the Downloads tab lists them.
struct DownloadedCourse {
  std::string courseId, title;
  std::uint64_t size = 0;
  bool expired = false;  // a paid item of it may no longer play
  std::vector<std::pair<std::string, downloads::Download>> items;  // by key, in title order
};

// The Downloads tab of my courses: the lessons kept on this computer by
// course with their sizes and the total, each playable unless its access
// has expired, and deletion of one, a course's or all.
class MyCoursesDownloads : public Component {
 public:
  MyCoursesDownloads(AppContext app, std::string search) : app_(app), search_(std::move(search)) {}
  void update(AppContext, std::string search) { search_ = std::move(search); }
  Element render() override;

 private:
  Element course(const DownloadedCourse& course);
  Element row(const std::string& key, const downloads::Download& item);
  void play(const downloads::Download& item);
  Task<void> removeCourse(std::string courseId, std::string title);
  Task<void> removeAll();

  AppContext app_;
  std::string search_;
};

}  // namespace kestrova
