// The QniCFCA object in real pages: the client's own render-process
// extension in WebKit's (sandboxed) web process, with this test as the
// browser side. Every call the page object finds usable arrives on the
// page's call channel as a call, on a thread that is not TID_UI, with the
// page's values normalised; an argument error answers at once and sends
// nothing.
#include "bridge/qnicfca_arguments.h"
#include "bridge/render_process_setup.h"
#include "core/config_info.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "protocol/process_messages.h"
#include "support/client_exe_folder.h"
#include "support/test_server.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using testing_support::TestServer;
namespace pm = process_messages;

// A message as one line: its name, then each argument with its type.
std::string Describe(const CefRefPtr<CefProcessMessage>& message) {
  // Formats a message as one line. For example, a message with the arguments "getCSPInfo" and 7
  // gives "<name> s:getCSPInfo i:7", and any value that is neither text nor an integer shows as "
  // ?".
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

// The browser side's answer to enrollment function `key`.
CefRefPtr<CefProcessMessage> Answer(const std::string& key, const std::string& retval,
                                    const std::string& errorcode = "", const std::string& errormsg = "") {
  // The reply goes out under the same name as the call. Its key must be the called function's
  // name, or the page treats the reply as no answer, as the last test shows.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromRenderCFCASync));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(pm::reply::kAction, "");
  args->SetString(pm::reply::kKey, key);
  args->SetString(pm::reply::kRetval, retval);
  args->SetString(pm::reply::kErrorcode, errorcode);
  args->SetString(pm::reply::kErrormsg, errormsg);
  return message;
}

// Matches the text that JSON.stringify gives for the page's answer object, with its fields in the
// same order. Nothing is escaped here, so callers must pass text that is already escaped.
std::string Json(const std::string& retval, const std::string& errorcode = "", const std::string& errormsg = "") {
  return R"({"retval":")" + retval + R"(","errorcode":")" + errorcode + R"(","errormsg":")" + errormsg + R"("})";
}

class QniCfcaPageTest : public cef_test::BrowserTest {
 protected:
  // One HTTP server and one client folder serve every test in the suite. The folder's config names
  // the server's root as the MainSite Url.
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
    // The answer names the call it answers.
    client_->syncAnswer = [](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message) {
      // The first argument of every sent call is the function name, so the answer's key always
      // matches. Its retval echoes the call as Describe wrote it, which lets each case check what
      // was sent through the page's own answer as well.
      return Answer(message->GetArgumentList()->GetString(0).ToString(), "answered " + Describe(message));
    };
  }

  CefRefPtr<CefBrowser> Open() {
    server_->Set("GET", "/", Html("<p>bank page</p>"));
    // The load count is read before Create, so waiting for one more load waits for this page's
    // load and not an earlier one.
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(server_->Url("/"));
    EXPECT_TRUE(WaitForLoadEnd(loads + 1));
    return browser;
  }

  std::vector<std::string> SentSync() {
    // Messages are read and copied under the client's syncLock.
    std::lock_guard lock(client_->syncLock);
    std::vector<std::string> found;
    for (const auto& message : client_->syncMessages) found.push_back(Describe(message));
    return found;
  }

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
};

TestServer* QniCfcaPageTest::server_ = nullptr;
testing_support::ClientExeFolder* QniCfcaPageTest::exeDir_ = nullptr;

TEST_F(QniCfcaPageTest, UsableCallsGoNormalisedOnTheChannelAndArgumentErrorsStayInThePage) {
  CefRefPtr<CefBrowser> browser = Open();
  // Each sent call ends with the browser's identifier as " i:<id>", after the page's values.
  const std::string id = " i:" + std::to_string(browser->GetIdentifier());
  const std::string name = std::string(pm::kFromRenderCFCASync);
  // An argument error answers "E:1000" with the module's own error text, one text for requests and
  // one for imports.
  const std::string p10Error = Json("", "E:1000", std::string(kP10ArgumentError));
  const std::string importError = Json("", "E:1000", std::string(kImportArgumentError));
  const struct {
    std::string call;
    std::string sent;  // the message on the channel, or "" for none
  } cases[] = {
      {"QniCFCA.getCSPInfo()", name + " s:getCSPInfo" + id},
      // The forwarder drops what the object does not declare.
      {"QniCFCA.getAllCertInfo('extra', 1)", name + " s:getAllCertInfo" + id},
      {"QniCFCA.createP10ReqData('RSA', 'SHA256', 'Single', 2048, 'Token-A', 'CN=张三,O=Bank', 0)",
       name + " s:createP10ReqData s:rsa s:sha256 i:1 i:2048 s:token-a s:CN=张三,O=Bank i:0" + id},
      {"QniCFCA.createP10ReqData('rsa', 'sha1', 'double', '4096', 'k', 'CN=x', undefined)",
       name + " s:createP10ReqData s:rsa s:sha1 i:2 i:4096 s:k s:CN=x i:0" + id},
      {"QniCFCA.createP10ReqData('SM2', 'SM3', 'single', 1024, 'k', 'CN=x', 3)",
       name + " s:createP10ReqData s:sm2 s:sm3 i:1 i:256 s:k s:CN=x i:3" + id},
      {"QniCFCA.createP10ReqData('rsa', 'sha256', 'single', 2048.5, 'k', 'CN=x', 0)",
       name + " s:createP10ReqData s:rsa s:sha256 i:1 i:1024 s:k s:CN=x i:0" + id},
      {"QniCFCA.createP10ReqData('rsa', 'sha256', 'single', 2048, '', 'CN=x', 0)", ""},
      {"QniCFCA.createP10ReqData('rsa')", ""},
      {"QniCFCA.importSignCert('single', 'MIIC', undefined, undefined, 5)",
       name + " s:importSignCert i:1 s:MIIC s: s: i:5" + id},
      {"QniCFCA.importSignCert('double', 'MIIC', 'ENV', 'ENC', 0)",
       name + " s:importSignCert i:2 s:MIIC s:ENV s:ENC i:0" + id},
      {"QniCFCA.importSignCert('Double', 'MIIC', 'ENV', 'ENC', '0')",
       name + " s:importSignCert i:0 s:MIIC s: s: i:0" + id},
      {"QniCFCA.importSignCert('double', 'MIIC', 'ENV', '', 0)", ""},
      {"QniCFCA.importSignCert('single', {}, '', '', 0)", ""},
  };
  // The message count is taken before and after each call. A usable call must add exactly one
  // message and an argument error none. For example, 'Double' is sent as subtype 0 with empty
  // envelope parts, and '0' given as text is sent as the flags value 0.
  for (const auto& c : cases) {
    const std::size_t sent = SentSync().size();
    const std::string answer = Evaluate(browser, "JSON.stringify(" + c.call + ")");
    const std::vector<std::string> now = SentSync();
    if (c.sent.empty()) {
      EXPECT_EQ(now.size(), sent) << c.call;
      EXPECT_EQ(answer, c.call.find("importSignCert") != std::string::npos ? importError : p10Error) << c.call;
    } else {
      ASSERT_EQ(now.size(), sent + 1) << c.call;
      EXPECT_EQ(now.back(), c.sent) << c.call;
      // The page's retval is "answered " plus the message that went out, echoed back by
      // syncAnswer.
      EXPECT_EQ(answer, Json("answered " + c.sent)) << c.call;
    }
  }
  std::lock_guard lock(client_->syncLock);
  // Over every call made, no message was handled on the UI thread.
  EXPECT_EQ(client_->syncMessagesOnUiThread, 0);
}

TEST_F(QniCfcaPageTest, TheLibrarysFailureReachesThePageAsItCame) {
  CefRefPtr<CefBrowser> browser = Open();
  // Every call now gets the library's failure. JSON.stringify escapes the quotes in the message,
  // which is why the expected text carries \".
  client_->syncAnswer = [](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage> message) {
    return Answer(message->GetArgumentList()->GetString(0).ToString(), "", "E:1000",
                  "the USB key \"k\" is not plugged in");
  };
  EXPECT_EQ(Evaluate(browser,
                     "JSON.stringify(QniCFCA.createP10ReqData('rsa', 'sha1', 'single', 1024, 'k', "
                     "'CN=x', 0))"),
            Json("", "E:1000", R"(the USB key \"k\" is not plugged in)"));
}

TEST_F(QniCfcaPageTest, WithoutAnAnswerForTheCallItFails) {
  CefRefPtr<CefBrowser> browser = Open();
  const std::string failed = Json("", "E:1000", "the enrollment service did not answer");
  // With no answer function set, the call gets no answer at all.
  client_->syncAnswer = nullptr;
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(QniCFCA.getCSPInfo())"), failed);
  // An answer to another function is none for this call.
  client_->syncAnswer = [](CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>) {
    return Answer("getAllCertInfo", "[]");
  };
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(QniCFCA.getCSPInfo())"), failed);
  // The reply keyed to getAllCertInfo does reach that function's own call, with its retval "[]".
  EXPECT_EQ(Evaluate(browser, "QniCFCA.getAllCertInfo().retval"), "[]");
}

}  // namespace
