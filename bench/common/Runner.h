// What every benchmark program shares: a run that fails when it measured
// nothing, and the smoke run that ./test makes of each program.
#pragma once

#include <benchmark/benchmark.h>

namespace kestrova::bench {

// True when KESTROVA_BENCH_SMOKE is set: each case then runs once and briefly,
// to prove that it still measures something rather than to measure it.
bool smokeRun();

// A case's fixed iteration or repetition count, or one in a smoke run.
inline int repeated(int count) {
  return smokeRun() ? 1 : count;
}

// Runs the registered cases as Google Benchmark's own main does, and returns
// non-zero when none ran or any stopped with an error (a refused page, an
// empty data set, a stack that is down): such a case prints its reason and
// no figure, and the program's exit says it measured nothing.
int runBenchmarks(int argc, char** argv);

}  // namespace kestrova::bench
