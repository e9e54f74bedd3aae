/*
 * Keeps a per-thread note of the component being rendered, so that an effect made meanwhile can be
 * reported under its demangled type name.
 */
#include "frontend/runtime/PureRender.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace kestrova {

std::string readableName(std::type_index type) {
  int status = 0;
  // The demangler allocates the name with malloc, hence free as the deleter; if it fails, the raw
  // name is returned.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace kestrova

#ifndef NDEBUG
namespace kestrova {

namespace {

thread_local const std::type_info* rendering = nullptr;

}  // namespace

RenderingScope::RenderingScope(const std::type_info& component) : previous_(rendering) {
  rendering = &component;
}

RenderingScope::~RenderingScope() {
  // Putting back the outer component keeps reports right when scopes nest.
  rendering = previous_;
}

void reportIfRendering(const char* effect) {
  if (!rendering) return;
  std::cerr << "IMPURE RENDER: " << readableName(*rendering) << "::render() made " << effect
            << "; move it to mounted(), an action or a store observer\n";
}

}  // namespace kestrova
#endif
