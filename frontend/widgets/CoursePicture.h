#pragma once

#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova {

// The stock picture shown for a course without its own, `width` pixels wide.
std::string placeholderCoursePicture(int width);

// A course's picture, filling its frame. It stays hidden until it has loaded,
// and a picture that cannot load (an outside service out of reach) gives way
// to a plain tile with a book, so no card ever shows a broken image.
class CoursePicture : public Component {
 public:
  explicit CoursePicture(std::string address);
  void update(std::string address);
  Element render() override;

 private:
  enum class Stage { Loading, Shown, Failed };
  std::string address_;
  Field<Stage> stage_{Stage::Loading};
};

}  // namespace kestrova
