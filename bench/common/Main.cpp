/*
 * Hands the command line to the shared runner and returns its exit code.
 */
#include "Runner.h"

int main(int argc, char** argv) {
  return kestrova::bench::runBenchmarks(argc, argv);
}
