// The main window's message table: each message reaches its own handler with
// the payload it declares, as its handler owns it; a message without a row is
// left to the caller.
#include "protocol/js_message_dispatch.h"

#include <gtest/gtest.h>

#include "protocol/page_functions.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace {

// Records what each handler got; topMost starts at -1 so a test can tell that the top-most handler
// never ran.
struct Receiver {
  std::optional<JsParamMapA> zoom;
  bool zoomWithoutPayload = false;
  std::optional<std::string> webVersion;
  win32::WPARAM nopWParam = 0;
  win32::LPARAM topMost = -1;
};

// Each row ties one message to a handler whose JsDelivery type declares the payload; JsNumbers
// rows read only wParam and lParam.
constexpr auto kRows = std::to_array<JsHandlerRow<Receiver>>({
    OnJs<Receiver, WM_JS_ZOOMBROWSER>([](Receiver& r, JsDelivery<JsParamMapA> m) {
      if (m.payload) {
        r.zoom = *m.payload;
      } else {
        r.zoomWithoutPayload = true;
      }
    }),
    OnJs<Receiver, WM_JS_SETWEBVERSION>([](Receiver& r, JsDelivery<std::string> m) { r.webVersion = *m.payload; }),
    OnJs<Receiver, WM_JS_NOP>([](Receiver& r, JsDelivery<JsNumbers> m) { r.nopWParam = m.wParam; }),
    OnJs<Receiver, WM_JS_TOPMOST>([](Receiver& r, JsDelivery<JsNumbers> m) { r.topMost = m.lParam; }),
});
// Checked at compile time: no message id has two rows, so dispatch cannot depend on row order.
static_assert(JsRowsAreUnique<Receiver>(kRows));

// What a posted object looks like on delivery.
template <class T>
win32::LPARAM Delivered(T object) {
  // Heap-allocates a copy and hands its pointer over as the LPARAM, the way a poster sends it; the
  // test never frees it.
  return reinterpret_cast<win32::LPARAM>(std::make_unique<T>(std::move(object)).release());
}

TEST(JsMessageDispatchTest, EachMessageReachesItsHandlerWithItsPayload) {
  Receiver r;
  JsParamMapA zoom;
  SetParam(zoom, page_call_keys::kFunctionName, "ZoomBrowser");
  SetParam(zoom, page_call_keys::kZoomMultiple, "1.250000");
  EXPECT_TRUE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_ZOOMBROWSER.id, 0, Delivered(zoom)));
  // The handler's copy must equal the posted map in full, not just the zoom key.
  EXPECT_EQ(r.zoom, zoom);
  EXPECT_FALSE(r.webVersion);

  // Non-ASCII text checks that the string's bytes arrive unchanged.
  EXPECT_TRUE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_SETWEBVERSION.id, 0, Delivered(std::string("网银 2.5"))));
  EXPECT_EQ(r.webVersion, "网银 2.5");

  // No pointer here: 600 travels in wParam and reaches the JsNumbers handler as is.
  EXPECT_TRUE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_NOP.id, 600, 0));
  EXPECT_EQ(r.nopWParam, 600u);
  EXPECT_TRUE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_TOPMOST.id, 0, 1));
  EXPECT_EQ(r.topMost, 1);
}

TEST(JsMessageDispatchTest, APayloadLessPostReachesTheHandlerAsNull) {
  Receiver r;
  // An LPARAM of 0 still runs the handler, with a null payload, rather than being dropped.
  EXPECT_TRUE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_ZOOMBROWSER.id, 0, 0));
  EXPECT_TRUE(r.zoomWithoutPayload);
  EXPECT_FALSE(r.zoom);
}

TEST(JsMessageDispatchTest, AMessageWithoutARowIsNotHandled) {
  Receiver r;
  // WM_JS_CLOSE has no row, so dispatch answers false and the receiver keeps its defaults.
  EXPECT_FALSE(DispatchJsMessage<Receiver>(kRows, r, WM_JS_CLOSE.id, 0, 0));
  EXPECT_FALSE(DispatchJsMessage<Receiver>(kRows, r, win32::WM_APP + 999, 0, 0));
  EXPECT_FALSE(r.zoom);
  EXPECT_EQ(r.topMost, -1);
}

TEST(JsMessageDispatchTest, CallerIdReadsOnlyAWholeNumber) {
  struct Case {
    std::string text;
    int expected;
  } cases[] = {{"17", 17}, {"", 0}, {"17x", 0}, {"x", 0}, {"-3", -3}};
  for (const Case& c : cases) {
    JsParamMapA narrow;
    SetParam(narrow, page_call_keys::kCallerBrowser, c.text);
    EXPECT_EQ(CallerBrowserId(narrow), c.expected) << c.text;
    JsParamMapW wide;
    // Each char is widened one by one, which holds for these ASCII texts only.
    SetParam(wide, page_call_keys::kCallerBrowser, std::wstring(c.text.begin(), c.text.end()));
    EXPECT_EQ(CallerBrowserId(wide), c.expected) << c.text;
  }
  // A map without the caller key also reads as 0.
  EXPECT_EQ(CallerBrowserId(JsParamMapA{}), 0);
}

}  // namespace
