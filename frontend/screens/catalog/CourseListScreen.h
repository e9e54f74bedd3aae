#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/catalog/CourseListModel.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The catalogue: every published course as a card, searched by title,
// narrowed by category and sorted. A subject handed over as `subjectFilter`
// starts the list on that category when some course has it.
class CourseListScreen : public Component {
 public:
  explicit CourseListScreen(AppContext app);
  Element render() override;
  void mounted() override;

 private:
  void load();
  Element headerBar();
  Element grid();
  void rebuildItems();
  void open(const std::string& courseId);

  AppContext app_;
  std::optional<std::string> subjectFilter_;
  std::optional<std::string> priceFilter_;  // "Free" or "Premium"
  Field<std::string> search_{""};
  Field<std::string> category_{"All"};
  Field<std::string> sort_{"Default"};
  Field<std::vector<CourseListItem>> items_;
  Field<std::vector<std::string>> categories_{{"All", "Free", "Premium"}};
  OpenCourse open_;
  std::unique_ptr<Watch> loads_;
  std::unique_ptr<Watch> lists_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
