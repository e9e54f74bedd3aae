#include "frontend/runtime/Watch.h"

#include "frontend/runtime/Loop.h"

namespace kestrova {

Watch::Watch(std::function<void()> compute) : compute_(std::move(compute)) {
  run();
}

Watch::~Watch() {
  *alive_ = false;
}

void Watch::run() {
  // A fresh reader each time: it records the fields of this run only.
  reader_ = std::make_shared<Reader>([this] { schedule(); });
  ReadingScope reading(reader_.get());
  compute_();
}

void Watch::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  Loop::current().post([this, alive = alive_] {
    if (!*alive) return;
    scheduled_ = false;
    run();
  });
}

}  // namespace kestrova
