#include "bench_main.h"

#include <cstdio>
#include <vector>

namespace bench {
namespace {

// The console's report, plus a count of the runs that ended in an error.
class FailureCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++failures_;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace

int RunSpecifiedBenchmarks() {
  FailureCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.failures() > 0) std::fprintf(stderr, "%d benchmark(s) failed to measure\n", reporter.failures());
  return reporter.failures();
}

int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int failures = RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return failures > 0 ? 1 : 0;
}

}  // namespace bench
