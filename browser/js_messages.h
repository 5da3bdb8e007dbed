/*
 * Numbers the main window's custom messages as fixed offsets from WM_APP, and the operations
 * carried in WM_JS_ISIGN's wParam. The values are plain identifiers with gaps between them. A new
 * message needs an offset no constant here already uses, because the receiver tells messages apart
 * only by their number.
 */
#pragma once
// The custom messages of the main window (WM_APP + n). The browser host,
// the workers and the small windows post or send them; the main window is
// their one receiver except where a comment names another window.
#include "win32/message_codes.h"

// WM_APP (0x8000) starts the range Windows leaves for an application's private messages, so these
// codes cannot clash with system ones. Being inline constexpr, each constant has one definition in
// every including file and can serve as a case label.
inline constexpr win32::UINT WM_JS_SETURL = win32::WM_APP + 1;
// Offsets 2 to 5 are unused here.
inline constexpr win32::UINT WM_JS_CHECKUPDATE = win32::WM_APP + 6;
inline constexpr win32::UINT WM_JS_DOWNLOADCOMPLETE = win32::WM_APP + 7;
inline constexpr win32::UINT WM_JS_CLOSE = win32::WM_APP + 8;
inline constexpr win32::UINT WM_JS_MINIMIZE = win32::WM_APP + 9;
inline constexpr win32::UINT WM_JS_UPDATE = win32::WM_APP + 10;
inline constexpr win32::UINT WM_JS_SHOWMAINPAGE = win32::WM_APP + 11;
inline constexpr win32::UINT WM_JS_MAXORRESTORE = win32::WM_APP + 12;
inline constexpr win32::UINT WM_JS_REPAIRTOOL = win32::WM_APP + 13;
inline constexpr win32::UINT WM_JS_OPENIEURL = win32::WM_APP + 14;
inline constexpr win32::UINT WM_JS_PDFPRINTED = win32::WM_APP + 15;
inline constexpr win32::UINT WM_JS_CLEARCACHEBEFOREEXIT = win32::WM_APP + 16;
inline constexpr win32::UINT WM_JS_RELOADIGNORECACHE = win32::WM_APP + 17;
inline constexpr win32::UINT WM_JS_PRINTRESULT = win32::WM_APP + 18;
inline constexpr win32::UINT WM_JS_PREVIEWLOADED = win32::WM_APP + 19;  // to the print preview window
inline constexpr win32::UINT WM_JS_ABOUT = win32::WM_APP + 20;
inline constexpr win32::UINT WM_JS_CLEARANDEXIT = win32::WM_APP + 21;
inline constexpr win32::UINT WM_JS_FRESH = win32::WM_APP + 22;
inline constexpr win32::UINT WM_JS_VERIFYFAILED = win32::WM_APP + 23;
inline constexpr win32::UINT WM_JS_DOWNLOADPROGRESS = win32::WM_APP + 24;
// Offset 25 is unused here.
inline constexpr win32::UINT WM_JS_LOADEND = win32::WM_APP + 26;
// Offset 27 is unused here.
inline constexpr win32::UINT WM_JS_TOPMOST = win32::WM_APP + 28;
inline constexpr win32::UINT WM_JS_QUEUEMSG = win32::WM_APP + 29;
inline constexpr win32::UINT WM_JS_OPENUKEYMGR = win32::WM_APP + 30;
inline constexpr win32::UINT WM_JS_SETWEBVERSION = win32::WM_APP + 31;
inline constexpr win32::UINT WM_JS_SHOWWEBVERSION = win32::WM_APP + 32;  // to the About window
inline constexpr win32::UINT WM_JS_CHANGELANGUAGE = win32::WM_APP + 33;
// Offset 34 is unused here.
inline constexpr win32::UINT WM_JS_OPENNEWWINDOW = win32::WM_APP + 35;
inline constexpr win32::UINT WM_JS_NOP = win32::WM_APP + 36;
inline constexpr win32::UINT WM_JS_PRINTNOVIEW = win32::WM_APP + 37;
inline constexpr win32::UINT WM_JS_PRINTPWD = win32::WM_APP + 38;
inline constexpr win32::UINT WM_JS_PRINTFILE = win32::WM_APP + 39;
inline constexpr win32::UINT WM_JS_ISIGN = win32::WM_APP + 40;
inline constexpr win32::UINT WM_JS_PRINTPREVIEW = win32::WM_APP + 41;
inline constexpr win32::UINT WM_JS_WINDOWCLOSED = win32::WM_APP + 42;
inline constexpr win32::UINT WM_JS_GETLOCALADAPTERINFO = win32::WM_APP + 43;
inline constexpr win32::UINT WM_JS_OPENNEWWINDOWTAB = win32::WM_APP + 44;
inline constexpr win32::UINT WM_JS_PRINTFILEWITHPOST = win32::WM_APP + 45;
inline constexpr win32::UINT WM_JS_GETUKEYSTATUS = win32::WM_APP + 46;
inline constexpr win32::UINT WM_JS_DOWNLOADFINISH = win32::WM_APP + 47;
inline constexpr win32::UINT WM_JS_GETPCIMGSTATUS = win32::WM_APP + 48;
// Offsets 49 to 51 are unused here.
inline constexpr win32::UINT WM_JS_PUSHMSG = win32::WM_APP + 52;
// Offset 53 is unused here.
inline constexpr win32::UINT WM_JS_TESTDMP = win32::WM_APP + 54;
inline constexpr win32::UINT WM_JS_ZOOMBROWSER = win32::WM_APP + 55;
inline constexpr win32::UINT WM_JS_GETLOCALDRIVERVERSION = win32::WM_APP + 56;
inline constexpr win32::UINT WM_JS_GETUKEYCONNECTCSPNAME = win32::WM_APP + 57;
inline constexpr win32::UINT WM_JS_GETUKEYCONNECTCN = win32::WM_APP + 58;
inline constexpr win32::UINT WM_JS_PRINTTEMPLATE = win32::WM_APP + 59;
inline constexpr win32::UINT WM_JS_JSONCALLBACK = win32::WM_APP + 60;
// Offsets 61 and 62 are unused here.
inline constexpr win32::UINT WM_JS_CALLKEYBOARDSHORTCUTSKEY = win32::WM_APP + 63;
inline constexpr win32::UINT WM_JS_ANTIPRINTSCREEN = win32::WM_APP + 64;
// Offset 65 is the highest in use; the private range reaches 0xBFFF, so later messages have ample
// room.
inline constexpr win32::UINT WM_JS_OPENSYSTEMBROWSER = win32::WM_APP + 65;

// The signing operations of WM_JS_ISIGN (its wParam).
enum ISignOperation : int {
  // Operations are numbered from 1, so a wParam of 0 names none; as an unscoped enum, a value
  // converts to the integer wParam implicitly.
  ISIGN_OP_GET_CERT_LIST = 1,
  ISIGN_OP_SELECT_CERT = 2,
  ISIGN_OP_GET_SIGN_CERT_INFO = 3,
  ISIGN_OP_GET_SIGN_CERT = 4,
  ISIGN_OP_SIGN = 5,
  ISIGN_OP_CREATE_X509_REQ_DATA = 6,
  // Seven operations in all; a wParam above 7 matches none of them.
  ISIGN_OP_IMPORT_CERT_DATA = 7,
};
