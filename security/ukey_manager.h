#pragma once
// A USB-key vendor's management tool, asked for by a page with the key type.
#include <string>

class CUkeyTable;

// The type, upper-cased, names the table's "REG_PATH_", "EXE_NAME_" and
// "PARAM_" entries; with an uninstall key and a tool name the tool starts
// from the uninstaller's folder (RunUkeyVendorTool), the parameter as its one
// argument. False when the table names no tool for the type.
bool OpenUkeyManager(CUkeyTable& table, const std::wstring& type);
