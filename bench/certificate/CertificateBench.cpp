// Making one certificate PDF as the download button does it: the page laid
// out and drawn at scale 2 (2112 × 1632), written as a one-page PDF. The
// background picture is decoded once per run of the program, as there.
#include <benchmark/benchmark.h>

#include "Runner.h"
#include "frontend/certificate/Certificate.h"
#include "frontend/certificate/CertificatePage.h"
#include "frontend/certificate/CertificatePdf.h"
#include "frontend/certificate/Picture.h"

namespace kestrova::certificate {
namespace {

// Shared by the cases that draw a page, so the whole and its parts are timed on the same
// certificate.
const CertificateContent kContent{.studentName = "Ana Student",
                                  .courseTitle = "Foundations of Algebra",
                                  .issueDate = "15/12/2026",
                                  .certificateNumber = "KES-2026-000123",
                                  .instructorName = "Dr. Meera Rao"};

// Drawing and PDF writing are both timed; decoding the background stays outside the loop.
void BM_CertificatePdf(benchmark::State& state) {
  Surface background = decodePicture(backgroundPicture());
  for (auto _ : state) {
    // The background is still owned by the surface above, so each pass draws from the same decoded
    // picture. No signature picture is given.
    Surface page =
        renderCertificatePage(kContent, {.background = background.get(), .signature = nullptr});
    auto pdf = pictureToPdf(page.get());
    benchmark::DoNotOptimize(pdf);
  }
}
// Only the aggregates over nine repetitions are printed; a smoke run makes one.
BENCHMARK(BM_CertificatePdf)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kestrova::bench::repeated(9))
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The parts, to see where the time goes.
void BM_DrawPage(benchmark::State& state) {
  // Same setup as the full case, so the difference between the two figures is roughly the cost of
  // writing the PDF.
  Surface background = decodePicture(backgroundPicture());
  for (auto _ : state) {
    Surface page =
        renderCertificatePage(kContent, {.background = background.get(), .signature = nullptr});
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_DrawPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_WritePdf(benchmark::State& state) {
  Surface background = decodePicture(backgroundPicture());
  // One page is drawn beforehand and written again in each pass, which leaves only the PDF step on
  // the clock.
  Surface page =
      renderCertificatePage(kContent, {.background = background.get(), .signature = nullptr});
  for (auto _ : state) {
    auto pdf = pictureToPdf(page.get());
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_WritePdf)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_DecodeBackground(benchmark::State& state) {
  // The encoded bytes are fetched once, and each pass decodes them afresh. This is the one-time
  // cost that the other cases leave out.
  auto bytes = backgroundPicture();
  for (auto _ : state) {
    Surface background = decodePicture(bytes);
    benchmark::DoNotOptimize(background);
  }
}
BENCHMARK(BM_DecodeBackground)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
}  // namespace kestrova::certificate
