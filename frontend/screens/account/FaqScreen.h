#pragma once

#include <optional>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Common questions with their answers; one answer is open at a time.
class FaqScreen : public Component {
 public:
  explicit FaqScreen(AppContext app);
  Element render() override;

 private:
  Element entry(std::size_t index, const char* question, const std::string& answer, bool open);

  AppContext app_;
  Field<std::optional<std::size_t>> open_{std::nullopt};
};

}  // namespace kestrova
