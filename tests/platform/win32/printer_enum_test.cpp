// The printer list and the default printer, from a print server of the
// test's own.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cups_server.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/last_error.h"
#include "win32/printer.h"

namespace {

using testing_support::CupsServer;

// Converts the server's UTF-8 names to the wide strings that EnumPrintersW and GetDefaultPrinterW
// fill in, so the two can be compared.
std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

// libcups may also browse the network for printers through the system bus:
// never the machine's.
class PrinterEnumTest : public testing::Test {
  // As a fixture member, this is set before each test body builds its CupsServer, and it holds for
  // that whole test.
  testing_support::ScopedEnv noBus_{"DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=" + testing_support::SandboxRoot() + "/no-system-bus"};
};

TEST_F(PrinterEnumTest, QueuesOfTheServerAreListedWithTheDefaultMarked) {
  CupsServer server;
  std::vector<win32::PRINTER_INFO_5> printers;
  ASSERT_TRUE(win32::EnumPrintersW(win32::PRINTER_ENUM_LOCAL | win32::PRINTER_ENUM_CONNECTIONS, printers))
      << server.ErrorLog();
  // Exactly one entry, the server's own queue, so nothing from another server slips into the list.
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].pPrinterName, Wide(server.QueueName()));
  EXPECT_EQ(printers[0].pPortName, Wide(server.DeviceUri()));
  // The mask tests only the default bit, whatever other attribute bits are set.
  EXPECT_EQ(printers[0].Attributes & win32::PRINTER_ATTRIBUTE_DEFAULT, win32::PRINTER_ATTRIBUTE_DEFAULT);
}

TEST_F(PrinterEnumTest, SavedInstancesAreNoPrintersOfTheirOwn) {
  CupsServer server;
  const std::string folder = std::string(std::getenv("HOME")) + "/.cups";
  std::filesystem::create_directories(folder);
  // Defines a saved instance "draft" of the queue; the list must still hold one entry.
  testing_support::WriteFile(folder + "/lpoptions", "Dest " + server.QueueName() + "/draft sides=one-sided\n");
  std::vector<win32::PRINTER_INFO_5> printers;
  const win32::BOOL ok = win32::EnumPrintersW(win32::PRINTER_ENUM_LOCAL, printers);
  // Removed before the asserts, so a failing assert cannot leave the file behind for later tests.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(ok);
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].pPrinterName, Wide(server.QueueName()));
}

TEST_F(PrinterEnumTest, UnreachableServerFailsWithAnEmptyList) {
  // Pre-filled, so the final check proves a failed call clears the vector.
  std::vector<win32::PRINTER_INFO_5> printers = {{L"stale", L"", 0}};
  {
    CupsServer server;
    server.Stop();
    // Pointed at the stopped server's socket, never at the machine's.
    const testing_support::ScopedEnv socket("CUPS_SERVER", server.SocketPath());
    // Makes libcups pick up the CUPS_SERVER value set just above.
    cupsSetServer(nullptr);
    EXPECT_FALSE(win32::EnumPrintersW(win32::PRINTER_ENUM_LOCAL, printers));
    EXPECT_EQ(win32::GetLastError(), win32::RPC_S_SERVER_UNAVAILABLE_);
    wchar_t name[64];
    win32::DWORD size = 64;
    EXPECT_FALSE(win32::GetDefaultPrinterW(name, &size));
  }
  // Runs again after the scoped variable is gone, so later code stops using the stopped server's
  // socket.
  cupsSetServer(nullptr);
  EXPECT_TRUE(printers.empty());
}

TEST_F(PrinterEnumTest, DefaultPrinterIsAskedForItsLengthThenItsName) {
  CupsServer server;
  const std::wstring expected = Wide(server.QueueName());
  win32::DWORD size = 0;
  // A null buffer asks for the length, counted with the terminator: a queue named "q" gives 2.
  EXPECT_FALSE(win32::GetDefaultPrinterW(nullptr, &size));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INSUFFICIENT_BUFFER_);
  ASSERT_EQ(size, expected.size() + 1);
  std::wstring name(size, L'?');
  // One unit short fails and reports the size that is needed.
  win32::DWORD small = size - 1;
  EXPECT_FALSE(win32::GetDefaultPrinterW(name.data(), &small));
  EXPECT_EQ(small, size);
  ASSERT_TRUE(win32::GetDefaultPrinterW(name.data(), &size));
  // c_str() stops at the written terminator; the buffer was filled with '?'.
  EXPECT_EQ(std::wstring(name.c_str()), expected);
  EXPECT_FALSE(win32::GetDefaultPrinterW(name.data(), nullptr));
}

}  // namespace
