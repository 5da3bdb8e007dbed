#include "bridge/qn_cef_v8_vuzidez_handler.h"

#include <exception>
#include <string>

#include "bridge/js_result_object.h"
#include "cef/cef_sync_message.h"
#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "core/logger.h"
#include "protocol/page_functions.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

constexpr std::size_t kMaxLoggedExceptionChars = 255;

// Whether a page's value has a type of a row's page types
// (process_messages::kPageTypes), or F a function, U undefined.
bool Fits(char type, const CefRefPtr<CefV8Value>& value) {
  switch (type) {
    case 'S':
      return value->IsString();
    case 'I':
      return value->IsInt();
    case 'O':
      return value->IsObject();
    case 'B':
      return value->IsBool();
    case 'F':
      return value->IsFunction();
    case 'U':
      return value->IsUndefined();
    case 'N':
      return value->IsInt() || value->IsString();
    case 'P':
      return value->IsObject() || value->IsString();
  }
  return false;
}

// The road of `callback` ('F' a function, 'U' undefined): the row's page
// types, then the callback; or, where the last value may be left out, the
// types before it, the callback, and undefined.
bool TakesRoad(const pm::CallLayout& layout, const CefV8ValueList& arguments, char callback) {
  const std::string_view types = layout.pageTypes;
  if (arguments.size() != types.size() + 1) return false;
  const auto fit = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!Fits(types[i], arguments[i])) return false;
    }
    return true;
  };
  if (fit(types.size()) && Fits(callback, arguments.back())) return true;
  return layout.lastMayBeLeftOut && fit(types.size() - 1) && Fits(callback, arguments[types.size() - 1]) &&
         Fits('U', arguments.back());
}

CefRefPtr<CefV8Value> Argument(const CefV8ValueList& arguments, std::string_view parameters, std::string_view name) {
  const int index = pm::ParameterIndex(parameters, name);
  return index >= 0 && static_cast<std::size_t>(index) < arguments.size() ? arguments[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// The page type of the parameter `name`; 0 for none.
char PageTypeOf(const pm::CallLayout& layout, std::string_view name) {
  const int index = pm::ParameterIndex(layout.parameters, name);
  return index >= 0 && static_cast<std::size_t>(index) < layout.pageTypes.size()
             ? layout.pageTypes[static_cast<std::size_t>(index)]
             : '\0';
}

std::string StringOf(const CefRefPtr<CefV8Value>& value) {
  return value && value->IsString() ? value->GetStringUtf8() : std::string();
}

// The text the layout's argument `arg` takes from the page's call: a string
// as it is, an integer as its decimal text, a bool parameter as "true" only
// for the bool true; a member of an object argument only when it is a
// string.
std::string ArgumentText(const pm::MessageArg& arg, const pm::CallLayout& layout, const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Value> value = Argument(arguments, layout.parameters, arg.parameter);
  if (!value) return {};
  if (arg.source == pm::ArgSource::kMember) {
    if (!value->IsObject()) return {};
    if (!arg.within.empty()) {
      value = value->GetValue(std::string(arg.within));
      if (!value || !value->IsObject()) return {};
    }
    return StringOf(value->GetValue(std::string(arg.name)));
  }
  if (PageTypeOf(layout, arg.parameter) == 'B') return value->IsBool() && value->GetBoolValue() ? "true" : "false";
  if (value->IsInt()) return std::to_string(value->GetIntValue());
  return StringOf(value);
}

// Argument 0 the function's name, then the layout's texts, then the caller.
CefRefPtr<CefProcessMessage> SigningMessage(std::string_view messageName, const pm::CallLayout& layout,
                                            const CefV8ValueList& arguments, int browserId) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(messageName));
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetString(0, std::string(layout.function));
  std::size_t index = 1;
  for (const pm::MessageArg& arg : layout.args) list->SetString(index++, ArgumentText(arg, layout, arguments));
  list->SetInt(index, browserId);
  return message;
}

JsCallResult ResultOfReply(const CefRefPtr<CefProcessMessage>& reply) {
  if (!reply || reply->GetName().ToString() != pm::kFromBrowserISign) {
    return JsCallResult::Failure(js_error::kLibraryCallFailed, "the signing service did not answer");
  }
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  return {args->GetStringUtf8(pm::reply::kRetval), args->GetStringUtf8(pm::reply::kErrorcode),
          args->GetStringUtf8(pm::reply::kErrormsg)};
}

}  // namespace

QnCefV8VuzIdezHandler::Road QnCefV8VuzIdezHandler::SelectRoad(std::string_view function,
                                                              const CefV8ValueList& arguments) {
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kISignLayouts, function);
  if (!layout) return Road::kNeither;
  if (TakesRoad(*layout, arguments, 'F')) return Road::kAsynchronous;
  if (TakesRoad(*layout, arguments, 'U')) return Road::kSynchronous;
  return Road::kNeither;
}

bool QnCefV8VuzIdezHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                    CefRefPtr<CefV8Value>& retval, CefString&) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The call's lines are written together: before a synchronous call waits,
  // else once the call has been sent on.
  LogLineBatch logLines;
  const std::string function = name.ToString();
  WriteLog(L"QnCefV8VuzIdezHandler::Execute", L"Function name: " + name.ToWString());
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kISignLayouts, function);
  if (!layout) return false;
  // A call with another number of arguments stays unhandled.
  if (arguments.size() != pm::ParameterCount(layout->parameters)) return false;
  try {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    const int browserId = browser ? browser->GetIdentifier() : 0;
    switch (SelectRoad(function, arguments)) {
      case Road::kAsynchronous: {
        // The callback is the last argument, or the one before an undefined last.
        CefRefPtr<CefV8Value> callback =
            arguments.back()->IsFunction() ? arguments.back() : arguments[arguments.size() - 2];
        m_callbacks.Store(browserId, win32::Utf8ToWideLossy(function), {callback, context});
        // Without a browser the message cannot go; the callback stays.
        if (browser) {
          browser->SendProcessMessage(PID_BROWSER, SigningMessage(pm::kFromRenderISign, *layout, arguments, browserId));
        }
        return true;
      }
      case Road::kSynchronous: {
        WriteLog(win32::Utf8ToWideLossy(function), L"not callback");
        // Nothing stays held in the log while the page waits for the token.
        FlushDeferredLog();
        CefRefPtr<CefProcessMessage> reply =
            browser ? CefSendSyncProcessMessage(browser,
                                                SigningMessage(pm::kFromRenderISignSync, *layout, arguments, browserId))
                    : nullptr;
        retval = MakeResultObject(ResultOfReply(reply));
        return true;
      }
      case Road::kNeither:
        retval = MakeResultObject(JsCallResult::Failure(js_error::kInvalidInput, "Invalid Paramters"));
        return true;
    }
  } catch (const std::exception& e) {
    WriteLog(L"VuzIdezHandler catch:",
             win32::Utf8ToWideLossy(std::string(e.what()).substr(0, kMaxLoggedExceptionChars)));
    retval = nullptr;
  }
  return false;
}

void QnCefV8VuzIdezHandler::ExecuteISignCallback(int browserId, const std::wstring& function, const std::string& retval,
                                                 const std::string& errorcode, const std::string& errormsg) {
  if (!CefCurrentlyOn(TID_RENDERER)) return;
  WriteLog(L"QnCefV8VuzIdezHandler::ExecuteISignCallback", L"Function name: " + function);
  CallWithResult(m_callbacks.Find(browserId, function), {retval, errorcode, errormsg});
}

void QnCefV8VuzIdezHandler::ForgetContext(const CefRefPtr<CefV8Context>& context) {
  m_callbacks.ForgetContext(context);
}
