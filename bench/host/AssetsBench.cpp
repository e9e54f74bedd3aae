// Cost of answering the web view's asset requests: the perfect-hash lookup
// alone, and lookup plus brotli decompression of the entry document and of
// the largest picture.

#include <benchmark/benchmark.h>

#include "host/Assets.h"

namespace {

using kestrova::host::decompress;
using kestrova::host::embeddedAssets;
using kestrova::host::resolveAsset;

void BM_Lookup(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(embeddedAssets.find("/bgCerti.png"));
    benchmark::DoNotOptimize(resolveAsset(embeddedAssets, "/coursedetails"));
  }
}
BENCHMARK(BM_Lookup);

void BM_LookupAndDecompress(benchmark::State& state, const char* path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto body = decompress(resolveAsset(embeddedAssets, path));
    bytes = body ? body.value().size() : 0;
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_LookupAndDecompress, index_html, "/index.html");
BENCHMARK_CAPTURE(BM_LookupAndDecompress, bgCerti_png, "/bgCerti.png");

}  // namespace
