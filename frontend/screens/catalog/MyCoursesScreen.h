#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/catalog/MyCoursesModel.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The student's own courses with their completion and access state, on two
// tabs ("Ongoing" and "Completed") and searchable by title. A card resumes
// the course, or asks for renewal when access has expired. A third tab lists
// the lessons downloaded for offline viewing.
class MyCoursesScreen : public Component {
 public:
  explicit MyCoursesScreen(AppContext app);
  Element render() override;
  void mounted() override;

 private:
  void load();
  Element controls();
  Element content();
  void open(const std::string& courseId);

  AppContext app_;
  Field<std::string> tab_{"Ongoing"};
  Field<std::string> search_{""};
  Field<std::vector<MyCourseItem>> items_;
  OpenCourse open_;
  std::unique_ptr<Watch> load_;
  std::unique_ptr<Watch> progress_;
  std::unique_ptr<Watch> access_;
  std::unique_ptr<Watch> rebuild_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
