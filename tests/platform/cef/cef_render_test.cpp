// The render side of the browser layer with the tests' own extension
// (render_test_app.cpp) in real pages: native calls and script values,
// stored callbacks and their contexts, process messages both ways, and the
// per-origin decision on who gets the extensions.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "browser_fixture.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/process_message_route.h"
#include "cef/cef_process_message.h"
#include "cef/process_message_codec.h"
#include "platform/cef/frame_reader.h"
#include "html_reply.h"
#include "render_test_app.h"
#include "support/test_server.h"

namespace cef_test {
namespace {

using testing_support::TestServer;

TestServer::Options Http() {
  TestServer::Options options;
  options.scheme = TestServer::Scheme::Http;
  return options;
}

class CefRenderTest : public BrowserTest {
 protected:
  // Loads a page of the loopback server (an allowed origin) and waits for it.
  CefRefPtr<CefBrowser> Open(const std::string& path = "/") {
    server_.Set("GET", path, Html("<p>page</p>"));
    CefRefPtr<CefBrowser> browser = Create(server_.Url(path));
    EXPECT_TRUE(WaitForLoadEnd());
    return browser;
  }

  // The messages of a name that arrived so far.
  std::vector<CefRefPtr<CefProcessMessage>> Received(const std::string& name) const {
    std::vector<CefRefPtr<CefProcessMessage>> found;
    for (const auto& message : client_->messages) {
      if (message->GetName().ToString() == name) found.push_back(message);
    }
    return found;
  }

  bool WaitForMessages(const std::string& name, std::size_t count) {
    return WaitUntil([&] { return Received(name).size() >= count; });
  }

  static CefRefPtr<CefProcessMessage> Message(const char* name, std::initializer_list<std::string> texts) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    std::size_t i = 0;
    for (const std::string& text : texts) message->GetArgumentList()->SetString(i++, text);
    return message;
  }

  // Has the page side call the callback stored under `key` with a result
  // object of `retval`; its report: "valid ran", "invalid not run", ...
  std::string CallStored(const CefRefPtr<CefBrowser>& browser, const std::string& key, const std::string& retval = "") {
    const std::size_t before = Received(kCalled).size();
    browser->SendProcessMessage(PID_RENDERER, Message(kCallStored, {key, retval, "", ""}));
    if (!WaitForMessages(kCalled, before + 1)) return "no answer";
    CefRefPtr<CefListValue> called = Received(kCalled)[before]->GetArgumentList();
    return called->GetString(1).ToString() + " " + called->GetString(2).ToString();
  }

  TestServer server_{Http()};
};

TEST_F(CefRenderTest, SynchronousCallReturnsAnObjectWithItsPropertiesInOrder) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(TestExt.makeResult('v', 'E:1', 'msg'))"),
            R"({"retval":"v","errorcode":"E:1","errormsg":"msg"})");
  EXPECT_EQ(Evaluate(browser, "Object.keys(TestExt.makeResult(1, 2, 3)).join()"), "retval,errorcode,errormsg");
  // The web process names the browser as the browser side does.
  EXPECT_EQ(Evaluate(browser, "TestExt.browserId()"), std::to_string(browser->GetIdentifier()));
  // Also after a navigation to another site, which may move the page to another web process.
  browser->GetMainFrame()->LoadURL("data:text/html,<p>elsewhere</p>");
  ASSERT_TRUE(WaitForLoadEnd(2));
  EXPECT_EQ(Evaluate(browser, "TestExt.browserId()"), std::to_string(browser->GetIdentifier()));
}

TEST_F(CefRenderTest, ArgumentsReachTheHandlerWithTheirTypes) {
  CefRefPtr<CefBrowser> browser = Open();
  const struct {
    const char* script;
    const char* described;
  } cases[] = {
      {"7", "int uint double | 7 7 7.000000 '' false"},
      {"-5", "int double | -5 4294967291 -5.000000 '' false"},
      {"2147483648", "uint double | -2147483648 2147483648 2147483648.000000 '' false"},
      {"1.5", "double | 0 0 1.500000 '' false"},
      {"'text'", "string | 0 0 0.000000 'text' false"},
      {"'1'", "string | 0 0 0.000000 '1' false"},
      {"true", "bool | 0 0 0.000000 '' true"},
      {"null", "null | 0 0 0.000000 '' false"},
      {"undefined", "undefined | 0 0 0.000000 '' false"},
      {"({a: 1})", "object | 0 0 0.000000 '' false"},
      {"[1, 2]", "object array | 0 0 0.000000 '' false"},
      {"(function() {})", "object function | 0 0 0.000000 '' false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Evaluate(browser, std::string("TestExt.describe(") + c.script + ")"), c.described) << c.script;
  }
  // A missing argument arrives as undefined: the forwarder passes its list.
  EXPECT_EQ(Evaluate(browser, "TestExt.describe()"), "undefined | 0 0 0.000000 '' false");
}

TEST_F(CefRenderTest, NativesGetEveryArgumentAndTheForwardersReceiver) {
  CefRefPtr<CefBrowser> browser = Open();
  // count's forwarder is called with the page's receiver and arguments
  // (apply), countPlain's as a plain function: the global object.
  const struct {
    const char* script;
    const char* seen;
  } cases[] = {
      {"TestExt.count()", "0:object:"},
      {"TestExt.count('a')", "1:object:a"},
      {"TestExt.count('a', 2)", "2:object:a,2"},
      {"TestExt.count('a', 2, 'c')", "3:object:a,2,c"},
      {"TestExt.count(1, 2, 3, 4)", "4:object:1,2,3,4"},
      {"TestExt.count(1, 2, 3, 4, 5)", "5:object:1,2,3,4,5"},
      {"TestExt.count(1, 2, 3, 4, 5, 6, 7, 8)", "8:object:1,2,3,4,5,6,7,8"},
      // Passed undefined counts as an argument; a hole in the list does too.
      {"TestExt.count(undefined, undefined)", "2:object:undefined,undefined"},
      {"TestExt.count.apply(TestExt, new Array(3))", "3:object:undefined,undefined,undefined"},
      {"TestExt.count.call({marker: 1}, 'x')", "1:marked:x"},
      {"TestExt.count.call(null, 'x')", "1:global:x"},
      {"TestExt.count.call(5)", "0:object:"},
      {"TestExt.countPlain('x', 'y')", "2:global:x,y"},
      {"TestExt.countPlain(1, 2, 3, 4, 5, 6)", "6:global:1,2,3,4,5,6"},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(browser, c.script), c.seen) << c.script;
}

TEST_F(CefRenderTest, PropertiesSetWithUtf8KeysKeepTheirNamesAndAttributes) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "var o = TestExt.keys(); o.fixed = 9;"
                     "[JSON.stringify(o), o.hidden, o.fixed,"
                     " Object.getOwnPropertyDescriptor(o, 'fixed').writable].join('|')"),
            "{\"plain\":1,\"\xe5\x90\x8d\xe5\x89\x8d\":2,\"\":6,\"fixed\":4}|5|4|false");
}

TEST_F(CefRenderTest, AStringSetFromUtf8IsTheStringCreateStringMakes) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "var t = TestExt.texts(); var a = Object.values(t[0]);"
                     "[JSON.stringify(a), a.length === t[1].length && a.every((x, i) => x === t[1][i])].join('|')"),
            "[\"plain\",\"\xe5\x90\x8d\",\"\",\"a\",\"\xf0\x9f\x98\x80\",\"\"]|true");
}

TEST_F(CefRenderTest, AValueGoesOnceEveryThreadHoldingItLetGo) {
  CefRefPtr<CefBrowser> browser = Open();
  const char* modes[] = {"renderer-last", "thread-last", "taken-there", "together"};
  // Each mode several times: the threads interleave differently each time.
  constexpr std::size_t kRounds = 5;
  for (std::size_t i = 0; i < kRounds * std::size(modes); ++i) {
    const char* mode = modes[i % std::size(modes)];
    // What the renderer saw while some thread still held the value.
    EXPECT_EQ(Evaluate(browser, std::string("TestExt.share('") + mode + "')"), "alive") << mode;
    ASSERT_TRUE(WaitForMessages(kShared, i + 1)) << mode;
    CefRefPtr<CefListValue> report = Received(kShared)[i]->GetArgumentList();
    EXPECT_EQ(report->GetString(0).ToString(), mode);
    EXPECT_EQ(report->GetString(1).ToString(), "freed") << mode;
  }
  // The page still works with values after all of that.
  EXPECT_EQ(Evaluate(browser, "JSON.stringify(TestExt.makeResult('v', '', ''))"),
            R"({"retval":"v","errorcode":"","errormsg":""})");
}

TEST_F(CefRenderTest, ExceptionTextBecomesACatchableError) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "try { TestExt.fail('Invalid argument type'); 'no throw' } catch (e) {"
                     " (e instanceof Error) + ':' + e.message }"),
            "true:Invalid argument type");
  // An unhandled call gives undefined and throws nothing.
  EXPECT_EQ(Evaluate(browser, "String(TestExt.refuse())"), "undefined");
}

TEST_F(CefRenderTest, NativeFunctionsStayInsideTheirForwarders) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser, "[typeof makeResult, typeof __cefNatives, typeof __cefExtensionNatives].join()"),
            "undefined,undefined,undefined");
}

TEST_F(CefRenderTest, AccessorsAndCreatedFunctionsSeeTheirObject) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "var u = TestExt.makeUtil('field1'); u.id = 'other';"
                     "[u.id, u.readId(), Object.keys(u).join('+')].join()"),
            "field1,field1,id+readId");
}

TEST_F(CefRenderTest, FunctionsRunWithTheGivenReceiverAndReportThrows) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser, "TestExt.callWith(function(a) { return this.n + a }, {n: 'x'}, 'y')"), "xy");
  EXPECT_EQ(Evaluate(browser, "TestExt.callWith(function() { return this === window }, null, 0)"), "true");
  EXPECT_EQ(Evaluate(browser, "TestExt.callWith(function() { throw new Error('no') }, null, 0)"), "threw");
}

TEST_F(CefRenderTest, StoredCallbackIsCalledLaterFromABrowserMessage) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "TestExt.store('GetUkeyStatus', function(r) { window.got = JSON.stringify(r); })");
  ASSERT_TRUE(WaitForMessages(kStored, 1));
  EXPECT_EQ(Received(kStored)[0]->GetArgumentList()->GetString(0).ToString(), "GetUkeyStatus");

  EXPECT_EQ(CallStored(browser, "GetUkeyStatus", "disconnect"), "valid ran");
  EXPECT_EQ(Evaluate(browser, "window.got"), R"({"retval":"disconnect","errorcode":"","errormsg":""})");
  EXPECT_EQ(client_->messagesFromOtherProcesses, 0);
  EXPECT_EQ(client_->messagesOffUiThread, 0);
}

// Values made during a native call are kept alive by the call until it ends
// and only then protected when still held: under many collections, results
// keep their texts, and a callback stored among them is called later.
TEST_F(CefRenderTest, ValuesOfNativeCallsOutliveCollections) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "TestExt.store('kept', function(r) { window.got = r.retval; })");
  ASSERT_TRUE(WaitForMessages(kStored, 1));
  EXPECT_EQ(Evaluate(browser,
                     "(function() { var wrong = 0, junk = [];"
                     " for (var i = 0; i < 20000; i++) {"
                     "  var r = TestExt.makeResult('r' + i, 'e' + i, 'm' + i);"
                     "  if (r.retval !== 'r' + i || r.errorcode !== 'e' + i || r.errormsg !== 'm' + i) wrong++;"
                     "  var u = TestExt.makeUtil('u' + i);"
                     "  if (u.id !== 'u' + i || u.readId() !== 'u' + i) wrong++;"
                     "  junk.push(new Array(64).fill(i)); if (junk.length > 400) junk = [];"
                     " } return wrong; })()"),
            "0");
  EXPECT_EQ(CallStored(browser, "kept", "still"), "valid ran");
  EXPECT_EQ(Evaluate(browser, "window.got"), "still");
}

// A property the native code reads may have a getter of the page's that
// throws: the read gives undefined, and the page's call throws what it threw.
TEST_F(CefRenderTest, AThrowingGetterReadByNativeCodeThrowsIntoThePage) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_EQ(Evaluate(browser,
                     "(function() { var o = {get id() { throw new Error('boom'); },"
                     " readId: TestExt.makeUtil('u').readId};"
                     " try { return 'returned ' + o.readId(); } catch (e) { return 'threw ' + e.message; } })()"),
            "threw boom");
  EXPECT_EQ(Evaluate(browser, "TestExt.makeUtil('u').readId()"), "u");
}

TEST_F(CefRenderTest, AfterNavigatingAwayAStoredCallbackIsInvalidAndNotCalled) {
  CefRefPtr<CefBrowser> browser = Open("/first");
  Evaluate(browser, "TestExt.store('key', function() { window.name = 'called'; })");
  ASSERT_TRUE(WaitForMessages(kStored, 1));
  server_.Set("GET", "/second", Html("<p>second</p>"));
  browser->GetMainFrame()->LoadURL(server_.Url("/second"));
  ASSERT_TRUE(WaitForLoadEnd(2));

  EXPECT_EQ(CallStored(browser, "key"), "invalid not run");
  // The page lives on, and the old callback never ran in it.
  EXPECT_EQ(Evaluate(browser, "window.name + ':' + typeof TestExt.store"), ":function");
}

TEST_F(CefRenderTest, AfterItsIframeIsRemovedAStoredCallbackIsInvalidAndNotCalled) {
  server_.Set("GET", "/inner", Html("<script>TestExt.store('frame', function() { return 1 })</script>"));
  server_.Set("GET", "/outer", Html("<iframe src='/inner'></iframe>"));
  CefRefPtr<CefBrowser> browser = Create(server_.Url("/outer"));
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_TRUE(WaitForMessages(kStored, 1));
  EXPECT_EQ(Evaluate(browser, "document.querySelector('iframe').remove(); frames.length"), "0");

  EXPECT_EQ(CallStored(browser, "frame"), "invalid not run");
  // The page that held the frame lives on with its extension.
  EXPECT_EQ(Evaluate(browser, "typeof TestExt.store"), "function");
}

TEST_F(CefRenderTest, MessagesFromTwoThreadsArriveCompleteAndInOrderPerThread) {
  CefRefPtr<CefBrowser> browser = Open();
  constexpr int kPerThread = 1000;
  auto sendAll = [browser](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kEcho);
      message->GetArgumentList()->SetInt(0, thread);
      message->GetArgumentList()->SetInt(1, i);
      browser->SendProcessMessage(PID_RENDERER, message);
    }
  };
  std::thread first(sendAll, 0);
  std::thread second(sendAll, 1);
  first.join();
  second.join();
  ASSERT_TRUE(WaitForMessages(kEcho, 2 * kPerThread));
  int next[2] = {0, 0};
  for (const auto& message : Received(kEcho)) {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const int thread = args->GetInt(0);
    ASSERT_TRUE(thread == 0 || thread == 1);
    ASSERT_EQ(args->GetInt(1), next[thread]) << "thread " << thread;
    ++next[thread];
  }
  EXPECT_EQ(next[0], kPerThread);
  EXPECT_EQ(next[1], kPerThread);
  EXPECT_EQ(Received(kEcho).size(), 2u * kPerThread);
}

TEST_F(CefRenderTest, MessageValuesKeepTheirTypesBothWays) {
  CefRefPtr<CefBrowser> browser = Open();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kEcho);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetString("csp-name", "Token CSP");
  inner->SetInt("count", 2);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetBool(0, true);
  args->SetString(0, L"\u4e2d\u6587 text");
  args->SetInt(1, -7);
  args->SetDouble(2, 1.5);
  args->SetBool(3, false);
  args->SetDictionary(4, inner);
  args->SetList(5, nested);
  args->SetNull(6);
  args->SetString(7, "");
  browser->SendProcessMessage(PID_RENDERER, message);
  ASSERT_TRUE(WaitForMessages(kEcho, 1));

  CefRefPtr<CefListValue> back = Received(kEcho)[0]->GetArgumentList();
  ASSERT_EQ(back->GetSize(), 8u);
  EXPECT_EQ(back->GetString(0).ToWString(), L"\u4e2d\u6587 text");
  EXPECT_EQ(back->GetInt(1), -7);
  EXPECT_EQ(back->GetDouble(2), 1.5);
  EXPECT_EQ(back->GetType(3), VTYPE_BOOL);
  EXPECT_FALSE(back->GetBool(3));
  EXPECT_EQ(back->GetDictionary(4)->GetString("csp-name").ToString(), "Token CSP");
  EXPECT_EQ(back->GetDictionary(4)->GetInt("count"), 2);
  EXPECT_TRUE(back->GetList(5)->GetBool(0));
  EXPECT_EQ(back->GetType(6), VTYPE_NULL);
  EXPECT_EQ(back->GetType(7), VTYPE_STRING);
}

TEST_F(CefRenderTest, AFrameOfASecondOriginSeesTheExtensionsOnlyWhenAllowed) {
  const std::string second = server_.BaseUrl("localhost");
  server_.Set("GET", "/inner", Html("<script>parent.postMessage('saw ' + typeof TestExt, '*')</script>"));
  server_.Set("GET", "/outer",
              Html("<script>window.addEventListener('message', function(e) {"
                   " window.frameSaw = e.data })</script><iframe src='" +
                   second + "/inner'></iframe>"));
  CefRefPtr<CefBrowser> browser = Create(server_.Url("/outer"));
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.frameSaw)") != "undefined"; }));
  EXPECT_EQ(Evaluate(browser, "window.frameSaw"), "saw undefined");
  EXPECT_EQ(Evaluate(browser, "typeof TestExt"), "object");

  browser->SendProcessMessage(PID_RENDERER, Message(kAllowOrigin, {second}));
  ASSERT_TRUE(WaitForMessages(kAllowed, 1));
  browser->Reload();
  ASSERT_TRUE(WaitForLoadEnd(2));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.frameSaw)") != "undefined"; }));
  EXPECT_EQ(Evaluate(browser, "window.frameSaw"), "saw object");
}

// A frame whose document fails is reported to the client as a failure of
// that sub-frame (whether the page holds it or a frame of the same origin
// inside it), and a load into that frame replaces its empty document in
// place: the page around it stays. A failed image is no frame's failure.
TEST_F(CefRenderTest, AFailedSubFrameIsReportedAndLoadsInPlace) {
  class FrameErrorClient : public RecordingClient {
   public:
    std::string replacement;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override {
      RecordingClient::OnLoadError(browser, frame, errorCode, errorText, failedUrl);
      if (!frame->IsMain()) frame->LoadURL(replacement);
    }
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(TestServer(Http()).Port());
  const std::string failed = closed + "/frame";
  const std::string frame = "<iframe src='" + failed + "'></iframe>";
  TestServer::Options selfSigned;
  selfSigned.certificate.selfSigned = true;
  TestServer untrusted(selfSigned);
  untrusted.Set("GET", "/frame", Html("<p>never shown</p>"));
  server_.Set("GET", "/replacement", Html("<p>in its place</p>"));
  server_.Set("GET", "/middle", Html("<p>middle</p>" + frame));
  struct Case {
    const char* what;
    std::string page;
    std::string frameDocument;  // the failed frame's document, from the page
    std::string failed;
    int code;
  };
  const Case cases[] = {
      {"a frame of the page", "<p>outer page</p><img src='" + closed + "/picture.png'>" + frame, "frames[0].document",
       failed, ERR_CONNECTION_REFUSED},
      {"a frame inside a frame of the same origin",
       "<p>outer page</p><iframe src='" + server_.Url("/middle") + "'></iframe>", "frames[0].frames[0].document",
       failed, ERR_CONNECTION_REFUSED},
      {"a frame whose server's certificate fails",
       "<p>outer page</p><iframe src='" + untrusted.Url("/frame") + "'></iframe>", "frames[0].document",
       untrusted.Url("/frame"), ERR_CERT_AUTHORITY_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Set("GET", "/outer", Html(c.page));
    CefRefPtr<FrameErrorClient> client(new FrameErrorClient());
    client->replacement = server_.Url("/replacement");
    client_ = client;
    CefRefPtr<CefBrowser> browser = Create(server_.Url("/outer"));
    ASSERT_TRUE(WaitUntil([&] { return !client_->loadErrors.empty(); }));
    ASSERT_TRUE(WaitUntil([&] {
      return Evaluate(browser, "(() => { try { return " + c.frameDocument +
                                   ".body.innerText; } catch (e) { return ''; } })()") == "in its place";
    }));
    ASSERT_EQ(client_->loadErrors.size(), 1u);
    EXPECT_FALSE(client_->loadErrors[0].mainFrame);
    EXPECT_EQ(client_->loadErrors[0].code, c.code);
    EXPECT_EQ(client_->loadErrors[0].url, c.failed);
    EXPECT_TRUE(client_->certificateErrors.empty());
    EXPECT_EQ(Evaluate(browser, "location.href"), server_.Url("/outer"));
    EXPECT_EQ(Evaluate(browser, "document.body.innerText.includes('outer page')"), "true");
    // The layer's marks are in a script world of its own: the page sees none.
    EXPECT_EQ(Evaluate(browser, "typeof __failedFrames"), "undefined");
    browser->GetHost()->CloseBrowser(true);
  }
}


// The page's call channel (cef/call_channel.h) and what it is open to.
class PageChannelTest : public CefRenderTest {
 protected:
  static cef_internal::CallChannel* ChannelOf(const CefRefPtr<CefBrowser>& browser) {
    return browser->View() ? browser->View()->PageChannel() : nullptr;
  }
  static bool ChannelInUse(const CefRefPtr<CefBrowser>& browser) {
    return WaitUntil([&] { return ChannelOf(browser) && ChannelOf(browser)->Open(); });
  }
  // An echo of `text` to the page and back; the browser the echo came from.
  int EchoFrom(const CefRefPtr<CefBrowser>& browser, const std::string& text) {
    const std::size_t before = Received(kEcho).size();
    browser->SendProcessMessage(PID_RENDERER, Message(kEcho, {text}));
    if (!WaitForMessages(kEcho, before + 1)) return -1;
    for (std::size_t i = 0; i < client_->messages.size(); ++i) {
      const auto& message = client_->messages[i];
      if (message->GetName().ToString() == kEcho && message->GetArgumentList()->GetString(0).ToString() == text) {
        return client_->messageBrowsers[i];
      }
    }
    return -1;
  }
};

// With the web process sandboxed, as the layer always runs it: the page's
// messages and the browser side's answers go over the page's channel, a
// burst each way in order.
TEST_F(PageChannelTest, APagesMessagesGoOverItsChannelInOrderWithTheSandboxOn) {
  CefRefPtr<CefBrowser> browser = Open();
  EXPECT_TRUE(webkit_web_context_get_sandbox_enabled(webkit_web_view_get_context(browser->View()->WebView())));
  ASSERT_TRUE(ChannelInUse(browser));
  const std::size_t deliveredBefore = ChannelOf(browser)->Delivered();
  constexpr int kBurst = 3000;
  for (int i = 0; i < kBurst; ++i) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kEcho);
    message->GetArgumentList()->SetInt(0, i);
    message->GetArgumentList()->SetString(1, std::string(i % 7 == 0 ? 70000 : 10, 'z'));
    browser->SendProcessMessage(PID_RENDERER, message);
  }
  ASSERT_TRUE(WaitForMessages(kEcho, kBurst));
  const auto echoes = Received(kEcho);
  for (int i = 0; i < kBurst; ++i) ASSERT_EQ(echoes[i]->GetArgumentList()->GetInt(0), i);
  EXPECT_EQ(ChannelOf(browser)->Delivered() - deliveredBefore, std::size_t(kBurst));
  // A stored callback called from the browser side, over the channel too.
  Evaluate(browser, "TestExt.store('k', function(r) { window.got = r.retval; })");
  ASSERT_TRUE(WaitForMessages(kStored, 1));
  EXPECT_EQ(CallStored(browser, "k", "over the channel"), "valid ran");
  EXPECT_EQ(Evaluate(browser, "window.got"), "over the channel");
  EXPECT_EQ(client_->messagesOffUiThread, 0);
}

// The channel names no browser: what comes on a page's channel is that
// page's, whatever it claims, and what the browser side sends that page goes
// on it. Garbage on it, or its end going, closes it without harm to the
// other pages; what the browser side sends the page meanwhile waits for the
// channel the page hands over next.
TEST_F(PageChannelTest, WhatComesOnAPagesChannelIsThatPagesWhateverItClaims) {
  CefRefPtr<CefBrowser> first = Open("/first");
  CefRefPtr<CefBrowser> second = Open("/second");
  ASSERT_TRUE(ChannelInUse(first));
  const struct {
    const char* name;
    std::string end;  // what ends the channel: bytes written on it, or its end closed when empty
  } cases[] = {
      {"garbage", std::string("\x09\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff", 13)},
      {"a length past the limit", std::string("\xff\xff\xff\x7f", 4)},
      {"its end closed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A channel end of the test's own in place of the page's (as a web
    // process hands its newer one over).
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_TRUE(cef_internal::AdoptCallChannel(first, fds[1], -1));

    CefRefPtr<CefProcessMessage> claim = Message(kEcho, {"claims the second", std::to_string(second->GetIdentifier())});
    const std::string frame = cef_test::FrameOf(claim);
    ASSERT_EQ(write(fds[0], frame.data(), frame.size()), ssize_t(frame.size()));
    ASSERT_TRUE(WaitUntil([&] {
      return !client_->messages.empty() && client_->messages.back()->GetName().ToString() == kEcho &&
             client_->messages.back()->GetArgumentList()->GetString(0).ToString() == "claims the second";
    }));
    EXPECT_EQ(client_->messageBrowsers.back(), first->GetIdentifier());

    // The browser side's message to the first page goes on that channel.
    first->SendProcessMessage(PID_RENDERER, Message(kCallStored, {"to the first"}));
    CefRefPtr<CefProcessMessage> sent = ReadFrame(fds[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->GetArgumentList()->GetString(0).ToString(), "to the first");

    const std::size_t count = client_->messages.size();
    if (c.end.empty()) {
      close(fds[0]);
    } else {
      ASSERT_EQ(write(fds[0], c.end.data(), c.end.size()), ssize_t(c.end.size()));
      ASSERT_EQ(write(fds[0], frame.data(), frame.size()), ssize_t(frame.size()));
    }
    ASSERT_TRUE(WaitUntil([&] { return !ChannelOf(first)->Open(); }));
    EXPECT_EQ(client_->messages.size(), count);  // nothing after the garbage
    if (!c.end.empty()) close(fds[0]);

    // The other page still answers as itself; the first page's next
    // channel takes what was sent to it meanwhile, in order.
    EXPECT_EQ(EchoFrom(second, std::string("second after ") + c.name), second->GetIdentifier());
    first->SendProcessMessage(PID_RENDERER, Message(kCallStored, {"waits 1"}));
    first->SendProcessMessage(PID_RENDERER, Message(kCallStored, {"waits 2"}));
    int next[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, next), 0);
    ASSERT_TRUE(cef_internal::AdoptCallChannel(first, next[1], -1));
    for (const char* waited : {"waits 1", "waits 2"}) {
      CefRefPtr<CefProcessMessage> got = ReadFrame(next[0]);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->GetArgumentList()->GetString(0).ToString(), waited);
    }
    close(next[0]);
    ASSERT_TRUE(WaitUntil([&] { return !ChannelOf(first)->Open(); }));
  }
}

// A page whose web process went takes what was meant for it along: a message
// for that page sent after its end was seen (as a page job answers a call of
// that page) reaches no later page; one for the page shown waits for the new
// page's channel and reaches it.
TEST_F(CefRenderTest, AMessageForAPageWhoseWebProcessWentReachesNoLaterPage) {
  CefRefPtr<CefBrowser> browser = Open();
  const int ended = browser->GetPageNumber();
  webkit_web_view_terminate_web_process(browser->View()->WebView());
  ASSERT_NE(browser->GetPageNumber(), ended);
  EXPECT_FALSE(browser->View()->PageChannel()->Open());
  std::thread job([&] {
    browser->SendProcessMessageToPage(ended, Message(kEcho, {"for the page that went"}));
    browser->SendProcessMessageToPage(0, Message(kEcho, {"for the page shown"}));
  });
  job.join();
  browser->Reload();
  ASSERT_TRUE(WaitForLoadEnd(2));
  ASSERT_TRUE(WaitForMessages(kEcho, 1));
  // One more round trip: whatever else was on its way came before it.
  browser->SendProcessMessage(PID_RENDERER, Message(kEcho, {"last"}));
  ASSERT_TRUE(WaitForMessages(kEcho, 2));
  std::vector<std::string> texts;
  for (const auto& message : Received(kEcho)) texts.push_back(message->GetArgumentList()->GetString(0).ToString());
  EXPECT_EQ(texts, (std::vector<std::string>{"for the page shown", "last"}));
  // Known at once when the page already went.
  EXPECT_FALSE(browser->SendProcessMessageToPage(ended, Message(kEcho, {"late"})));
}

// Each new document of a page talks on a channel of its own, handed over
// after its commit; a same-document navigation keeps the channel. While a
// navigation is under way the view's address is already the new one, but
// the committed address is still the shown document's; from the commit
// until the new document's channel arrives, the page's channel is the
// earlier document's.
TEST_F(PageChannelTest, EachDocumentOfAPageTalksOnAChannelOfItsOwn) {
  const std::string script = "<script>window.ready = 1</script>";
  server_.Set("GET", "/first", Html("<p>first</p>" + script));
  // The next document's answer waits until the test lets it go.
  std::mutex lock;
  std::condition_variable wake;
  bool asked = false;
  bool answer = false;
  server_.SetHandler("GET", "/next", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock held(lock);
    asked = true;
    wake.notify_all();
    wake.wait(held, [&] { return answer; });
    response.set_content("<p>next</p>" + script, "text/html");
  });
  const auto letAnswer = [&] {
    std::lock_guard held(lock);
    answer = true;
    wake.notify_all();
  };
  struct Commit {
    std::string committed;
    bool channelBefore;
  };
  std::vector<Commit> commits;
  client_->onCommit = [&](CefRefPtr<CefBrowser> browser) {
    commits.push_back({browser->GetCommittedURL().ToString(), browser->PageChannelPredatesCommit()});
  };

  CefRefPtr<CefBrowser> browser = Create(server_.Url("/first"));
  ASSERT_TRUE(WaitForLoadEnd());
  // The document's channel comes before its load ends; the bound only ends a
  // wait that failed within the test's time.
  constexpr int kChannelWaitMs = 15000;
  ASSERT_TRUE(WaitUntil([&] { return ChannelOf(browser) && !browser->PageChannelPredatesCommit(); }, kChannelWaitMs));
  EXPECT_EQ(browser->GetCommittedURL().ToString(), server_.Url("/first"));
  const std::uint64_t first = ChannelOf(browser)->Serial();
  EXPECT_EQ(EchoFrom(browser, "first"), browser->GetIdentifier());

  // A same-document navigation: the same document, the same channel.
  EXPECT_EQ(Evaluate(browser, "history.pushState({}, '', 'pushed'); location.hash = 'part'; location.pathname"),
            "/pushed");
  EXPECT_EQ(ChannelOf(browser)->Serial(), first);
  EXPECT_FALSE(browser->PageChannelPredatesCommit());
  EXPECT_EQ(EchoFrom(browser, "same document"), browser->GetIdentifier());

  browser->GetMainFrame()->LoadURL(server_.Url("/next"));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard held(lock);
    return asked;
  }));
  ASSERT_TRUE(WaitUntil([&] { return browser->GetMainFrame()->GetURL().ToString() == server_.Url("/next"); }));
  EXPECT_EQ(browser->GetCommittedURL().ToString(), server_.Url("/first"));
  EXPECT_FALSE(browser->PageChannelPredatesCommit());
  EXPECT_EQ(ChannelOf(browser)->Serial(), first);

  const int loads = client_->loadEnds;
  letAnswer();
  ASSERT_TRUE(WaitForLoadEnd(loads + 1));
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1].committed, server_.Url("/next"));
  EXPECT_TRUE(commits[1].channelBefore);
  ASSERT_TRUE(WaitUntil([&] { return !browser->PageChannelPredatesCommit(); }, kChannelWaitMs));
  EXPECT_NE(ChannelOf(browser)->Serial(), first);
  EXPECT_EQ(EchoFrom(browser, "next"), browser->GetIdentifier());
  client_->onCommit = nullptr;
}

}  // namespace
}  // namespace cef_test
