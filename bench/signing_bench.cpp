// RSA-2048 signatures per second through the synchronous VuzIdez road in a
// real page (the client's render-process extension in WebKit's sandboxed web
// process, the page's channel to this process, the browser side's event
// handler with its origin gate, the signing operations and the library),
// against a loop of C_Sign in this process on one session of the same
// SoftHSM2 token and key, in the same run; between the two, the signing
// library alone in this process, and the same C_Sign handed to a thread of
// its own over a socket pair (what any road to another thread or process
// adds at least). Counters: `page_ms`, `library_ms`, `c_sign_ms` and
// `handed_off_ms` per signature, `ratio` = page / C_Sign, `library_ratio` =
// library / C_Sign, `handed_off_ratio` = handed off / C_Sign. Needs an X
// display (DISPLAY, or an Xvfb of its own).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench_main.h"
#include "bridge/render_process_setup.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/main_window.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_app.h"
#include "core/config_info.h"
#include "isign/ci_sign_wrap.h"
#include "isign/pkcs11.h"
#include "page_script.h"
#include "platform/cef/html_reply.h"
#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"
#include "private_display.h"
#include "security/sync_calls.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/window.h"

namespace {

// Per repetition and road, in rounds that take turns between the roads: a
// machine whose load changes during the run slows them alike.
constexpr int kSignatures = 200;
constexpr int kRounds = 10;
constexpr int kPerRound = kSignatures / kRounds;

// The main window as far as a synchronous signing call needs one: there.
class SigningWindow : public IMainWindow {
 public:
  win32::HWND GetMainWindowHandle() const override { return nullptr; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override {}
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return nullptr; }
  void ZoomBrowser(CefRefPtr<CefBrowser>, double) override {}
};

CefRefPtr<CefBrowser> g_browser;

// The page's answer to `script` as text ("" when it gave none in time).
// This thread waits blocked in its main loop, as the client's UI thread
// does: a loop polled without blocking would answer each of the road's
// hand-overs to TID_UI sooner than the client can.
std::string Evaluate(const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  };
  // Shared with the callback: a wait that runs out leaves it to a callback
  // that may still come.
  auto* result = new Result();
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle())), script.c_str(), -1, nullptr,
      nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        if (out->done) {
          delete out;  // the waiter gave up on it
          return;
        }
        out->done = true;
      },
      result);
  if (!page_script::WaitUntil([&] { return result->done; })) {
    result->done = true;  // the callback frees it
    return {};
  }
  std::string text = std::move(result->text);
  delete result;
  return text;
}

// C_SignInit and C_Sign in this process on one logged-in session of the
// test token, its key's handle found once (SHA256-RSA-PKCS): the token
// library's own cost of a signature. The same signatures are also asked of
// a thread of its own over a socket pair, each answered the same way: the
// least any road adds that has the signature made on another thread or in
// another process (a wake-up each way of a thread that slept meanwhile).
class CSignLoops {
 public:
  CSignLoops() {
    void* library = dlopen(isign_test::kSoftHsmModule, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    const auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    if (getFunctionList == nullptr || getFunctionList(&f_) != CKR_OK) return;
    // The client's library initialised the module before (its warm-up signature).
    const CK_RV init = f_->C_Initialize(nullptr);
    if (init != CKR_OK && init != CKR_CRYPTOKI_ALREADY_INITIALIZED) return;
    CK_ULONG count = 16;
    CK_SLOT_ID slots[16];
    if (f_->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK) return;
    for (CK_ULONG i = 0; i < count && session_ == CK_INVALID_HANDLE; ++i) {
      CK_TOKEN_INFO info{};
      if (f_->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
      const std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
      if (label.rfind("isign-test ", 0) != 0) continue;
      if (f_->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session_) != CKR_OK) return;
    }
    if (session_ == CK_INVALID_HANDLE) return;
    std::string pin = isign_test::kUserPin;
    const CK_RV login = f_->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    unsigned char id = 0x01;
    CK_ATTRIBUTE query[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, &id, 1}};
    CK_ULONG found = 0;
    if ((login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) &&
        f_->C_FindObjectsInit(session_, query, 2) == CKR_OK) {
      f_->C_FindObjects(session_, &key_, 1, &found);
      f_->C_FindObjectsFinal(session_);
    }
    if (found != 1 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) return;
    // The signer answers each byte it reads with 1 for a signature, until
    // its end is closed; the session is used by one thread at a time.
    signer_ = std::thread([this] {
      char request = 0;
      while (read(ends_[1], &request, 1) == 1) {
        const char made = SignOnce() ? 1 : 0;
        if (write(ends_[1], &made, 1) != 1) return;
      }
    });
  }
  ~CSignLoops() {
    if (ends_[0] >= 0) close(ends_[0]);
    if (signer_.joinable()) signer_.join();
    if (ends_[1] >= 0) close(ends_[1]);
    // The module stays initialised and logged in for the client's library.
    if (session_ != CK_INVALID_HANDLE) f_->C_CloseSession(session_);
  }
  CSignLoops(const CSignLoops&) = delete;
  CSignLoops& operator=(const CSignLoops&) = delete;

  bool Ready() const { return signer_.joinable(); }

  // Seconds for `kPerRound` signatures made here.
  double InProcessSeconds() {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      if (!SignOnce()) return NAN;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Seconds for `kPerRound` signatures asked of the signer, one at a time.
  double HandedOffSeconds() {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      char answer = 0;
      if (write(ends_[0], "s", 1) != 1 || read(ends_[0], &answer, 1) != 1 || answer != 1) return NAN;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  bool SignOnce() {
    std::string text = "order 0";
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    unsigned char signature[512];
    CK_ULONG size = sizeof signature;
    return f_->C_SignInit(session_, &mechanism, key_) == CKR_OK &&
           f_->C_Sign(session_, reinterpret_cast<CK_BYTE_PTR>(text.data()), text.size(), signature, &size) == CKR_OK;
  }

  CK_FUNCTION_LIST_PTR f_ = nullptr;
  CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
  CK_OBJECT_HANDLE key_ = CK_INVALID_HANDLE;
  int ends_[2] = {-1, -1};
  std::thread signer_;
};

// Seconds for `kPerRound` PKCS#1 signatures made by the signing library
// itself in this process (CiSignWrap::Sign, the selected certificate's key),
// without the page's road: what the library adds to C_Sign.
double LibrarySeconds(CiSignWrap& wrap) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPerRound; ++i) {
    char* signature = wrap.Sign("SHA256", CiSignWrap::kPkcs1, CiSignWrap::kRaw, ("order " + std::to_string(i)).c_str());
    const bool failed = signature == nullptr || std::string(signature) == "";
    wrap.FreeMemory(signature);
    if (failed) return NAN;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PageSeconds() {
  const std::string ms = Evaluate(
      "(function() { var t = performance.now();"
      " for (var i = 0; i < " +
      std::to_string(kPerRound) +
      "; i++) {"
      "   if (VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'order ' + i).errorcode) return -1; }"
      " return performance.now() - t; })()");
  const double value = std::atof(ms.c_str());
  return value > 0 ? value / 1000.0 : NAN;
}

isign::Settings g_settings;

void BM_Rsa2048SignaturesPerSecond(benchmark::State& state) {
  CiSignWrap wrap(g_settings);
  CSignLoops cSign;
  if (!wrap.SelectCert("CN=Signer One,O=Isign Test", "", "") || !cSign.Ready()) {
    state.SkipWithError("the signing library or the token could not be set up");
    return;
  }
  double page = 0, library = 0, anchor = 0, handedOff = 0;
  for (auto _ : state) {
    page = library = anchor = handedOff = 0;
    for (int round = 0; round < kRounds; ++round) {
      page += PageSeconds();
      library += LibrarySeconds(wrap);
      anchor += cSign.InProcessSeconds();
      handedOff += cSign.HandedOffSeconds();
    }
    if (std::isnan(page) || std::isnan(library) || std::isnan(anchor) || std::isnan(handedOff)) {
      state.SkipWithError("a signature failed");
      return;
    }
    state.SetIterationTime(page / kSignatures);
  }
  state.counters["page_ms"] = page * 1000 / kSignatures;
  state.counters["library_ms"] = library * 1000 / kSignatures;
  state.counters["c_sign_ms"] = anchor * 1000 / kSignatures;
  state.counters["handed_off_ms"] = handedOff * 1000 / kSignatures;
  state.counters["ratio"] = page / anchor;
  state.counters["handed_off_ratio"] = handedOff / anchor;
  state.counters["library_ratio"] = library / anchor;
}
BENCHMARK(BM_Rsa2048SignaturesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // Removed on every way out, an early failure too.
  testing_support::SandboxScope sandbox;
  setenv("NO_AT_BRIDGE", "1", 1);
  benchmark::Initialize(&argc, argv);
  bench::PrivateDisplay display;
  if (!display.Ready()) return 1;
  int status = 1;
  {
    testing_support::TempDir work;
    isign_test::SoftHsmToken token;
    isign_test::SigningCa ca;
    isign::EvpPkeyPtr key = isign_test::NewRsaKey(2048);
    token.ImportKey(key.get(), "signer-one", {0x01});
    isign::X509Ptr cert = ca.Issue(key.get(), "Signer One", isign_test::kSigningUsage);
    token.WriteCertificate(cert.get(), "signer-one", {0x01});

    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    testing_support::TestServer server(options);
    server.Set("GET", "/", cef_test::Html("<p>bank page</p>"));
    const std::string exe = work.File("ridor-client");
    testing_support::WriteFile(exe,
                               "\x7f"
                               "ELF");
    testing_support::WriteFile(work.File("Set.ini"), "[MainSite]\nUrl=" + server.Url("/") + "\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    g_programConfig.ResetForTesting();
    PrepareRenderProcesses();

    CefSettings settings;
    settings.cache_path = work.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    g_settings = token.Settings();
    SigningWindow window;
    CefRefPtr<CCefBrowserEventHandler> handler(
        new CCefBrowserEventHandler(&window, std::make_shared<CSyncSecurityCalls>(token.Settings())));
    CefWindowInfo info;
    g_browser = CefBrowserHost::CreateBrowserSync(info, handler.get(), server.Url("/"), CefBrowserSettings(), nullptr);
    const bool ready = g_browser && page_script::WaitUntil([] { return Evaluate("typeof VuzIdez") == "object"; }) &&
                       Evaluate(
                           "VuzIdez.selectCert({'subject-dn': JSON.parse(VuzIdez.getCertList('rsa', {}).retval)"
                           "[0]['subject-dn']}).retval") == "true" &&
                       Evaluate("VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'warm').errorcode") == "";
    if (ready) {
      status = bench::RunSpecifiedBenchmarks() > 0 ? 1 : 0;
    } else {
      std::fprintf(stderr, "signing_bench: the page could not sign\n");
    }
    g_browser->GetHost()->CloseBrowser(true);
    g_browser = nullptr;
    handler->DetachMainWindow();
    cef_shutdown();
  }
  benchmark::Shutdown();
  return status;
}
