#pragma once
// The input-protection library's object for protected input fields. Each
// field is named by its caller (the page objects name it by the page's
// browser and the page's own id, as the pages of one web process use the
// same ids) and keeps its options, keys and typed characters inside the
// library; a page only ever gets the length, a strength grade and the
// content sealed for the server. Conventions of texts,
// returned memory and error pairs as in iprotect/ci_util_wrap.h.
//
// Threads: every operation may be called from any thread. Poll blocks its
// caller until the polled field changes, a time-out passes, or the field
// loses the focus or goes (KillFocus, SetFocus of another field, UnInstance,
// destruction), so the caller's poll loop is paced by the library.
//
// Keys reach a field in two ways only: InputCharacter/EraseCharacter, fed by
// the key capture of the browser side while the field has the focus, and the
// soft keyboard (CreatePngSoftKeyboard, SetPngSoftKeyboardPosition). Every
// field's characters are wiped on Clear, UnInstance, destruction and at
// normal process exit.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "iprotect/protected_field.h"
#include "iprotect/soft_keyboard.h"
#include "iprotect/soft_keyboard_layout.h"

class CiProtectWrap {
 public:
  static constexpr std::chrono::milliseconds kDefaultPollTimeout{1000};

  CiProtectWrap();
  ~CiProtectWrap();
  CiProtectWrap(const CiProtectWrap&) = delete;
  CiProtectWrap& operator=(const CiProtectWrap&) = delete;

  // A fresh, empty field for `id`, replacing one made before.
  void InitInstance(const char* id);
  void UnInstance(const char* id);
  // Operations on an unknown id do nothing and answer 0, null or false.
  void SetProperty(const char* id, const char* key, const char* value);
  void Clear(const char* id);
  void SetFocus(const char* id);
  // Takes the focus away when `id` has it.
  void KillFocus(const char* id);
  // 0 when the content meets the field's options, else an error code.
  int Verify(const char* id);
  int GetLength(const char* id);
  char* GetDegree(const char* id);
  char* getMeasureValue(const char* id);
  // The content sealed for the server; null with the error pair set.
  char* getValue(const char* id, int& errorCode, char** errorMessage);
  // True with the field's current length and degree (written into the
  // caller's buffer of iprotect::kMessageBufferSize bytes) once they differ
  // from the last ones, or when the time-out passes; false at once or when
  // woken for a field that is unknown, not focused, or gone.
  bool Poll(const char* id, int lastLength, const char* lastDegree, int& length, char** degree);
  bool SetPublicKey(const char* id, int index, const char* type, const char* value, const char* hmac, int& errorCode,
                    char** errorMessage);
  // A new soft keyboard for the field (iprotect/soft_keyboard_layout.h;
  // `text` names the layout): its number and its images as base64 PNG
  // texts. Null for an unknown field or when drawing fails.
  _SOFT_KEYBOARD* CreatePngSoftKeyboard(const char* id, const char* text);
  // A click at (x, y) of the image `kind` ("lower" or "upper") of the
  // field's keyboard `kbdid`: the key there is typed into the field (or
  // erases its last character). False with the error pair for an unknown
  // field or keyboard, another kind, an empty place, or a full field.
  bool SetPngSoftKeyboardPosition(const char* id, int kbdid, const char* kind, int x, int y, int& errorCode,
                                  char** errorMessage);
  void FreeMemory(void* pointer);

  // Input to the focused field, for the key capture: one character, or the
  // last one erased. False when no field is focused or the field refuses.
  bool InputCharacter(char32_t c);
  bool EraseCharacter();

  void SetPollTimeout(std::chrono::milliseconds timeout);

 private:
  struct SoftKeyboard {
    std::string fieldId;
    iprotect::SoftKeyboardLayout layout;
  };

  iprotect::ProtectedField* Find(const char* id);
  void ForgetKeyboards(std::string_view fieldId);
  // At normal exit every live object's fields are wiped.
  static void WipeAllAtExit();
  // Wakes every Poll to look again.
  void Changed();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, std::unique_ptr<iprotect::ProtectedField>, std::less<>> m_fields;
  std::map<int, SoftKeyboard> m_keyboards;  // by kbdid
  std::string m_focusId;
  bool m_focused = false;
  bool m_closing = false;
  std::chrono::milliseconds m_pollTimeout = kDefaultPollTimeout;
};
