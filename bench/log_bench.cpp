// One line of the client's log, as the page calls write them (a function
// name and a short message, at the client's level): WriteLog through the
// logger's chain against a plain line, the same text with its time stamp
// formatted with snprintf and appended with one write(2) to a descriptor
// kept open, in the same run (counters `ours_us`, `plain_us`, `ratio`); and
// that plain line with an fstat(2) of the descriptor before each write, the
// size check a logger pays when it asks the file about every line
// (`plain_fstat_us`, `ratio_fstat`: ours against it). And a line held by a
// batch of the thread, as the page calls the web process answers itself
// write them (one write for many lines), against the plain line formatted
// into a buffer and written as the buffer fills.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "bench_main.h"
#include "median.h"
#include "core/logger.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

constexpr int kLines = 2000;

using bench::Median;

// The plain line's text at `line` (1024 bytes); its length.
int PlainText(char* line, const char* func, const char* message) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return std::snprintf(line, 1024, "%04d-%02d-%02d %02d:%02d:%02d:%03d LOGINFO [ %s ] %s\r\n", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       static_cast<int>(now.tv_nsec / 1000000), func, message);
}

void PlainLine(int fd, const char* func, const char* message) {
  char line[1024];
  const int n = PlainText(line, func, message);
  if (n > 0 && write(fd, line, static_cast<size_t>(n)) != n) std::perror("write");
}

// Microseconds per line of `kLines` runs of `line`.
template <class Line>
double MicrosPerLine(Line line) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) line(i);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kLines;
}

void BM_LogLine(benchmark::State& state) {
  testing_support::TempDir dir;
  InitLogger(dir.wpath(), L"bench_log", LOGDEBUG);
  const int fd = open(dir.File("plain.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::vector<double> ours, plain, plainFstat;
  for (auto _ : state) {
    const double oursUs = MicrosPerLine([](int) {
      WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"strFunctionName == _T(GetPCImgStatus)");
    });
    const double plainUs = MicrosPerLine([fd](int) {
      PlainLine(fd, "CCefBrowserEventHandler::OnProcessMessageReceived", "strFunctionName == _T(GetPCImgStatus)");
    });
    const double fstatUs = MicrosPerLine([fd](int) {
      struct stat st {};
      if (fstat(fd, &st) != 0) std::perror("fstat");
      PlainLine(fd, "CCefBrowserEventHandler::OnProcessMessageReceived", "strFunctionName == _T(GetPCImgStatus)");
    });
    ours.push_back(oursUs);
    plain.push_back(plainUs);
    plainFstat.push_back(fstatUs);
    state.SetIterationTime(oursUs * kLines / 1e6);
  }
  close(fd);
  ShutdownLogger();
  state.counters["ours_us"] = Median(ours);
  state.counters["plain_us"] = Median(plain);
  state.counters["ratio"] = Median(ours) / Median(plain);
  state.counters["plain_fstat_us"] = Median(plainFstat);
  state.counters["ratio_fstat"] = Median(ours) / Median(plainFstat);
}
BENCHMARK(BM_LogLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10)->Repetitions(5);

void BM_HeldLogLine(benchmark::State& state) {
  testing_support::TempDir dir;
  InitLogger(dir.wpath(), L"bench_log", LOGDEBUG);
  const int fd = open(dir.File("plain.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::vector<double> ours, plain;
  std::string held;
  for (auto _ : state) {
    // The batch's write at its end is timed with the lines, as the plain
    // buffer's last write is.
    std::optional<LogLineBatch> batch;
    const double oursUs = MicrosPerLine([&](int i) {
      if (i == 0) batch.emplace();
      WriteLog(L"QnCefV8QnAppHandler::Execute", L"Function name: GetVersion");
      if (i + 1 == kLines) batch.reset();
    });
    const double plainUs = MicrosPerLine([&](int i) {
      char line[1024];
      const int n = PlainText(line, "QnCefV8QnAppHandler::Execute", "Function name: GetVersion");
      held.append(line, n > 0 ? static_cast<size_t>(n) : 0);
      if (held.size() >= 64 * 1024 || i + 1 == kLines) {
        if (write(fd, held.data(), held.size()) != static_cast<ssize_t>(held.size())) std::perror("write");
        held.clear();
      }
    });
    ours.push_back(oursUs);
    plain.push_back(plainUs);
    state.SetIterationTime(oursUs * kLines / 1e6);
  }
  close(fd);
  ShutdownLogger();
  state.counters["ours_us"] = Median(ours);
  state.counters["plain_us"] = Median(plain);
  state.counters["ratio"] = Median(ours) / Median(plain);
}
BENCHMARK(BM_HeldLogLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  const int status = bench::RunBenchmarks(argc, argv);
  testing_support::LeaveSandbox();
  return status;
}
