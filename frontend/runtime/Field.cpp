#include "frontend/runtime/Field.h"

#include <algorithm>

#include "frontend/runtime/PureRender.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

namespace {
thread_local Reader* currentReader = nullptr;
}

ReadingScope::ReadingScope(Reader* reader) : previous_(currentReader) {
  currentReader = reader;
}
ReadingScope::~ReadingScope() {
  currentReader = previous_;
}
Reader* ReadingScope::current() {
  return currentReader;
}

namespace detail {

void FieldBase::track() const {
  Reader* reader = currentReader;
  if (!reader || !reader->firstRead(this)) return;
  // Readers of earlier renders expire when their component draws again or
  // goes away; drop them here so the list stays as long as its live readers.
  std::erase_if(readers_, [](const std::weak_ptr<Reader>& r) { return r.expired(); });
  readers_.push_back(reader->weak_from_this());
}

void FieldBase::notify() {
  reportIfRendering("a state change");
  auto readers = readers_;
  for (auto& weak : readers) {
    if (auto reader = weak.lock()) reader->changed();
  }
  std::erase_if(readers_, [](const std::weak_ptr<Reader>& r) { return r.expired(); });
  if (owner_) owner_->fieldChanged();
}

}  // namespace detail

}  // namespace kestrova
