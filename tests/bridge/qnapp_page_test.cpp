// The QnApp object in real pages: the client's own render-process extension
// (built from the same sources as the shipped one) in WebKit's web process,
// with this test as the browser side that receives "msg_from_render" and
// answers "msg_from_browser_qnapp".
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "protocol/process_messages.h"
#include "bridge/render_process_setup.h"
#include "bridge/script_origin_policy.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "cef/runtime.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "core/machine_identity.h"
#include "core/paths.h"
#include "openssl_hmac.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/sandbox.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/file_version.h"
#include "win32/module.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;
namespace pm = process_messages;

constexpr char kHmacKey[] = "000102030405060708090A0B0C0D0E0F";

std::string OpenSslHmac(const std::string& input) {
  std::vector<unsigned char> key;
  for (unsigned char i = 0; i < 16; ++i) key.push_back(i);  // kHmacKey
  return bridge_test::OpenSslHmacSha1Hex(input, key);
}

// A message as one line: its name, then each argument with its type.
std::string Describe(const CefRefPtr<CefProcessMessage>& message) {
  std::string text = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (std::size_t i = 0; i < args->GetSize(); ++i) {
    switch (args->GetType(i)) {
      case VTYPE_STRING:
        text += " s:" + args->GetString(i).ToString();
        break;
      case VTYPE_INT:
        text += " i:" + std::to_string(args->GetInt(i));
        break;
      case VTYPE_BOOL:
        text += std::string(" b:") + (args->GetBool(i) ? "true" : "false");
        break;
      case VTYPE_DOUBLE: {
        char number[32];
        std::snprintf(number, sizeof number, "%g", args->GetDouble(i));
        text += std::string(" d:") + number;
        break;
      }
      default:
        text += " ?";
    }
  }
  return text;
}

// The client's daily log files in the per-user data folder, by file name.
std::map<std::string, std::string> ClientLogs() {
  std::map<std::string, std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(win32::WideToUtf8(GetAppDataPath()))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("testlog_client")) logs[name] = testing_support::ReadFile(entry.path().string());
  }
  return logs;
}

class QnAppPageTest : public cef_test::BrowserTest {
 protected:
  // What the client has beside it and in its stores before any web process
  // starts: the executable with a version, the shipped Set.ini naming the
  // test server as the main site, a registry value and a URL-protocol text.
  static void SetUpTestSuite() {
    server_ = new TestServer(HttpOptions());
    exeDir_ = new testing_support::TempDir();
    const std::string exe = exeDir_->File("ridor-client");
    const auto version = win32::MakeVersionResource(3, 1, 4, 15);
    testing_support::WriteFile(exe,
                               "\x7f"
                               "ELF" +
                                   std::string(version.begin(), version.end()));
    testing_support::WriteFile(exeDir_->File("Set.ini"),
                               "[MainSite]\nUrl=" + server_->Url("/") + "\n[ScriptBridge]\nHmacKey=" + kHmacKey + "\n");
    testing_support::WriteFile(testing_support::SandboxRoot() + "/registry.ini",
                               "[SOFTWARE\\Vendor\\Driver]\nVersion=2.7.1\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    g_programConfig.ResetForTesting();
    g_userConfig.ResetForTesting();
    g_userConfig->SetText(ConfigKey::UrlProtocolInfo, L"ridor://open?page=transfer");
    ASSERT_EQ(g_userConfig->SaveKey(ConfigKey::UrlProtocolInfo), 1);
    PrepareRenderProcesses();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }
  static TestServer::Options HttpOptions() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    return options;
  }

  CefRefPtr<CefBrowser> Open(const std::string& path = "/", const std::string& host = "127.0.0.1") {
    server_->Set("GET", path, Html("<p>bank page</p>"));
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(server_->Url(path, host));
    EXPECT_TRUE(WaitForLoadEnd(loads + 1));
    return browser;
  }

  std::vector<std::string> Forwarded() const {
    std::vector<std::string> found;
    for (const auto& message : client_->messages) {
      if (message->GetName().ToString() == pm::kFromRender) found.push_back(Describe(message));
    }
    return found;
  }
  bool WaitForForwarded(std::size_t count) {
    return WaitUntil([&] { return Forwarded().size() >= count; });
  }
  // The argument of the last forwarded message at `index` as text.
  std::string LastForwardedString(std::size_t index) const {
    for (auto it = client_->messages.rbegin(); it != client_->messages.rend(); ++it) {
      if ((*it)->GetName().ToString() == pm::kFromRender) return (*it)->GetArgumentList()->GetString(index).ToString();
    }
    return {};
  }

  static void Reply(const CefRefPtr<CefBrowser>& browser, const std::string& key, const std::string& retval,
                    const std::string& action = std::string(pm::kExecuteQnAppCallback)) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromBrowserQnApp));
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(pm::reply::kAction, action);
    args->SetString(pm::reply::kKey, key);
    args->SetString(pm::reply::kRetval, retval);
    args->SetString(pm::reply::kErrorcode, "");
    args->SetString(pm::reply::kErrormsg, "");
    browser->SendProcessMessage(PID_RENDERER, message);
  }

  static std::string Id(const CefRefPtr<CefBrowser>& browser) { return std::to_string(browser->GetIdentifier()); }

  static TestServer* server_;
  static testing_support::TempDir* exeDir_;
};

TestServer* QnAppPageTest::server_ = nullptr;
testing_support::TempDir* QnAppPageTest::exeDir_ = nullptr;

TEST_F(QnAppPageTest, LocalFunctionsAnswerTheirResultObjects) {
  CefRefPtr<CefBrowser> browser = Open();
  const std::string fingerprint = win32::WideToUtf8(GetMachineFingerprint());
  const struct {
    const char* script;
    std::string answer;
  } cases[] = {
      {"QnApp.GetVersion()", R"({"retval":"3.1.4.15","errorcode":"","errormsg":""})"},
      {"QnApp.GetClientSN()", R"({"retval":")" + fingerprint + R"(","errorcode":"","errormsg":""})"},
      {"QnApp.HMAC('abc')", R"({"retval":")" + OpenSslHmac("abc") + R"(","errorcode":"","errormsg":""})"},
      {"QnApp.HMAC('\u4e2d\u6587')",
       R"({"retval":")" + OpenSslHmac("\xe4\xb8\xad\xe6\x96\x87") + R"(","errorcode":"","errormsg":""})"},
      {"QnApp.HMAC('')", R"({"retval":"","errorcode":"E:1001","errormsg":"Input Parameter Invalid"})"},
      {"QnApp.HMAC(5)", R"({"retval":"","errorcode":"E:1001","errormsg":"Input Parameter Invalid"})"},
      {R"(QnApp.GetLocalDriverVersion('{"driver_path":"SOFTWARE\\\\Vendor\\\\Driver","driver_value":"Version"}'))",
       R"({"retval":"2.7.1","errorcode":"","errormsg":""})"},
      {R"(QnApp.GetLocalDriverVersion('{"driver_path":"SOFTWARE\\\\Vendor\\\\Driver","driver_value":"None",}'))",
       R"({"retval":"","errorcode":"E:1001","errormsg":"GetLocalDriverVersion faild"})"},
      {"QnApp.GetURLProtocolInfo()", R"({"retval":"ridor://open?page=transfer","errorcode":"","errormsg":""})"},
      // Handed out once.
      {"QnApp.GetURLProtocolInfo()", R"({"retval":"","errorcode":"E:1001","errormsg":"URLProtocolInfo is Null"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Evaluate(browser, std::string("JSON.stringify(") + c.script + ")"), c.answer) << c.script;

  EXPECT_EQ(Evaluate(browser,
                     "var r = QnApp.GetOSVersion(); [typeof r.retval, Object.keys(r.retval).join(),"
                     " r.errorcode, r.errormsg, r.retval.OSVerNum.split('.').length].join('|')"),
            "object|OSVerInfo,OSVerNum,is64bit|||3");
  // Nothing answered locally went to the browser side.
  EXPECT_TRUE(Forwarded().empty());
}

TEST_F(QnAppPageTest, WrongArgumentsAnswerUndefinedAndSendNothing) {
  CefRefPtr<CefBrowser> browser = Open();
  for (const char* script :
       {"QnApp.ChangeLanguage(1.5)", "QnApp.ChangeLanguage('2')", "QnApp.OpenNewWindow('https://x.example/', 5)",
        "QnApp.OpenNewWindow(5)", "QnApp.PrintPwd('[1, 2]')", "QnApp.PrintPwd('')", "QnApp.PrintFile('{bad')",
        "QnApp.GetUkeyStatus('not a function')", "QnApp.SetNopCallback(1.5, function() {})",
        "QnApp.PreOpenWindow('yes')", "QnApp.PrintTemplate(1, function() {})", "QnApp.GetUKeySN()",
        "QnApp.AntiPrintScreen('TRUE', function() {})", "QnApp.AntiPrintScreen(true)", "QnApp.ExecuteFunctionApp()",
        "QnApp.GetLocalDriverVersion('{}', 5)", "QnApp.GetLocalDriverVersion('[]', function() {})",
        "QnApp.PrintPwd('{\"a\":' + '['.repeat(100000) + ']'.repeat(100000) + '}')"}) {
    EXPECT_EQ(Evaluate(browser, std::string("String(") + script + ")"), "undefined") << script;
  }
  // A valid call as a marker: it is the only message that arrives.
  Evaluate(browser, "QnApp.Minimize()");
  ASSERT_TRUE(WaitForForwarded(1));
  EXPECT_EQ(Forwarded(), std::vector<std::string>{"msg_from_render s:Minimize i:" + Id(browser)});
}

TEST_F(QnAppPageTest, ForwardedCallsArriveWithTheirArgumentsAndTheCallersBrowser) {
  CefRefPtr<CefBrowser> browser = Open();
  const std::string id = " i:" + Id(browser);
  const struct {
    const char* script;
    std::string message;
  } cases[] = {
      {"QnApp.Exit(1, 2)", "msg_from_render s:Exit" + id},
      {"QnApp.ChangeLanguage(2)", "msg_from_render s:ChangeLanguage i:2" + id},
      {"QnApp.SetNopCallback(30, function() {})", "msg_from_render s:SetNopCallback i:30" + id},
      {"QnApp.TopMost(true)", "msg_from_render s:TopMost b:true" + id},
      {"QnApp.OpenIEUrl('https://x.example/')", "msg_from_render s:OpenIEUrl s:https://x.example/" + id},
      {"QnApp.ZoomBrowser(1.5)", "msg_from_render s:ZoomBrowser d:1.5 s:NoCallBake" + id},
      {"QnApp.ZoomBrowser('big', function() {})", "msg_from_render s:ZoomBrowser d:0 s:NoCallBake" + id},
      {"QnApp.ZoomBrowser(1.25, function() {})", "msg_from_render s:ZoomBrowser d:1.25" + id},
      {"QnApp.OpenNewWindow('https://x.example/')", "msg_from_render s:OpenNewWindow s:https://x.example/" + id},
      {R"(QnApp.PrintPwd('{"userNumber":"7","loginName":"l","userName":"u","password":"p","makeDate":"d",}'))",
       "msg_from_render s:PrintPwd s:7 s:l s:u s: s:p s:d" + id},
      {R"(QnApp.PrintFileWithPost('{"reqJson":"{}","url":"https://f.example/","fileType":"pdf","timeout":3}'))",
       "msg_from_render s:PrintFileWithPost s:{} s:https://f.example/ s:pdf s:" + id},
      {"QnApp.GetLocalAdapterInfo(function() {})", "msg_from_render s:GetLocalAdapterInfo" + id},
  };
  std::size_t count = 0;
  for (const auto& c : cases) {
    Evaluate(browser, c.script);
    ASSERT_TRUE(WaitForForwarded(++count)) << c.script;
    EXPECT_EQ(Forwarded().back(), c.message) << c.script;
  }

  // Timestamp-keyed calls carry their key, a decimal millisecond text.
  Evaluate(browser, R"(QnApp.GetLocalDriverVersion('{"driver_path":"P","driver_value":"V"}', function() {}))");
  ASSERT_TRUE(WaitForForwarded(++count));
  const std::string key = LastForwardedString(3);
  EXPECT_GT(key.size(), 12u);
  EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
  EXPECT_EQ(Forwarded().back(), "msg_from_render s:GetLocalDriverVersion s:P s:V s:" + key + id);

  Evaluate(browser, "QnApp.PrintTemplate('{\"t\":1}', function() {})");
  ASSERT_TRUE(WaitForForwarded(++count));
  EXPECT_EQ(Forwarded().back(), "msg_from_render s:PrintTemplate s:{\"t\":1} s:" + LastForwardedString(2) + id + id);
  EXPECT_EQ(client_->messagesOffUiThread, 0);
}

TEST_F(QnAppPageTest, ReplyCallsThePagesCallbackOnceWithTheThreeTexts) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "window.got = []; QnApp.GetUkeyConnectCN(function(r) { window.got.push(JSON.stringify(r)); })");
  ASSERT_TRUE(WaitForForwarded(1));
  // Another action word under the reply's name is not a reply.
  Reply(browser, "GetUkeyConnectCN", "wrong", "ExecuteISignCallback");
  Reply(browser, "GetUkeyConnectCN", "CN=Test User");
  Reply(browser, "GetUkeyConnectCN", "second");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "window.got.length") != "0"; }));
  // The later reply had nothing left to reach; give it the time to arrive.
  Evaluate(browser, "QnApp.Minimize()");
  ASSERT_TRUE(WaitForForwarded(2));
  EXPECT_EQ(Evaluate(browser, "window.got.join('|')"), R"({"retval":"CN=Test User","errorcode":"","errormsg":""})");
}

TEST_F(QnAppPageTest, TwoTimestampCallsInOneMillisecondKeepBothCallbacks) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser,
           "window.got = [];"
           "QnApp.OpenNewWindow('https://a.example/', function(r) { window.got.push('a:' + r.retval); });"
           "QnApp.OpenNewWindow('https://b.example/', function(r) { window.got.push('b:' + r.retval); });");
  ASSERT_TRUE(WaitForForwarded(2));
  std::vector<std::string> keys;
  for (const auto& message : client_->messages) {
    if (message->GetName().ToString() == pm::kFromRender)
      keys.push_back(message->GetArgumentList()->GetString(2).ToString());
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  Reply(browser, keys[1], "closed");
  Reply(browser, keys[0], "closed");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "window.got.length") == "2"; }));
  EXPECT_EQ(Evaluate(browser, "window.got.join()"), "b:closed,a:closed");
}

TEST_F(QnAppPageTest, ReplyAfterTheCallerNavigatedAwayIsDropped) {
  CefRefPtr<CefBrowser> browser = Open("/first");
  Evaluate(browser, "QnApp.GetLocalAdapterInfo(function(r) { window.name = 'called ' + r.retval; })");
  ASSERT_TRUE(WaitForForwarded(1));
  server_->Set("GET", "/second", Html("<p>second</p>"));
  const int loads = client_->loadEnds;
  browser->GetMainFrame()->LoadURL(server_->Url("/second"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));

  Reply(browser, "GetLocalAdapterInfo", "{}");
  // The answer of another call, sent behind it on the same road, shows that
  // the page has had the late reply. A reply names its function only: one
  // still on its way when the new page calls the same function would answer
  // that call (a busy machine's web process reads it late enough).
  Evaluate(browser, "QnApp.GetUkeyConnectCN(function(r) { window.behind = r.retval; })");
  ASSERT_TRUE(WaitForForwarded(2));
  Reply(browser, "GetUkeyConnectCN", "behind");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.behind)") == "behind"; }));
  // The web process lives on: the new page calls and is answered.
  Evaluate(browser, "QnApp.GetLocalAdapterInfo(function(r) { window.got = r.retval; })");
  ASSERT_TRUE(WaitForForwarded(3));
  Reply(browser, "GetLocalAdapterInfo", "fresh");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.got)") == "fresh"; }))
      << Evaluate(browser, "String(window.got)");
  EXPECT_EQ(Evaluate(browser, "window.name"), "");
}

TEST_F(QnAppPageTest, ReplyReachesOnlyThePageOfTheBrowserThatCalled) {
  CefRefPtr<CefBrowser> first = Open("/a");
  CefRefPtr<CefBrowser> second = Open("/b");
  const std::string call = "window.got = []; QnApp.GetUkeyStatus(function(r) { window.got.push(r.retval); })";
  Evaluate(first, call);
  Evaluate(second, call);
  ASSERT_TRUE(WaitForForwarded(2));
  Reply(second, "GetUkeyStatus", "disconnect");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(second, "window.got.join()") == "disconnect"; }));
  EXPECT_EQ(Evaluate(first, "window.got.join()"), "");
  Reply(first, "GetUkeyStatus", "first");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(first, "window.got.join()") == "first"; }));
  EXPECT_EQ(Evaluate(second, "window.got.join()"), "disconnect");
}

TEST_F(QnAppPageTest, IdleCallbackRunsOnEveryNopMessage) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "window.idle = 0; QnApp.SetNopCallback(60, function() { window.idle++; })");
  ASSERT_TRUE(WaitForForwarded(1));
  for (int i = 0; i < 2; ++i) {
    CefRefPtr<CefProcessMessage> nop = CefProcessMessage::Create(std::string(pm::kFromBrowser));
    nop->GetArgumentList()->SetString(0, std::string(pm::kExecuteNopCallback));
    browser->SendProcessMessage(PID_RENDERER, nop);
  }
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "window.idle") == "2"; }));
}

TEST_F(QnAppPageTest, UtilObjectsOfInitutil) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "var u = QnApp.initutil('pwd1', undefined); u.id = 'other';"
                     "[u.id, Object.keys(u).join('+')].join()"),
            "pwd1,id+setPublicKey+setAntiReplayFactor+getMFM");
  EXPECT_EQ(Evaluate(browser, "try { QnApp.initutil(5, {}); 'no throw' } catch (e) { e.message }"),
            "Invalid argument type");
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(QnApp.initutil('pwd1', {}).setPublicKey('a', 'b'))"),
            R"({"retval":"false","errorcode":"12","errormsg":"ERROR_PARAMTER_INVALID"})");
  EXPECT_EQ(Evaluate(browser, "String(QnApp.initutil('pwd1', {}).setAntiReplayFactor('f'))"), "undefined");
  // No public key set yet: the library's error code and message.
  EXPECT_EQ(Evaluate(browser,
                     "var r = QnApp.initutil('pwd1', {}).getMFM(); [r.retval, r.errorcode !== '',"
                     " r.errormsg !== ''].join()"),
            ",true,true");
}

TEST_F(QnAppPageTest, TheWebProcessWritesTheHandlersLinesIntoTheDaysLog) {
  // This process builds no logger chain: every line of the file is a web
  // process's.
  ASSERT_EQ(g_pLogPolicy, nullptr);
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser, "QnApp.HMAC('pay 100 to acct 42').retval"), OpenSslHmac("pay 100 to acct 42"));
  const std::regex handlerLine(
      R"((\d{4})-(\d\d)-(\d\d) \d\d:\d\d:\d\d:\d{3} LOGINFO \[ QnCefV8QnAppHandler::Execute \] Function name: HMAC\r\n)");
  std::string file;
  std::string day;
  ASSERT_TRUE(WaitUntil([&] {
    // The match points into the logs read here, which go at the end of the
    // loop: the day is copied out at once.
    for (const auto& [name, text] : ClientLogs()) {
      std::smatch date;
      if (std::regex_search(text, date, handlerLine)) {
        file = name;
        day = date[1].str() + date[2].str() + date[3].str();
        return true;
      }
    }
    return false;
  }));
  // The file of the line's day, "testlog_client" + yyyymmdd.
  EXPECT_EQ(file, "testlog_client" + day + ".log");
  const std::string log = ClientLogs()[file];
  // The web process names itself when it starts, and it is not this one.
  std::smatch started;
  ASSERT_TRUE(std::regex_search(log, started, std::regex(R"(\[ CefCreateRenderProcessApp \] web process (\d+)\r\n)")));
  EXPECT_NE(std::stol(started[1].str()), static_cast<long>(getpid()));
  // Neither the key nor the text it signed is written down.
  EXPECT_EQ(log.find(kHmacKey), std::string::npos);
  EXPECT_EQ(log.find("acct 42"), std::string::npos);
}

// The lines of the calls the web process answers itself wait for the end of
// the page's script (or for the next call that is not answered so), and
// keep their place among the others.
TEST_F(QnAppPageTest, TheLinesOfLocalAndForwardedCallsKeepTheirOrder) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "QnApp.GetClientSN(); QnApp.TopMost(true); QnApp.GetVersion(); 1");
  ASSERT_TRUE(WaitForForwarded(1));
  const auto logged = [](const std::string& function) {
    const std::string line = "[ QnCefV8QnAppHandler::Execute ] Function name: " + function + "\r\n";
    for (const auto& [name, text] : ClientLogs()) {
      if (const std::size_t at = text.find(line); at != std::string::npos) return at;
    }
    return std::string::npos;
  };
  ASSERT_TRUE(WaitUntil([&] { return logged("GetVersion") != std::string::npos; }));
  EXPECT_LT(logged("GetClientSN"), logged("TopMost"));
  EXPECT_LT(logged("TopMost"), logged("GetVersion"));
}

TEST_F(QnAppPageTest, HmacWithoutAWellFormedKeyAnswersItsErrorAndTheLogSaysWhy) {
  // A web process reads the key once, at its first HMAC: each case opens a
  // page of a web process of its own.
  const std::string setIni = exeDir_->File("Set.ini");
  const std::string shipped = testing_support::ReadFile(setIni);
  const std::string mainSite = "[MainSite]\nUrl=" + server_->Url("/") + "\n";
  const struct {
    std::string setIni;
    const char* why;
  } cases[] = {
      {mainSite, "no [ScriptBridge] HmacKey in the shipped Set.ini"},
      {mainSite + "[ScriptBridge]\nHmacKey=" + std::string(kHmacKey).substr(0, 31) + "\n",
       "[ScriptBridge] HmacKey is not 32 hexadecimal digits"},
  };
  for (const auto& c : cases) {
    testing_support::WriteFile(setIni, c.setIni);
    CefRefPtr<CefBrowser> browser = Open();
    EXPECT_EQ(Evaluate(browser, "JSON.stringify(QnApp.HMAC('abc'))"),
              R"({"retval":"","errorcode":"E:1001","errormsg":"HMAC key unavailable"})");
    EXPECT_TRUE(WaitUntil([&] {
      for (const auto& [name, text] : ClientLogs()) {
        if (text.find("[ QnAppHmacKeyText ] " + std::string(c.why)) != std::string::npos) return true;
      }
      return false;
    })) << c.why;
  }
  testing_support::WriteFile(setIni, shipped);
  EXPECT_EQ(Evaluate(Open(), "QnApp.HMAC('abc').retval"), OpenSslHmac("abc"));
  // Not even the part of the key that was there.
  for (const auto& [name, text] : ClientLogs()) {
    EXPECT_EQ(text.find(std::string(kHmacKey).substr(0, 31)), std::string::npos) << name;
  }
}

TEST_F(QnAppPageTest, ReplyToTheCallbackOfARemovedIframeIsDropped) {
  server_->Set("GET", "/inner", Html("<script>QnApp.GetLocalAdapterInfo(function(r) { QnApp.Minimize(); })</script>"));
  server_->Set("GET", "/outer", Html("<iframe src='/inner'></iframe>"));
  const int loads = client_->loadEnds;
  CefRefPtr<CefBrowser> browser = Create(server_->Url("/outer"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  ASSERT_TRUE(WaitForForwarded(1));
  EXPECT_EQ(Forwarded().back(), "msg_from_render s:GetLocalAdapterInfo i:" + Id(browser));
  EXPECT_EQ(Evaluate(browser, "document.querySelector('iframe').remove(); frames.length"), "0");

  Reply(browser, "GetLocalAdapterInfo", "{}");
  // A later call of the page answered: the reply before it was handled.
  Evaluate(browser, "QnApp.GetUkeyConnectCN(function(r) { QnApp.ChangeLanguage(2); })");
  ASSERT_TRUE(WaitForForwarded(2));
  Reply(browser, "GetUkeyConnectCN", "CN=Test User");
  ASSERT_TRUE(WaitForForwarded(3));
  // The removed frame's callback never ran: no Minimize came.
  EXPECT_EQ(Forwarded().back(), "msg_from_render s:ChangeLanguage i:2 i:" + Id(browser));
  EXPECT_EQ(Forwarded().size(), 3u);
}

TEST_F(QnAppPageTest, PagesOfOtherOriginsHaveNoObjects) {
  // "localhost" names the same server under another origin.
  CefRefPtr<CefBrowser> other = Open("/other", "localhost");
  EXPECT_EQ(Evaluate(other, "[typeof QnApp, typeof VuzIdez, typeof QniProtect, typeof QniCFCA].join()"),
            "undefined,undefined,undefined,undefined");
  CefRefPtr<CefBrowser> bank = Open("/bank");
  EXPECT_EQ(Evaluate(bank,
                     "[typeof QnApp.HMAC, typeof VuzIdez.sign, typeof QniProtect.initinput,"
                     " typeof QniCFCA.getCSPInfo].join()"),
            "function,function,function,function");
  // The objects whose services come later answer undefined.
  EXPECT_EQ(Evaluate(bank, "String(VuzIdez.getSignCert(function() {}))"), "undefined");
}

// Which frames get the objects is decided on each document's own security
// origin, not on its address: a sandboxed frame of the bank's own address
// gets none; a frame that inherits its maker's origin (about:blank, srcdoc)
// gets them when that origin is allowed, as its parent could reach into it
// anyway; a data: document, whose origin is opaque, never does.
TEST_F(QnAppPageTest, FramesGetTheObjectsByTheirDocumentsOwnOrigin) {
  const auto report = [](const std::string& name) {
    return "<script>parent.postMessage('" + name +
           "=' + [typeof QnApp, typeof VuzIdez, typeof QniProtect, typeof QniCFCA].join(), '*')</script>";
  };
  const std::string collect =
      "<script>window.seen = {}; addEventListener('message', function(e) {"
      " var at = e.data.indexOf('='); seen[e.data.slice(0, at)] = e.data.slice(at + 1); });</script>";
  for (const char* name : {"plain", "sandboxed", "sandboxed-same-origin", "in-other"}) {
    server_->Set("GET", std::string("/child-") + name, Html(report(name)));
  }
  server_->Set("GET", "/frames",
               Html(collect +
                    "<iframe src='/child-plain'></iframe>"
                    "<iframe sandbox='allow-scripts' src='/child-sandboxed'></iframe>"
                    "<iframe sandbox='allow-scripts allow-same-origin' src='/child-sandboxed-same-origin'>"
                    "</iframe><iframe src=\"data:text/html," +
                    report("data") + "\"></iframe><iframe srcdoc=\"" + report("srcdoc") +
                    "\"></iframe><iframe sandbox='allow-scripts' srcdoc=\"" + report("sandboxed-srcdoc") +
                    "\"></iframe><iframe id='blank'></iframe>"));
  // A page of another origin holding a frame of the bank's.
  server_->Set("GET", "/other-frames",
               Html(collect + "<iframe src='" + server_->Url("/child-in-other") + "'></iframe><iframe srcdoc=\"" +
                    report("srcdoc-in-other") + "\"></iframe><iframe id='blank'></iframe>"));

  const std::string all = "object,object,object,object";
  const std::string none = "undefined,undefined,undefined,undefined";
  const struct {
    std::string host;
    std::string path;
    std::vector<std::pair<std::string, std::string>> frames;  // name, what it saw
    std::string blank;                                        // what the about:blank frame has
  } pages[] = {
      {"127.0.0.1",
       "/frames",
       {{"plain", all},
        {"sandboxed", none},
        {"sandboxed-same-origin", all},
        {"data", none},
        {"srcdoc", all},
        {"sandboxed-srcdoc", none}},
       "object"},
      {"localhost", "/other-frames", {{"in-other", all}, {"srcdoc-in-other", none}}, "undefined"},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(server_->Url(page.path, page.host));
    ASSERT_TRUE(WaitForLoadEnd(loads + 1));
    ASSERT_TRUE(WaitUntil(
        [&] { return Evaluate(browser, "String(Object.keys(seen).length)") == std::to_string(page.frames.size()); }));
    for (const auto& [name, saw] : page.frames) {
      EXPECT_EQ(Evaluate(browser, "seen['" + name + "']"), saw) << name;
    }
    EXPECT_EQ(Evaluate(browser, "typeof document.getElementById('blank').contentWindow.QnApp"), page.blank);
  }
}

// A document whose own answer sandboxes it has an opaque origin, at the
// bank's address too.
TEST_F(QnAppPageTest, ADocumentSandboxedByItsAnswerHasNoObjects) {
  testing_support::TestServer::Reply reply = Html("<p>sandboxed</p>");
  reply.headers.emplace_back("Content-Security-Policy", "sandbox allow-scripts");
  server_->Set("GET", "/csp-sandboxed", reply);
  const int loads = client_->loadEnds;
  CefRefPtr<CefBrowser> browser = Create(server_->Url("/csp-sandboxed"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  EXPECT_EQ(Evaluate(browser, "typeof QnApp + ' ' + self.origin"), "undefined null");
}

// The error pages' origin is allowed, but only what the client itself makes
// there has it: what the browser side answers for a page's own visit to the
// host is a sandboxed document, in which nothing runs and no object is.
TEST_F(QnAppPageTest, OnlyWhatTheClientMakesAtTheErrorPagesHostHasTheObjects) {
  const std::string made = std::string(kErrorPageOrigin) + "/made";
  class MakesOnePage : public cef_test::RecordingClient {
   public:
    explicit MakesOnePage(std::string url) : url_(std::move(url)) {}
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                     CefRefPtr<CefRequest> request) override {
      if (request->GetURL().ToString() != url_) return nullptr;
      static constexpr char kPage[] = "<title>made by the client</title>";
      return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(kPage, sizeof kPage - 1));
    }

   private:
    const std::string url_;
  };
  client_ = new MakesOnePage(made);
  ASSERT_TRUE(cef_add_local_host(std::string(kErrorPageHost)));

  CefRefPtr<CefBrowser> page = Create(made);
  ASSERT_TRUE(WaitForLoadEnd(1));
  EXPECT_EQ(Evaluate(page, "typeof QnApp + ' ' + self.origin"), "object " + std::string(kErrorPageOrigin));
  // Only what the error pages' buttons call answers there: no key, no
  // machine identity.
  EXPECT_EQ(Evaluate(page, "String(QnApp.HMAC('abc'))"), "undefined");
  EXPECT_EQ(Evaluate(page, "String(QnApp.GetClientSN())"), "undefined");
  EXPECT_EQ(Evaluate(page, "String(QnApp.GetVersion())"), "undefined");

  CefRefPtr<CefBrowser> visit = Create(std::string(kErrorPageOrigin) + "/net?url=x");
  ASSERT_TRUE(WaitForLoadEnd(2));
  EXPECT_EQ(client_->lastStatus, 404);
  EXPECT_EQ(Evaluate(visit, "typeof QnApp"), "");
}

// Whoever answers the error pages' name (in DNS, with a certificate the
// client trusts) while the browser side does not answer it itself gets no
// objects: the origin counts only while the client serves the host.
TEST_F(QnAppPageTest, TheErrorPagesOriginServedByAnyoneElseHasNoObjects) {
  TestServer::Options options;
  options.certificate.hosts = {std::string(kErrorPageHost)};
  TestServer impostor(options);
  ASSERT_TRUE(cef_add_trusted_ca_file(impostor.CaFile()));
  cef_internal::Runtime::Get()->Proxy()->MapUpstream(std::string(kErrorPageHost), 443, "127.0.0.1", impostor.Port());
  impostor.Set("GET", "/", Html("<title>impostor</title>"));
  const int loads = client_->loadEnds;
  CefRefPtr<CefBrowser> browser = Create(std::string(kErrorPageOrigin) + "/");
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  ASSERT_EQ(Evaluate(browser, "document.title + ' ' + self.origin"), "impostor " + std::string(kErrorPageOrigin));
  EXPECT_EQ(Evaluate(browser, "typeof QnApp"), "undefined");
}

}  // namespace
