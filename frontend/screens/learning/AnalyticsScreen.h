#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/certificate/Certificate.h"
#include "frontend/format/Instant.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/screens/learning/AnalyticsRules.h"
#include "frontend/screens/learning/CertificateDownload.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// A latest change of a chapter's progress, as the activity cards show it.
struct ActivityEntry {
  std::optional<format::Instant> updatedAt;
  bool completed = false;
  std::string courseTitle;
  std::string chapterTitle;
};

// The student's learning figures: summary, the last seven days, hints,
// recent activity and every course's progress with its certificate.
class AnalyticsScreen : public Component {
 public:
  using Clock = std::function<format::Instant()>;
  explicit AnalyticsScreen(AppContext app, Clock clock = format::nowInstant);
  Element render() override;
  void mounted() override;

 private:
  Element header();
  Element summary();
  Element weekly();
  Element hints();
  Element recent();
  Element courses();
  Element dialog();
  Task<void> load(std::string studentId);
  Task<void> openCertificate(CourseProgressFigures entry);

  AppContext app_;
  Clock clock_;
  Field<bool> loading_{true};
  // The function's answer and the activity, once read; records do not
  // compare, so changes are drawn by invalidate().
  std::optional<Analytics> figures_;
  std::vector<ActivityEntry> activity_;
  Field<std::vector<DayBucket>> week_{{}};
  Field<std::optional<certificate::CertificateItem>> dialog_{std::nullopt};
  CertificateDownload download_{app_};
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
