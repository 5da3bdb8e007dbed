/*
 * Offers the printers on local ports and hands each print to CEnvelopePrinter, which posts its
 * result to resultWindow.
 */
#include "printing/dui_print_pwd.h"

#include "printing/printer_ports.h"

CDUIPrintPwd::CDUIPrintPwd(win32::HWND resultWindow)
    : CPrintChoiceWindow(ReadLocalPortPrinters(), L"%[IDL_PRINT_TITLE_ENVELOPE]"), m_printer(resultWindow) {}

CDUIPrintPwd::~CDUIPrintPwd() = default;

void CDUIPrintPwd::StartPrint(const std::wstring& printer, int copies) { m_printer.Print(printer, copies); }
