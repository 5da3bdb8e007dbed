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
#include <gtk/gtk.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_main.h"
#include "browser/offline_package.h"
#include "browser/package_contents.h"
#include "browser/package_provider.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "cef/cef_app.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/runtime.h"
#include "support/client_exe_folder.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_package.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using testing_support::PackageSpec;
using testing_support::TestServer;

const std::string kBase = "https://front.example.test/view-rire/";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

testing_support::PackageSigner& Signer() {
  static testing_support::PackageSigner signer;
  return signer;
}

// Text of words, so that LZMA2 packs it as it packs a front end's scripts.
std::string Words(std::mt19937& random, std::size_t size) {
  static const char* const kWords[] = {"function", "return", "var", "this", "window", "document", "length",
                                       "value", "data", "if", "else", "for", "const", "let", "=>", "{", "}", ";",
                                       "0x7f", "item", "list", "render", "state", "props", "null", "true"};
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
    plain.push_back(Seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    const PackageOpening opening = OpenAndVerifyPackage(widePath);
    ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (opening.result != PackageOpening::Result::Verified || opening.contents->ServedCount() != 2000) {
      state.SkipWithError(("the package did not verify: " + opening.reason).c_str());
      break;
    }
    state.SetIterationTime(ours.back());
  }
  if (!ours.empty()) {
    state.counters["package_ms"] = Median(ours) * 1000;
    state.counters["plain_ms"] = Median(plain) * 1000;
    state.counters["ratio"] = Median(ours) / Median(plain);
  }
}

class BenchClient : public CefClient, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    ++loadEnds;
    lastEnded = frame->GetURL().ToString();
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString& errorText,
                   const CefString& failedUrl) override {
    ++loadErrors;
    lastError = failedUrl.ToString() + ": " + errorText.ToString();
  }
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    return manager->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return manager->GetResourceHandler(browser, frame, request);
  }

  CefRefPtr<CefResourceManager> manager{new CefResourceManager()};
  int loadEnds = 0;
  int loadErrors = 0;
  std::string lastEnded;
  std::string lastError;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

double TimeLoad(CefRefPtr<CefBrowser> browser, BenchClient& client, const std::string& url) {
  const int before = client.loadEnds;
  const auto start = std::chrono::steady_clock::now();
  browser->GetMainFrame()->LoadURL(url);
  if (!Pump([&] { return (client.loadEnds > before && client.lastEnded == url) || client.loadErrors > 0; }) ||
      client.loadErrors > 0) {
    return -1;
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The first loads: connections, TLS sessions and the certificate's trust
// are in place afterwards (an added CA's first load is retried by the layer
// and may report a cancelled attempt).
bool WarmUp(CefRefPtr<CefBrowser> browser, BenchClient& client, const std::string& url) {
  const int before = client.loadEnds;
  browser->GetMainFrame()->LoadURL(url);
  const bool ended = Pump([&] { return client.loadEnds > before && client.lastEnded == url; });
  if (!ended) {
    client.lastError = url + ": no load end within 20 s (last ended: " + client.lastEnded + "; " + client.lastError + ")";
  }
  client.loadErrors = 0;
  return ended;
}

void BM_PackagePageVsDirectServer(benchmark::State& state) {
  testing_support::TempDir dir;
  PackageSpec spec;
  std::string page = "<!doctype html><title>bench</title>";
  for (int i = 0; i < 13; ++i) {
    const std::string name = "css/s" + std::to_string(i) + ".css";
    page += "<link rel='stylesheet' href='" + name + "'>";
    spec.files.push_back({name, ".c" + std::to_string(i) + "{color:#123}" + std::string(2000, ' ')});
  }
  for (int i = 0; i < 26; ++i) {
    const std::string name = "js/m" + std::to_string(i) + ".js";
    page += "<script src='" + name + "'></script>";
    spec.files.push_back(
        {name, "window.m" + std::to_string(i) + "=" + std::to_string(i) + ";/*" + std::string(4000, 'x') + "*/"});
  }
  spec.files.insert(spec.files.begin(), {"index.html", page + "<p>front end</p>"});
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
  CefRefPtr<BenchClient> client(new BenchClient());
  SetupH5ResourceManager(client->manager, package);
  const win32::HWND window = win32::CreateWindowExW(0, L"bench", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0,
                                                    800, 600, nullptr, {});
  CefWindowInfo info;
  info.SetAsChild(window, CefRect{0, 0, 800, 600});
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, client.get(), "about:blank", CefBrowserSettings(), nullptr);
  if (!Pump([&] { return client->loadEnds > 0 || client->loadErrors > 0; }) || client->loadErrors > 0) {
    state.SkipWithError("about:blank did not load");
  }
  const std::string fromPackage = kBase + "index.html";
  const std::string direct = server.Url("/view-rire/index.html");
  if (!WarmUp(browser, *client, fromPackage) || !WarmUp(browser, *client, direct)) {
    state.SkipWithError(("warm-up load failed: " + client->lastError).c_str());
  }
  std::vector<double> viaPackage;
  std::vector<double> plain;
  for (auto _ : state) {
    const double a = TimeLoad(browser, *client, direct);
    const double b = TimeLoad(browser, *client, fromPackage);
    if (a < 0 || b < 0) {
      state.SkipWithError(("load failed: " + client->lastError).c_str());
      break;
    }
    plain.push_back(a);
    viaPackage.push_back(b);
    state.SetIterationTime(b);
  }
  if (!plain.empty()) {
    state.counters["package_ms"] = Median(viaPackage) * 1000;
    state.counters["direct_ms"] = Median(plain) * 1000;
    state.counters["ratio"] = Median(viaPackage) / Median(plain);
  }
  // Every file came from the package.
  for (const auto& request : server.Requests()) {
    if (request.path.rfind("/view-rire/", 0) == 0 && request.path != "/view-rire/index.html" &&
        request.headers.count("Referer") && request.headers.find("Referer")->second.rfind(kBase, 0) == 0) {
      state.SkipWithError(("a package file came from the server: " + request.path).c_str());
      break;
    }
  }
  browser->GetHost()->CloseBrowser(true);
  win32::DestroyWindow(window);
  Pump([] { return !g_main_context_pending(nullptr); });
}
// The page first: the layer's first loads want its main loop served, which
// the long opening benchmark does not do.
BENCHMARK(BM_PackagePageVsDirectServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenAndVerifyVsPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  static testing_support::TempDir cache;
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + cache.path() + "/no-session-bus").c_str(), 1);
  CefSettings settings;
  settings.cache_path = cache.path() + "/cache";
  if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
  // The package key and the front end's address, as a deployment ships them.
  testing_support::ClientExeFolder exe(Signer().ShippedSettings() + "[InterceptAddress]\nUrl=" + kBase + "\n");
  benchmark::Initialize(&argc, argv);
  const int failures = bench::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cef_shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
