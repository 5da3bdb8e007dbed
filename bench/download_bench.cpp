// Download throughput of a 256 MiB body from the loopback HTTPS server:
// DownloadFile against libcurl in the same process, curl_easy_perform writing
// each piece to a file with fwrite, with the same TLS settings (HTTP/1.1, peer
// and host checked against the system store plus the test CA, added to each
// new TLS context as the client does) and the same receive buffer. The
// "ratio" counter is DownloadFile's time over libcurl's (1.0 = as fast as
// libcurl alone).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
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

namespace {

constexpr std::size_t kBodyBytes = 256u << 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The client's receive buffer (platform/net/http_request.cpp).
constexpr long kReceiveBufferBytes = 64 * 1024;

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

CURLcode AddCa(CURL*, void* context, void* caFile) {
  return SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(context), static_cast<const char*>(caFile), nullptr) == 1
             ? CURLE_OK
             : CURLE_SSL_CACERT_BADFILE;
}

// libcurl alone: one easy transfer into `out`, without a proxy.
bool CurlDownload(const std::string& url, const std::string& caFile, const std::string& out) {
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) return false;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddCa);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<char*>(caFile.c_str()));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(file));
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return std::fclose(file) == 0 && ok;
}

void BM_DownloadFileVsLibcurl(benchmark::State& state) {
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

  // The two roads take turns at going first, so neither always meets the
  // page cache and the file system in the state the other left.
  double ours = 0;
  double anchor = 0;
  bool anchorFirst = true;
  for (auto _ : state) {
    double elapsed = 0;
    for (int road = 0; road < 2; ++road) {
      const bool anchorTurn = (road == 0) == anchorFirst;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = anchorTurn ? CurlDownload(url, server.CaFile(), outDir.File("curl.bin"))
                                 : DownloadFile(wideUrl, outDir.wpath() + L"ours.bin", nullptr, L"", 60000) == 1;
      const double seconds = Seconds(std::chrono::steady_clock::now() - start);
      if (!ok || std::filesystem::file_size(outDir.File(anchorTurn ? "curl.bin" : "ours.bin")) != kBodyBytes) {
        state.SkipWithError(anchorTurn ? "libcurl failed" : "DownloadFile failed");
        break;
      }
      (anchorTurn ? anchor : ours) += seconds;
      if (!anchorTurn) elapsed = seconds;
    }
    if (state.error_occurred()) break;
    anchorFirst = !anchorFirst;
    state.SetIterationTime(elapsed);
  }
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
  if (anchor > 0 && ours > 0) {
    state.counters["ours_MiBps"] = static_cast<double>(state.iterations()) * 256.0 / ours;
    state.counters["libcurl_MiBps"] = static_cast<double>(state.iterations()) * 256.0 / anchor;
    state.counters["ratio"] = ours / anchor;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_DownloadFileVsLibcurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  benchmark::Initialize(&argc, argv);
  const int failures = bench::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
