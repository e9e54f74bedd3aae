#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/format/Instant.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/learning/DashboardRules.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

class RealtimeChannel;

// The student's home: greeting, figures, courses, categories and featured
// courses, and a right panel of live classes, picks and notifications. It
// keeps the daily streak and follows live classes and notifications live.
class DashboardScreen : public Component {
 public:
  using Clock = std::function<format::Instant()>;
  explicit DashboardScreen(AppContext app, Clock clock = format::nowInstant);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  Element loadingOverlay();
  Element shortcut();
  Element topBar();
  Element searchBox(const std::string& placeholder, bool inOverlay);
  Element searchOverlay();
  Element searchResults();
  Element mainColumn();
  Element greetingCard(const OverallProgress& overall);
  Element figureCards();
  Element continueLearning();
  Element overallCard(const OverallProgress& overall);
  Element categoryGrid();
  Element featuredCourses();
  Element rightPanel();
  Element liveClasses();
  Element featuredCarousel();
  Element notificationList();

  Task<void> openingLoad();
  Task<void> loadLive();
  Task<void> loadFigures(std::string studentId);
  Task<void> keepStreak(std::string studentId);
  Task<void> loadNotifications(std::string studentId, CourseIdSet courses);
  // Effects of the student's enrolled courses: progress, the unread count,
  // the notification feed.
  void followCourses(const std::string& studentId, const CourseIdSet& courses);
  void followPicks(std::size_t count);
  std::vector<const CourseRecord*> searchMatches() const;
  void closeSearch();
  void stepCarousel(int by);
  void openCourse(const std::string& courseId);

  AppContext app_;
  Clock clock_;
  Field<std::string> search_{std::string()};
  Field<bool> overlayOpen_{false};
  Field<int> activeResult_{-1};
  Field<std::vector<LiveClass>> live_{{}};
  Field<bool> loading_{true};
  Field<std::optional<std::string>> error_{std::nullopt};
  // Records do not compare: changes of these are drawn by invalidate().
  std::optional<Analytics> figures_;
  std::vector<Notification> notifications_;
  Field<int> streak_{1};
  Field<int> carousel_{0};
  std::size_t pickCount_ = 0;
  TimerId carouselTimer_ = 0;

  std::unique_ptr<Watch> coursesWatch_;
  std::unique_ptr<Watch> picksWatch_;
  std::optional<std::pair<std::string, CourseIdSet>> followed_;
  std::shared_ptr<RealtimeChannel> liveChannel_;
  std::shared_ptr<RealtimeChannel> notificationChannel_;
  std::function<void()> closeUnread_;
  // Kept here, so the cards can hold on to it by address.
  std::function<void(const std::string&)> openCourse_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
