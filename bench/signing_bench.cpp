// RSA-2048 signatures per second through the synchronous VuzIdez road in a
// real page (the client's render-process extension in WebKit's sandboxed web
// process, the page's channel to this process, the browser side's event
// handler with its origin gate, the signing operations and the library),
// against a loop of C_Sign in this process on one session of the same
// SoftHSM2 token and key, in the same run; between the two, the signing
// library alone in this process. Counters: `page_ms`, `library_ms` and
// `c_sign_ms` per signature, `ratio` = page / C_Sign, `library_ratio` =
// library / C_Sign. Needs an X display (DISPLAY, or an Xvfb of its own).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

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

constexpr int kSignatures = 200;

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

// Seconds for `kSignatures` RSA signatures of the same text made in this
// process with C_SignInit and C_Sign on one logged-in session of the same
// token and key (SHA256-RSA-PKCS, the key's handle found once): the token
// library's own cost of a signature.
double InProcessSeconds() {
  void* library = dlopen(isign_test::kSoftHsmModule, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return NAN;
  const auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR f = nullptr;
  if (getFunctionList == nullptr || getFunctionList(&f) != CKR_OK) return NAN;
  // The client's library initialised the module before (its warm-up signature).
  const CK_RV init = f->C_Initialize(nullptr);
  if (init != CKR_OK && init != CKR_CRYPTOKI_ALREADY_INITIALIZED) return NAN;
  CK_ULONG count = 16;
  CK_SLOT_ID slots[16];
  if (f->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK) return NAN;
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  for (CK_ULONG i = 0; i < count && session == CK_INVALID_HANDLE; ++i) {
    CK_TOKEN_INFO info{};
    if (f->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
    const std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
    if (label.rfind("isign-test ", 0) != 0) continue;
    if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) return NAN;
  }
  if (session == CK_INVALID_HANDLE) return NAN;
  double seconds = NAN;
  std::string pin = isign_test::kUserPin;
  const CK_RV login = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
  CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
  unsigned char id = 0x01;
  CK_ATTRIBUTE query[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, &id, 1}};
  CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
  CK_ULONG found = 0;
  if ((login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) && f->C_FindObjectsInit(session, query, 2) == CKR_OK) {
    f->C_FindObjects(session, &key, 1, &found);
    f->C_FindObjectsFinal(session);
  }
  if (found == 1) {
    std::string text = "order 0";
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    unsigned char signature[512];
    bool signed_all = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSignatures && signed_all; ++i) {
      CK_ULONG size = sizeof signature;
      signed_all =
          f->C_SignInit(session, &mechanism, key) == CKR_OK &&
          f->C_Sign(session, reinterpret_cast<CK_BYTE_PTR>(text.data()), text.size(), signature, &size) == CKR_OK;
    }
    if (signed_all) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The module stays initialised and logged in for the client's library.
  f->C_CloseSession(session);
  return seconds;
}

// Seconds for `kSignatures` PKCS#1 signatures made by the signing library
// itself in this process (CiSignWrap::Sign, the selected certificate's key),
// without the page's road: what the library adds to C_Sign.
double LibrarySeconds(const isign::Settings& settings) {
  CiSignWrap wrap(settings);
  if (!wrap.SelectCert("CN=Signer One,O=Isign Test", "", "")) return NAN;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSignatures; ++i) {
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
      std::to_string(kSignatures) +
      "; i++) {"
      "   if (VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'order ' + i).errorcode) return -1; }"
      " return performance.now() - t; })()");
  const double value = std::atof(ms.c_str());
  return value > 0 ? value / 1000.0 : NAN;
}

isign::Settings g_settings;

void BM_Rsa2048SignaturesPerSecond(benchmark::State& state) {
  double page = 0, library = 0, anchor = 0;
  for (auto _ : state) {
    page = PageSeconds();
    library = LibrarySeconds(g_settings);
    anchor = InProcessSeconds();
    if (std::isnan(page) || std::isnan(library) || std::isnan(anchor)) {
      state.SkipWithError("a signature failed");
      return;
    }
    state.SetIterationTime(page / kSignatures);
  }
  state.counters["page_ms"] = page * 1000 / kSignatures;
  state.counters["library_ms"] = library * 1000 / kSignatures;
  state.counters["c_sign_ms"] = anchor * 1000 / kSignatures;
  state.counters["ratio"] = page / anchor;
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
