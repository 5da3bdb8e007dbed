// The QnApp functions answered inside the web process: local services and
// the util objects of the input-protection library; and ClearPINCodeCache,
// which the page waits for while the browser process answers it.
#include <array>
#include <cstring>
#include <map>

#include "bridge/js_result_object.h"
#include "bridge/qn_cef_v8_qnapp_accessor.h"
#include "bridge/qn_cef_v8_qnapp_handler.h"
#include "bridge/qnapp_hmac.h"
#include "cef/cef_sync_message.h"
#include "cef/render/cef_v8_context.h"
#include "core/config_info.h"
#include "core/file_version.h"
#include "core/logger.h"
#include "core/machine_identity.h"
#include "core/os_info.h"
#include "iprotect/error_codes.h"
#include "protocol/error_code_table.h"
#include "protocol/process_messages.h"
#include "win32/code_page.h"

namespace {

using MessageBuffer = std::array<char, iprotect::kMessageBufferSize>;

// The options of a util object, in the order the library is given them.
constexpr std::array<std::pair<const char*, const char*>, 5> kUtilOptionDefaults{{
    {"anti-replay-type", "timestamp"},
    {"anti-replay-factor", ""},
    {"fingermark-type", "type_0"},
    {"algorithm", "rsa-rc4"},
    {"cipher-format-type", "layer1_raw_hex"},
}};
constexpr int kArgumentTypeError = 12;

std::string Utf8(const std::wstring& text) { return win32::WideToUtf8(text); }

std::string StringProperty(const CefRefPtr<CefV8Value>& object, const char* name) {
  CefRefPtr<CefV8Value> value = object->GetValue(name);
  return value && value->IsString() ? value->GetStringUtf8() : std::string();
}

std::string ReceiverId(const CefRefPtr<CefV8Value>& object) {
  if (!object || !object->IsObject()) return {};
  CefRefPtr<CefV8Value> id = object->GetValue("id");
  return id ? id->GetStringUtf8() : std::string();
}

}  // namespace

bool QnCefV8QnAppHandler::GetVersion(Call& call) {
  if (!call.arguments.empty()) return false;
  std::wstring version;
  GetExeVersion(version);
  if (version.empty()) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "GetVersion is Null"));
  return Answer(call, JsCallResult::Success(Utf8(version)));
}

bool QnCefV8QnAppHandler::GetURLProtocolInfo(Call& call) {
  if (!call.arguments.empty()) return false;
  // Start-up wrote the text into the per-user Set.ini in the browser
  // process; this process's copy of the settings has to read it from there.
  g_userConfig->Load();
  const std::wstring text = TakeUrlProtocolInfo();
  if (text.empty()) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "URLProtocolInfo is Null"));
  return Answer(call, JsCallResult::Success(Utf8(text)));
}

bool QnCefV8QnAppHandler::GetOSVersion(Call& call) {
  if (!call.arguments.empty()) return false;
  std::map<std::string, std::string> info;
  GetOSInfo(info);
  if (info.empty()) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "GetOSVersion is Null"));
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  for (const auto& [key, value] : info) {
    object->SetValue(key, CefV8Value::CreateString(value), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  call.retval = MakeResultObject(object, JsCallResult{});
  return true;
}

bool QnCefV8QnAppHandler::GetClientSN(Call& call) {
  if (!call.arguments.empty()) return false;
  // The machine's fingerprint does not change while the process runs.
  if (m_clientSN.empty()) m_clientSN = Utf8(GetMachineFingerprint());
  if (m_clientSN.empty()) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "GetClientSN is Null"));
  return Answer(call, JsCallResult::Success(m_clientSN));
}

bool QnCefV8QnAppHandler::ClearPINCodeCache(Call& call) {
  if (call.arguments.size() != 1 || !call.arguments[0]->IsString()) return false;
  // The PINs are cached where the USB keys are reached, in the browser
  // process: the call waits there for its answer, as the page does.
  namespace pm = process_messages;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromRenderPinSync));
  message->GetArgumentList()->SetString(0, call.arguments[0]->GetStringUtf8());
  FlushDeferredLog();
  CefRefPtr<CefProcessMessage> reply = browser ? CefSendSyncProcessMessage(browser, message) : nullptr;
  if (!reply || reply->GetName().ToString() != pm::kFromRenderPinSync) {
    return Answer(call, JsCallResult::Failure(js_error::kLibraryCallFailed, "the signing service did not answer"));
  }
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  return Answer(call, {args->GetStringUtf8(pm::reply::kRetval), args->GetStringUtf8(pm::reply::kErrorcode),
                       args->GetStringUtf8(pm::reply::kErrormsg)});
}

bool QnCefV8QnAppHandler::HMAC(Call& call) {
  if (call.arguments.size() != 1) return false;
  std::string input = call.arguments[0]->IsString() ? call.arguments[0]->GetStringUtf8() : "";
  // The text ends at its first NUL, as the servers computing the same MAC read it.
  input.resize(std::strlen(input.c_str()));
  if (input.empty()) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "Input Parameter Invalid"));
  // Without the deployment's key no digest would match the server's.
  const std::optional<std::string> key = QnAppHmacKeyText();
  if (!key) return Answer(call, JsCallResult::Failure(js_error::kInvalidInput, "HMAC key unavailable"));
  return Answer(call, JsCallResult::Success(QnAppHmac(input, *key)));
}

bool QnCefV8QnAppHandler::InitUtil(Call& call) {
  if (call.arguments.size() != 2) return false;
  if (!call.arguments[0]->IsString()) {
    call.exception = "Invalid argument type";
    return true;
  }
  const std::string id = call.arguments[0]->GetStringUtf8();
  std::array<std::string, kUtilOptionDefaults.size()> values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = kUtilOptionDefaults[i].second;
    if (call.arguments[1]->IsObject() && call.arguments[1]->HasValue(kUtilOptionDefaults[i].first)) {
      const std::string given = call.arguments[1]->GetValue(kUtilOptionDefaults[i].first)->GetStringUtf8();
      if (!given.empty()) values[i] = given;
    }
  }
  if (!m_utilFingerprintSet) {
    // The fingermark the library seals for the server is this machine's.
    m_utilWrap.SetMachineFingerprint(Utf8(GetMachineFingerprint()));
    m_utilFingerprintSet = true;
  }
  m_utilWrap.InitInstance(id.c_str());
  for (std::size_t i = 0; i < values.size(); ++i) {
    m_utilWrap.SetProperty(id.c_str(), kUtilOptionDefaults[i].first, values[i].c_str());
  }
  CefRefPtr<CefV8Value> util = CefV8Value::CreateObject(new QnCefV8QnAppAccessor(id));
  util->SetValue("id", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
  for (const char* function : {"setPublicKey", "setAntiReplayFactor", "getMFM"}) {
    util->SetValue(function, CefV8Value::CreateFunction(function, this), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  call.retval = util;
  return true;
}

bool QnCefV8QnAppHandler::SetAntiReplayFactor(Call& call) {
  if (call.arguments.size() != 1) return false;
  const std::string id = ReceiverId(call.object);
  const std::string factor = call.arguments[0]->IsString() ? call.arguments[0]->GetStringUtf8() : "";
  m_utilWrap.SetProperty(id.c_str(), "anti-replay-factor", factor.c_str());
  return true;
}

bool QnCefV8QnAppHandler::SetPublicKey(Call& call) {
  const std::string id = ReceiverId(call.object);
  if (call.arguments.size() != 2) return false;
  if (!call.arguments[0]->IsObject() && !call.arguments[1]->IsObject()) {
    return Answer(call, JsCallResult::LibraryFailure(
                            kArgumentTypeError, GetErrorCodeName(*GetErrorCodeTable(), kArgumentTypeError), "false"));
  }
  for (int index = 0; index < 2; ++index) {
    const CefRefPtr<CefV8Value>& key = call.arguments[static_cast<std::size_t>(index)];
    if (!key->IsObject()) continue;
    MessageBuffer message{};
    char* messagePointer = message.data();
    int code = 0;
    if (!m_utilWrap.SetPublicKey(id.c_str(), index, StringProperty(key, "type").c_str(),
                                 StringProperty(key, "value").c_str(), StringProperty(key, "hmac").c_str(), code,
                                 &messagePointer)) {
      return Answer(call, JsCallResult::LibraryFailure(code, message.data(), "false"));
    }
  }
  return Answer(call, JsCallResult::Success("true"));
}

bool QnCefV8QnAppHandler::GetMFM(Call& call) {
  const std::string id = ReceiverId(call.object);
  MessageBuffer message{};
  char* messagePointer = message.data();
  int code = 0;
  char* text = m_utilWrap.GetMFM(id.c_str(), code, &messagePointer);
  if (text == nullptr) return Answer(call, JsCallResult::LibraryFailure(code, message.data()));
  const std::string mfm = text;
  m_utilWrap.FreeMemory(text);
  if (mfm.empty()) return Answer(call, JsCallResult::LibraryFailure(code, message.data()));
  // The sealed field value is as good as the password to whoever replays
  // it: the log only says how long it was.
  WriteLog(L"iUtil Event", L"getMFM: " + std::to_wstring(mfm.size()) + L" characters");
  return Answer(call, JsCallResult::Success(mfm));
}
