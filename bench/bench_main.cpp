#include "bench_main.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace bench {
namespace {

// The report the command line chose (console, JSON or CSV by
// --benchmark_format), plus a count of the runs that ended in an error.
class FailureCountingReporter : public benchmark::BenchmarkReporter {
 public:
  FailureCountingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++failures_;
    }
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  int failures() const { return failures_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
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
