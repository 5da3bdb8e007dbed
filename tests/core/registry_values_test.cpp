// Registry reads from the HKLM store file that the test sandbox names.
#include "core/registry_values.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"
#include "win32/registry.h"

using testing_support::WriteFile;

namespace {

class RegistryValuesTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(win32::RegistryStorePath(),
              "; HKLM\n"
              "[SOFTWARE\\TORV\\Ridor]\n"
              "PackageVersion = 1.2.26.0\n"
              "DisableKeyboard=true\n"
              "Capitalised=True\n"
              "Empty=\n"
              "TooLongForFifteen=0123456789abcdef\n"
              "[software\\Other]\n"
              "PackageVersion=\n"
              "Path=C:\\Program Files\\Vendor\\uninst.exe\n");
  }
  void TearDown() override { std::remove(win32::RegistryStorePath().c_str()); }
};

TEST_F(RegistryValuesTest, PackageVersion) {
  std::wstring out = L"before";
  EXPECT_EQ(GetRegPackageVersion(out, kProgramRegistryKey), 0);
  EXPECT_EQ(out, L"1.2.26.0");
  out = L"before";
  EXPECT_EQ(GetRegPackageVersion(out, L"SOFTWARE\\Other"), -1);  // empty value
  EXPECT_EQ(out, L"before");
  EXPECT_EQ(GetRegPackageVersion(out, L"SOFTWARE\\Missing"), -1);
  EXPECT_EQ(out, L"before");
}

TEST_F(RegistryValuesTest, ValueTrueIsExactAndAlwaysTheProgramsKey) {
  EXPECT_TRUE(IsRegValueTrue(L"ignored", L"DisableKeyboard"));
  EXPECT_TRUE(IsRegValueTrue(L"", L"disablekeyboard"));  // names match without case
  EXPECT_FALSE(IsRegValueTrue(L"", L"Capitalised"));
  EXPECT_FALSE(IsRegValueTrue(L"", L"Missing"));
  EXPECT_FALSE(IsRegValueTrue(L"SOFTWARE\\Other", L"Path"));
}

TEST_F(RegistryValuesTest, ReadStringAndSizeLimits) {
  std::wstring out;
  EXPECT_TRUE(ReadRegString(L"SOFTWARE\\OTHER", L"path", out));
  EXPECT_EQ(out, L"C:\\Program Files\\Vendor\\uninst.exe");
  EXPECT_TRUE(ReadRegString(kProgramRegistryKey, L"TooLongForFifteen", out));
  std::wstring small;
  EXPECT_EQ(win32::RegQueryHklmString(kProgramRegistryKey, L"TooLongForFifteen", 16, small), win32::ERROR_MORE_DATA_);
  EXPECT_FALSE(ReadRegString(L"SOFTWARE\\Missing", L"Path", out));
  EXPECT_TRUE(win32::RegHklmKeyExists(L"software\\torv\\ridor"));
  EXPECT_FALSE(win32::RegHklmKeyExists(L"software\\torv"));
}

TEST(RegistryStoreTest, MissingStoreReadsNothing) {
  std::remove(win32::RegistryStorePath().c_str());
  std::wstring out = L"x";
  EXPECT_EQ(GetRegPackageVersion(out, kProgramRegistryKey), -1);
  EXPECT_FALSE(ReadRegString(kProgramRegistryKey, L"PackageVersion", out));
  EXPECT_EQ(out, L"x");
}

}  // namespace
