/*
 * Creates download files afresh and judges whether a download's first block is a JSON error
 * record.
 */
#include "core/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/json_text.h"
#include "core/logger.h"
#include "win32/code_page.h"

int CreateFreshFile(const std::wstring& path) {
  const std::string native = win32::NativePath(path);
  // ENOENT just means there is nothing to remove; O_EXCL then fails if the name reappears before
  // open.
  if (unlink(native.c_str()) != 0 && errno != ENOENT) return -1;
  return open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool IsJsonErrorRecord(std::string_view firstBlock, const std::wstring& tag) {
  // Only bytes before the first NUL are parsed; text that does not parse, or parses to an array,
  // number or string, counts as the file.
  const std::string_view text(firstBlock.data(), strnlen(firstBlock.data(), firstBlock.size()));
  const std::optional<Json::Value> value = ParseJsonText(text, TrailingCommas::kRefused);
  if (!value) return false;
  WriteLog(tag, L"parse OK");
  if (!value->isNull() && !value->isObject()) return false;
  WriteLog(tag, L"isJson");
  return true;
}
