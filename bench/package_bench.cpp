// The offline package against the plainest way to the same bytes, in the
// same run (goal for both: within 1.2):
//
// - BM_OpenAndVerifyVsPlainRead: opening and verifying a 40 MB package of
//   2,000 files (LZMA2) against reading the same archive with libarchive
//   into memory and hashing every file with OpenSSL's MD5. The two
//   alternate; counters give each one's median and "ratio" ours over the
//   plain one's.
// - BM_PackagePageVsDirectServer: a warm page load of a 40-file front end
//   (a page, 26 scripts, 13 style sheets) served from a verified package
//   through the layer's proxy, against the same files from a loopback HTTPS
//   server that WebKit reaches directly. Needs an X display (run it under
//   Xvfb, as the gui tests do).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "page_load.h"
#include "browser/offline_package.h"
#include "browser/package_contents.h"
#include "browser/package_provider.h"
#include "cef/cef_app.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/runtime.h"
#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_package.h"
#include "support/test_server.h"
#include "win32/code_page.h"

namespace {

using testing_support::PackageSpec;
using testing_support::TestServer;

const std::string kBase = "https://front.example.test/view-rire/";

testing_support::PackageSigner& Signer() {
  static testing_support::PackageSigner signer;
  return signer;
}

// Text of words, so that LZMA2 packs it as it packs a front end's scripts.
std::string Words(std::mt19937& random, std::size_t size) {
  static const char* const kWords[] = {"function", "return", "var",   "this", "window", "document", "length",
                                       "value",    "data",   "if",    "else", "for",    "const",    "let",
                                       "=>",       "{",      "}",     ";",    "0x7f",   "item",     "list",
                                       "render",   "state",  "props", "null", "true"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += kWords[random() % (sizeof kWords / sizeof *kWords)];
    text += random() % 5 == 0 ? '\n' : ' ';
    if (random() % 7 == 0) text += std::to_string(random() % 100000);
  }
  text.resize(size);
  return text;
}

// Every file of the archive into memory, each hashed with OpenSSL's MD5.
bool PlainReadAndMd5(const std::string& path) {
  archive* reader = archive_read_new();
  archive_read_support_format_7zip(reader);
  if (archive_read_open_filename(reader, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(reader);
    return false;
  }
  std::vector<std::string> files;
  archive_entry* entry = nullptr;
  bool ok = true;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    if (archive_read_data(reader, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())) ok = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
    files.push_back(std::move(bytes));
  }
  archive_read_free(reader);
  return ok && files.size() > 2;
}

void BM_OpenAndVerifyVsPlainRead(benchmark::State& state) {
  testing_support::TempDir dir;
  const std::string path = dir.File("package.7z");
  std::mt19937 random(7);
  PackageSpec spec;
  for (int i = 0; i < 2000; ++i) {
    spec.files.push_back({"js/part" + std::to_string(i) + ".js", Words(random, 20 * 1024)});
  }
  testing_support::WritePackage(path, spec, Signer());
  const std::wstring widePath = win32::Utf8ToWideLossy(path);
  std::vector<double> ours;
  std::vector<double> plain;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!PlainReadAndMd5(path)) {
      state.SkipWithError("the plain read failed");
      break;
    }
    plain.push_back(bench::Seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    const PackageOpening opening = OpenAndVerifyPackage(widePath);
    ours.push_back(bench::Seconds(std::chrono::steady_clock::now() - start));
    if (opening.result != PackageOpening::Result::Verified || opening.contents->ServedCount() != 2000) {
      state.SkipWithError(("the package did not verify: " + opening.reason).c_str());
      break;
    }
    state.SetIterationTime(ours.back());
  }
  if (!ours.empty()) {
    state.counters["package_ms"] = bench::Median(ours) * 1000;
    state.counters["plain_ms"] = bench::Median(plain) * 1000;
    state.counters["ratio"] = bench::Median(ours) / bench::Median(plain);
  }
}

void BM_PackagePageVsDirectServer(benchmark::State& state) {
  testing_support::TempDir dir;
  PackageSpec spec;
  for (bench::FrontEndFile& file : bench::FrontEnd()) spec.files.push_back({file.path, std::move(file.body)});
  testing_support::WritePackage(dir.File("package.7z"), spec, Signer());

  TestServer server;
  cef_add_trusted_ca_file(server.CaFile());
  for (const auto& file : spec.files) {
    TestServer::Reply reply;
    reply.contentType = CefResourceManager::DefaultMimeTypeResolver(file.path);
    reply.body = file.bytes;
    server.Set("GET", "/view-rire/" + file.path, reply);
  }
  auto package = std::make_shared<COfflinePackage>(win32::Utf8ToWideLossy(dir.File("package.7z")), nullptr);
  CefRefPtr<bench::LoadClient> client(new bench::LoadClient());
  SetupH5ResourceManager(client->manager, package);
  bench::CompareLoads(state, *client, kBase + "index.html", server.Url("/view-rire/index.html"), "package_ms");
  // Every file came from the package.
  for (const auto& request : server.Requests()) {
    if (request.path.rfind("/view-rire/", 0) == 0 && request.path != "/view-rire/index.html" &&
        request.headers.count("Referer") && request.headers.find("Referer")->second.rfind(kBase, 0) == 0) {
      state.SkipWithError(("a package file came from the server: " + request.path).c_str());
      break;
    }
  }
}
// The page first: the layer's first loads want its main loop served, which
// the long opening benchmark does not do.
BENCHMARK(BM_PackagePageVsDirectServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenAndVerifyVsPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  std::optional<testing_support::ClientExeFolder> exe;
  return bench::RunWithBrowserLayer(argc, argv, [&] {
    // The package key and the front end's address, as a deployment ships them.
    exe.emplace(Signer().ShippedSettings() + "[InterceptAddress]\nUrl=" + kBase + "\n");
    return true;
  });
}
