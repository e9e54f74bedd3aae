#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/catalog/CourseDetailsModel.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// One course: picture, facts, access terms and instructor; tabs with the
// description, the recorded chapters and their lessons, the attachments, the
// live classes and the reviews; and a side panel with the student's progress
// and the one main action (buy or enrol, resume learning, renew expired
// access). Opened with a `course` record of any shape that has an `id`; the
// screen reads the course, its reviews and the student's enrolment itself,
// and again whenever the student or the student's courses change.
class CourseDetailsScreen : public Component {
 public:
  enum class Tab { About, Lessons, Attachments, Live, Reviews };

  explicit CourseDetailsScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  // Opening (CourseDetailsScreen.cpp).
  void open();
  Task<void> loadDetails(std::string courseId);
  Task<void> loadReviews(std::string courseId);
  Task<void> lookUpEnrollment(std::string courseId, std::string studentId);

  // Actions.
  Task<void> mainAction();
  Task<void> share();
  Task<void> submitReview();
  Task<void> refreshRating(std::string courseId);
  Task<void> joinLive(std::optional<std::string> address);
  void play(const std::string& chapterId, const std::string& lessonId = {});
  // The enrolment's days and access text; empty while not enrolled.
  catalog::EnrollmentStanding standing() const;
  // Enrolled with access that has not expired: may play, join and review.
  bool allowed() const;
  std::optional<std::string> studentId() const;

  // Drawing (CourseDetailsView.cpp and one file per larger tab).
  Element topBlock(const catalog::DetailsCourse& course);
  Element featureRow(const catalog::DetailsCourse& course);
  Element instructorRow(const catalog::DetailsCourse& course);
  Element tabBar();
  Element tabPanel(const catalog::DetailsCourse& course);
  Element aboutTab(const catalog::DetailsCourse& course);
  Element lessonsTab(const catalog::DetailsCourse& course);
  Element chapterBlock(const Chapter& chapter, std::size_t number, bool done);
  Element attachmentsTab(const catalog::DetailsCourse& course);
  Element attachmentAction(const Attachment& attachment);
  Element liveTab(const catalog::DetailsCourse& course);
  Element reviewsTab();
  Element reviewForm();
  Element sidePanel(const catalog::DetailsCourse& course);

  AppContext app_;
  std::string courseId_;
  catalog::CourseLayers layers_;
  // Bumped whenever layers_ changes, so the screen draws the new course.
  Field<std::uint64_t> courseRevision_{0};
  Field<Tab> tab_{Tab::About};
  Field<std::optional<std::string>> expandedChapter_{std::nullopt};
  Field<bool> enrolled_{false};
  Field<Uncompared<std::vector<Review>>> reviews_;
  Field<bool> reviewsLoading_{false};
  Field<bool> alreadyReviewed_{false};
  Field<int> reviewRating_{5};
  Field<std::string> reviewComment_;
  Field<bool> submitting_{false};
  std::unique_ptr<Watch> opening_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
