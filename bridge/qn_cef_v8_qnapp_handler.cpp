#include "bridge/qn_cef_v8_qnapp_handler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "bridge/callback_key.h"
#include "bridge/js_result_object.h"
#include "bridge/script_extensions.h"
#include "bridge/script_origin_policy.h"
#include "bridge/upward_message.h"
#include "protocol/page_functions.h"
#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "core/json_text.h"
#include "core/logger.h"
#include "core/registry_values.h"
#include "win32/code_page.h"

namespace {

using process_messages::ArgType;
using process_messages::CallLayout;

constexpr wchar_t kExecuteTag[] = L"QnCefV8QnAppHandler::Execute";
// Long enough for the browser side to act on the flag the message sets
// before the page's next step (a pop-up or a download) reaches it.
constexpr std::chrono::milliseconds kFlagSettleTime{500};
constexpr std::size_t kMaxLoggedExceptionChars = 255;

std::wstring Wide(std::string_view text) { return win32::Utf8ToWideLossy(text); }

const CallLayout* QnAppLayout(std::string_view function) {
  return process_messages::FindSentLayout(process_messages::kQnAppLayouts, function);
}

// The parameter list of the QnApp function as the page's script declares it.
std::string_view QnAppParameters(std::string_view function) {
  static const ScriptExtension* const qnApp = FindScriptExtension("QnApp");
  for (const ScriptFunction& f : qnApp->functions) {
    if (f.name == function) return f.parameters;
  }
  return {};
}

bool HasType(const CefRefPtr<CefV8Value>& value, ArgType type) {
  switch (type) {
    case ArgType::kInt:
      return value->IsInt();
    case ArgType::kBool:
      return value->IsBool();
    case ArgType::kDouble:
      return value->IsDouble();
    case ArgType::kString:
      return value->IsString();
  }
  return false;
}

// A JSON object text; false for an empty text, one that does not parse, or
// any other JSON value.
bool ParseJsonObject(const CefRefPtr<CefV8Value>& text, Json::Value& out) {
  const std::string json = text->GetStringUtf8();
  if (json.empty()) return false;
  std::optional<Json::Value> parsed = ParseJsonText(json);
  if (!parsed || !parsed->isObject()) return false;
  out = std::move(*parsed);
  return true;
}

// What the forwarding column and the layout of a row say to do with a call.
enum class ByColumns {
  kNone,          // the function needs an action of its own
  kTyped,         // the page's arguments, checked against the layout's types
  kHoldingPage,   // the same, then the page's thread waits
  kJsonMembers,   // members of the one JSON object text the page passed
  kWithCallback,  // the page's callback alone, kept under the function's name
};

constexpr ByColumns ActionOfColumns(const CallLayout& layout) {
  using process_messages::ArgSource;
  const auto all = [&](ArgSource source) {
    for (const process_messages::MessageArg& arg : layout.args) {
      if (arg.source != source || arg.presence != process_messages::Presence::kAlways) return false;
    }
    return true;
  };
  const bool holds = layout.after == process_messages::AfterSending::kHoldPage;
  switch (layout.forwarding) {
    case process_messages::Forwarding::kLocal:
    case process_messages::Forwarding::kDeclaredOnly:
      return ByColumns::kNone;
    case process_messages::Forwarding::kForwarded:
      if (all(ArgSource::kArgument)) return holds ? ByColumns::kHoldingPage : ByColumns::kTyped;
      return all(ArgSource::kMember) && !holds ? ByColumns::kJsonMembers : ByColumns::kNone;
    case process_messages::Forwarding::kForwardedWithCallback:
      return layout.args.empty() && layout.key == process_messages::KeyKind::kByName && !holds
                 ? ByColumns::kWithCallback
                 : ByColumns::kNone;
  }
  return ByColumns::kNone;
}

}  // namespace

QnCefV8QnAppHandler::QnCefV8QnAppHandler() = default;
QnCefV8QnAppHandler::~QnCefV8QnAppHandler() = default;

std::span<const QnCefV8QnAppHandler::OwnAction> QnCefV8QnAppHandler::OwnActions() {
  using process_messages::QnAppFunction;
  using enum AnswerFrom;
  static constexpr auto kOwnActions = std::to_array<OwnAction>({
      // Forwarded calls whose arguments decide what is sent.
      {QnAppFunction("SetNopCallback"), &QnCefV8QnAppHandler::SetNopCallback, kBrowser},
      {QnAppFunction("ZoomBrowser"), &QnCefV8QnAppHandler::ZoomBrowser, kBrowser},
      {QnAppFunction("AntiPrintScreen"), &QnCefV8QnAppHandler::AntiPrintScreen, kBrowser},
      {QnAppFunction("PrintTemplate"), &QnCefV8QnAppHandler::PrintTemplate, kBrowser},
      {QnAppFunction("OpenNewWindow"), &QnCefV8QnAppHandler::OpenNewWindow, kBrowser},
      {QnAppFunction("OpenNewWindowTab"), &QnCefV8QnAppHandler::OpenNewWindow, kBrowser},
      {QnAppFunction("GetLocalDriverVersion"), &QnCefV8QnAppHandler::GetLocalDriverVersion, kBrowser},
      // Forwarded by the columns, with traces for support cases.
      {QnAppFunction("GetUkeyStatus"), &QnCefV8QnAppHandler::ForwardStatusWithCallback, kBrowser},
      {QnAppFunction("GetPCImgStatus"), &QnCefV8QnAppHandler::ForwardStatusWithCallback, kBrowser},
      // Local answers.
      {QnAppFunction("GetVersion"), &QnCefV8QnAppHandler::GetVersion, kOwnCode},
      {QnAppFunction("GetURLProtocolInfo"), &QnCefV8QnAppHandler::GetURLProtocolInfo, kOwnCode},
      {QnAppFunction("GetOSVersion"), &QnCefV8QnAppHandler::GetOSVersion, kOwnCode},
      {QnAppFunction("GetClientSN"), &QnCefV8QnAppHandler::GetClientSN, kOwnCode},
      {QnAppFunction("HMAC"), &QnCefV8QnAppHandler::HMAC, kOwnCode},
      // The PIN caches are where the keys are reached, in the browser process.
      {QnAppFunction("ClearPINCodeCache"), &QnCefV8QnAppHandler::ClearPINCodeCache, kAway},
      // Its util objects enter the input-protection library.
      {QnAppFunction("initutil"), &QnCefV8QnAppHandler::InitUtil, kAway},
  });
  // Every function of the table with something behind it is handled, by its
  // columns or by its own action, and a function declared with nothing behind
  // it has neither; an own action says where its answer comes from as its
  // row does: from the browser side exactly for a row that is sent. A row
  // added without an action, or with a wrong answer column, does not build;
  // and an action is the own answer of no two kinds of row.
  static_assert(
      [] {
        for (const CallLayout& layout : process_messages::kQnAppLayouts) {
          bool own = false;
          for (const OwnAction& a : kOwnActions) {
            if (a.function != layout.function) continue;
            own = true;
            if ((a.answer == kBrowser) != process_messages::IsSent(layout.forwarding)) return false;
          }
          const bool behind = layout.forwarding != process_messages::Forwarding::kDeclaredOnly;
          if (behind != (own || ActionOfColumns(layout) != ByColumns::kNone)) return false;
        }
        return true;
      }(),
      "a QnApp function of the table has no action, or its action's answer column disagrees with its row");
#ifndef __SANITIZE_ADDRESS__
  // GCC's undefined-behaviour checks make a comparison of member pointers no
  // constant expression; the plain build checks this for every build.
  static_assert(
      [] {
        for (const OwnAction& a : kOwnActions) {
          for (const OwnAction& b : kOwnActions) {
            if (a.action == b.action && a.answer != b.answer) return false;
          }
        }
        return true;
      }(),
      "one action is the own answer of two kinds of row");
#endif
  return kOwnActions;
}

const std::map<std::string, QnCefV8QnAppHandler::Action, std::less<>>& QnCefV8QnAppHandler::Actions() {
  static const std::map<std::string, Action, std::less<>> actions = [] {
    std::map<std::string, Action, std::less<>> table;
    for (const CallLayout& layout : process_messages::kQnAppLayouts) {
      switch (ActionOfColumns(layout)) {
        case ByColumns::kTyped:
          table[std::string(layout.function)] = &QnCefV8QnAppHandler::ForwardTyped;
          break;
        case ByColumns::kHoldingPage:
          table[std::string(layout.function)] = &QnCefV8QnAppHandler::ForwardSleeping;
          break;
        case ByColumns::kJsonMembers:
          table[std::string(layout.function)] = &QnCefV8QnAppHandler::ForwardJson;
          break;
        case ByColumns::kWithCallback:
          table[std::string(layout.function)] = &QnCefV8QnAppHandler::ForwardWithCallback;
          break;
        case ByColumns::kNone:
          break;
      }
    }
    for (const OwnAction& own : OwnActions()) table[std::string(own.function)] = own.action;
    // The functions of the util objects that initutil makes.
    table["setAntiReplayFactor"] = &QnCefV8QnAppHandler::SetAntiReplayFactor;
    table["setPublicKey"] = &QnCefV8QnAppHandler::SetPublicKey;
    table["getMFM"] = &QnCefV8QnAppHandler::GetMFM;
    return table;
  }();
  return actions;
}

bool QnCefV8QnAppHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                  CefRefPtr<CefV8Value>& retval, CefString& exception) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The call's lines are written once it has been sent on, together.
  LogLineBatch logLines;
  const std::string function = name.ToString();
  m_logText.assign(L"Function name: ").append(name.c_str(), name.length());
  WriteLog(kExecuteTag, m_logText);
  if (!ErrorPageMayCall(function) && InErrorPage()) return false;
  const auto action = Actions().find(function);
  // GetUKeySN and ExecuteFunctionApp are declared to pages
  // but have nothing behind them.
  if (action == Actions().end()) return false;
  Call call{function, object, arguments, retval, exception};
  bool handled = false;
  try {
    handled = (this->*action->second)(call);
  } catch (const std::exception& e) {
    WriteLog(L"QnAppHandler catch:", Wide(std::string(e.what()).substr(0, kMaxLoggedExceptionChars)));
    retval = nullptr;
    exception = CefString();
  }
  if (IsOwnAnswer(action->second)) {
    KeepLogLinesUntilIdle();
  } else if (m_keptLogLines) {
    FlushDeferredLog();
  }
  return handled;
}

bool QnCefV8QnAppHandler::IsOwnAnswer(Action action) {
  const std::span<const OwnAction> actions = OwnActions();
  return std::any_of(actions.begin(), actions.end(),
                     [&](const OwnAction& own) { return own.action == action && own.answer == AnswerFrom::kOwnCode; });
}

void QnCefV8QnAppHandler::KeepLogLinesUntilIdle() {
  if (m_keptLogLines) return;
  m_keptLogLines = std::make_unique<LogLineBatch>();
  // Runs once the page's script has given the thread back. Not run (the web
  // process is ending), the lines are written at the process's exit.
  CefRefPtr<QnCefV8QnAppHandler> self(this);
  if (!CefPostTask(TID_RENDERER, [self] { self->m_keptLogLines.reset(); })) m_keptLogLines.reset();
}

// -- Forwarded calls ---------------------------------------------------------

bool QnCefV8QnAppHandler::Send(Call& call, const Json::Value* members, const std::string& timestampKey,
                               bool withCallback) {
  const CallLayout* layout = QnAppLayout(call.name);
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!layout || !context) return false;
  CefRefPtr<CefBrowser> browser = context->GetBrowser();
  UpwardCall upward{QnAppParameters(call.name), &call.arguments, members, timestampKey,
                    browser->GetIdentifier(),   withCallback};
  browser->SendProcessMessage(PID_BROWSER, BuildUpwardMessage(process_messages::kFromRender, *layout, upward));
  return true;
}

void QnCefV8QnAppHandler::StoreCallback(const std::wstring& key, CefRefPtr<CefV8Value> callback) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  m_callbacks.Store(context->GetBrowser()->GetIdentifier(), key, {std::move(callback), context});
}

bool QnCefV8QnAppHandler::ForwardTyped(Call& call) {
  const CallLayout* layout = QnAppLayout(call.name);
  if (!layout || call.arguments.size() != layout->args.size()) return false;
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (!HasType(call.arguments[i], layout->args[i].type)) return false;
  }
  return Send(call, nullptr, {}, false);
}

bool QnCefV8QnAppHandler::ForwardSleeping(Call& call) {
  if (!ForwardTyped(call)) return false;
  // Nothing stays held in the log while the thread waits.
  FlushDeferredLog();
  std::this_thread::sleep_for(kFlagSettleTime);
  return true;
}

bool QnCefV8QnAppHandler::SetNopCallback(Call& call) {
  if (call.arguments.size() != 2 || !call.arguments[0]->IsInt() || !call.arguments[1]->IsFunction()) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  m_nopCallbacks.Store(context->GetBrowser()->GetIdentifier(), L"", {call.arguments[1], context});
  return Send(call, nullptr, {}, true);
}

bool QnCefV8QnAppHandler::ForwardJson(Call& call) {
  Json::Value members;
  if (call.arguments.size() != 1 || !call.arguments[0]->IsString() || !ParseJsonObject(call.arguments[0], members)) {
    return false;
  }
  return Send(call, &members, {}, false);
}

bool QnCefV8QnAppHandler::ForwardWithCallback(Call& call) {
  if (call.arguments.size() != 1 || !call.arguments[0]->IsFunction()) return false;
  StoreCallback(Wide(call.name), call.arguments[0]);
  return Send(call, nullptr, {}, true);
}

bool QnCefV8QnAppHandler::ForwardStatusWithCallback(Call& call) {
  // Traces of the road a USB-key status request takes, for support cases.
  WriteLog(kExecuteTag, L"name == " + Wide(call.name));
  if (call.arguments.size() != 1) return false;
  WriteLog(kExecuteTag, L"arguments.size() == 1");
  if (!call.arguments[0]->IsFunction()) return false;
  WriteLog(kExecuteTag, L"arguments[0]->IsFunction()");
  StoreCallback(Wide(call.name), call.arguments[0]);
  return Send(call, nullptr, {}, true);
}

bool QnCefV8QnAppHandler::ZoomBrowser(Call& call) {
  if (call.arguments.size() != 2) return false;
  if (call.arguments[0]->IsDouble() && call.arguments[1]->IsFunction()) {
    StoreCallback(Wide(call.name), call.arguments[1]);
    return Send(call, nullptr, {}, true);
  }
  // Without a callback the browser side zooms at once and answers nothing.
  return Send(call, nullptr, {}, false);
}

bool QnCefV8QnAppHandler::AntiPrintScreen(Call& call) {
  // The answer says whether the key is blocked: without a callback the
  // page would not learn it, so nothing is sent.
  if (call.arguments.size() != 2 || !call.arguments[0]->IsBool() || !call.arguments[1]->IsFunction()) return false;
  StoreCallback(Wide(call.name), call.arguments[1]);
  return Send(call, nullptr, {}, true);
}

bool QnCefV8QnAppHandler::PrintTemplate(Call& call) {
  WriteLog(kExecuteTag, L"PrintTemplate");
  if (call.arguments.size() < 2 || !call.arguments[0]->IsString() || !call.arguments[1]->IsFunction()) return false;
  const std::string key = MakeTimestampKey();
  StoreCallback(Wide(key), call.arguments[1]);
  return Send(call, nullptr, key, true);
}

bool QnCefV8QnAppHandler::OpenNewWindow(Call& call) {
  if (call.arguments.size() != 2 || !call.arguments[0]->IsString()) return false;
  if (call.arguments[1]->IsUndefined()) return Send(call, nullptr, {}, false);
  if (!call.arguments[1]->IsFunction()) return false;
  const std::string key = MakeTimestampKey();
  StoreCallback(Wide(key), call.arguments[1]);
  return Send(call, nullptr, key, true);
}

bool QnCefV8QnAppHandler::GetLocalDriverVersion(Call& call) {
  if (call.arguments.size() != 2 || !call.arguments[0]->IsString()) return false;
  const bool withCallback = call.arguments[1]->IsFunction();
  if (!withCallback && !call.arguments[1]->IsUndefined()) return false;
  Json::Value info;
  if (!withCallback) WriteLog(L"GetLocalDriverVersion", L"not callback");
  if (!ParseJsonObject(call.arguments[0], info)) return false;
  if (withCallback) {
    const std::string key = MakeTimestampKey();
    StoreCallback(Wide(key), call.arguments[1]);
    return Send(call, &info, key, true);
  }
  const std::wstring path = Wide(info.get("driver_path", "").isString() ? info["driver_path"].asString() : "");
  const std::wstring value = Wide(info.get("driver_value", "").isString() ? info["driver_value"].asString() : "");
  std::wstring text;
  if (!ReadRegString(path, value, text)) {
    return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "GetLocalDriverVersion faild"));
  }
  return Answer(call, JsCallResult::Success(win32::WideToUtf8(text)));
}

bool QnCefV8QnAppHandler::InErrorPage() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!frame) return false;
  if (frame != m_checkedFrame) {
    m_checkedFrameIsErrorPage = UrlOrigin(frame->GetURL().ToString()) == kErrorPageOrigin;
    m_checkedFrame = std::move(frame);
  }
  return m_checkedFrameIsErrorPage;
}

// -- Replies -----------------------------------------------------------------

void QnCefV8QnAppHandler::ExecuteQnAppCallback(int browserId, const std::wstring& key, const std::string& retval,
                                               const std::string& errorcode, const std::string& errormsg) {
  if (!CefCurrentlyOn(TID_RENDERER)) return;
  WriteLog(L"QnCefV8QnAppHandler::ExecuteQnAppCallback", L"Function name: " + key);
  // Taken out before the call: the callback may call the same function again
  // and store a new entry under the same key.
  CallWithResult(m_callbacks.Take(browserId, key), {retval, errorcode, errormsg});
}

void QnCefV8QnAppHandler::ExecuteNopCallback(int browserId) {
  WriteLog(L"ExecuteNopCallback", L" do ");
  if (!CefCurrentlyOn(TID_RENDERER)) return;
  std::optional<CallbackStore::Entry> entry = m_nopCallbacks.Find(browserId, L"");
  if (entry && entry->context->IsValid()) entry->callback->ExecuteFunctionWithContext(entry->context, nullptr, {});
}

void QnCefV8QnAppHandler::ForgetContext(const CefRefPtr<CefV8Context>& context) {
  if (m_checkedFrame && m_checkedFrame == context->GetFrame()) m_checkedFrame = nullptr;
  m_callbacks.ForgetContext(context);
  m_nopCallbacks.ForgetContext(context);
}

bool QnCefV8QnAppHandler::Answer(Call& call, const JsCallResult& result) {
  call.retval = MakeResultObject(result);
  return true;
}
