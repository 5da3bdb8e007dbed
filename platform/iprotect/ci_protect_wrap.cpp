/*
 * Keeps protected fields by id, soft keyboards by number (each tied to one field id) and a focus
 * id with a flag, all guarded by m_mutex. Every operation that changes a field's content, the
 * focus or the field set calls Changed, which wakes threads blocked in Poll on m_changed. A
 * process-wide set of live objects, under its own mutex, lets an atexit handler wipe every field's
 * characters. Texts handed to the caller are copied out through library_memory, and failures reach
 * the caller through Report.
 */
#include "iprotect/ci_protect_wrap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>

#include "iprotect/library_memory.h"

using iprotect::Failure;
using iprotect::ProtectedField;

namespace {

// A null id is read as the empty id, so it names an ordinary entry rather than failing.
std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

// Copies at most kMessageBufferSize - 1 bytes and always writes a NUL after them; a 300-byte text
// leaves 255 bytes and the terminator. A null buffer, or a null pointer inside it, gets nothing.
void CopyToBuffer(std::string_view text, char** buffer) {
  if (buffer == nullptr || *buffer == nullptr) return;
  const std::size_t n = std::min(text.size(), iprotect::kMessageBufferSize - 1);
  std::copy_n(text.data(), n, *buffer);
  (*buffer)[n] = '\0';
}

// Keyboard numbers are unique in the process, so a page cannot click a
// keyboard of another field by guessing.
std::atomic<int> g_nextKeyboard{1};

// The live objects, for the wipe at exit.
std::mutex g_liveMutex;
// The set is allocated once and never destroyed, so WipeAllAtExit and late destructors can still
// use it whatever order teardown takes at exit.
std::set<CiProtectWrap*>& Live() {
  static auto* live = new std::set<CiProtectWrap*>;
  return *live;
}

}  // namespace

// The function-local static registers the exit wipe once per process, on the first construction
// only; a failed registration is not tried again.
CiProtectWrap::CiProtectWrap() {
  static const bool registered = std::atexit(&CiProtectWrap::WipeAllAtExit) == 0;
  (void)registered;
  std::lock_guard lock(g_liveMutex);
  Live().insert(this);
}

// The object leaves the live set first, so the exit wipe can no longer reach it. It then marks
// itself closing and wakes every waiting Poll, which returns false.
CiProtectWrap::~CiProtectWrap() {
  {
    std::lock_guard lock(g_liveMutex);
    Live().erase(this);
  }
  std::lock_guard lock(m_mutex);
  m_closing = true;
  m_changed.notify_all();
}

// The live-set lock is held while each object's lock is taken; no other method takes these two
// locks the other way round. Marking each object closing makes any pending Poll return false.
void CiProtectWrap::WipeAllAtExit() {
  std::lock_guard live(g_liveMutex);
  for (CiProtectWrap* wrap : Live()) {
    std::lock_guard lock(wrap->m_mutex);
    for (auto& [id, field] : wrap->m_fields) field->Clear();
    wrap->m_closing = true;
    wrap->m_changed.notify_all();
  }
}

// Drops every keyboard issued for this field id, so a kbdid handed out earlier cannot type into a
// field later made under the same id. The caller holds m_mutex.
void CiProtectWrap::ForgetKeyboards(std::string_view fieldId) {
  std::erase_if(m_keyboards, [&](const auto& keyboard) { return keyboard.second.fieldId == fieldId; });
}

// m_fields uses std::less<>, so the lookup takes the string_view without building a string. The
// caller must hold m_mutex, and the pointer is valid only while that lock is held.
ProtectedField* CiProtectWrap::Find(const char* id) {
  const auto found = m_fields.find(Text(id));
  return found != m_fields.end() ? found->second.get() : nullptr;
}

// The caller holds m_mutex, so a waiter wakes only after the change is complete.
void CiProtectWrap::Changed() { m_changed.notify_all(); }

// insert_or_assign destroys any earlier field under this id. The focus id is left untouched, so if
// this id was focused, the fresh empty field now has the focus.
void CiProtectWrap::InitInstance(const char* id) {
  std::lock_guard lock(m_mutex);
  m_fields.insert_or_assign(std::string(Text(id)), std::make_unique<ProtectedField>());
  ForgetKeyboards(Text(id));
  Changed();
}

// An unknown id returns without waking anyone. Removing the focused field also drops the focus.
void CiProtectWrap::UnInstance(const char* id) {
  std::lock_guard lock(m_mutex);
  const auto found = m_fields.find(Text(id));
  if (found == m_fields.end()) return;
  m_fields.erase(found);
  ForgetKeyboards(Text(id));
  if (m_focused && m_focusId == Text(id)) m_focused = false;
  Changed();
}

// Only the field's options change here, and no Poll is woken.
void CiProtectWrap::SetProperty(const char* id, const char* key, const char* value) {
  std::lock_guard lock(m_mutex);
  if (ProtectedField* field = Find(id)) field->Options().SetProperty(Text(key), Text(value));
}

void CiProtectWrap::Clear(const char* id) {
  std::lock_guard lock(m_mutex);
  if (ProtectedField* field = Find(id)) {
    field->Clear();
    Changed();
  }
}

// Moving the focus wakes a Poll on the previously focused id, which then returns false because
// m_focusId no longer matches.
void CiProtectWrap::SetFocus(const char* id) {
  std::lock_guard lock(m_mutex);
  if (Find(id) == nullptr) return;
  m_focusId = Text(id);
  m_focused = true;
  Changed();
}

// Waiting Polls are woken even when `id` did not have the focus; they simply look again.
void CiProtectWrap::KillFocus(const char* id) {
  std::lock_guard lock(m_mutex);
  if (m_focused && m_focusId == Text(id)) m_focused = false;
  Changed();
}

// An unknown id answers kParameterInvalid rather than 0.
int CiProtectWrap::Verify(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? field->Verify() : iprotect::kParameterInvalid;
}

int CiProtectWrap::GetLength(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? field->Length() : 0;
}

// The copy belongs to the caller until it goes back through FreeMemory.
char* CiProtectWrap::GetDegree(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? iprotect::CopyOut(field->Degree()) : nullptr;
}

char* CiProtectWrap::getMeasureValue(const char* id) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  return field != nullptr ? iprotect::CopyOut(field->MeasureValue()) : nullptr;
}

// errorCode and the message buffer are written only on failure; a success leaves them as the
// caller set them.
char* CiProtectWrap::getValue(const char* id, int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  std::string sealed;
  const std::optional<Failure> failure =
      field == nullptr ? Failure{iprotect::kParameterInvalid, "unknown field"} : field->SealedValue(sealed);
  if (failure) {
    iprotect::Report(*failure, errorCode, errorMessage);
    return nullptr;
  }
  return iprotect::CopyOut(sealed);
}

// The deadline is fixed once on entry, so wake-ups for other fields or spurious wake-ups never
// lengthen the wait. Each pass re-checks closing, existence and focus under the lock. Example:
// lastLength 3, and a key arrives, so the call returns true with length 4. With nothing typed and
// the default timeout, it returns true after 1000 ms with the unchanged values.
bool CiProtectWrap::Poll(const char* id, int lastLength, const char* lastDegree, int& length, char** degree) {
  std::unique_lock lock(m_mutex);
  const std::string polled(Text(id));
  const auto deadline = std::chrono::steady_clock::now() + m_pollTimeout;
  for (;;) {
    const auto found = m_fields.find(polled);
    // Any of these ends the poll with false, including a field that was removed or lost the focus
    // while this thread was waiting.
    if (m_closing || found == m_fields.end() || !m_focused || m_focusId != polled) return false;
    const ProtectedField& field = *found->second;
    const std::string currentDegree = field.Degree();
    const bool timedOut = std::chrono::steady_clock::now() >= deadline;
    // A timeout also answers true, with the current values, so the caller can tell a quiet field
    // apart from a lost one.
    if (timedOut || field.Length() != lastLength || currentDegree != Text(lastDegree)) {
      length = field.Length();
      CopyToBuffer(currentDegree, degree);
      return true;
    }
    // wait_until releases m_mutex while blocked, so input and focus changes can proceed and then
    // wake this loop.
    m_changed.wait_until(lock, deadline);
  }
}

bool CiProtectWrap::SetPublicKey(const char* id, int index, const char* type, const char* value, const char* hmac,
                                 int& errorCode, char** errorMessage) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  const std::optional<Failure> failure =
      field == nullptr ? Failure{iprotect::kParameterInvalid, "unknown field"}
                       : field->Options().SetPublicKey(index, Text(type), Text(value), Text(hmac));
  if (failure) iprotect::Report(*failure, errorCode, errorMessage);
  return !failure;
}

// The layout is shuffled from `text`, and both images are drawn before any memory is handed out,
// so a drawing failure leaves the caller nothing to free. The number comes from the process-wide
// counter, and the keyboard is stored under it together with its field id.
_SOFT_KEYBOARD* CiProtectWrap::CreatePngSoftKeyboard(const char* id, const char* text) {
  using Case = iprotect::SoftKeyboardLayout::Case;
  std::lock_guard lock(m_mutex);
  if (Find(id) == nullptr) return nullptr;
  SoftKeyboard keyboard{std::string(Text(id)), iprotect::SoftKeyboardLayout::Shuffled(Text(text))};
  const std::optional<std::string> lower = keyboard.layout.Png(Case::kLower);
  const std::optional<std::string> upper = keyboard.layout.Png(Case::kUpper);
  if (!lower || !upper) return nullptr;
  auto* record = static_cast<_SOFT_KEYBOARD*>(iprotect::AllocateOut(sizeof(_SOFT_KEYBOARD)));
  if (record == nullptr) return nullptr;
  record->kbdid = g_nextKeyboard.fetch_add(1);
  record->lower = iprotect::CopyOut(*lower);
  record->upper = iprotect::CopyOut(*upper);
  m_keyboards.insert_or_assign(record->kbdid, std::move(keyboard));
  return record;
}

// The checks run in order: the field and the keyboard must exist and belong together, the kind
// must be exactly "lower" or "upper" (case-sensitive), a key must sit at (x, y), and only then is
// the field erased or appended to. A successful click wakes waiting Polls.
bool CiProtectWrap::SetPngSoftKeyboardPosition(const char* id, int kbdid, const char* kind, int x, int y,
                                               int& errorCode, char** errorMessage) {
  using Layout = iprotect::SoftKeyboardLayout;
  std::lock_guard lock(m_mutex);
  ProtectedField* field = Find(id);
  const auto keyboard = m_keyboards.find(kbdid);
  std::optional<Failure> failure;
  std::optional<int> key;
  if (field == nullptr || keyboard == m_keyboards.end() || keyboard->second.fieldId != Text(id)) {
    failure = Failure{iprotect::kParameterInvalid, "unknown field or keyboard"};
  } else if (Text(kind) != "lower" && Text(kind) != "upper") {
    failure = Failure{iprotect::kParameterInvalid, "keyboard image must be lower or upper"};
  } else if (!(key = keyboard->second.layout.KeyAt(Text(kind) == "upper" ? Layout::Case::kUpper : Layout::Case::kLower,
                                                   x, y))) {
    failure = Failure{iprotect::kParameterInvalid, "no key at that position"};
  } else if (*key == Layout::kErase) {
    // EraseLast's result is not checked, so a click on the erase key of an empty field still
    // answers true.
    field->EraseLast();
  } else if (!field->Append(static_cast<char32_t>(*key))) {
    failure = Failure{iprotect::kContentTooLong, "the field is full"};
  }
  if (failure) {
    iprotect::Report(*failure, errorCode, errorMessage);
    return false;
  }
  Changed();
  return true;
}

void CiProtectWrap::FreeMemory(void* pointer) { iprotect::FreeOut(pointer); }

// Keys go only to the focused field; with no focus, or when Append refuses (for instance on a full
// field), the answer is false and no Poll wakes.
bool CiProtectWrap::InputCharacter(char32_t c) {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = m_focused ? Find(m_focusId.c_str()) : nullptr;
  if (field == nullptr || !field->Append(c)) return false;
  Changed();
  return true;
}

bool CiProtectWrap::EraseCharacter() {
  std::lock_guard lock(m_mutex);
  ProtectedField* field = m_focused ? Find(m_focusId.c_str()) : nullptr;
  if (field == nullptr || !field->EraseLast()) return false;
  Changed();
  return true;
}

// A Poll that is already waiting keeps the deadline it computed on entry; only later Polls use the
// new value.
void CiProtectWrap::SetPollTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(m_mutex);
  m_pollTimeout = timeout;
}
