// The author-text helpers on a 20 KB course description: the description
// converter (About tab), the plain-text preview (cards) and, for comparison,
// the Markdown renderer with its HTML allow-list (chapter texts).
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/format/DescriptionConverter.h"
#include "frontend/format/Markdown.h"
#include "frontend/format/Preview.h"

namespace {

// About 20 KB of the dialect authors write: headings, paragraphs with
// emphasis, code and links, lists with gaps, quotations and code blocks.
std::string description() {
  const std::string section =
      "## Unit overview\n"
      "This unit builds **strong foundations** in *algebra* and `linear_equations`, with worked "
      "examples and [practice sheets](https://cdn.example.test/sheets/unit.pdf) after every "
      "lesson.\n"
      "\n"
      "- Solving equations in one variable\n"
      "- Word problems with __real data__\n"
      "\n"
      "- Graphs of lines and slopes\n"
      "1. Watch the lesson video\n"
      "2. Try the quiz before looking at the solutions\n"
      "> Tip: revisit the formula sheet before each test.\n"
      "```\n"
      "x = (-b + sqrt(b*b - 4*a*c)) / (2*a)\n"
      "```\n"
      "---\n";
  std::string text;
  while (text.size() < 20 * 1024) text += section;
  return text;
}

void ConvertDescription(benchmark::State& state) {
  const std::string text = description();
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::format::convertDescription(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ConvertDescription)->Unit(benchmark::kMicrosecond);

void PlainTextPreview(benchmark::State& state) {
  const std::string text = description();
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::format::plainTextPreview(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(PlainTextPreview)->Unit(benchmark::kMicrosecond);

void RenderMarkdown(benchmark::State& state) {
  const std::string text = description();
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::format::renderMarkdown(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RenderMarkdown)->Unit(benchmark::kMicrosecond);

}  // namespace
