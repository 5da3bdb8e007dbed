// The VuzIdez object in real pages: the client's own render-process
// extension in WebKit's (sandboxed) web process, with this test as the
// browser side. A call with a callback arrives as "msg_from_render_isign"
// and waits for "msg_from_browser_isign"; a call without one arrives on the
// page's call channel as a call, on a thread that is not TID_UI, and the page's
// script gets the answer at once.
#include <cstdio>

#include "bridge/render_process_setup.h"
#include "cef/cef_task.h"
#include "core/config_info.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "protocol/process_messages.h"
#include "support/client_exe_folder.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;
namespace pm = process_messages;

// A message as one line: its name, then each argument with its type.
std::string Describe(const CefRefPtr<CefProcessMessage>& message) {
  // Strings print as s:value, integers as i:value and any other type as ?; with a browser
  // identifier of 3, the arguments "rsa" and 3 read " s:rsa i:3", the form the expected strings
  // are built in.
  std::string text = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (std::size_t i = 0; i < args->GetSize(); ++i) {
    if (args->GetType(i) == VTYPE_STRING) {
      text += " s:" + args->GetString(i).ToString();
    } else if (args->GetType(i) == VTYPE_INT) {
      text += " i:" + std::to_string(args->GetInt(i));
    } else {
      text += " ?";
    }
  }
  return text;
}

// Builds the browser's answer as the render side reads it: the callback action, the function name
// as key, its return value and error code, and an empty message.
CefRefPtr<CefProcessMessage> Reply(const std::string& function, const std::string& retval,
                                   const std::string& errorcode = "") {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromBrowserISign));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(pm::reply::kAction, std::string(pm::kExecuteISignCallback));
  args->SetString(pm::reply::kKey, function);
  args->SetString(pm::reply::kRetval, retval);
  args->SetString(pm::reply::kErrorcode, errorcode);
  args->SetString(pm::reply::kErrormsg, "");
  return message;
}

class VuzIdezPageTest : public cef_test::BrowserTest {
 protected:
  // One server and one client folder serve the whole suite; the folder's Set.ini makes the test
  // server the configured main site.
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/") + "\n");
    PrepareRenderProcesses();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  void SetUp() override {
    BrowserTest::SetUp();
    // The synchronous road's answer names the call it answers.
    client_->syncAnswer = [](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message) {
      // Keys the answer by the calling function's name, argument 0, and returns the whole
      // described message as retval, so the page's result shows exactly what crossed the channel.
      return Reply(message->GetArgumentList()->GetString(0).ToString(), "answered " + Describe(message));
    };
  }

  CefRefPtr<CefBrowser> Open(const std::string& path = "/") {
    server_->Set("GET", path, Html("<p>bank page</p>"));
    // Load ends are counted before creating, so the wait is for this browser's load and not an
    // earlier one.
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(server_->Url(path));
    EXPECT_TRUE(WaitForLoadEnd(loads + 1));
    return browser;
  }

  std::vector<std::string> Sent() const {
    std::vector<std::string> found;
    for (const auto& message : client_->messages) {
      if (message->GetName().ToString() == pm::kFromRenderISign) found.push_back(Describe(message));
    }
    return found;
  }
  std::vector<std::string> SentSync() {
    // syncMessages is guarded by syncLock, so it is copied under the lock.
    std::lock_guard lock(client_->syncLock);
    std::vector<std::string> found;
    for (const auto& message : client_->syncMessages) found.push_back(Describe(message));
    return found;
  }

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
};

TestServer* VuzIdezPageTest::server_ = nullptr;
testing_support::ClientExeFolder* VuzIdezPageTest::exeDir_ = nullptr;

TEST_F(VuzIdezPageTest, ArgumentTypesSelectTheRoad) {
  CefRefPtr<CefBrowser> browser = Open();
  // Every message ends with the browser identifier as an integer.
  const std::string id = " i:" + std::to_string(browser->GetIdentifier());
  // What a call with wrongly typed arguments returns at once; no message is sent for it in either
  // direction.
  const std::string invalid = R"({"retval":"","errorcode":"E:1001","errormsg":"Invalid Paramters"})";
  const auto sync = [](const std::string& message) {
    return R"({"retval":"answered )" + message + R"(","errorcode":"","errormsg":""})";
  };
  const std::string fn = "function() {}";
  const struct {
    std::string call;
    std::string answer;    // what the call returns, as JSON (undefined: "undefined")
    std::string sent;      // the asynchronous message, or ""
    std::string sentSync;  // the synchronous message, or ""
  } cases[] = {
      {"VuzIdez.getCertList('rsa', {'csp-name': 'Token A', 'csp-container-key-spec': 7}, " + fn + ")", "undefined",
       "msg_from_render_isign s:getCertList s:rsa s:Token A s:" + id, ""},
      {"VuzIdez.getCertList('SM2', {})", sync("msg_from_render_isign_sync s:getCertList s:SM2 s: s:" + id), "",
       "msg_from_render_isign_sync s:getCertList s:SM2 s: s:" + id},
      {"VuzIdez.getCertList(0, {})", invalid, "", ""},
      {"VuzIdez.getCertList('rsa', {}, 'callback')", invalid, "", ""},
      // The script's forwarder passes every parameter it declares: one left
      // out is undefined, which no pattern has there.
      {"VuzIdez.getCertList('rsa')", invalid, "", ""},
      {"VuzIdez.selectCert({'subject-dn': 'CN=张三', 'serial-number': 10}, " + fn + ")", "undefined",
       "msg_from_render_isign s:selectCert s:CN=张三 s: s:" + id, ""},
      {"VuzIdez.selectCert('CN=x', undefined)", invalid, "", ""},
      {"VuzIdez.getSignCert(" + fn + ")", "undefined", "msg_from_render_isign s:getSignCert" + id, ""},
      {"VuzIdez.getSignCertInfo(undefined)", sync("msg_from_render_isign_sync s:getSignCertInfo" + id), "",
       "msg_from_render_isign_sync s:getSignCertInfo" + id},
      {"VuzIdez.getSignCertInfo(null)", invalid, "", ""},
      {"VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', '转账', " + fn + ")", "undefined",
       "msg_from_render_isign s:sign s:SHA256 s:c-pkcs1 s:raw s:转账" + id, ""},
      {"VuzIdez.sign(256, 'c-pkcs1', 'raw', 'x')", invalid, "", ""},
      {"VuzIdez.createX509ReqData('RSA', 'single', 2048, 'exchange', 'Li', {'csp-name': 'T', "
       "'csp-container-name': 'C'}, true, " +
           fn + ")",
       "undefined",
       "msg_from_render_isign s:createX509ReqData s:RSA s:single s:2048 s:exchange s:Li s:T s:C s:true" + id, ""},
      // The second pattern: no flag, the callback one place earlier.
      {"VuzIdez.createX509ReqData('RSA', 'single', '1024', 'exchange', 'Li', {}, " + fn + ", undefined)", "undefined",
       "msg_from_render_isign s:createX509ReqData s:RSA s:single s:1024 s:exchange s:Li s: s: s:false" + id, ""},
      {"VuzIdez.createX509ReqData('RSA', 'single', 2048.5, 'exchange', 'Li', {}, true, undefined)", invalid, "", ""},
      {"VuzIdez.importCertData('MIIB', 'a string', " + fn + ", undefined)", "undefined",
       "msg_from_render_isign s:importCertData s:MIIB s: s: s: s:" + id, ""},
      {"VuzIdez.importCertData('MIIB', {'public-key-cert': 'P', 'private-data': {'symm-cipher': 'S', "
       "'asym-cipher': 'A'}}, 'K', undefined)",
       sync("msg_from_render_isign_sync s:importCertData s:MIIB s:P s:S s:A s:K" + id), "",
       "msg_from_render_isign_sync s:importCertData s:MIIB s:P s:S s:A s:K" + id},
      {"VuzIdez.importCertData({}, 'x', 'y', undefined)", invalid, "", ""},
  };
  for (const auto& c : cases) {
    // Counts are taken before each call, so a message counts for a case only if it arrived during
    // it.
    const std::size_t sent = Sent().size();
    const std::size_t sentSync = SentSync().size();
    EXPECT_EQ(Evaluate(browser, "(function() { var r = " + c.call +
                                    "; return r === undefined ? 'undefined' : "
                                    "JSON.stringify(r); })()"),
              c.answer)
        << c.call;
    // An asynchronous message may still be on its way.
    if (!c.sent.empty()) {
      // A synchronous message is already recorded when Evaluate returns, since the page waited for
      // its answer; only the asynchronous one needs a wait.
      ASSERT_TRUE(WaitUntil([&] { return Sent().size() > sent; })) << c.call;
    }
    // An empty expectation means the count must not have grown during this case.
    EXPECT_EQ(Sent().size() > sent ? Sent().back() : "", c.sent) << c.call;
    EXPECT_EQ(SentSync().size() > sentSync ? SentSync().back() : "", c.sentSync) << c.call;
  }
  // Synchronous calls arrive on a thread other than TID_UI; none may have been seen on it.
  EXPECT_EQ(client_->syncArrivalsOnUiThread, 0);
  std::lock_guard lock(client_->syncLock);
  EXPECT_EQ(client_->syncMessagesOnUiThread, 0);
}

TEST_F(VuzIdezPageTest, ASynchronousCallRefusedAsItArrivesIsNeverServed) {
  CefRefPtr<CefBrowser> browser = Open();
  // Refuses each synchronous call as it arrives: the page gets E:1000, and the answer hook never
  // records the call.
  client_->syncArrival = [](CefRefPtr<CefBrowser>, const CefCallingDocument&, CefRefPtr<CefProcessMessage>) {
    return false;
  };
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'x', undefined))"),
            R"({"retval":"","errorcode":"E:1000","errormsg":"the signing service did not answer"})");
  // syncArrivals counts refused arrivals too.
  EXPECT_EQ(client_->syncArrivals, 1);
  EXPECT_TRUE(SentSync().empty());
  // The refusal answered the call: the channel serves the next one.
  client_->syncArrival = nullptr;
  EXPECT_EQ(Evaluate(browser, "VuzIdez.getSignCertInfo(undefined).retval"),
            "answered msg_from_render_isign_sync s:getSignCertInfo i:" + std::to_string(browser->GetIdentifier()));
  EXPECT_EQ(client_->syncArrivals, 2);
  EXPECT_EQ(client_->syncArrivalsOnUiThread, 0);
}

TEST_F(VuzIdezPageTest, ASecondCallOfAFunctionTakesOverItsCallbackForEveryLaterAnswer) {
  CefRefPtr<CefBrowser> browser = Open();
  // Two callbacks are registered under the same function before any answer arrives.
  Evaluate(browser,
           "window.got = []; VuzIdez.getSignCert(function(r) { window.got.push('first ' + r.retval); });"
           "VuzIdez.getSignCert(function(r) { window.got.push('second ' + r.retval); }); 0");
  browser->SendProcessMessage(PID_RENDERER, Reply("getSignCert", "A"));
  browser->SendProcessMessage(PID_RENDERER, Reply("getSignCert", "B"));
  // An answer for a function never called with a callback reaches nobody.
  browser->SendProcessMessage(PID_RENDERER, Reply("sign", "C"));
  // Both answers reach the second callback; the answer for sign finds no callback, so the count
  // stays at 2.
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "window.got.length") == "2"; }));
  EXPECT_EQ(Evaluate(browser, "window.got.join()"), "second A,second B");
}

TEST_F(VuzIdezPageTest, AnAnswerAfterTheCallerNavigatedAwayIsDropped) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "VuzIdez.getCertList('rsa', {}, function(r) { document.title = 'old page ' + r.retval; }); 0");
  server_->Set("GET", "/next", Html("<p>next</p>"));
  const int loads = client_->loadEnds;
  browser->GetMainFrame()->LoadURL(server_->Url("/next"));
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  // Answered only after the page that registered the callback was replaced; the wait then needs
  // the new page's own callback to receive X.
  browser->SendProcessMessage(PID_RENDERER, Reply("getCertList", "[]"));
  Evaluate(browser, "VuzIdez.getSignCert(function(r) { document.title = 'new page ' + r.retval; }); 0");
  browser->SendProcessMessage(PID_RENDERER, Reply("getSignCert", "X"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "document.title") == "new page X"; }));
}

TEST_F(VuzIdezPageTest, WithoutAnAnswerTheSynchronousRoadFails) {
  CefRefPtr<CefBrowser> browser = Open();
  // With no answer hook, the synchronous call returns the E:1000 failure instead of waiting
  // forever.
  client_->syncAnswer = nullptr;
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(VuzIdez.getSignCert(undefined))"),
            R"({"retval":"","errorcode":"E:1000","errormsg":"the signing service did not answer"})");
  // The channel stays usable for the next call.
  client_->syncAnswer = [](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>) { return Reply("getSignCert", "Y"); };
  EXPECT_EQ(Evaluate(browser, "VuzIdez.getSignCert(undefined).retval"), "Y");
}

}  // namespace
