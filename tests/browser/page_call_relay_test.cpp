// The relay of the pages' calls with real browsers and a stand-in main
// window: each forwarded call reaches its message (posted, or sent where the
// page waits) with exactly its parameters, or sets its mode, or acts at once;
// answered calls carry the identifier of the browser that called; names that
// mean nothing change nothing; only pages of an allowed origin are relayed.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/script_origin_policy.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/error_page_host.h"
#include "browser/error_page_store.h"
#include "protocol/page_functions.h"
#include "protocol/js_param_map.h"
#include "browser/main_window.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/process_message_route.h"
#include "cef/process_message_codec.h"
#include "platform/cef/frame_reader.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/window.h"

namespace {

using Arg = std::variant<std::string, bool, int, double>;

// The number a page's message carries last; the relay must not believe it.
constexpr int kPageClaimedId = 424242;
// Stands for the calling browser's identifier in the expected maps.
constexpr char kCaller[] = "<caller>";

// A message as the main window got it, lParam read by its kind. A null
// object lParam is kept as its number.
struct Received {
  win32::UINT message = 0;
  win32::WPARAM wParam = 0;
  win32::LPARAM number = 0;
  std::optional<std::string> text;
  std::optional<JsParamMapW> mapW;
  std::optional<JsParamMapA> mapA;
  bool sent = false;  // handled while the relay was still running
};

class FakeMainWindow : public IMainWindow {
 public:
  FakeMainWindow() {
    hwnd_ = win32::CreateWindowExW(0, L"", 0, 0, 0, 0, 0, win32::HWND_MESSAGE,
                                   [this](win32::HWND, win32::UINT m, win32::WPARAM w, win32::LPARAM l) {
                                     Record(m, w, l);
                                     return win32::LRESULT{0};
                                   });
  }
  ~FakeMainWindow() override { win32::DestroyWindow(hwnd_); }

  // Delivers what was posted to the window so far.
  void Drain() {
    win32::MSG msg;
    while (win32::PeekMessageW(&msg)) win32::DispatchMessageW(msg);
  }

  // IMainWindow:
  win32::HWND GetMainWindowHandle() const override { return hwnd_; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override { ++frameErrors; }
  void SetTabTitle(win32::HWND, const std::wstring&) override {}
  void OnNoViewPrintPageLoaded(CefRefPtr<CefBrowser> browser) override {
    printSignals.push_back({"noView", browser->GetIdentifier()});
  }
  void OnPrintSourceLoaded(CefRefPtr<CefBrowser> browser) override {
    printSignals.push_back({"source", browser->GetIdentifier()});
  }
  void OnPrintPreviewLoaded(CefRefPtr<CefBrowser> browser) override {
    printSignals.push_back({"preview", browser->GetIdentifier()});
  }
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return current; }
  void ZoomBrowser(CefRefPtr<CefBrowser> browser, double step) override {
    zooms.push_back({browser ? browser->GetIdentifier() : 0, step});
  }

  bool relaying = false;
  int frameErrors = 0;
  std::vector<Received> received;
  CefRefPtr<CefBrowser> current;
  std::vector<std::pair<int, double>> zooms;
  std::vector<std::pair<std::string, int>> printSignals;

 private:
  void Record(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
    Received r{message, wParam, 0, {}, {}, {}, relaying};
    // lParam read as the payload the vocabulary declares for the message.
    switch (lParam == 0 ? JsPayloadKind::kNumbers : JsPayloadKindOf(message).value_or(JsPayloadKind::kNumbers)) {
      case JsPayloadKind::kText:
        r.text = *win32::TakeLParam<std::string>(lParam);
        break;
      case JsPayloadKind::kParamMapW:
        r.mapW = *win32::TakeLParam<JsParamMapW>(lParam);
        break;
      case JsPayloadKind::kParamMapA:
        r.mapA = *win32::TakeLParam<JsParamMapA>(lParam);
        break;
      case JsPayloadKind::kWideText:
        ADD_FAILURE() << "the relay posts no wide text: " << message;
        win32::TakeLParam<std::wstring>(lParam);
        break;
      case JsPayloadKind::kNumbers:
        r.number = lParam;
        break;
    }
    received.push_back(std::move(r));
  }

  win32::HWND hwnd_ = nullptr;
};

// What one call must do.
struct Expected {
  std::optional<win32::UINT> message;  // none: nothing reaches the main window
  win32::WPARAM wParam = 0;
  win32::LPARAM number = 0;
  std::optional<std::string> text;
  std::optional<JsParamMapW> mapW;  // kCaller values stand for the caller's id
  std::optional<JsParamMapA> mapA;
  bool sent = false;
  bool callerInWParam = false;  // wParam is the caller's id
  BrowserModes modes{};
};

struct Case {
  std::string name;
  std::vector<Arg> args;  // after the name; the page's browser number follows
  Expected expected;
};

BrowserModes Modes(bool BrowserModes::*flag) {
  BrowserModes modes;
  modes.*flag = true;
  return modes;
}

std::string Describe(const BrowserModes& m) {
  return std::to_string(m.showDevTools) + std::to_string(m.acceptCertificate.has_value()) +
         std::to_string(m.preOpenWindow) + std::to_string(m.printNoView) + std::to_string(m.openNewWindow) +
         std::to_string(m.openNewWindowTab) + std::to_string(m.previewFile);
}

// The expected map with the caller's identifier in place of kCaller; a call
// that carries its caller carries the caller's page too.
template <class Map>
Map WithCaller(Map map, int id, int page) {
  bool caller = false;
  for (auto& [key, value] : map) {
    if (value == typename Map::mapped_type(kCaller, kCaller + sizeof kCaller - 1)) {
      const std::string text = std::to_string(id);
      value = typename Map::mapped_type(text.begin(), text.end());
      caller = caller || key == page_call_keys::kCallerBrowser;
    }
  }
  if (caller) {
    const std::string text = std::to_string(page);
    SetParam(map, page_call_keys::kCallerPage, typename Map::mapped_type(text.begin(), text.end()));
  }
  return map;
}

class PageCallRelayTest : public cef_test::BrowserTest {
 protected:
  // The shipped Set.ini names the loopback server as the main site: its
  // pages are the ones whose calls are relayed.
  static void SetUpTestSuite() {
    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    server_ = new testing_support::TestServer(options);
    server_->Set("GET", "/page", cef_test::Html("<p>page</p>"));
    exeDir_ = new testing_support::TempDir();
    testing_support::WriteFile(exeDir_->File("Set.ini"), "[MainSite]\nUrl=" + server_->Url("/") + "\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exeDir_->File("ridor-client")));
    g_programConfig.ResetForTesting();
  }
  static void TearDownTestSuite() {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
    delete exeDir_;
    delete server_;
  }

  void SetUp() override {
    BrowserTest::SetUp();
    // The error pages the handler shows are answered here, never looked up.
    ASSERT_TRUE(ServeErrorPageHostLocally());
    caller_ = Open(server_->Url("/page"));
    ASSERT_NE(caller_, nullptr);
    handler_ = new CCefBrowserEventHandler(&window_);
  }

  // A browser showing `url`, once its load ended.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(url);
    EXPECT_TRUE(WaitForLoadEnd(loads + 1)) << url;
    return browser;
  }
  void TearDown() override {
    handler_->DetachMainWindow();
    handler_ = nullptr;
    caller_ = nullptr;
    window_.current = nullptr;
    BrowserTest::TearDown();
  }

  static CefRefPtr<CefProcessMessage> Message(const std::string& messageName, const std::string& function,
                                              const std::vector<Arg>& args, bool withPageId = true) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(messageName);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, function);
    std::size_t i = 1;
    for (const Arg& arg : args) {
      std::visit(
          [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) list->SetString(i, value);
            if constexpr (std::is_same_v<T, bool>) list->SetBool(i, value);
            if constexpr (std::is_same_v<T, int>) list->SetInt(i, value);
            if constexpr (std::is_same_v<T, double>) list->SetDouble(i, value);
          },
          arg);
      ++i;
    }
    if (withPageId) list->SetInt(i, kPageClaimedId);
    return message;
  }

  // Relays one message from the caller's page and delivers what it posted;
  // the handler's modes start cleared.
  bool Relay(CefRefPtr<CefProcessMessage> message, CefProcessId from = PID_RENDERER) {
    handler_->Modes() = BrowserModes{};
    window_.received.clear();
    window_.relaying = true;
    const bool result = handler_->OnProcessMessageReceived(caller_, from, message);
    window_.relaying = false;
    window_.Drain();
    return result;
  }

  void Check(const Case& c, const std::string& messageName = "msg_from_render") {
    SCOPED_TRACE(c.name);
    Relay(Message(messageName, c.name, c.args));
    const Expected& e = c.expected;
    EXPECT_EQ(Describe(handler_->Modes()), Describe(e.modes));
    if (!e.message) {
      EXPECT_TRUE(window_.received.empty()) << window_.received.front().message;
      return;
    }
    ASSERT_EQ(window_.received.size(), 1u);
    const Received& r = window_.received.front();
    EXPECT_EQ(r.message, *e.message);
    const int id = caller_->GetIdentifier();
    EXPECT_EQ(r.wParam, e.callerInWParam ? static_cast<win32::WPARAM>(id) : e.wParam);
    EXPECT_EQ(r.number, e.number);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.text, e.text);
    EXPECT_EQ(r.mapW, e.mapW ? std::optional(WithCaller(*e.mapW, id, caller_->GetPageNumber())) : std::nullopt);
    EXPECT_EQ(r.mapA, e.mapA ? std::optional(WithCaller(*e.mapA, id, caller_->GetPageNumber())) : std::nullopt);
  }

  FakeMainWindow window_;
  CefRefPtr<CefBrowser> caller_;
  CefRefPtr<CCefBrowserEventHandler> handler_;
  static testing_support::TestServer* server_;
  static testing_support::TempDir* exeDir_;
};

testing_support::TestServer* PageCallRelayTest::server_ = nullptr;
testing_support::TempDir* PageCallRelayTest::exeDir_ = nullptr;

Expected Posted(win32::UINT message) { return {.message = message}; }
Expected PostedText(win32::UINT message, std::string text) { return {.message = message, .text = std::move(text)}; }

const std::string kUrl = "https://bank.example/打印?a=1&b=2";
const std::wstring kWideUrl = L"https://bank.example/打印?a=1&b=2";

TEST_F(PageCallRelayTest, EveryPageCallReachesItsMessageWithItsParameters) {
  using M = BrowserModes;
  const std::vector<Case> cases = {
      {"Exit", {}, Posted(WM_JS_CLOSE.id)},
      {"Minimize", {}, Posted(WM_JS_MINIMIZE.id)},
      {"TopMost", {true}, {.message = WM_JS_TOPMOST.id, .number = 1}},
      {"TopMost", {false}, {.message = WM_JS_TOPMOST.id, .number = 0}},
      {"SetWebVersion", {std::string("网银 2.5.1")}, PostedText(WM_JS_SETWEBVERSION.id, "网银 2.5.1")},
      {"Fresh", {}, Posted(WM_JS_FRESH.id)},
      {"Update", {}, Posted(WM_JS_UPDATE.id)},
      // A page that shows no certificate error page accepts nothing.
      {"Continue", {}, {}},
      {"PreOpenWindow", {true}, {.modes = Modes(&M::preOpenWindow)}},
      {"PreOpenWindow", {false}, {}},
      {"PrintNoView", {kUrl}, {.message = WM_JS_PRINTNOVIEW.id, .text = kUrl, .modes = Modes(&M::printNoView)}},
      {"PrintPreView", {kUrl}, {.message = WM_JS_PRINTPREVIEW.id, .text = kUrl, .modes = Modes(&M::preOpenWindow)}},
      {"PrintPwd",
       {std::string("7"), std::string("login"), std::string("张三"), std::string("密码函"), std::string("Pw-4711"),
        std::string("2024-05-06")},
       {.message = WM_JS_PRINTPWD.id,
        .mapW = JsParamMapW{{"userNumber", L"7"},
                            {"loginName", L"login"},
                            {"userName", L"张三"},
                            {"title", L"密码函"},
                            {"password", L"Pw-4711"},
                            {"makeDate", L"2024-05-06"}}}},
      {"PrintFile",
       {kUrl, std::string("pdf"), std::string("9000")},
       {.message = WM_JS_PRINTFILE.id,
        .mapW = JsParamMapW{{"url", kWideUrl}, {"fileType", L"pdf"}, {"timeout", L"9000"}}}},
      {"PrintFileWithPost",
       {std::string(R"({"q":"账单"})"), kUrl, std::string("xls"), std::string("")},
       {.message = WM_JS_PRINTFILEWITHPOST.id,
        .mapW =
            JsParamMapW{{"reqJson", LR"({"q":"账单"})"}, {"url", kWideUrl}, {"fileType", L"xls"}, {"timeout", L""}}}},
      {"MaxOrRestore", {}, Posted(WM_JS_MAXORRESTORE.id)},
      {"RepairTool", {}, Posted(WM_JS_REPAIRTOOL.id)},
      {"About", {}, Posted(WM_JS_ABOUT.id)},
      {"ClearCacheBeforeExit", {}, Posted(WM_JS_CLEARCACHEBEFOREEXIT.id)},
      {"ReloadIgnoreCache", {}, Posted(WM_JS_RELOADIGNORECACHE.id)},
      {"ClearAndExit", {}, Posted(WM_JS_CLEARANDEXIT.id)},
      {"OpenIEUrl", {kUrl}, PostedText(WM_JS_OPENIEURL.id, kUrl)},
      {"OpenSystemBrowser", {kUrl}, PostedText(WM_JS_OPENSYSTEMBROWSER.id, kUrl)},
      {"OpenUkeyMgr", {std::string("js")}, PostedText(WM_JS_OPENUKEYMGR.id, "js")},
      {"PreViewFile", {true}, {.modes = Modes(&M::previewFile)}},
      {"ShowMainPage", {}, {.message = WM_JS_SHOWMAINPAGE.id, .sent = true}},
      {"ChangeLanguage", {2}, {.message = WM_JS_CHANGELANGUAGE.id, .wParam = 2}},
      {"GetLocalDriverVersion",
       {std::string("SOFTWARE\\驱动"), std::string("Version"), std::string("1700000000001")},
       {.message = WM_JS_GETLOCALDRIVERVERSION.id,
        .mapW = JsParamMapW{{"name", L"GetLocalDriverVersion"},
                            {"driver_path", L"SOFTWARE\\驱动"},
                            {"driver_value", L"Version"},
                            {"timestrap", L"1700000000001"},
                            {"browserId", L"<caller>"}}}},
      // Three arguments: no key to answer under.
      {"GetLocalDriverVersion",
       {std::string("SOFTWARE\\Driver"), std::string("Version")},
       {.message = WM_JS_GETLOCALDRIVERVERSION.id,
        .mapW = JsParamMapW{{"name", L"GetLocalDriverVersion"},
                            {"driver_path", L"SOFTWARE\\Driver"},
                            {"driver_value", L"Version"},
                            {"timestrap", L""},
                            {"browserId", L"<caller>"}}}},
      {"OpenNewWindow",
       {kUrl, std::string("1700000000002")},
       {.message = WM_JS_OPENNEWWINDOW.id,
        .mapW = JsParamMapW{{"url", kWideUrl}, {"timestrap", L"1700000000002"}, {"browserId", L"<caller>"}},
        .modes = Modes(&M::openNewWindow)}},
      {"OpenNewWindow",
       {kUrl},
       {.message = WM_JS_OPENNEWWINDOW.id,
        .mapW = JsParamMapW{{"url", kWideUrl}, {"timestrap", L""}, {"browserId", L"<caller>"}},
        .modes = Modes(&M::openNewWindow)}},
      {"OpenNewWindowTab",
       {kUrl, std::string("1700000000003")},
       {.message = WM_JS_OPENNEWWINDOWTAB.id,
        .mapW = JsParamMapW{{"url", kWideUrl}, {"timestrap", L"1700000000003"}, {"browserId", L"<caller>"}},
        .modes = Modes(&M::openNewWindowTab)}},
      {"OpenNewWindowTab",
       {kUrl},
       {.message = WM_JS_OPENNEWWINDOWTAB.id,
        .mapW = JsParamMapW{{"url", kWideUrl}, {"timestrap", L""}, {"browserId", L"<caller>"}},
        .modes = Modes(&M::openNewWindowTab)}},
      {"SetNopCallback", {600}, {.message = WM_JS_NOP.id, .wParam = 600, .sent = true}},
      {"TestDmp", {}, Posted(WM_JS_TESTDMP.id)},
      {"GetLocalAdapterInfo",
       {},
       {.message = WM_JS_GETLOCALADAPTERINFO.id,
        .mapW = JsParamMapW{{"jsfuncname", L"GetLocalAdapterInfo"}, {"browserId", L"<caller>"}}}},
      {"ZoomBrowser",
       {1.25},
       {.message = WM_JS_ZOOMBROWSER.id,
        .mapA = JsParamMapA{{"jsfuncname", "ZoomBrowser"}, {"jsZoomMultiple", "1.250000"}, {"browserId", kCaller}}}},
      // The page's own number (777) is not the caller's identifier.
      {"PrintTemplate",
       {std::string(R"({"tpl":"回单"})"), std::string("1700000000004"), 777},
       {.message = WM_JS_PRINTTEMPLATE.id,
        .mapW =
            JsParamMapW{
                {"strData", LR"({"tpl":"回单"})"}, {"strTimestamp", L"1700000000004"}, {"browserId", L"<caller>"}},
        .callerInWParam = true}},
      {"PrintTemplate", {std::string("{}")}, {}},
      {"PrintTemplate", {}, {}},
      {"AntiPrintScreen",
       {true},
       {.message = WM_JS_ANTIPRINTSCREEN.id,
        .mapA = JsParamMapA{{"jsfuncname", "AntiPrintScreen"}, {"bAntiPrintScreen", "TRUE"}, {"browserId", kCaller}}}},
      {"AntiPrintScreen",
       {false},
       {.message = WM_JS_ANTIPRINTSCREEN.id,
        .mapA = JsParamMapA{{"jsfuncname", "AntiPrintScreen"}, {"bAntiPrintScreen", "FALSE"}, {"browserId", kCaller}}}},
      {"CallKeyBoardShortcutsKey",
       {std::string("Ctrl+F5")},
       {.message = WM_JS_CALLKEYBOARDSHORTCUTSKEY.id, .mapA = JsParamMapA{{"ShortcutsKey", "Ctrl+F5"}}}},
      {"GetUkeyConnectCSPname",
       {},
       {.message = WM_JS_GETUKEYCONNECTCSPNAME.id,
        .mapA = JsParamMapA{{"jsfuncname", "GetUkeyConnectCSPname"}, {"browserId", kCaller}}}},
      {"GetUkeyConnectCN",
       {},
       {.message = WM_JS_GETUKEYCONNECTCN.id,
        .mapA = JsParamMapA{{"jsfuncname", "GetUkeyConnectCN"}, {"browserId", kCaller}}}},
      {"GetUkeyStatus",
       {},
       {.message = WM_JS_GETUKEYSTATUS.id,
        .mapW = JsParamMapW{{"jsfuncname", L"GetUkeyStatus"}, {"browserId", L"<caller>"}}}},
      {"GetPCImgStatus",
       {},
       {.message = WM_JS_GETPCIMGSTATUS.id,
        .mapW = JsParamMapW{{"jsfuncname", L"GetPCImgStatus"}, {"browserId", L"<caller>"}}}},
      // Names that mean nothing here: matched whole and case-sensitively.
      {"Tryagain", {}, {}},
      {"", {}, {}},
      {"exit", {}, {}},
      {"ShowMainPage ", {}, {}},
      {"NoSuchFunction", {std::string("x")}, {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PageCallRelayTest, AQnAppCallIsTakenAndOtherMessagesAreLeftAlone) {
  EXPECT_TRUE(Relay(Message("msg_from_render", "Exit", {})));
  EXPECT_EQ(window_.received.size(), 1u);
  EXPECT_TRUE(Relay(Message("msg_from_render", "Tryagain", {})));
  EXPECT_TRUE(window_.received.empty());

  // Another message name, or a message that did not come from a page.
  EXPECT_FALSE(Relay(Message("MSG_FROM_RENDER", "Exit", {})));
  EXPECT_FALSE(Relay(Message("msg_from_browser_qnapp", "Exit", {})));
  EXPECT_FALSE(Relay(Message("msg_from_render", "Exit", {}), PID_BROWSER));
  EXPECT_TRUE(window_.received.empty());

  // Once the main window is gone nothing reaches it.
  handler_->DetachMainWindow();
  EXPECT_FALSE(Relay(Message("msg_from_render", "Exit", {})));
  EXPECT_TRUE(window_.received.empty());
}

TEST_F(PageCallRelayTest, SigningCallsCarryTheirOperationCodeAndParameters) {
  const auto signing = [](win32::WPARAM code, JsParamMapW map) {
    map["browserId"] = L"<caller>";
    return Expected{.message = WM_JS_ISIGN.id, .wParam = code, .mapW = std::move(map)};
  };
  const std::vector<Case> cases = {
      {"getCertList",
       {std::string("SM2"), std::string("某某 CSP"), std::string("1")},
       signing(ISIGN_OP_GET_CERT_LIST,
               {{"type", L"SM2"}, {"csp-name", L"某某 CSP"}, {"csp-container-key-spec", L"1"}})},
      {"selectCert",
       {std::string("CN=张三"), std::string("CN=CA"), std::string("0A1B")},
       signing(ISIGN_OP_SELECT_CERT,
               {{"subject-dn", L"CN=张三"}, {"issuer-dn", L"CN=CA"}, {"serial-number", L"0A1B"}})},
      // No parameters: only the caller, so that the answer finds its page.
      {"getSignCertInfo", {}, signing(ISIGN_OP_GET_SIGN_CERT_INFO, {})},
      {"getSignCert", {}, signing(ISIGN_OP_GET_SIGN_CERT, {})},
      {"sign",
       {std::string("SM3"), std::string("1"), std::string("PKCS7"), std::string("转账 100.00")},
       signing(ISIGN_OP_SIGN, {{"hash", L"SM3"}, {"type", L"1"}, {"format", L"PKCS7"}, {"data", L"转账 100.00"}})},
      {"createX509ReqData",
       {std::string("SM2"), std::string("0"), std::string("256"), std::string("2"), std::string("某公司"),
        std::string("CSP"), std::string("容器"), std::string("false")},
       signing(ISIGN_OP_CREATE_X509_REQ_DATA, {{"type", L"SM2"},
                                               {"subtype", L"0"},
                                               {"keylength", L"256"},
                                               {"keyspec", L"2"},
                                               {"subjectcn", L"某公司"},
                                               {"csp-name", L"CSP"},
                                               {"csp-container-name", L"容器"},
                                               {"bSignObjKey", L"false"}})},
      {"importCertData",
       {std::string("MIIB"), std::string("MIIC"), std::string("sym"), std::string("asym"), std::string("true")},
       signing(ISIGN_OP_IMPORT_CERT_DATA, {{"signcert", L"MIIB"},
                                           {"public-key-cert", L"MIIC"},
                                           {"symm-cipher", L"sym"},
                                           {"asym-cipher", L"asym"},
                                           {"signObjKey", L"true"}})},
      {"GetCertList", {}, {}},
      {"Exit", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) Check(c, "msg_from_render_isign");

  // Relayed, but not taken: the answer is the signing executor's.
  EXPECT_FALSE(Relay(Message("msg_from_render_isign", "getSignCert", {})));
  EXPECT_EQ(window_.received.size(), 1u);
}

TEST_F(PageCallRelayTest, AnsweredCallsNameTheBrowserThatCalledNotThePagesNumber) {
  CefRefPtr<CefBrowser> other = Open(server_->Url("/page"));
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->GetIdentifier(), caller_->GetIdentifier());
  for (const CefRefPtr<CefBrowser>& browser : {caller_, other}) {
    window_.received.clear();
    handler_->OnProcessMessageReceived(browser, PID_RENDERER, Message("msg_from_render", "GetLocalAdapterInfo", {}));
    handler_->OnProcessMessageReceived(
        browser, PID_RENDERER, Message("msg_from_render", "PrintTemplate", {std::string("{}"), std::string("k"), 7}));
    window_.Drain();
    ASSERT_EQ(window_.received.size(), 2u);
    EXPECT_EQ(CallerBrowserId(*window_.received[0].mapW), browser->GetIdentifier());
    EXPECT_EQ(CallerBrowserId(*window_.received[1].mapW), browser->GetIdentifier());
    EXPECT_EQ(window_.received[1].wParam, static_cast<win32::WPARAM>(browser->GetIdentifier()));
  }
}

// The caller's page moves on when its web process goes: a call of the new
// page names the new page, so the answers to the old page's calls reach no
// later page (browser/page_reply.h).
TEST_F(PageCallRelayTest, AnsweredCallsNameTheCallersPageWhichMovesOnWithItsWebProcess) {
  const int first = caller_->GetPageNumber();
  window_.received.clear();
  handler_->OnProcessMessageReceived(caller_, PID_RENDERER, Message("msg_from_render", "GetLocalAdapterInfo", {}));
  webkit_web_view_terminate_web_process(caller_->View()->WebView());
  ASSERT_NE(caller_->GetPageNumber(), first);
  const int loads = client_->loadEnds;
  caller_->Reload();
  ASSERT_TRUE(cef_test::WaitUntil([&] { return client_->loadEnds > loads; }));
  handler_->OnProcessMessageReceived(caller_, PID_RENDERER, Message("msg_from_render", "GetLocalAdapterInfo", {}));
  window_.Drain();
  ASSERT_EQ(window_.received.size(), 2u);
  for (const Received& r : window_.received) ASSERT_TRUE(r.mapW) << r.message;
  EXPECT_EQ(CallerOf(*window_.received[0].mapW).page, first);
  EXPECT_EQ(CallerOf(*window_.received[1].mapW).page, caller_->GetPageNumber());
  EXPECT_EQ(CallerOf(*window_.received[1].mapW).browser, caller_->GetIdentifier());
}

TEST_F(PageCallRelayTest, ZoomWithoutCallbackZoomsTheSelectedTabAtOnce) {
  CefRefPtr<CefBrowser> selected = Open(server_->Url("/page"));
  ASSERT_NE(selected, nullptr);
  window_.current = selected;
  Relay(Message("msg_from_render", "ZoomBrowser", {1.25, std::string("NoCallBake")}));
  EXPECT_TRUE(window_.received.empty());
  ASSERT_EQ(window_.zooms.size(), 1u);
  EXPECT_EQ(window_.zooms[0].first, selected->GetIdentifier());
  EXPECT_EQ(window_.zooms[0].second, 1.25);

  // Any other mark is a call with a callback: it is answered.
  Relay(Message("msg_from_render", "ZoomBrowser", {0.5, std::string("nocallbake")}));
  EXPECT_EQ(window_.zooms.size(), 1u);
  ASSERT_EQ(window_.received.size(), 1u);
  EXPECT_EQ(ReadParam(*window_.received[0].mapA, "jsZoomMultiple"), "0.500000");
}

TEST_F(PageCallRelayTest, TheLogNamesDroppedCallsButNeverAPrintedPassword) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  Relay(Message("msg_from_render", "NoSuchFunction", {std::string("arg-not-logged")}));
  Relay(Message("msg_from_render", "PrintPwd",
                {std::string("7"), std::string("login"), std::string("u"), std::string("t"),
                 std::string("Pw-秘密-4711"), std::string("d")}));
  Relay(Message("msg_from_render", "ShowMainPage", {}));
  Relay(Message("msg_from_render_isign", "noSuchSigning", {}));
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  EXPECT_NE(log.find("[ CCefBrowserEventHandler::OnProcessMessageReceived ] ignored: NoSuchFunction"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ignored: noSuchSigning"), std::string::npos) << log;
  EXPECT_NE(log.find("[ FunctionName call: ] ShowMainPage"), std::string::npos) << log;
  EXPECT_EQ(log.find("arg-not-logged"), std::string::npos) << log;
  EXPECT_EQ(log.find("4711"), std::string::npos) << log;
  EXPECT_EQ(log.find("Pw-"), std::string::npos) << log;
}

// The browser side looks at the calling browser's current page, whatever
// the web process claims: a page call and a signing call are relayed only
// from a page of an allowed origin, and a refusal is logged without the
// page's query and fragment.
TEST_F(PageCallRelayTest, OnlyPagesOfAnAllowedOriginAreRelayed) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  const struct {
    std::string page;
    bool relayed;
  } cases[] = {
      {server_->Url("/page?session=s3cret#part"), true},
      // The same server under another name is another origin.
      {server_->Url("/page?session=s3cret#part", "localhost"), false},
      {"data:text/html,<p>page</p>", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    CefRefPtr<CefBrowser> browser = Open(c.page);
    ASSERT_NE(browser, nullptr);
    const std::pair<const char*, const char*> calls[] = {{"msg_from_render", "Exit"},
                                                         {"msg_from_render_isign", "getSignCert"}};
    for (const auto& [name, function] : calls) {
      window_.received.clear();
      handler_->OnProcessMessageReceived(browser, PID_RENDERER, Message(name, function, {}));
      window_.Drain();
      EXPECT_EQ(window_.received.size(), c.relayed ? 1u : 0u) << name;
    }
  }

  // The page the browser shows now counts, not the one it called from before.
  const int loads = client_->loadEnds;
  caller_->GetMainFrame()->LoadURL(server_->Url("/page?session=s3cret", "localhost"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  EXPECT_FALSE(Relay(Message("msg_from_render", "Exit", {})));
  EXPECT_TRUE(window_.received.empty());

  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  EXPECT_NE(log.find("refused msg_from_render from " + server_->Url("/page", "localhost") + "\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("refused msg_from_render_isign from data:text/html,<p>page</p>"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("#part"), std::string::npos) << log;
}

// A call that comes on a page's call channel is judged by the browser the
// channel belongs to and the page that browser shows now, whatever it
// claims: relayed as that browser's from an allowed page, nothing once the
// browser shows a page of another origin.
TEST_F(PageCallRelayTest, ACallOnAPagesChannelIsJudgedByTheBrowserItBelongsTo) {
  // The client in between records and hands each page message to the
  // handler, as the handler does as the browsers' client.
  client_->onMessage = [this](CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
    handler_->OnProcessMessageReceived(browser, PID_RENDERER, message);
  };
  const auto callOn = [&](CefRefPtr<CefBrowser> browser) {
    // A channel end of the test's own in place of the page's, as a web
    // process hands its newer one over.
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_TRUE(cef_internal::AdoptCallChannel(browser, fds[1], -1));
    CefRefPtr<CefProcessMessage> call =
        Message("msg_from_render", "PrintTemplate", {std::string("{}"), std::string("k"), kPageClaimedId});
    const std::string frame = cef_test::FrameOf(call);
    const std::size_t before = client_->messages.size();
    EXPECT_EQ(write(fds[0], frame.data(), frame.size()), ssize_t(frame.size()));
    EXPECT_TRUE(cef_test::WaitUntil([&] { return client_->messages.size() > before; }));
    close(fds[0]);
    window_.received.clear();
    window_.Drain();
  };

  callOn(caller_);
  ASSERT_EQ(window_.received.size(), 1u);
  EXPECT_EQ(window_.received[0].wParam, static_cast<win32::WPARAM>(caller_->GetIdentifier()));
  EXPECT_EQ(CallerBrowserId(*window_.received[0].mapW), caller_->GetIdentifier());

  const int loads = client_->loadEnds;
  caller_->GetMainFrame()->LoadURL(server_->Url("/page", "localhost"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  callOn(caller_);
  EXPECT_TRUE(window_.received.empty());
  client_->onMessage = nullptr;
}

// A page of a refused origin that starts a navigation to an allowed one is
// still the refused page until the new document commits, however long the
// allowed server takes to answer: what it sends and calls meanwhile on its
// channel is refused and logged. At the commit, its channel is the earlier
// document's: refused too, until the new document's channel comes.
TEST_F(PageCallRelayTest, APageIsJudgedByTheDocumentItCommittedNotTheOneItLoads) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  // The refused origin: the same host on another port, so the navigation
  // stays in the page's web process.
  testing_support::TestServer refused(
      testing_support::TestServer::Options{.scheme = testing_support::TestServer::Scheme::Http});
  refused.Set("GET", "/page", cef_test::Html("<p>refused</p>"));
  // The allowed server answers when the test lets it.
  std::mutex lock;
  std::condition_variable wake;
  bool asked = false;
  bool answer = false;
  server_->SetHandler("GET", "/slow", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock held(lock);
    asked = true;
    wake.notify_all();
    wake.wait(held, [&] { return answer; });
    response.set_content("<p>allowed</p>", "text/html");
  });
  const auto letAnswer = [&] {
    std::lock_guard held(lock);
    answer = true;
    wake.notify_all();
  };
  struct LetAnswerAtTheEnd {
    std::function<void()> act;
    ~LetAnswerAtTheEnd() { act(); }
  } atTheEnd{letAnswer};

  client_->onMessage = [this](CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
    handler_->OnProcessMessageReceived(browser, PID_RENDERER, message);
  };
  client_->syncArrival = [this](CefRefPtr<CefBrowser> browser, const CefCallingDocument& document,
                                CefRefPtr<CefProcessMessage> message) {
    return handler_->OnSyncProcessMessageArrived(browser, document, message);
  };
  CefRefPtr<CefBrowser> page = Open(refused.Url("/page"));
  ASSERT_NE(page, nullptr);
  // The page's channel ends, as its web process hands them over for this
  // document: messages, calls.
  const auto adopt = [&] {
    int fds[2];
    int calls[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls), 0);
    EXPECT_TRUE(cef_internal::AdoptCallChannel(page, fds[1], calls[1]));
    return std::make_pair(fds[0], calls[0]);
  };
  const std::pair<int, int> end = adopt();
  // Writes a page message or call on its end and lets the browser side take
  // it: whether the main window got it, and for a call the answer's name.
  const auto call = [&](std::pair<int, int> ends, cef_internal::FrameKind kind) -> std::pair<bool, std::string> {
    const std::string frame = cef_internal::EncodeFrame(kind, *Message("msg_from_render", "Exit", {}));
    const std::size_t messages = client_->messages.size();
    const int arrivals = client_->syncArrivals;
    window_.received.clear();
    const int fd = kind == cef_internal::FrameKind::kCall ? ends.second : ends.first;
    EXPECT_EQ(write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
    EXPECT_TRUE(
        cef_test::WaitUntil([&] { return client_->messages.size() > messages || client_->syncArrivals > arrivals; }));
    window_.Drain();
    std::string answered;
    if (kind == cef_internal::FrameKind::kCall) {
      CefRefPtr<CefProcessMessage> reply = cef_test::ReadFrame(fd);
      answered = reply ? reply->GetName().ToString() : "none";
    }
    return {!window_.received.empty(), answered};
  };

  page->GetMainFrame()->LoadURL(server_->Url("/slow"));
  ASSERT_TRUE(cef_test::WaitUntil([&] {
    std::lock_guard held(lock);
    return asked;
  }));
  // WebKit names the allowed address as the page's already.
  ASSERT_TRUE(cef_test::WaitUntil([&] { return page->GetMainFrame()->GetURL().ToString() == server_->Url("/slow"); }));
  EXPECT_EQ(call(end, cef_internal::FrameKind::kMessage), std::make_pair(false, std::string()));
  EXPECT_EQ(call(end, cef_internal::FrameKind::kCall), std::make_pair(false, std::string(cef_internal::kNoAnswer)));

  // At the commit the allowed document is the page's, and the channel is
  // still the refused one's.
  std::vector<bool> atCommit;
  client_->onCommit = [&](CefRefPtr<CefBrowser> browser) {
    atCommit.push_back(
        handler_->OnProcessMessageReceived(browser, PID_RENDERER, Message("msg_from_render", "Exit", {})));
  };
  const int loads = client_->loadEnds;
  letAnswer();
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  client_->onCommit = nullptr;
  EXPECT_EQ(atCommit, std::vector<bool>{false});
  window_.received.clear();
  window_.Drain();
  EXPECT_TRUE(window_.received.empty());
  EXPECT_EQ(call(end, cef_internal::FrameKind::kMessage), std::make_pair(false, std::string()));
  EXPECT_EQ(call(end, cef_internal::FrameKind::kCall), std::make_pair(false, std::string(cef_internal::kNoAnswer)));
  close(end.first);
  close(end.second);

  // The allowed document's own channel is heard.
  const std::pair<int, int> next = adopt();
  EXPECT_EQ(call(next, cef_internal::FrameKind::kMessage), std::make_pair(true, std::string()));
  close(next.first);
  close(next.second);
  client_->onMessage = nullptr;
  client_->syncArrival = nullptr;
  // Each call was judged on its channel's serving thread and none worked out.
  EXPECT_EQ(client_->syncArrivalsOnUiThread, 0);
  {
    std::lock_guard held(client_->syncLock);
    EXPECT_TRUE(client_->syncMessages.empty());
  }

  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  const std::string fromRefused = "refused msg_from_render from " + refused.Url("/page") + "\r\n";
  const std::string fromBefore = "refused msg_from_render from the document before " + server_->Url("/slow") + "\r\n";
  std::size_t count = 0;
  for (std::size_t at = log.find(fromRefused); at != std::string::npos; at = log.find(fromRefused, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << log;
  count = 0;
  for (std::size_t at = log.find(fromBefore); at != std::string::npos; at = log.find(fromBefore, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << log;
}

// A page's synchronous call as its channel's serving thread takes it: ends
// of the test's own in place of the page's, a call the test holds in the
// client while the page changes under it, and what the calling end reads.
class SynchronousCallTest : public PageCallRelayTest {
 protected:
  struct Ends {
    int messages = -1;
    int calls = -1;
  };

  void SetUp() override {
    PageCallRelayTest::SetUp();
    client_->syncArrival = [this](CefRefPtr<CefBrowser> browser, const CefCallingDocument& document,
                                  CefRefPtr<CefProcessMessage> message) {
      return handler_->OnSyncProcessMessageArrived(browser, document, message);
    };
    // Each call the gate let through waits until the test lets it answer.
    client_->syncAnswer = [this](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> call) {
      std::unique_lock held(lock_);
      ++working_;
      wake_.wait(held, [&] { return answer_; });
      ++answered_;
      return Message("answer", call->GetArgumentList()->GetString(0).ToString(), {}, false);
    };
  }
  void TearDown() override {
    LetAnswer();
    for (int fd : opened_) close(fd);
    client_->syncArrival = nullptr;
    client_->syncAnswer = nullptr;
    PageCallRelayTest::TearDown();
  }

  // The page's channel ends as its web process hands them over.
  Ends Adopt(const CefRefPtr<CefBrowser>& browser) {
    int messages[2];
    int calls[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, messages), 0);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls), 0);
    EXPECT_TRUE(cef_internal::AdoptCallChannel(browser, messages[1], calls[1]));
    opened_.push_back(messages[0]);
    opened_.push_back(calls[0]);
    return {messages[0], calls[0]};
  }
  static void Call(const Ends& ends, const std::string& function) {
    const std::string frame =
        cef_test::FrameOf(Message("msg_from_render", function, {}), cef_internal::FrameKind::kCall);
    EXPECT_EQ(write(ends.calls, frame.data(), frame.size()), ssize_t(frame.size()));
  }
  // The name of the answer the calling end reads within 20 s: "ended" when
  // its socket ended, "" when nothing came. This thread's loop runs
  // meanwhile only when `runLoop` (else nothing of TID_UI moves meanwhile).
  static std::string AnswerOn(const Ends& ends, bool runLoop = false) {
    const auto readable = [&](int timeoutMs) {
      pollfd wait{ends.calls, POLLIN, 0};
      return poll(&wait, 1, timeoutMs) == 1;
    };
    if (runLoop ? !cef_test::WaitUntil([&] { return readable(0); }, 20000) : !readable(20000)) return "";
    CefRefPtr<CefProcessMessage> answer = cef_test::ReadFrame(ends.calls);
    return answer ? answer->GetName().ToString() : "ended";
  }
  // Waits, this thread's loop running (it starts a channel's serving thread
  // at the first call), until `count` calls are being worked out in the
  // client, or were worked out.
  bool Working(int count) {
    return cef_test::WaitUntil([&] {
      std::lock_guard held(lock_);
      return working_ >= count;
    });
  }
  bool Answered(int count) {
    return cef_test::WaitUntil([&] {
      std::lock_guard held(lock_);
      return answered_ >= count;
    });
  }
  void LetAnswer() {
    std::lock_guard held(lock_);
    answer_ = true;
    wake_.notify_all();
  }
  void HoldAnswers() {
    std::lock_guard held(lock_);
    answer_ = false;
  }
  std::vector<CefCallingDocument> Documents() {
    std::lock_guard held(client_->syncLock);
    return client_->syncDocuments;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  int working_ = 0;
  int answered_ = 0;
  bool answer_ = false;
  std::vector<int> opened_;
};

// A call admitted from the allowed document is answered on its own socket
// even when the page commits a document of another origin meanwhile; the
// next call on that socket comes from the document before the commit and is
// refused there, on the serving thread, without reaching the client's work;
// once the new document's channel comes the earlier one's socket ends.
TEST_F(SynchronousCallTest, ACommitToAnotherOriginWhileACallIsInFlight) {
  testing_support::TestServer refused(
      testing_support::TestServer::Options{.scheme = testing_support::TestServer::Scheme::Http});
  refused.Set("GET", "/page", cef_test::Html("<p>refused</p>"));
  const Ends ends = Adopt(caller_);
  Call(ends, "first");
  ASSERT_TRUE(Working(1));

  // At the commit, on TID_UI, before the new document's channel can come.
  std::vector<std::string> atCommit;
  client_->onCommit = [&](CefRefPtr<CefBrowser>) {
    LetAnswer();
    atCommit.push_back(AnswerOn(ends));
    Call(ends, "second");
    atCommit.push_back(AnswerOn(ends));
  };
  const int loads = client_->loadEnds;
  caller_->GetMainFrame()->LoadURL(refused.Url("/page"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  client_->onCommit = nullptr;
  EXPECT_EQ(atCommit, (std::vector<std::string>{"answer", cef_internal::kNoAnswer}));
  {
    std::lock_guard held(client_->syncLock);
    EXPECT_EQ(client_->syncMessages.size(), 1u);
  }
  const std::vector<CefCallingDocument> documents = Documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].committedUrl, server_->Url("/page"));
  EXPECT_FALSE(documents[0].channelPredatesCommit);
  EXPECT_EQ(documents[1].committedUrl, refused.Url("/page"));
  EXPECT_TRUE(documents[1].channelPredatesCommit);
  EXPECT_EQ(client_->syncArrivalsOnUiThread, 0);

  // The refused document's own channel comes: the earlier one's socket
  // ends, and the new one's calls are refused for its origin.
  const Ends next = Adopt(caller_);
  EXPECT_EQ(AnswerOn(ends, true), "ended");
  Call(next, "third");
  EXPECT_EQ(AnswerOn(next, true), cef_internal::kNoAnswer);
  ASSERT_EQ(Documents().size(), 3u);
  EXPECT_FALSE(Documents()[2].channelPredatesCommit);
  std::lock_guard held(client_->syncLock);
  EXPECT_EQ(client_->syncMessages.size(), 1u);
}

// A call still being worked out when its page goes answers nobody: the
// calling socket ends at once, the call's work finishes on its own, and
// nothing is written after.
TEST_F(SynchronousCallTest, AnAnswerAfterThePageWentGoesNowhere) {
  const struct {
    const char* name;
    std::function<void(CefRefPtr<CefBrowser>)> end;
  } cases[] = {
      {"the view closed", [](CefRefPtr<CefBrowser> browser) { browser->GetHost()->CloseBrowser(true); }},
      {"its web process ended",
       [](CefRefPtr<CefBrowser> browser) { webkit_web_view_terminate_web_process(browser->View()->WebView()); }},
  };
  int calls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefBrowser> browser = Open(server_->Url("/page"));
    ASSERT_NE(browser, nullptr);
    const Ends ends = Adopt(browser);
    Call(ends, "held");
    ASSERT_TRUE(Working(++calls));
    const int page = browser->GetPageNumber();
    c.end(browser);
    EXPECT_EQ(AnswerOn(ends, true), "ended");
    EXPECT_TRUE(!browser->View() || browser->GetPageNumber() != page);
    // The held call is worked out to its end, and its answer goes nowhere.
    LetAnswer();
    EXPECT_TRUE(Answered(calls));
    HoldAnswers();
  }
}

// The client's error pages get only what their buttons call: continue past
// a certificate, close the client, minimise it.
TEST_F(PageCallRelayTest, AnErrorPageIsRelayedOnlyTheCallsOfItsButtons) {
  caller_ = Open(StoreErrorPage("<p>error page</p>"));
  ASSERT_NE(caller_, nullptr);
  ASSERT_EQ(UrlOrigin(caller_->GetMainFrame()->GetURL().ToString()), kErrorPageOrigin);
  const std::pair<std::string, bool> calls[] = {
      {"Exit", true},          {"Minimize", true},           {"Continue", true},
      {"ShowMainPage", false}, {"OpenSystemBrowser", false}, {"ClearAndExit", false}};
  for (const auto& [function, relayed] : calls) {
    SCOPED_TRACE(function);
    const std::vector<Arg> args = function == "OpenSystemBrowser" ? std::vector<Arg>{kUrl} : std::vector<Arg>{};
    EXPECT_EQ(Relay(Message("msg_from_render", function, args)), relayed);
    if (!relayed) {
      EXPECT_TRUE(window_.received.empty());
    }
  }
  EXPECT_FALSE(Relay(Message("msg_from_render_isign", "getSignCert", {})));
}

// Each print hand-over comes from its own browser's main frame: another
// browser or a sub-frame that finishes first, or the right popup's "not
// found", hands over nothing.
TEST_F(PageCallRelayTest, PrintHandOversComeOnlyFromTheirOwnBrowsers) {
  using Role = CCefBrowserEventHandler::PrintRole;
  using Signals = std::vector<std::pair<std::string, int>>;
  CefRefPtr<CefBrowser> popup = Open(server_->Url("/page"));
  CefRefPtr<CefBrowser> preview = Open(server_->Url("/page"));
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(preview, nullptr);
  const CefRefPtr<CefFrame> subFrame(new CefFrame(popup, 77, false, server_->Url("/frame")));

  Relay(Message("msg_from_render", "PrintNoView", {kUrl}));
  handler_->AdmitPrintBrowser(Role::kNoView, popup->GetIdentifier());
  handler_->OnLoadEnd(caller_, caller_->GetMainFrame(), 200);
  handler_->OnLoadEnd(popup, subFrame, 200);
  handler_->OnLoadEnd(popup, popup->GetMainFrame(), 404);
  EXPECT_EQ(window_.printSignals, Signals{});
  EXPECT_TRUE(handler_->Modes().printNoView);
  handler_->OnLoadEnd(popup, popup->GetMainFrame(), 200);
  handler_->OnLoadEnd(popup, popup->GetMainFrame(), 200);
  EXPECT_EQ(window_.printSignals, (Signals{{"noView", popup->GetIdentifier()}}));
  EXPECT_FALSE(handler_->Modes().printNoView);

  window_.printSignals.clear();
  Relay(Message("msg_from_render", "PreOpenWindow", {true}));
  handler_->AdmitPrintBrowser(Role::kSource, popup->GetIdentifier());
  handler_->AdmitPrintBrowser(Role::kPreview, preview->GetIdentifier());
  handler_->OnLoadingStateChange(caller_, false, false, false);
  handler_->OnLoadingStateChange(preview, true, false, false);
  handler_->OnLoadingStateChange(popup, true, false, false);
  EXPECT_EQ(window_.printSignals, Signals{});
  EXPECT_TRUE(handler_->Modes().preOpenWindow);
  handler_->OnLoadingStateChange(popup, false, false, false);
  handler_->OnLoadingStateChange(preview, false, false, false);
  handler_->OnLoadingStateChange(preview, false, false, false);
  EXPECT_EQ(window_.printSignals, (Signals{{"source", popup->GetIdentifier()}, {"preview", preview->GetIdentifier()}}));
  EXPECT_FALSE(handler_->Modes().preOpenWindow);
}

// "Continue" from a certificate error page lets that page's server through
// once, for that page's browser only: not another server, not another
// browser's error, not a second time, not after a load that did not need it.
TEST_F(PageCallRelayTest, ContinueAcceptsOnlyTheServerOfThePageShownOnce) {
  CefRefPtr<CefBrowser> other = Open(server_->Url("/page"));
  ASSERT_NE(other, nullptr);
  const std::string shown = "https://bank.example:8443/pay?x=1";
  std::vector<std::string> answers;
  auto certificateError = [&](CefRefPtr<CefBrowser> browser, const std::string& url) {
    CefRefPtr<CefRequestCallback> callback(new CefRequestCallback(
        [&answers, url](bool allow) { answers.push_back(url + (allow ? " allowed" : " refused")); }));
    const bool goesOn = handler_->OnCertificateError(browser, ERR_CERT_AUTHORITY_INVALID, url, nullptr, callback);
    if (!goesOn) callback->Cancel();
    return goesOn;
  };
  auto pressContinue = [&](CefRefPtr<CefBrowser> browser) {
    handler_->OnProcessMessageReceived(browser, PID_RENDERER, Message("msg_from_render", "Continue", {}));
  };

  // Continue from a page that shows no certificate error accepts nothing.
  pressContinue(caller_);
  EXPECT_FALSE(certificateError(caller_, shown));
  // Now the caller shows that server's page; the other browser continues.
  pressContinue(other);
  EXPECT_FALSE(certificateError(caller_, shown));
  pressContinue(caller_);
  EXPECT_FALSE(certificateError(other, shown));
  EXPECT_FALSE(certificateError(caller_, "https://bank.example/pay"));  // same host, another port
  EXPECT_FALSE(certificateError(caller_, "https://other.example:8443/"));
  EXPECT_TRUE(certificateError(caller_, "https://bank.example:8443/next"));
  EXPECT_FALSE(certificateError(caller_, shown));

  // An acceptance that the reload did not need is not kept.
  pressContinue(caller_);
  handler_->OnLoadEnd(caller_, caller_->GetMainFrame(), 200);
  EXPECT_FALSE(certificateError(caller_, shown));

  ASSERT_TRUE(cef_test::WaitUntil([&] { return answers.size() == 8; }));
  int allowed = 0;
  for (const std::string& answer : answers) allowed += answer.ends_with(" allowed");
  EXPECT_EQ(allowed, 1);
  EXPECT_NE(std::find(answers.begin(), answers.end(), "https://bank.example:8443/next allowed"), answers.end());
}

// A stopped or replaced load is not an error of the page; a failed one is.
TEST_F(PageCallRelayTest, OnlyRealLoadErrorsOfTheMainFrameReachTheMainWindow) {
  struct LoadCase {
    cef_errorcode_t code;
    int errors;
  } cases[] = {{ERR_ABORTED, 0}, {ERR_CONNECTION_REFUSED, 1}, {ERR_NAME_NOT_RESOLVED, 1}};
  for (const LoadCase& c : cases) {
    window_.frameErrors = 0;
    handler_->OnLoadError(caller_, caller_->GetMainFrame(), c.code, "text", "https://bank.example/");
    EXPECT_EQ(window_.frameErrors, c.errors) << c.code;
  }
}

// Addresses of failed loads carry the page's query and fragment, where
// session tokens travel: the log keeps the address without them.
TEST_F(PageCallRelayTest, LoadAndCertificateErrorsLogTheAddressWithoutItsQuery) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  handler_->OnLoadError(caller_, caller_->GetMainFrame(), ERR_CONNECTION_REFUSED, "refused",
                        "https://bank.example/app?session=S3CR3T-1#token=S3CR3T-2");
  handler_->OnCertificateError(caller_, ERR_CERT_AUTHORITY_INVALID,
                               "https://user:S3CR3T-3@bank.example/pay?ticket=S3CR3T-4", nullptr, nullptr);
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  EXPECT_NE(log.find("OnLoadError failedUrl ] https://bank.example/app\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("https://bank.example/pay"), std::string::npos) << log;
  EXPECT_EQ(log.find("S3CR3T"), std::string::npos) << log;
}

}  // namespace

namespace {

// An enrollment call is read by its layout: numbers as decimal text, and a
// value of another type than the layout's refuses the whole call.
TEST(ReadEnrollmentCallTest, ArgumentsAreReadByTheirLayoutsTypes) {
  const auto message = [](std::vector<Arg> values) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("msg_from_render_cfca_sync");
    CefRefPtr<CefListValue> list = m->GetArgumentList();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (const auto* text = std::get_if<std::string>(&values[i])) list->SetString(i, *text);
      if (const auto* number = std::get_if<int>(&values[i])) list->SetInt(i, *number);
      if (const auto* flag = std::get_if<bool>(&values[i])) list->SetBool(i, *flag);
    }
    return m;
  };
  const struct {
    std::vector<Arg> values;
    std::optional<JsParamMapA> expected;
  } cases[] = {
      {{std::string("getCSPInfo"), 7}, JsParamMapA{}},
      {{std::string("createP10ReqData"), std::string("rsa"), std::string("sha256"), 1, 2048, std::string("钥匙"),
        std::string("CN=张三"), -3, 7},
       JsParamMapA{{"certtype", "rsa"},
                   {"digest", "sha256"},
                   {"subtype", "1"},
                   {"keylength", "2048"},
                   {"cspname", "钥匙"},
                   {"subjectdn", "CN=张三"},
                   {"signflags", "-3"}}},
      {{std::string("importSignCert"), 2, std::string("S"), std::string("K"), std::string("E"), 0, 7},
       JsParamMapA{{"subtype", "2"},
                   {"signcertdata", "S"},
                   {"encryptprivatekey", "K"},
                   {"encryptpublickey", "E"},
                   {"signflags", "0"}}},
      // A number as text, a text as a number, a missing argument.
      {{std::string("importSignCert"), std::string("2"), std::string("S"), std::string("K"), std::string("E"), 0, 7},
       std::nullopt},
      {{std::string("createP10ReqData"), std::string("rsa"), 5, 1, 2048, std::string("k"), std::string("CN=x"), 0, 7},
       std::nullopt},
      {{std::string("importSignCert"), 1, std::string("S")}, std::nullopt},
      {{std::string("getSignCert"), 7}, std::nullopt},
      {{std::string("GetCSPInfo"), 7}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<EnrollmentCall> call = ReadEnrollmentCall(*message(c.values)->GetArgumentList());
    ASSERT_EQ(call.has_value(), c.expected.has_value()) << std::get<std::string>(c.values[0]);
    if (call) {
      EXPECT_EQ(call->function, std::get<std::string>(c.values[0]));
      EXPECT_EQ(call->params, *c.expected) << call->function;
    }
  }
}

}  // namespace
