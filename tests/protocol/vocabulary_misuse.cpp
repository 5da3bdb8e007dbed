// Built by the compile checks of tests/protocol/CMakeLists.txt, once per
// case: the right forms must build, each misuse of the vocabulary must not.
// Not linked and never run.
#include <memory>
#include <string>

#include "protocol/js_message_dispatch.h"
#include "protocol/page_functions.h"

namespace {

struct Receiver {
  int handled = 0;
};

[[maybe_unused]] void Use(win32::HWND window) {
#if defined(RIDOR_CHECK_RIGHT_FORMS)
  // Each message with the payload it declares, and a handler that takes it.
  PostJsMessage(window, WM_JS_PRINTPWD, std::make_unique<JsParamMapW>());
  PostJsMessage(window, WM_JS_ZOOMBROWSER, std::make_unique<JsParamMapA>());
  PostJsMessage(window, WM_JS_SETWEBVERSION, std::make_unique<std::string>("2.5.1"));
  PostJsMessage(window, WM_JS_CLOSE);
  SendJsMessage(window, WM_JS_NOP, 600);
  constexpr auto row = OnJs<Receiver, WM_JS_ZOOMBROWSER>([](Receiver& r, JsDelivery<JsParamMapA>) { ++r.handled; });
  static_assert(row.id == WM_JS_ZOOMBROWSER.id);
  static_assert(process_messages::SentQnAppFunction("GetLocalAdapterInfo") == "GetLocalAdapterInfo");
  static_assert(process_messages::QnAppFunction("GetVersion") == "GetVersion");
  static_assert(process_messages::QnAppArg("PrintPwd", "title") == 4);
#elif defined(RIDOR_CHECK_POST_WRONG_PAYLOAD)
  // A narrow map posted with PrintPwd's message, which carries the wide one.
  PostJsMessage(window, WM_JS_PRINTPWD, std::make_unique<JsParamMapA>());
#elif defined(RIDOR_CHECK_POST_PAYLOAD_TO_NUMBERS)
  // An object posted with a message that carries only numbers.
  PostJsMessage(window, WM_JS_CLOSE, std::make_unique<std::string>("bye"));
#elif defined(RIDOR_CHECK_TAKE_WRONG_PAYLOAD)
  // A handler taking back ZoomBrowser's narrow map as the wide one.
  constexpr auto row = OnJs<Receiver, WM_JS_ZOOMBROWSER>([](Receiver& r, JsDelivery<JsParamMapW>) { ++r.handled; });
  (void)row;
#elif defined(RIDOR_CHECK_UNKNOWN_FUNCTION)
  // A page function missing from the tables.
  constexpr std::string_view name = process_messages::SentQnAppFunction("GetLocalAdapterInfos");
  (void)name;
#elif defined(RIDOR_CHECK_LOCAL_FUNCTION_AS_SENT)
  // A function the web process answers itself, named where a sent one is meant.
  constexpr std::string_view name = process_messages::SentQnAppFunction("GetVersion");
  (void)name;
#elif defined(RIDOR_CHECK_UNKNOWN_ARGUMENT)
  // An argument the function's layout does not have.
  constexpr int index = process_messages::QnAppArg("PrintPwd", "Title");
  (void)index;
#else
#error "no case chosen"
#endif
  (void)window;
}

}  // namespace
