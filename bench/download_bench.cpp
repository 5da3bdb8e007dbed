// Download throughput of a 256 MiB body from the loopback HTTPS server:
// DownloadFile against `curl -o` of the same URL. The "ratio" counter is
// DownloadFile's time over curl's (1.0 = as fast as curl).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_main.h"
#include "core/config_info.h"
#include "core/download.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/module.h"

extern char** environ;

namespace {

constexpr std::size_t kBodyBytes = 256u << 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs curl without a shell, without ~/.curlrc and without a proxy.
bool CurlDownload(const std::string& url, const std::string& caFile, const std::string& out) {
  const char* argv[] = {"curl",     "-q",           "-sS", "--fail",    "--http1.1", "--noproxy", "*",
                        "--cacert", caFile.c_str(), "-o",  out.c_str(), url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DownloadFileVsCurl(benchmark::State& state) {
  testing_support::TestServer server;
  auto body = std::make_shared<std::string>(kBodyBytes, '\0');
  for (std::size_t i = 0; i < body->size(); ++i) (*body)[i] = static_cast<char>((i * 2654435761u) >> 13);
  server.SetHandler("GET", "/big.bin", [body](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(body->size(), "application/octet-stream",
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(body->data() + offset, std::min<std::size_t>(length, 1u << 20));
                                  });
  });
  testing_support::TempDir exeDir;
  testing_support::TempDir outDir;
  win32::SetModuleFileNameForTesting(exeDir.wpath() + L"ridor-client");
  g_programConfig.ResetForTesting();
  testing_support::WriteFile(exeDir.File("Set.ini"), "[Network]\nCaBundle=" + server.CaFile() + "\n");
  const std::string url = server.Url("/big.bin");
  const std::wstring wideUrl(url.begin(), url.end());

  double ours = 0;
  double curl = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!CurlDownload(url, server.CaFile(), outDir.File("curl.bin"))) {
      state.SkipWithError("curl failed");
      break;
    }
    curl += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    const int result = DownloadFile(wideUrl, outDir.wpath() + L"ours.bin", nullptr, L"", 60000);
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    if (result != 1 || std::filesystem::file_size(outDir.File("ours.bin")) != kBodyBytes) {
      state.SkipWithError("DownloadFile failed");
      break;
    }
    ours += elapsed;
    state.SetIterationTime(elapsed);
  }
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
  if (curl > 0) {
    state.counters["ours_MiBps"] = static_cast<double>(state.iterations()) * 256.0 / ours;
    state.counters["curl_MiBps"] = static_cast<double>(state.iterations()) * 256.0 / curl;
    state.counters["ratio"] = ours / curl;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_DownloadFileVsCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  benchmark::Initialize(&argc, argv);
  const int failures = bench::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
