#pragma once
// The benchmarks' main: Google Benchmark's own, except that a benchmark that
// reported an error (SkipWithError) makes the program exit non-zero, so that
// a run whose measurement failed is never taken for a result.
#include <benchmark/benchmark.h>

namespace bench {

// Runs the benchmarks selected on the command line with the report its flags
// choose (--benchmark_format, --benchmark_out);
// returns how many of them reported an error, after naming the count on stderr.
int RunSpecifiedBenchmarks();

// A whole main: 1 when the arguments are bad or a benchmark failed, else 0.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
