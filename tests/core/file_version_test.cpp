#include "core/file_version.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/file_version.h"
#include "win32/module.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(CompareVersionTest, Table) {
  struct Case {
    const wchar_t* current;
    const wchar_t* candidate;
    int parts;
    int result;
  } cases[] = {
      {L"1.2.26.0", L"1.2.27.0", 4, 2},
      {L"1.2.26.0", L"1.2.26.0", 4, 0},  // the last components have no dot
      {L"1.2.26.0", L"1.2.26.0", 3, 1},
      {L"1.2.26.0", L"1.2.25.9", 4, 0},
      {L"2.0", L"10.0", 2, 2},  // numbers, not text, decide
      {L"01.0", L"1.0", 2, 0},  // texts differ, numbers equal
      {L"1.0", L"2.0", 0, 1},
      {L"1.0", L"2.0", -3, 1},
      {L"1.2", L"1.2.1", 4, 0},
      {L"1.2.1", L"1.3", 4, 2},
      {L"", L"1", 1, 2},
      {L"abc", L"", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.current, c.candidate, c.parts), c.result)
        << win32::WideToUtf8(c.current) << " vs " << win32::WideToUtf8(c.candidate) << " / " << c.parts;
  }
}

TEST(FileVersionTest, StampedFileReadsItsVersion) {
  TempDir dir;
  const auto block = win32::MakeVersionResource(1, 2, 26, 7);
  WriteFile(dir.File("patch.so"),
            "\x7f"
            "ELF...code..." +
                std::string(block.begin(), block.end()) + "tail");
  const std::wstring path = win32::Utf8ToWideLossy(dir.File("patch.so"));
  const win32::DWORD size = win32::GetFileVersionInfoSizeW(path);
  ASSERT_GT(size, 0u);
  std::wstring version;
  ASSERT_EQ(GetFileVersionString(path, version, size), 1);
  EXPECT_EQ(version, L"1.2.26.7");
}

TEST(FileVersionTest, FileWithoutVersionIsRefused) {
  TempDir dir;
  // The key alone, without the fixed information's signature, is no version.
  const std::string key = win32::WideToUtf16Le(L"VS_VERSION_INFO");
  WriteFile(dir.File("plain"), "data " + key + std::string(40, '\0'));
  const std::wstring path = win32::Utf8ToWideLossy(dir.File("plain"));
  EXPECT_EQ(win32::GetFileVersionInfoSizeW(path), 0u);
  std::wstring version = L"unchanged";
  EXPECT_EQ(GetFileVersionString(path, version, 52), 0);
  EXPECT_EQ(GetFileVersionString(L"/no/such/file", version, 52), 0);
  EXPECT_EQ(version, L"unchanged");
}

TEST(FileVersionTest, ClientExecutableCarriesTheProjectVersion) {
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(RIDOR_CLIENT_PATH));
  std::wstring version;
  GetExeVersion(version);
  win32::SetModuleFileNameForTesting(L"");
  EXPECT_EQ(version, win32::Utf8ToWideLossy(RIDOR_PROJECT_VERSION));
}

TEST(FileVersionTest, ExecutableVersionIsReadOnce) {
  TempDir dir;
  const auto first = win32::MakeVersionResource(3, 1, 4, 15);
  WriteFile(dir.File("exe"),
            "\x7f"
            "ELF" +
                std::string(first.begin(), first.end()));
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(dir.File("exe")));
  std::wstring version;
  GetExeVersion(version);
  EXPECT_EQ(version, L"3.1.4.15");
  // A file replaced under the running executable's name is not what runs.
  const auto second = win32::MakeVersionResource(9, 2, 6, 5);
  WriteFile(dir.File("exe"),
            "\x7f"
            "ELF" +
                std::string(second.begin(), second.end()));
  version.clear();
  GetExeVersion(version);
  win32::SetModuleFileNameForTesting(L"");
  EXPECT_EQ(version, L"3.1.4.15");
}

TEST(FileVersionTest, ExecutableWithoutVersionLeavesTheTextAlone) {
  TempDir dir;
  WriteFile(dir.File("exe"), "no version here");
  win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(dir.File("exe")));
  std::wstring version = L"unchanged";
  GetExeVersion(version);
  win32::SetModuleFileNameForTesting(L"");
  EXPECT_EQ(version, L"unchanged");
}

// A minimal 64-bit ELF file: `before` (a decoy), then a version section with
// `block`, then the section-name table and the section table (null, the
// version section, the name table).
std::string ElfWithVersionSection(const std::string& before, const std::string& block) {
  const std::string names = std::string("\0", 1) + win32::kVersionSectionName + '\0' + ".shstrtab" + '\0';
  std::string file(sizeof(Elf64_Ehdr), '\0');
  file += before;
  while (file.size() % 4 != 0) file += '\0';
  const std::size_t blockAt = file.size();
  file += block;
  const std::size_t namesAt = file.size();
  file += names;
  while (file.size() % 8 != 0) file += '\0';
  const std::size_t tableAt = file.size();
  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_PROGBITS;
  sections[1].sh_offset = blockAt;
  sections[1].sh_size = block.size();
  sections[2].sh_name = static_cast<Elf64_Word>(2 + std::strlen(win32::kVersionSectionName));
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = namesAt;
  sections[2].sh_size = names.size();
  file.append(reinterpret_cast<const char*>(sections), sizeof sections);
  Elf64_Ehdr header = {};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_shoff = tableAt;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;
  std::memcpy(file.data(), &header, sizeof header);
  return file;
}

std::string Block(unsigned a, unsigned b, unsigned c, unsigned d) {
  const auto block = win32::MakeVersionResource(a, b, c, d);
  return std::string(block.begin(), block.end());
}

std::wstring VersionOf(const std::wstring& path) {
  std::wstring version;
  const win32::DWORD size = win32::GetFileVersionInfoSizeW(path);
  if (size > 0) GetFileVersionString(path, version, size);
  return version;
}

TEST(FileVersionTest, ElfFileAnswersFromItsVersionSection) {
  TempDir dir;
  // The section table leads to the section's block; the decoy before it,
  // which a search of the whole file would meet first, is never looked at.
  WriteFile(dir.File("with-section"), ElfWithVersionSection(Block(9, 9, 9, 9), Block(4, 3, 2, 1)));
  EXPECT_EQ(VersionOf(win32::Utf8ToWideLossy(dir.File("with-section"))), L"4.3.2.1");
  // A version section without a block: the whole file is searched.
  WriteFile(dir.File("empty-section"), ElfWithVersionSection(Block(5, 0, 0, 1), "no block here"));
  EXPECT_EQ(VersionOf(win32::Utf8ToWideLossy(dir.File("empty-section"))), L"5.0.0.1");
  // A section table that points beyond the end of the file: the same.
  std::string cut = ElfWithVersionSection(Block(6, 0, 0, 2), Block(7, 0, 0, 3));
  cut.resize(cut.size() - 10);
  WriteFile(dir.File("cut"), cut);
  EXPECT_EQ(VersionOf(win32::Utf8ToWideLossy(dir.File("cut"))), L"6.0.0.2");
}

TEST(FileVersionTest, RunningProgramAnswersItsOwnVersionFromMemory) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  ASSERT_GT(n, 0);
  const std::wstring self = win32::Utf8ToWideLossy(std::string(buffer, static_cast<std::size_t>(n)));
  // This test program's file has no version; the block registered as its
  // own is what it answers, and only for its own path.
  EXPECT_EQ(VersionOf(self), L"");
  static const std::string own = Block(8, 1, 2, 3);
  win32::SetOwnVersionResource(reinterpret_cast<const unsigned char*>(own.data()), own.size());
  EXPECT_EQ(VersionOf(self), L"8.1.2.3");
  TempDir dir;
  WriteFile(dir.File("other"),
            "\x7f"
            "ELF" +
                Block(2, 2, 2, 2));
  EXPECT_EQ(VersionOf(win32::Utf8ToWideLossy(dir.File("other"))), L"2.2.2.2");
  win32::SetOwnVersionResource(nullptr, 0);
  EXPECT_EQ(VersionOf(self), L"");
}

}  // namespace
