#pragma once
// Menus: loaded from "MENU" resources, changed in place and tracked as GTK
// popup menus.
//
// A menu resource is UTF-8 text (a UTF-16LE file with byte-order mark is read
// too) in the resource-script syntax of menus:
//
//   TRAY_MENU MENU              // optional header line
//   BEGIN
//     POPUP "TRAY_MENU"
//     BEGIN
//       MENUITEM "&Show Main Window", 32780
//       MENUITEM SEPARATOR
//       POPUP "Language"
//       BEGIN
//         MENUITEM "English", 32787, CHECKED
//       END
//       MENUITEM "Exit", 32779, GRAYED
//     END
//   END
//
// BEGIN/END may be written { and }; identifiers are numbers; item options are
// CHECKED, GRAYED and INACTIVE; "" inside a text is a quote, \t starts the
// accelerator text; // starts a comment.
#include <string>
#include <string_view>

#include "win32/resource.h"
#include "win32/window_handles.h"

namespace win32 {

struct HMENU__;
using HMENU = HMENU__*;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// The "MENU" resource `id`; null when it is missing or not a valid menu.
HMENU LoadMenuW(const ResourceId& id);
// The same from the text itself.
HMENU LoadMenuFromText(std::string_view text);
// Frees a loaded menu with its popups; the handles of its popups die with it.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

int GetMenuItemCount(HMENU menu);  // -1 for an invalid handle
// The popup at `position`, null when that item is no popup.
HMENU GetSubMenu(HMENU menu, int position);
// The command of the item at `position`: 0 for a separator, (UINT)-1 for a
// popup or a position out of range.
UINT GetMenuItemID(HMENU menu, int position);
// MF_CHECKED/MF_GRAYED/MF_DISABLED/MF_SEPARATOR/MF_POPUP bits of an item;
// (UINT)-1 when there is no such item. MF_BYCOMMAND searches the popups too.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
std::wstring GetMenuStringW(HMENU menu, UINT item, UINT flags);
// Sets or clears the check mark; answers the previous MF_CHECKED state, or
// (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// Replaces an item: MF_STRING with `newItem` as command and `text`,
// MF_SEPARATOR, or MF_POPUP with `newItem` a loaded menu, which the item then
// owns. MF_CHECKED/MF_GRAYED/MF_DISABLED set its state.
BOOL ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, std::wstring_view text);

// Shows the menu at screen point (x, y) and runs a nested main loop until the
// user chooses an item or dismisses the menu; messages keep being delivered
// meanwhile. With TPM_RETURNCMD answers the chosen command (0: none);
// otherwise posts WM_COMMAND with it to `owner` and answers TRUE_. 0 when the
// menu or owner is invalid or the pointer grab is refused. Runs on the main
// thread.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored = nullptr);

// A menu text with Windows' marks (UTF-8) as a GTK mnemonic label: "&File" ->
// "_File", "&&" -> "&", "_" -> "__"; the accelerator text after a tab is cut.
std::string MnemonicLabel(std::string_view text);

}  // namespace win32
