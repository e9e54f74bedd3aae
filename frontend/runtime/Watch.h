#pragma once

#include <functional>
#include <memory>

#include "frontend/runtime/Field.h"

namespace kestrova {

// Runs `compute` at once and again whenever a field it read changes (on a
// later loop turn, once for all the changes of a turn), until destroyed. For
// data derived from stores that costs too much to build in every render: a
// screen keeps the result in a field of its own and renders from that.
class Watch {
 public:
  explicit Watch(std::function<void()> compute);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  void run();
  void schedule();

  std::function<void()> compute_;
  std::shared_ptr<Reader> reader_;
  bool scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrova
