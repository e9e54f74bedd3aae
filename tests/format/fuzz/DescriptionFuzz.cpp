// libFuzzer target: whatever a description holds, the converter's fragment
// carries no active element, event attribute, refused address or loading style.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "SafetyCheck.h"
#include "frontend/format/DescriptionConverter.h"
#include "frontend/format/Preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string html = kestrova::format::convertDescription(input);
  if (const std::string problem = kestrova::format::testing::findUnsafeHtml(html);
      !problem.empty()) {
    std::fprintf(stderr, "unsafe output: %s\n", problem.c_str());
    std::abort();
  }
  (void)kestrova::format::plainTextPreview(input);
  return 0;
}
