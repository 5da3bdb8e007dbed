/*
 * Backs the input-protection field objects. Execute finds the function's action by name and, for
 * every function but initinput, turns the receiver's id into the library key "browser:id", so that
 * pages sharing this process keep apart fields of the same name. The focused field's key, length,
 * degree, browser, context and generation live under m_focusLock. The renderer thread writes them
 * in SetFocus, the focus kills and SetInputPosition, while a poll thread started in the
 * constructor asks the library for changes to that field and posts them through m_events. Uninst
 * only queues keys for a second thread that is started on the first uninst. The destructor stops
 * and joins both threads before m_events->Stop.
 */
#include "bridge/qn_cef_v8_qniprotect_handler.h"

#include <array>
#include <charconv>
#include <exception>

#include "bridge/js_result_object.h"
#include "bridge/qn_cef_v8_qnapp_accessor.h"
#include "cef/cef_task.h"
#include "cef/render/cef_key_capture_request.h"
#include "cef/render/cef_v8_context.h"
#include "core/logger.h"
#include "core/registry_values.h"
#include "iprotect/error_codes.h"
#include "protocol/error_code_table.h"
#include "win32/code_page.h"

namespace {

using MessageBuffer = std::array<char, iprotect::kMessageBufferSize>;

constexpr wchar_t kEventTag[] = L"iProtect Event";
// Execute cuts a caught exception's text to this many characters before logging it.
constexpr std::size_t kMaxLoggedExceptionChars = 255;
// The library error code answered when neither of setPublicKey's arguments is an object; its name
// comes from the error code table.
constexpr int kArgumentTypeError = 12;

// The options of a new field, in the order the library is given them.
constexpr std::array<std::pair<const char*, const char*>, 13> kFieldOptionDefaults{{
    {"anti-replay-type", "timestamp"},
    {"anti-replay-factor", ""},
    {"algorithm", "rsa-rc4"},
    {"account", ""},
    {"salt", ""},
    {"dictionary-filter", ""},
    {"accept-regexp", "[:print:]+"},
    {"required-content-type", "0"},
    {"max-length", "20"},
    {"min-length", "6"},
    {"degree-rule", "rule_3"},
    {"plaintext-convert-type", "none"},
    {"cipher-format-type", "layer1_raw_hex"},
}};

// Lossy UTF-8 to wide text, used only for log lines.
std::wstring Wide(std::string_view text) { return win32::Utf8ToWideLossy(text); }

// The page's own name of the field: the "id" property of the object the function was called on. An
// object with no id, or a receiver that is no object, gives an empty name, and FieldKey then makes
// "N:".
std::string ReceiverId(const CefRefPtr<CefV8Value>& object) {
  if (!object || !object->IsObject()) return {};
  CefRefPtr<CefV8Value> id = object->GetValue("id");
  return id ? id->GetStringUtf8() : std::string();
}

// The library's name of the field a page calls `id`: one web process hosts
// several pages (a page and the popups it opens, such as its print preview,
// share one), and each page names its fields as it likes. Under the page's
// own name, a second page's "pwd" would replace the first page's field,
// with its typed text and its soft keyboards, and take its events.
std::string FieldKey(std::string_view id) {
  // With no current context or browser the prefix is 0. For example, browser 3 and "pwd" give
  // "3:pwd".
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  return std::to_string(browser ? browser->GetIdentifier() : 0) + ":" + std::string(id);
}

// Null or non-string values give an empty string, which callers treat the same as an unset option.
std::string StringOf(const CefRefPtr<CefV8Value>& value) {
  return value && value->IsString() ? value->GetStringUtf8() : std::string();
}

// `object` must be non-null; callers check IsObject first.
std::string StringProperty(const CefRefPtr<CefV8Value>& object, const char* name) {
  return StringOf(object->GetValue(name));
}

// A number argument: an integer as it is, a string by its leading decimal
// integer, anything else 0.
int NumberOf(const CefRefPtr<CefV8Value>& value) {
  // An int is returned unchanged. A double that is not an int, and any other type, falls through
  // to 0.
  if (value->IsInt()) return value->GetIntValue();
  if (!value->IsString()) return 0;
  const std::string text = value->GetStringUtf8();
  int number = 0;
  const char* first = text.data();
  // std::from_chars takes no leading '+', so it is skipped by hand. For example, "+42px" parses as
  // 42 and stops at 'p'.
  if (!text.empty() && text[0] == '+') ++first;
  // On failure or overflow from_chars leaves `number` untouched, so "abc" or a too-long number
  // gives 0.
  std::from_chars(first, text.data() + text.size(), number);
  return number;
}

// The keyboard switch of the machine: when on, fields never take the focus,
// so nothing is typed into them or polled.
bool KeyboardDisabled() { return IsRegValueTrue(L"", L"DisableKeyboard"); }

}  // namespace

// The thread starts during construction, so every member PollThread touches (the lock, the
// condition variable, m_focus, m_bStop) must be constructed before m_pollThread.
QnCefV8QniProtectHandler::QnCefV8QniProtectHandler() : m_pollThread([this] { PollThread(); }) {}

QnCefV8QniProtectHandler::~QnCefV8QniProtectHandler() {
  std::string focused;
  {
    // Stop and the cleared focus are set under the focus lock, so the poll thread sees them
    // whether it is waiting or about to compare a Poll result.
    std::lock_guard lock(m_focusLock);
    m_bStop = true;
    focused = m_focus.id;
    m_focus = FocusState{};
  }
  m_focusChanged.notify_all();
  // Wakes a Poll that blocks on the field.
  if (!focused.empty()) m_iProtect.KillFocus(focused.c_str());
  { std::lock_guard lock(m_uninstallLock); }
  m_uninstallWake.notify_all();
  // Both threads are joined before m_events->Stop, so no Post or Forget can reach a stopped event
  // sink.
  if (m_pollThread.joinable()) m_pollThread.join();
  if (m_uninstallThread.joinable()) m_uninstallThread.join();
  m_events->Stop();
}

const std::map<std::string, QnCefV8QniProtectHandler::Action, std::less<>>& QnCefV8QniProtectHandler::Actions() {
  using H = QnCefV8QniProtectHandler;
  // Built once on first use. The name matches the function name given to CreateFunction, initinput
  // included.
  static const std::map<std::string, Action, std::less<>> actions = {
      {"initinput", &H::InitInput},
      {"uninst", &H::Uninst},
      {"setFocus", &H::SetFocus},
      {"killFocus", &H::KillFocusCall},
      {"setPublicKey", &H::SetPublicKey},
      {"setAntiReplayFactor", &H::SetAntiReplayFactor},
      {"setAlgorithm", &H::SetAlgorithm},
      {"setAccount", &H::SetAccount},
      {"setSalt", &H::SetSalt},
      {"clear", &H::Clear},
      {"verify", &H::Verify},
      {"getLength", &H::GetLength},
      {"getDegree", &H::GetDegree},
      {"getValue", &H::GetValue},
      {"getMeasureValue", &H::GetMeasureValue},
      {"OnDegree", &H::OnDegree},
      {"getSoftKeyboard", &H::GetSoftKeyboard},
      {"setInputPosition", &H::SetInputPosition},
  };
  return actions;
}

bool QnCefV8QniProtectHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                       CefString& exception) {
  CEF_REQUIRE_RENDERER_THREAD();
  const std::string function = name.ToString();
  WriteLog(L"iProtect Event name", name.ToWString());
  const auto action = Actions().find(function);
  // Names not in the table leave the call unhandled.
  if (action == Actions().end()) return false;
  Call call{function, object, arguments, retval, exception, {}};
  try {
    // initinput has no field receiver: its name comes from its first argument, and InitInput keys
    // it itself.
    if (function != "initinput") call.id = FieldKey(ReceiverId(object));
    return (this->*action->second)(call);
  } catch (const std::exception& e) {
    // The web process has no window to show it in; the page gets undefined.
    WriteLog(L"iProtect Event catch", Wide(std::string(e.what()).substr(0, kMaxLoggedExceptionChars)));
    // Drops anything an action set before throwing, so no half-made result or exception reaches
    // the page.
    retval = nullptr;
    exception = CefString();
    return false;
  }
}

// Always true: the page gets the result object even for failures.
bool QnCefV8QniProtectHandler::Answer(Call& call, const JsCallResult& result) {
  call.retval = MakeResultObject(result);
  return true;
}

// -- Focus -------------------------------------------------------------------

void QnCefV8QniProtectHandler::Focus(const std::string& id, int browserId, CefRefPtr<CefV8Context> context) {
  {
    std::lock_guard lock(m_focusLock);
    m_focus.id = id;
    // Length and degree are reset so that the first Poll result for the new field differs from
    // them and is posted.
    m_focus.length = 0;
    m_focus.degree.clear();
    m_focus.browserId = browserId;
    m_focus.context = std::move(context);
    // Each focus change bumps the generation; the poll thread uses it to discard a result that
    // belongs to the previous field.
    ++m_focus.generation;
  }
  m_focusChanged.notify_all();
}

void QnCefV8QniProtectHandler::Unfocus() {
  CefRefPtr<CefV8Context> context;
  {
    std::lock_guard lock(m_focusLock);
    m_focus.id.clear();
    m_focus.length = 0;
    m_focus.degree.clear();
    m_focus.browserId = 0;
    // The context is moved into a local, so it is released after the lock is dropped, not under
    // it.
    context = std::move(m_focus.context);
    ++m_focus.generation;
  }
  m_focusChanged.notify_all();
}

// Clears the handler's focus before the library's, so a poll thread woken out of Poll by the
// library's KillFocus already sees the new generation.
void QnCefV8QniProtectHandler::KillFocus() {
  std::string id;
  {
    std::lock_guard lock(m_focusLock);
    id = m_focus.id;
  }
  if (id.empty()) return;
  Unfocus();
  m_iProtect.KillFocus(id.c_str());
}

// Focus without a context: ForgetContext never matches it, so only a later focus call replaces it.
void QnCefV8QniProtectHandler::SetFocusedField(const std::string& id, int browserId) {
  if (KeyboardDisabled()) return;
  // The library focuses the field before Focus wakes the poll thread, so the first Poll already
  // asks about a focused field.
  m_iProtect.SetFocus(id.c_str());
  Focus(id, browserId, nullptr);
}

// With the keyboard switch on, the call does nothing and the page gets undefined.
bool QnCefV8QniProtectHandler::SetFocus(Call& call) {
  if (KeyboardDisabled()) return true;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  m_iProtect.SetFocus(call.id.c_str());
  Focus(call.id, browser ? browser->GetIdentifier() : 0, context);
  // From now on the view's keys come here instead of into the document.
  if (browser) CefCaptureKeys(browser, true);
  WriteLog(kEventTag, L"setFocus");
  return true;
}

// The handler's focus is cleared whichever field holds it; the library is told to unfocus the
// receiver's field, and key capture is released for the calling browser.
bool QnCefV8QniProtectHandler::KillFocusCall(Call& call) {
  if (KeyboardDisabled()) return true;
  Unfocus();
  m_iProtect.KillFocus(call.id.c_str());
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (context && context->GetBrowser()) CefCaptureKeys(context->GetBrowser(), false);
  WriteLog(kEventTag, L"killFocus");
  return true;
}

void QnCefV8QniProtectHandler::OnCapturedKey(int browserId, const CefCapturedKey& key) {
  CEF_REQUIRE_RENDERER_THREAD();
  {
    std::lock_guard lock(m_focusLock);
    // Keys from a browser other than the focused field's are dropped, as are all keys while
    // nothing is focused.
    if (m_focus.id.empty() || m_focus.browserId != browserId) return;
  }
  // The library types into its focused field, which is the handler's.
  if (key.kind == CefCapturedKey::kErase) {
    m_iProtect.EraseCharacter();
  } else {
    m_iProtect.InputCharacter(key.character);
  }
}

void QnCefV8QniProtectHandler::ForgetContext(const CefRefPtr<CefV8Context>& context) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The gone document's OnDegree callbacks are dropped. If its field holds the focus, the focus is
  // killed so the poll thread stops polling it.
  m_events->ForgetContext(context);
  bool focusedThere = false;
  {
    std::lock_guard lock(m_focusLock);
    focusedThere = m_focus.context && m_focus.context->IsSame(context);
  }
  if (focusedThere) KillFocus();
}

// -- Fields ------------------------------------------------------------------

bool QnCefV8QniProtectHandler::InitInput(Call& call) {
  // A wrong argument count leaves the call unhandled; a non-string name raises a script exception.
  if (call.arguments.size() != 2) return false;
  if (!call.arguments[0]->IsString()) {
    call.exception = "Invalid argument type";
    return true;
  }
  const std::string id = call.arguments[0]->GetStringUtf8();
  std::array<std::string, kFieldOptionDefaults.size()> values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = kFieldOptionDefaults[i].second;
    // An option that is missing, empty or not a string keeps its default. For example,
    // {"max-length": "32"} gives 32, while {"max-length": 32} is a number, so it stays "20".
    if (call.arguments[1]->IsObject()) {
      const std::string given = StringProperty(call.arguments[1], kFieldOptionDefaults[i].first);
      if (!given.empty()) values[i] = given;
    }
  }
  const std::string key = FieldKey(id);
  m_iProtect.InitInstance(key.c_str());
  // Clear runs after InitInstance, so the field starts without text, also when the page reuses a
  // name.
  m_iProtect.Clear(key.c_str());
  for (std::size_t i = 0; i < values.size(); ++i) {
    m_iProtect.SetProperty(key.c_str(), kFieldOptionDefaults[i].first, values[i].c_str());
  }
  // The page sees its own name.
  CefRefPtr<CefV8Value> input = CefV8Value::CreateObject(new QnCefV8QnAppAccessor(id));
  // "id" is answered by the object's accessor, made with the page's name, which ReceiverId reads
  // back on each later call.
  input->SetValue("id", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
  // Every function is bound to this handler, so its calls come back through Execute with this
  // object as receiver. The list is the action table less initinput.
  for (const char* function : {"uninst", "setFocus", "killFocus", "setPublicKey", "setAntiReplayFactor", "setAlgorithm",
                               "setAccount", "setSalt", "clear", "verify", "getLength", "getDegree", "getValue",
                               "getMeasureValue", "OnDegree", "getSoftKeyboard", "setInputPosition"}) {
    input->SetValue(function, CefV8Value::CreateFunction(function, this), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  call.retval = input;
  WriteLog(kEventTag, L"initinput");
  return true;
}

bool QnCefV8QniProtectHandler::Uninst(Call& call) {
  {
    std::lock_guard lock(m_uninstallLock);
    m_uninstallQueue.push_back(call.id);
    // The thread is created under the lock, so two quick uninst calls cannot both start one. The
    // page gets undefined and does not wait for the library.
    if (!m_uninstallThread.joinable()) m_uninstallThread = std::thread([this] { UninstallThread(); });
  }
  m_uninstallWake.notify_one();
  return true;
}

bool QnCefV8QniProtectHandler::SetPublicKey(Call& call) {
  if (call.arguments.size() != 2) return false;
  // One of the two key objects is enough. For example, (key, null) sets slot 0 only.
  if (!call.arguments[0]->IsObject() && !call.arguments[1]->IsObject()) {
    return Answer(call, JsCallResult::LibraryFailure(
                            kArgumentTypeError, GetErrorCodeName(*GetErrorCodeTable(), kArgumentTypeError), "false"));
  }
  for (int index = 0; index < 2; ++index) {
    const CefRefPtr<CefV8Value>& key = call.arguments[static_cast<std::size_t>(index)];
    if (!key->IsObject()) continue;
    const std::string type = StringProperty(key, "type");
    const std::string value = StringProperty(key, "value");
    const std::string hmac = StringProperty(key, "hmac");
    MessageBuffer message{};
    char* messagePointer = message.data();
    int code = 0;
    const bool set = m_iProtect.SetPublicKey(call.id.c_str(), index, type.c_str(), value.c_str(), hmac.c_str(), code,
                                             &messagePointer);
    if (index == 0) {
      // Public texts: the server's key and its digest.
      WriteLog(L"iProtect Event strType", Wide(type));
      WriteLog(L"iProtect Event strValue", Wide(value));
      WriteLog(L"iProtect Event strHMAC", Wide(hmac));
    }
    // The first failing slot answers at once with the library's code and message; slot 1 is then
    // not tried.
    if (!set) return Answer(call, JsCallResult::LibraryFailure(code, message.data(), "false"));
  }
  return Answer(call, JsCallResult::Success("true"));
}

bool QnCefV8QniProtectHandler::SetOption(Call& call, const char* key) {
  // Only setAntiReplayFactor checks its argument count; the other setters take the first argument
  // or nothing.
  const std::string value = call.arguments.empty() ? std::string() : StringOf(call.arguments[0]);
  m_iProtect.SetProperty(call.id.c_str(), key, value.c_str());
  return true;
}

bool QnCefV8QniProtectHandler::SetAntiReplayFactor(Call& call) {
  if (call.arguments.size() != 1) return false;
  return SetOption(call, "anti-replay-factor");
}

// Without an argument the option becomes empty, as with one that is no string.
bool QnCefV8QniProtectHandler::SetAlgorithm(Call& call) { return SetOption(call, "algorithm"); }
bool QnCefV8QniProtectHandler::SetAccount(Call& call) { return SetOption(call, "account"); }
bool QnCefV8QniProtectHandler::SetSalt(Call& call) { return SetOption(call, "salt"); }

bool QnCefV8QniProtectHandler::Clear(Call& call) {
  m_iProtect.Clear(call.id.c_str());
  // Length and degree are read after the clear, and the event fires at once, so the page's
  // OnDegree callback sees the emptied field. A null degree fires nothing.
  const int length = m_iProtect.GetLength(call.id.c_str());
  char* degree = m_iProtect.GetDegree(call.id.c_str());
  if (degree == nullptr) return true;
  const std::string copy = degree;
  m_iProtect.FreeMemory(degree);
  m_events->Fire(call.id, length, copy);
  return true;
}

bool QnCefV8QniProtectHandler::Verify(Call& call) {
  // The library's integer is handed to the page unchanged.
  call.retval = CefV8Value::CreateInt(m_iProtect.Verify(call.id.c_str()));
  return true;
}

bool QnCefV8QniProtectHandler::GetLength(Call& call) {
  call.retval = CefV8Value::CreateInt(m_iProtect.GetLength(call.id.c_str()));
  return true;
}

bool QnCefV8QniProtectHandler::GetDegree(Call& call) {
  char* text = m_iProtect.GetDegree(call.id.c_str());
  // A null degree becomes a script exception. Otherwise the text is copied before the library
  // frees it.
  if (text == nullptr) {
    call.exception = "Invalid argument";
    return true;
  }
  call.retval = CefV8Value::CreateString(std::string(text));
  m_iProtect.FreeMemory(text);
  return true;
}

bool QnCefV8QniProtectHandler::GetMeasureValue(Call& call) {
  char* text = m_iProtect.getMeasureValue(call.id.c_str());
  if (text == nullptr) {
    call.exception = "Invalid argument";
    return true;
  }
  call.retval = CefV8Value::CreateString(std::string(text));
  m_iProtect.FreeMemory(text);
  return true;
}

bool QnCefV8QniProtectHandler::GetValue(Call& call) {
  MessageBuffer message{};
  char* messagePointer = message.data();
  int code = 0;
  char* text = m_iProtect.getValue(call.id.c_str(), code, &messagePointer);
  // The library owns the text: it is copied, then freed. An empty copy counts as failure, answered
  // with the code and message the library wrote into the buffer.
  const std::string sealed = text != nullptr ? text : "";
  if (text != nullptr) m_iProtect.FreeMemory(text);
  if (sealed.empty()) return Answer(call, JsCallResult::LibraryFailure(code, message.data()));
  // The sealed value is as good as the password to whoever replays it.
  WriteLog(kEventTag, L"getValue: sealed");
  return Answer(call, JsCallResult::Success(sealed));
}

bool QnCefV8QniProtectHandler::OnDegree(Call& call) {
  // Anything but one function argument is ignored. The current context is stored with the callback
  // so ForgetContext can drop it.
  if (call.arguments.size() != 1 || !call.arguments[0]->IsFunction()) return true;
  m_events->SetCallback(call.id, call.arguments[0], CefV8Context::GetCurrentContext());
  return true;
}

bool QnCefV8QniProtectHandler::GetSoftKeyboard(Call& call) {
  // The text argument is optional; without a string the library gets "".
  const std::string text =
      call.arguments.size() == 1 && call.arguments[0]->IsString() ? call.arguments[0]->GetStringUtf8() : "";
  _SOFT_KEYBOARD* keyboard = m_iProtect.CreatePngSoftKeyboard(call.id.c_str(), text.c_str());
  if (keyboard == nullptr) {
    WriteLog(L"VuzIdezHandler getSoftKeyboard Null pointer exception", L"retval: NULL");
    return Answer(call, JsCallResult::Failure(js_error::kSoftKeyboardFailed, "Null pointer exception"));
  }
  CefRefPtr<CefV8Value> k = CefV8Value::CreateObject(nullptr);
  // kbdid is the number the page later passes to setInputPosition.
  k->SetValue("kbdid", CefV8Value::CreateInt(keyboard->kbdid), V8_PROPERTY_ATTRIBUTE_NONE);
  if (keyboard->lower != nullptr) {
    k->SetValue("lower", CefV8Value::CreateString(std::string(keyboard->lower)), V8_PROPERTY_ATTRIBUTE_NONE);
    // Each image text is copied into V8 before the library frees it, and the struct itself is
    // freed last.
    m_iProtect.FreeMemory(keyboard->lower);
  }
  if (keyboard->upper != nullptr) {
    k->SetValue("upper", CefV8Value::CreateString(std::string(keyboard->upper)), V8_PROPERTY_ATTRIBUTE_NONE);
    m_iProtect.FreeMemory(keyboard->upper);
  }
  m_iProtect.FreeMemory(keyboard);
  call.retval = MakeResultObject(k, JsCallResult{});
  return true;
}

bool QnCefV8QniProtectHandler::SetInputPosition(Call& call) {
  int kbdid = 0, x = 0, y = 0;
  std::string kind;
  // Any other argument count gives the library kbdid 0, an empty kind and 0, 0. For example, ("7",
  // "lower", 120, "35") gives 7, "lower", 120, 35.
  if (call.arguments.size() == 4) {
    kbdid = NumberOf(call.arguments[0]);
    kind = StringOf(call.arguments[1]);
    x = NumberOf(call.arguments[2]);
    y = NumberOf(call.arguments[3]);
  }
  MessageBuffer message{};
  char* messagePointer = message.data();
  int code = 0;
  if (!m_iProtect.SetPngSoftKeyboardPosition(call.id.c_str(), kbdid, kind.c_str(), x, y, code, &messagePointer)) {
    return Answer(call, JsCallResult::LibraryFailure(code, message.data(), "false"));
  }
  // The success answer is set before the degree is read, so the page gets true even when no event
  // follows.
  Answer(call, JsCallResult::Success("true"));
  const int length = m_iProtect.GetLength(call.id.c_str());
  char* degree = m_iProtect.GetDegree(call.id.c_str());
  if (degree == nullptr) return true;
  const std::string copy = degree;
  m_iProtect.FreeMemory(degree);
  {
    // The focus members only follow the focused field: another field's
    // length must not become the one the poll thread compares with.
    std::lock_guard lock(m_focusLock);
    if (m_focus.id == call.id) {
      // An unchanged focused field posts nothing. Recording the values here also stops the poll
      // thread from posting the same change again, since it compares against them. A field without
      // the focus always posts.
      if (m_focus.length == length && m_focus.degree == copy) return true;
      m_focus.length = length;
      m_focus.degree = copy;
    }
  }
  QniProtectFieldEvents::Post(m_events, call.id, length, copy);
  return true;
}

// -- Threads -----------------------------------------------------------------

void QnCefV8QniProtectHandler::PollThread() {
  // The lock is held except while Poll runs.
  std::unique_lock lock(m_focusLock);
  while (!m_bStop) {
    if (m_focus.id.empty()) {
      m_focusChanged.wait(lock, [&] { return m_bStop || !m_focus.id.empty(); });
      continue;
    }
    // A copy of key, last length, degree and generation, so Poll can run without the lock.
    const FocusState polled{m_focus.id, m_focus.length, m_focus.degree, 0, nullptr, m_focus.generation};
    lock.unlock();
    std::array<char, iprotect::kMessageBufferSize> buffer{};
    char* degreePointer = buffer.data();
    int length = 0;
    // Poll gets the last known length and degree, and when it returns true it has written the new
    // length and, through degreePointer, the degree into `buffer`.
    const bool changed =
        m_iProtect.Poll(polled.id.c_str(), polled.length, polled.degree.c_str(), length, &degreePointer);
    lock.lock();
    // After stop the result is dropped unposted.
    if (m_bStop) break;
    if (!changed) {
      // The field is not focused in the library (yet) or went: look again
      // after a while, or as soon as the focus changes.
      m_focusChanged.wait_for(lock, kIdleWait, [&] { return m_bStop || m_focus.generation != polled.generation; });
      continue;
    }
    // The focus moved while Poll ran: the result is the old field's.
    if (m_focus.generation != polled.generation) continue;
    const std::string degree = buffer.data();
    // Repeats are skipped, so the page hears each change once.
    if (length == m_focus.length && degree == m_focus.degree) continue;
    m_focus.length = length;
    m_focus.degree = degree;
    // Posted under the lock, with the key that was polled.
    QniProtectFieldEvents::Post(m_events, polled.id, length, degree);
  }
}

void QnCefV8QniProtectHandler::UninstallThread() {
  std::unique_lock lock(m_uninstallLock);
  for (;;) {
    m_uninstallWake.wait(lock, [&] { return m_bStop || !m_uninstallQueue.empty(); });
    // Stop is checked before each drain, so keys still queued at destruction are left in the
    // library.
    if (m_bStop) return;
    while (!m_uninstallQueue.empty()) {
      const std::string id = std::move(m_uninstallQueue.front());
      m_uninstallQueue.pop_front();
      // The lock is released around the library call so uninst can keep queueing meanwhile.
      lock.unlock();
      m_iProtect.UnInstance(id.c_str());
      // The field's events are dropped only after the library has uninstalled it.
      m_events->Forget(id);
      lock.lock();
      if (m_bStop) return;
    }
  }
}
