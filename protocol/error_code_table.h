#pragma once
// Names of the error codes that the protected-input functions hand to pages:
// the input-protection library's codes and the argument error 12. One table
// per process, built at its first use and never changed afterwards.
#include <map>
#include <string>

using ErrorCodeTable = std::map<int, std::string>;

// Null until the first GetErrorCodeTable, and again after ReleaseErrorCodeTable.
extern ErrorCodeTable* g_pErrorCodeTable;

// The process's table, built with InitErrorCodeTable at the first call.
ErrorCodeTable* GetErrorCodeTable();
// Inserts every code and its name.
void InitErrorCodeTable(ErrorCodeTable& table);
// The name of `code`; the empty text for a code without a name.
std::string GetErrorCodeName(const ErrorCodeTable& table, int code);
// Shutdown: deletes the table; a later GetErrorCodeTable builds a new one.
void ReleaseErrorCodeTable();
