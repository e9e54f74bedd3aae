#pragma once

#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova {

// The course's picture at the top of its details. When it cannot be loaded (the stock placeholder
// lives on a service this machine may not reach) a tinted panel with a book stands in, never a
// broken-image mark.
class HeroPicture : public Component {
 public:
  HeroPicture(std::string address, std::string title);
  void update(std::string address, std::string title);
  Element render() override;

 private:
  std::string address_;
  std::string title_;
  Field<bool> failed_{false};
};

}  // namespace kestrova
