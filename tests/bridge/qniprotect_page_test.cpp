// The QniProtect object in real pages, typed into as a user types: keys go
// to the X server through XTest, reach the browser's view as GTK events and
// are taken there before WebKit sees them. The client's own render-process
// extension runs in WebKit's web process, as in the shipped client.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <map>
#include <set>

#include "bridge/render_process_setup.h"
#include "cef/browser/browser_view.h"
#include "core/config_info.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "platform/iprotect/test_rsa.h"
#include "support/client_exe_folder.h"
#include "support/sandbox.h"
#include "support/test_server.h"
#include "support/xtest_keyboard.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;
using testing_support::XTestKeyboard;

// The page: a protected field "pwd" drawn as an ordinary password input, an
// unprotected field "plain", and records of every key event and value the
// document could see.
constexpr char kPage[] = R"(<!doctype html><meta charset="utf-8">
<input id="pwd" type="password"><input id="plain"><input id="other" type="password">
<script>
var seen = [];
['keydown', 'keypress', 'keyup', 'beforeinput', 'input', 'paste'].forEach(function(type) {
  document.addEventListener(type, function(e) {
    seen.push(e.target.id + ':' + type + ':' + (e.key || e.data || ''));
  }, true);
});
var events = {pwd: [], other: []};
var fields = {};
['pwd', 'other'].forEach(function(id) {
  var field = QniProtect.initinput(id, {'anti-replay-factor': 'srv-7', 'max-length': '100',
                                        'accept-regexp': '.*'});
  field.OnDegree(function(e) { events[id].push(e.event.length + ':' + e.event.degree); });
  var input = document.getElementById(id);
  input.addEventListener('focus', function() { field.setFocus(); });
  input.addEventListener('blur', function() { field.killFocus(); });
  fields[id] = field;
});
</script>)";

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) out += win32::WideToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
  return out;
}

class QniProtectPageTest : public cef_test::BrowserTest {
 protected:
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

  // The page, in a view that has the keyboard focus of the X server.
  CefRefPtr<CefBrowser> Open() {
    server_->Set("GET", "/login", Html(kPage));
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(server_->Url("/login"));
    EXPECT_TRUE(WaitForLoadEnd(loads + 1));
    GtkWidget* view = browser->View()->Widget();
    GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(view));
    gtk_window_present(toplevel);
    gtk_widget_grab_focus(view);
    EXPECT_TRUE(WaitUntil([&] { return gtk_window_is_active(toplevel) && gtk_widget_has_focus(view); }));
    const std::string key = iprotect_test::Key2048().DerBase64();
    for (const char* id : {"pwd", "other"}) {
      EXPECT_EQ(Evaluate(browser, std::string("fields.") + id + ".setPublicKey({type: 'der', value: '" + key +
                                      "'}, null).retval"),
                "true");
    }
    return browser;
  }

  // Focuses a field of the page and waits until the view captures its keys.
  static bool FocusProtected(const CefRefPtr<CefBrowser>& browser, const std::string& id) {
    Evaluate(browser, "document.getElementById('" + id + "').focus()");
    return WaitUntil([&] { return browser->View()->KeyCapture(); });
  }

  static int EventCount(const CefRefPtr<CefBrowser>& browser, const std::string& id) {
    return std::stoi(Evaluate(browser, "events." + id + ".length"));
  }

  // What the server gets from getValue, opened with its private key.
  static std::string OpenedValue(const CefRefPtr<CefBrowser>& browser, const std::string& id) {
    const std::string sealed = Evaluate(browser, "fields." + id + ".getValue().retval");
    return iprotect_test::Key2048().Open(sealed).value_or("(does not open)");
  }

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
};

TestServer* QniProtectPageTest::server_ = nullptr;
testing_support::ClientExeFolder* QniProtectPageTest::exeDir_ = nullptr;

TEST_F(QniProtectPageTest, TypedKeysReachTheFieldAndNothingOfThePage) {
  CefRefPtr<CefBrowser> browser = Open();
  const std::u32string typed = U"aZ3 \u00e9\u4e2d!x";
  XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.Prepare(typed + U"q"));
  ASSERT_TRUE(WaitUntil([&] { return keyboard.KnownToGdk(); }));
  ASSERT_TRUE(FocusProtected(browser, "pwd"));
  // The focused field tells its state first: empty.
  ASSERT_TRUE(WaitUntil([&] { return EventCount(browser, "pwd") == 1; }));

  // Each key raises the field's event with the new length and grade.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    keyboard.Press(typed[i]);
    ASSERT_TRUE(WaitUntil([&] { return EventCount(browser, "pwd") == static_cast<int>(i + 2); })) << i;
  }
  EXPECT_EQ(Evaluate(browser, "events.pwd.join(' ')"), "0:0 1:1 2:1 3:1 4:1 5:1 6:3 7:3 8:3");
  keyboard.PressKeySym(GDK_KEY_BackSpace);  // the same value as X's key symbol
  ASSERT_TRUE(WaitUntil([&] { return EventCount(browser, "pwd") == static_cast<int>(typed.size() + 2); }));
  EXPECT_EQ(Evaluate(browser, "events.pwd[events.pwd.length - 1]"), "7:3");

  // The document saw no key and its input holds nothing.
  EXPECT_EQ(Evaluate(browser, "seen.join(' ')"), "");
  EXPECT_EQ(Evaluate(browser, "document.getElementById('pwd').value"), "");
  EXPECT_EQ(Evaluate(browser, "fields.pwd.getLength()"), "7");
  EXPECT_EQ(OpenedValue(browser, "pwd"), std::string("srv-7") + '\0' + Utf8(typed.substr(0, 7)));

  // Once the field loses the focus, keys are the page's again.
  Evaluate(browser, "document.getElementById('plain').focus()");
  ASSERT_TRUE(WaitUntil([&] { return !browser->View()->KeyCapture(); }));
  keyboard.Press(U'q');
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "document.getElementById('plain').value") == "q"; }));
  EXPECT_NE(Evaluate(browser, "seen.join(' ')").find("plain:keydown:q"), std::string::npos);
  EXPECT_EQ(Evaluate(browser, "fields.pwd.getLength()"), "7");
}

TEST_F(QniProtectPageTest, SoftKeyboardClicksTypeItsKeys) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "var kb = fields.pwd.getSoftKeyboard('').retval;");
  EXPECT_EQ(Evaluate(browser, "[typeof kb.kbdid, kb.lower.slice(0, 11), kb.upper.slice(0, 11)].join()"),
            "number,iVBORw0KGgo,iVBORw0KGgo");
  // Every cell of the 10 x 7 lower-case image, row by row: all the keys once,
  // the erase key taking back the character before it.
  Evaluate(browser,
           "var clicks = [];"
           "for (var cell = 0; cell < 70; ++cell) {"
           "  clicks.push(fields.pwd.setInputPosition(kb.kbdid, 'lower', (cell % 10) * 40 + 20,"
           "                                          String(Math.floor(cell / 10) * 40 + 20)).retval);"
           "}");
  EXPECT_EQ(Evaluate(browser, "clicks.filter(function(c) { return c === 'true'; }).length"), "69");
  const std::string opened = OpenedValue(browser, "pwd");
  ASSERT_TRUE(opened.starts_with(std::string("srv-7") + '\0')) << opened;
  const std::string keys = opened.substr(6);
  const std::string all = "0123456789abcdefghijklmnopqrstuvwxyz!@#$%^&*()-_=+[]{};:'\",.<>/?\\|`~";
  EXPECT_GE(keys.size(), all.size() - 1);
  EXPECT_EQ(std::set<char>(keys.begin(), keys.end()).size(), keys.size()) << keys;
  for (const char c : keys) EXPECT_NE(all.find(c), std::string::npos) << c;
  // The events follow the clicks.
  EXPECT_TRUE(WaitUntil(
      [&] { return Evaluate(browser, "events.pwd[events.pwd.length - 1]") == std::to_string(keys.size()) + ":3"; }));
  EXPECT_EQ(Evaluate(browser, "seen.join(' ')"), "");
}

// A page and the popup it opens (its print preview, say) share one web
// process; the popup's fields of the same names are its own, and the page
// keeps its field, its text, its soft keyboard and its events.
TEST_F(QniProtectPageTest, APopupsFieldsOfTheSameNamesLeaveThePagesAlone) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser, "var kb = fields.pwd.getSoftKeyboard('').retval;");
  const std::string click = "fields.pwd.setInputPosition(kb.kbdid, 'lower', 20, 20).retval";
  ASSERT_EQ(Evaluate(browser, click), "true");
  ASSERT_TRUE(WaitUntil([&] { return EventCount(browser, "pwd") == 1; }));

  client_->admitPopups = true;
  const std::size_t browsers = client_->created.size();
  const int loads = client_->loadEnds;
  Evaluate(browser, "window.open('" + server_->Url("/login") + "', 'preview')");
  ASSERT_TRUE(WaitUntil([&] { return client_->created.size() > browsers && client_->loadEnds > loads; }));
  CefRefPtr<CefBrowser> popup = client_->created.back();
  ASSERT_EQ(Evaluate(popup, "typeof fields.pwd.getSoftKeyboard('').retval.kbdid"), "number");
  EXPECT_EQ(Evaluate(popup, "fields.pwd.getLength()"), "0");

  EXPECT_EQ(Evaluate(browser, "fields.pwd.getLength()"), "1");
  EXPECT_EQ(Evaluate(browser, click), "true");
  EXPECT_EQ(Evaluate(browser, "fields.pwd.getLength()"), "2");
  EXPECT_TRUE(WaitUntil([&] { return EventCount(browser, "pwd") == 2; }));
  EXPECT_EQ(Evaluate(popup, "events.pwd.length"), "0");
}

TEST_F(QniProtectPageTest, FunctionsAnswerAsTheirArgumentsSay) {
  CefRefPtr<CefBrowser> browser = Open();
  const struct {
    const char* script;
    const char* answer;
  } cases[] = {
      {"var f = QniProtect.initinput('x', {'max-length': 8, 'min-length': '2'}); f.id", "x"},
      {"f.id = 'y'; f.id", "x"},
      {"typeof f.setInputPosition + typeof f.OnDegree + typeof f.uninst", "functionfunctionfunction"},
      {"try { QniProtect.initinput(5, {}); 'none' } catch (e) { e.message }", "Invalid argument type"},
      {"JSON.stringify(f.setPublicKey(1, 2))",
       R"({"retval":"false","errorcode":"12","errormsg":"ERROR_PARAMTER_INVALID"})"},
      {"JSON.stringify(f.setPublicKey({type: 'der', value: 'AAECAwQF'}, 3))",
       R"({"retval":"false","errorcode":"105","errormsg":"public key does not decode"})"},
      {"JSON.stringify(f.getValue())", R"({"retval":"","errorcode":"301","errormsg":"the field is empty"})"},
      {"f.getLength() + ':' + f.getDegree() + ':' + f.getMeasureValue() + ':' + f.verify()", "0:0:0:301"},
      {"var u = {id: 'nope', getDegree: f.getDegree}; try { u.getDegree(); 'none' } catch (e) { e.message }",
       "Invalid argument"},
      {"JSON.stringify(f.getSoftKeyboard(1, 2).retval.kbdid > 0)", "true"},
      {"JSON.stringify(f.setInputPosition())",
       R"({"retval":"false","errorcode":"12","errormsg":"unknown field or keyboard"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(browser, c.script), c.answer) << c.script;

  // An option given as a number keeps its default: "max-length" 8 stays 20.
  // A digit key of a number keyboard, clicked 40 times, fills the field.
  Evaluate(browser,
           "var k = f.getSoftKeyboard('number').retval, digit = -1;"
           "for (var cell = 0; cell < 12 && digit < 0; ++cell) {"
           "  f.clear(); f.setInputPosition(k.kbdid, 'lower', (cell % 4) * 40 + 20, Math.floor(cell / 4) * 40 + 20);"
           "  if (f.getLength() === 1) digit = cell;"
           "}"
           "f.clear();"
           "for (var i = 0; i < 40; ++i)"
           "  f.setInputPosition(k.kbdid, 'lower', (digit % 4) * 40 + 20, Math.floor(digit / 4) * 40 + 20);");
  EXPECT_EQ(Evaluate(browser, "f.getLength()"), "20");
  EXPECT_EQ(Evaluate(browser,
                     "f.setInputPosition(k.kbdid, 'lower', (digit % 4) * 40 + 20,"
                     " Math.floor(digit / 4) * 40 + 20).errorcode"),
            "206");

  // uninst hands the field to the worker; afterwards it is gone.
  Evaluate(browser, "f.uninst()");
  EXPECT_TRUE(WaitUntil([&] {
    return Evaluate(browser, "try { f.getDegree(); 'there' } catch (e) { e.message }") == "Invalid argument";
  }));
  EXPECT_EQ(Evaluate(browser, "f.getLength()"), "0");
}

// The poll thread may be inside Poll for one field when the page moves the
// focus to another: what it brings back belongs to the old field and is
// dropped, never reported as the new field's.
TEST_F(QniProtectPageTest, FocusMovingDuringAPollNeverGivesTheOldFieldsLengthToTheNewOne) {
  CefRefPtr<CefBrowser> browser = Open();
  Evaluate(browser,
           "var kb = fields.pwd.getSoftKeyboard('number').retval;"
           "for (var round = 0; round < 300; ++round) {"
           "  fields.pwd.setFocus();"
           "  fields.pwd.setInputPosition(kb.kbdid, 'lower', 20, 20);"
           "  fields.other.setFocus();"
           "}");
  // Let every poll started in the loop come back.
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(Evaluate(browser, "fields.other.getLength()"), "0");
  EXPECT_EQ(Evaluate(browser, "events.other.filter(function(e) { return e.split(':')[0] !== '0'; }).join()"), "");
  EXPECT_NE(Evaluate(browser, "events.pwd.length"), "0");
}

}  // namespace
