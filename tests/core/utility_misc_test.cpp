// The printer settings and the PIN-cache clearing helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/csp_pin_cache.h"
#include "core/utility.h"
#include "support/sandbox.h"
#include "win32/crypt_provider.h"

namespace {

TEST(PrinterDeviceTest, UnknownPrinterLeavesTheOutputsAlone) {
  // A print server that does not exist: no test reaches the machine's own.
  setenv("CUPS_SERVER", (testing_support::SandboxRoot() + "/no-cups.sock").c_str(), 1);
  win32::HGLOBAL mode = reinterpret_cast<win32::HGLOBAL>(0x1);
  win32::HGLOBAL names = reinterpret_cast<win32::HGLOBAL>(0x2);
  EXPECT_EQ(CUtility::GetPrinterDevice(L"NoSuchPrinter", &mode, &names), 0);
  EXPECT_EQ(mode, reinterpret_cast<win32::HGLOBAL>(0x1));
  EXPECT_EQ(names, reinterpret_cast<win32::HGLOBAL>(0x2));
  EXPECT_EQ(CUtility::GetPrinterDevice(L"NoSuchPrinter", nullptr, &names), 0);
  EXPECT_EQ(CUtility::GetPrinterDevice(L"NoSuchPrinter", &mode, nullptr), 0);
}

TEST(CspPinCacheTest, UnknownProviderFailsWithTheCodeInHex) {
  char text[128];
  EXPECT_EQ(ClearCspPinCache("No Such CSP", text, sizeof text), 0);
  EXPECT_STREQ(text, "CryptSetProvParam false,error code :0x80090019");
}

TEST(CspPinCacheTest, ErrorTextIsCutToTheCallersBuffer) {
  char text[16];
  std::memset(text, 'x', sizeof text);
  char guard[8];
  std::memset(guard, 'g', sizeof guard);
  EXPECT_EQ(ClearCspPinCache("No Such CSP", text, 10), 0);
  EXPECT_STREQ(text, "CryptSetP");
  EXPECT_EQ(text[10], 'x');
  EXPECT_EQ(ClearCspPinCache("No Such CSP", nullptr, 0), 0);
}

TEST(CspPinCacheTest, RegisteredProviderForgetsItsPin) {
  static int calls = 0;
  static bool succeed = true;
  win32::RegisterCryptProvider("Token CSP", [] {
    ++calls;
    return succeed;
  });
  char text[128] = {};
  EXPECT_EQ(ClearCspPinCache("Token CSP", text, sizeof text), 1);
  EXPECT_EQ(calls, 1);
  succeed = false;
  EXPECT_EQ(ClearCspPinCache("Token CSP", text, sizeof text), 0);
  EXPECT_STREQ(text, "CryptSetProvParam false,error code :0x80090020");
  win32::UnregisterCryptProvider("Token CSP");
}

}  // namespace
