#pragma once
// The save dialog: GetSaveFileNameW on GTK's file chooser.
#include "win32/scalar_types.h"
#include "win32/window_handles.h"

namespace win32 {

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OPENFILENAMEW {
  DWORD lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  // Pairs of NUL-terminated texts (what the user reads, then patterns
  // separated by ';'), ended by one more NUL.
  const wchar_t* lpstrFilter = nullptr;
  // In: the name offered (a bare name, offered in the user's download folder
  // or else the home folder; or a path whose folder is opened).
  // Out: the chosen path, NUL-terminated, within nMaxFile characters.
  wchar_t* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  const wchar_t* lpstrTitle = nullptr;  // null: the owner's title
  DWORD Flags = 0;
  const wchar_t* lpstrDefExt = nullptr;  // added to a name the user gave without one
};

// Runs the dialog modally on the main thread (a caller on another thread
// waits, serving messages sent to it). TRUE with the chosen path in
// lpstrFile; FALSE when the user cancels, and when the path does not fit
// lpstrFile (the buffer is then left as it was). An existing file is asked
// about only with OFN_OVERWRITEPROMPT.
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);

}  // namespace win32
