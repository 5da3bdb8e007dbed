/*
 * Turns a UTF-8 push message into the main window's JS parameter map and posts it as
 * WM_JS_PUSHMSG, reporting through *result whether the post went through.
 */
#include "app/push_message.h"

#include <memory>
#include <string>

#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "win32/code_page.h"

void RecvPNPushMsgInfo(win32::HWND mainWindow, long* result, std::string_view title, std::string_view message,
                       std::string_view type) {
  const std::wstring wideTitle = win32::Utf8ToWideLossy(title);
  const std::wstring wideMessage = win32::Utf8ToWideLossy(message);
  WriteLog(L"rpc_Client_PushSev_RecvPNPushMsgInfo", wideMessage);
  auto map = std::make_unique<JsParamMapA>();
  (*map)["Title"] = win32::WideToAnsi(wideTitle);
  (*map)["Msg"] = win32::WideToAnsi(wideMessage);
  (*map)["Type"] = std::string(type);
  // A zero from PostJsMessage counts as not posted and gives *result 0; a null result pointer
  // skips the report.
  const bool posted = PostJsMessage(mainWindow, WM_JS_PUSHMSG, std::move(map)) != 0;
  if (result) *result = posted ? 1 : 0;
}
