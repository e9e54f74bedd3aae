/*
 * Runs the registered benchmarks and turns the outcome into an exit code: 0 for a good run, 1 when
 * none ran or a case reported an error, 2 for an unknown argument. The reporter is wrapped to
 * remember errors while it prints, and that flag is read once the run is over. A smoke run adds a
 * short minimum time to the arguments.
 */
#include "Runner.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::bench {

bool smokeRun() {
  // Read once per process; a variable set to an empty value also counts.
  static const bool smoke = std::getenv("KESTROVA_BENCH_SMOKE") != nullptr;
  return smoke;
}

namespace {

// The chosen report, noting whether any case stopped with an error.
template <class Report>
struct Watched final : Report {
  bool failed = false;
  void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
    // Reports arrive in several calls, so an earlier error must survive later good runs.
    for (const auto& run : runs) failed = failed || run.error_occurred;
    Report::ReportRuns(runs);
  }
};

template <class Report>
int runWith(Report& report) {
  const auto ran = benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  if (ran == 0) {
    std::cerr << "No benchmark ran.\n";
    return 1;
  }
  if (report.failed) {
    std::cerr << "A benchmark measured nothing: see its error above.\n";
    return 1;
  }
  return 0;
}

}  // namespace

int runBenchmarks(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // A named string, because the argument list points into it and the library reads it later.
  std::string briefly = "--benchmark_min_time=0.001";
  if (smokeRun()) args.push_back(briefly.data());
  bool json = false;
  // Looked for before Initialize, which removes the flags it recognises from the list.
  for (const char* arg : args) json = json || std::string_view(arg) == "--benchmark_format=json";
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  if (json) {
    Watched<benchmark::JSONReporter> report;
    return runWith(report);
  }
  Watched<benchmark::ConsoleReporter> report;
  return runWith(report);
}

}  // namespace kestrova::bench
