// libFuzzer target: whatever a chapter text holds, the rendered element tree
// carries no active element, event attribute, refused address or loading style.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "SafetyCheck.h"
#include "frontend/format/Markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const kestrova::Element root = kestrova::format::renderMarkdown(input);
  if (const std::string problem = kestrova::format::testing::findUnsafeElement(root);
      !problem.empty()) {
    std::fprintf(stderr, "unsafe output: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
