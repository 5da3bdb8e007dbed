// Profile ("ini") files: the per-user Set.ini is the user's to edit. Reads
// of a few keys, then a write, which reads and rewrites the whole file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    // The test run's own temporary folder when there is one.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/profile_fuzzer.XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/Set.ini";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  const std::wstring wide = win32::Utf8ToWideLossy(path);
  (void)win32::GetPrivateProfileStringW(L"Main", L"Language", L"def", 260, wide);
  (void)win32::GetPrivateProfileStringW(L"a", L"b", L"", 8, wide);
  (void)win32::GetPrivateProfileIntW(L"Main", L"Port", 7, wide);
  (void)win32::GetPrivateProfileIntW(L"a", L"b", -1, wide);
  (void)win32::WritePrivateProfileStringW(L"Main", L"Language", L"en", wide);
  (void)win32::WritePrivateProfileStringW(L"a", nullptr, nullptr, wide);
  unlink(path.c_str());
  return 0;
}
