/*
 * Keeps one map of error code to name per process, built on demand from the constant list below
 * and deleted at shutdown. GetErrorCodeTable and ReleaseErrorCodeTable take the same mutex, so one
 * thread at a time sets or clears the global pointer; lookups through the returned pointer run
 * without the lock.
 */
#include "protocol/error_code_table.h"

#include <mutex>
#include <utility>

ErrorCodeTable* g_pErrorCodeTable = nullptr;

namespace {

// Creation and release are rare; a lock keeps a second thread from building
// a second table.
std::mutex g_tableMutex;

// Each code appears once, so the map receives all 25 entries.
constexpr std::pair<int, const char*> kEntries[] = {
    {10, "ERROR_NO_IMPLEMENT"},
    {11, "ERROR_PACKAGE_INVALID"},
    {12, "ERROR_PARAMTER_INVALID"},
    {13, "ERROR_ISIGNEXECUTOR_NOT_EXIST"},
    {101, "ERROR_PK_REGEXP_FAIL"},
    {102, "ERROR_PK_BITS_TOO_BIG"},
    {103, "ERROR_PK_SM2_INVALID"},
    {104, "ERROR_PK_MODULUS_TO_BLOB_FAIL"},
    {105, "ERROR_PK_DER_DECODE_FAIL"},
    {106, "ERROR_PK_FROM_BLOB_FAIL"},
    {107, "ERROR_PK_HMAC_ERROR"},
    {201, "ERROR_GV_UNKNOWN_ALG"},
    {202, "ERROR_GV_PUBLICKEY_NOTREADY"},
    {203, "ERROR_GV_ANTIREPLAY_FACTOR_NOTREADY"},
    {204, "ERROR_GV_ENCRYPT_FAIL"},
    {205, "ERROR_GV_ANTIREPLAY_FACTOR_TOO_LONG"},
    {206, "ERROR_GV_CONTENT_TOO_LONG"},
    {207, "ERROR_GV_PLAINTEXT_CONVERT_TYPE_INVALID"},
    {301, "ERROR_CV_EMPTY"},
    {302, "ERROR_CV_TOO_SHORT"},
    {303, "ERROR_CV_NOT_ACCEPT"},
    {304, "ERROR_CV_SIMPLE_PASSWORD"},
    {305, "ERROR_CV_DICTIONARY_PASSWORD"},
    {306, "ERROR_CV_TYPE_NO_MATCH"},
    {310, "ERROR_CV_UNKNOWN"},
};

}  // namespace

ErrorCodeTable* GetErrorCodeTable() {
  std::lock_guard lock(g_tableMutex);
  if (g_pErrorCodeTable == nullptr) {
    g_pErrorCodeTable = new ErrorCodeTable;
    InitErrorCodeTable(*g_pErrorCodeTable);
  }
  return g_pErrorCodeTable;
}

void InitErrorCodeTable(ErrorCodeTable& table) {
  for (const auto& [code, name] : kEntries) table.emplace(code, name);
}

std::string GetErrorCodeName(const ErrorCodeTable& table, int code) {
  const auto found = table.find(code);
  // For example, code 12 gives "ERROR_PARAMTER_INVALID" and code 0 gives the empty text.
  return found != table.end() ? found->second : std::string();
}

void ReleaseErrorCodeTable() {
  std::lock_guard lock(g_tableMutex);
  // Deleting null does nothing, so a release before any build, or a second release, leaves the
  // pointer null.
  delete g_pErrorCodeTable;
  g_pErrorCodeTable = nullptr;
}
