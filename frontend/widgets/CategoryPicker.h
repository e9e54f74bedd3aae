#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/runtime/Element.h"

namespace kestrova {

struct CategoryPickerProps {
  std::vector<std::string> filters{};
  std::string selectedFilter{};
  std::function<void(const std::string&)> onSelect{};
  // The number of courses in each filter, in the order of `filters`.
  std::vector<int> counts{};
};

// The option picker labelled "Category", without a panel heading, whose rows
// carry the number of courses in each category.
Element categoryPicker(CategoryPickerProps props);

}  // namespace kestrova
