#include "core/download_file.h"

#include <fcntl.h>
#include <json/reader.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/logger.h"
#include "win32/code_page.h"

int CreateFreshFile(const std::wstring& path) {
  const std::string native = win32::NativePath(path);
  if (unlink(native.c_str()) != 0 && errno != ENOENT) return -1;
  return open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool IsJsonErrorRecord(std::string_view firstBlock, const std::wstring& tag) {
  const std::string_view text(firstBlock.data(), strnlen(firstBlock.data(), firstBlock.size()));
  Json::CharReaderBuilder builder;
  builder["allowTrailingCommas"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return false;
  WriteLog(tag, L"parse OK");
  if (!value.isNull() && !value.isObject()) return false;
  WriteLog(tag, L"isJson");
  return true;
}
