#pragma once
// The outcome of a print or save job, posted to the main window as the wParam
// of WM_JS_PRINTRESULT, with the language keys of the text the main window
// shows for it and of the box's title.
#include <array>
#include <string_view>

enum PrintResult : int {
  PRINT_RESULT_SAVE_SUCCESS = 1,
  PRINT_RESULT_UNABLE_SELECT_PRINTER = 2,
  PRINT_RESULT_GET_PRINTER_INFO_FAILED = 3,
  PRINT_RESULT_PRINTER_INIT_FAILED = 4,
  PRINT_RESULT_PRINT_PAGE_FAILED = 5,
  PRINT_RESULT_PRINT_COMPLETE = 6,
  PRINT_RESULT_DOWNFILE_FAIL = 7,
  PRINT_RESULT_FILE_NOT_READY = 8,
  // Ours: the PDF could not be copied to the file the user chose; the save
  // reports no success then.
  PRINT_RESULT_SAVE_FAILED = 9,
};

struct PrintResultText {
  PrintResult code;
  std::wstring_view textKey;
  std::wstring_view titleKey;
};

inline constexpr std::array kPrintResultTexts = {
    PrintResultText{PRINT_RESULT_SAVE_SUCCESS, L"IDL_MSG_SAVE_SUCCESS", L"IDL_MSG_TITLE_PROMPT"},
    PrintResultText{PRINT_RESULT_UNABLE_SELECT_PRINTER, L"IDL_MSG_UNABLE_SELECT_PRINTER", L"IDL_MSG_TITLE_ERROR"},
    PrintResultText{PRINT_RESULT_GET_PRINTER_INFO_FAILED, L"IDL_MSG_GET_PRINTER_INFO_FAILED", L"IDL_MSG_TITLE_ERROR"},
    PrintResultText{PRINT_RESULT_PRINTER_INIT_FAILED, L"IDL_MSG_PRINTER_INIT_FAILED", L"IDL_MSG_TITLE_ERROR"},
    PrintResultText{PRINT_RESULT_PRINT_PAGE_FAILED, L"IDL_MSG_PRINT_PAGE_FAILED", L"IDL_MSG_TITLE_ERROR"},
    PrintResultText{PRINT_RESULT_PRINT_COMPLETE, L"IDL_MSG_PRINT_COMPLETE", L"IDL_MSG_TITLE_PROMPT"},
    PrintResultText{PRINT_RESULT_DOWNFILE_FAIL, L"IDL_MSG_PRINT_DOWNFILE_FAIL", L"IDL_MSG_TITLE_PROMPT"},
    PrintResultText{PRINT_RESULT_FILE_NOT_READY, L"IDL_MSG_PRINT_FILE_NOT_READY", L"IDL_MSG_TITLE_PROMPT"},
    PrintResultText{PRINT_RESULT_SAVE_FAILED, L"IDL_MSG_SAVE_FAILED", L"IDL_MSG_TITLE_ERROR"},
};

consteval bool PrintResultTextsInOrder() {
  for (std::size_t i = 0; i < kPrintResultTexts.size(); ++i) {
    if (kPrintResultTexts[i].code != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(PrintResultTextsInOrder(), "one row per result code, in code order");

// The row of a code; null for a code that is none.
constexpr const PrintResultText* PrintResultTextOf(int code) {
  return code >= 1 && code <= static_cast<int>(kPrintResultTexts.size()) ? &kPrintResultTexts[code - 1] : nullptr;
}
