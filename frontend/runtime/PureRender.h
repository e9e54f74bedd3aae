#pragma once

#include <string>
#include <typeindex>
#include <typeinfo>

namespace kestrova {

// render() only describes the view: it calls nothing on the page, changes no
// state and starts no work. In builds with assertions the tree marks each
// render, and every effect made meanwhile is reported on standard error with
// the component's name, so a slip shows in the first test that draws it.
class RenderingScope {
 public:
  explicit RenderingScope(const std::type_info& component);
  ~RenderingScope();
  RenderingScope(const RenderingScope&) = delete;
  RenderingScope& operator=(const RenderingScope&) = delete;

 private:
  const std::type_info* previous_;
};

// Reports `effect` (for example "a page call") when made during a render.
void reportIfRendering(const char* effect);

// A type's name as the code writes it, for reports on standard error.
std::string readableName(std::type_index type);

#ifdef NDEBUG
inline RenderingScope::RenderingScope(const std::type_info&) : previous_(nullptr) {}
inline RenderingScope::~RenderingScope() = default;
inline void reportIfRendering(const char*) {}
#endif

}  // namespace kestrova
