// CUtility::GetPrinterDevice against a print server of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/utility.h"
#include "support/cups_server.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "win32/printer.h"

namespace {

using testing_support::CupsServer;

// Widens each byte to one wchar_t, which keeps ASCII names as they are.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The DEVMODEW values a queue's defaults should turn into.
struct Expected {
  short paperSize;
  short orientation;
  short copies;
  short color;
  short duplex;
};

struct Case {
  const char* name;
  CupsServer::Queue queue;
  Expected expected;
};

// Lets gtest print a case by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PrinterDeviceTest : public testing::TestWithParam<Case> {};

TEST_P(PrinterDeviceTest, DefaultsOfTheQueueReachDevModeAndDevNames) {
  const Case& c = GetParam();
  // Each case starts its own server holding just this one queue.
  CupsServer server(c.queue);
  win32::HGLOBAL mode = nullptr;
  win32::HGLOBAL names = nullptr;
  // The server's error log is printed when the call fails.
  ASSERT_EQ(CUtility::GetPrinterDevice(Wide(server.QueueName()), &mode, &names), 1) << server.ErrorLog();
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(names, nullptr);

  ASSERT_GE(win32::GlobalSize(mode), sizeof(win32::DEVMODEW));
  const auto* devMode = static_cast<const win32::DEVMODEW*>(win32::GlobalLock(mode));
  EXPECT_EQ(std::wstring(devMode->dmDeviceName), Wide(server.QueueName()));
  EXPECT_EQ(devMode->dmSize, sizeof(win32::DEVMODEW));
  const win32::DWORD fields =
      win32::DM_ORIENTATION | win32::DM_PAPERSIZE | win32::DM_COPIES | win32::DM_COLOR | win32::DM_DUPLEX;
  EXPECT_EQ(devMode->dmFields & fields, fields);
  EXPECT_EQ(devMode->dmPaperSize, c.expected.paperSize);
  EXPECT_EQ(devMode->dmOrientation, c.expected.orientation);
  EXPECT_EQ(devMode->dmCopies, c.expected.copies);
  EXPECT_EQ(devMode->dmColor, c.expected.color);
  EXPECT_EQ(devMode->dmDuplex, c.expected.duplex);
  win32::GlobalUnlock(mode);

  const auto* devNames = static_cast<const win32::DEVNAMES*>(win32::GlobalLock(names));
  // DEVNAMES offsets count wchar_t units from the start of the block, so the block is indexed as
  // wide text.
  const auto* text = reinterpret_cast<const wchar_t*>(devNames);
  EXPECT_EQ(std::wstring(text + devNames->wDriverOffset), Wide(c.queue.makeAndModel));
  EXPECT_EQ(std::wstring(text + devNames->wDeviceOffset), Wide(server.QueueName()));
  EXPECT_EQ(std::wstring(text + devNames->wOutputOffset), Wide(server.DeviceUri()));
  EXPECT_EQ(devNames->wDefault, 0);
  // The last name ends inside the block.
  const std::size_t end = devNames->wOutputOffset + server.DeviceUri().size() + 1;
  EXPECT_LE(end * sizeof(wchar_t), win32::GlobalSize(names));
  win32::GlobalUnlock(names);

  win32::GlobalFree(mode);
  win32::GlobalFree(names);
}

// The third case sets only duplex. The rest come from the Queue member defaults, which the first
// case's expected values show as A4, colour and portrait.
INSTANTIATE_TEST_SUITE_P(
    Queues, PrinterDeviceTest,
    testing::Values(Case{"A4ColourLongEdge",
                         {.pageSize = "A4", .color = true, .duplex = "DuplexNoTumble", .landscape = false, .copies = 1},
                         {win32::DMPAPER_A4, win32::DMORIENT_PORTRAIT, 1, win32::DMCOLOR_COLOR, win32::DMDUP_VERTICAL}},
                    Case{"LetterGreyShortEdgeLandscape",
                         {.name = "Office_2",
                          .makeAndModel = "Other Test PDF",
                          .pageSize = "Letter",
                          .color = false,
                          .duplex = "DuplexTumble",
                          .landscape = true,
                          .copies = 3},
                         {win32::DMPAPER_LETTER, win32::DMORIENT_LANDSCAPE, 3, win32::DMCOLOR_MONOCHROME,
                          win32::DMDUP_HORIZONTAL}},
                    Case{"OneSided",
                         {.duplex = "None"},
                         {win32::DMPAPER_A4, win32::DMORIENT_PORTRAIT, 1, win32::DMCOLOR_COLOR, win32::DMDUP_SIMPLEX}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PrinterDeviceChoicesTest, UsersSavedChoicesComeBeforeThePrintersDefaults) {
  CupsServer server;  // A4, two-sided long edge, colour, portrait
  const std::string folder = std::string(std::getenv("HOME")) + "/.cups";
  std::filesystem::create_directories(folder);
  // A per-user lpoptions file under HOME sets the opposite of every default the server's queue
  // has.
  testing_support::WriteFile(folder + "/lpoptions", "Dest " + server.QueueName() +
                                                        " media=na_letter_8.5x11in sides=two-sided-short-edge"
                                                        " print-color-mode=monochrome orientation-requested=4\n");
  win32::HGLOBAL mode = nullptr;
  win32::HGLOBAL names = nullptr;
  const win32::BOOL ok = CUtility::GetPrinterDevice(Wide(server.QueueName()), &mode, &names);
  // Removed before asserting, so a failing check cannot leave the file for later tests.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(ok, 1);
  const auto* devMode = static_cast<const win32::DEVMODEW*>(win32::GlobalLock(mode));
  EXPECT_EQ(devMode->dmPaperSize, win32::DMPAPER_LETTER);
  EXPECT_EQ(devMode->dmDuplex, win32::DMDUP_HORIZONTAL);
  EXPECT_EQ(devMode->dmColor, win32::DMCOLOR_MONOCHROME);
  EXPECT_EQ(devMode->dmOrientation, win32::DMORIENT_LANDSCAPE);
  win32::GlobalUnlock(mode);
  win32::GlobalFree(mode);
  win32::GlobalFree(names);
}

TEST(PrinterDeviceUnknownTest, UnknownPrinterFailsAndHandsNothingOut) {
  CupsServer server;
  // libcups looks an unknown name up by DNS-SD too; not on this machine's bus.
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS",
                                         "unix:path=" + testing_support::SandboxRoot() + "/no-system-bus");
  // An unknown name, an empty name and one containing a slash.
  for (const wchar_t* name : {L"NoSuchPrinter", L"", L"RidorPdf/extra"}) {
    // Non-null markers show that a failed call leaves both output handles untouched.
    win32::HGLOBAL mode = reinterpret_cast<win32::HGLOBAL>(0x1);
    win32::HGLOBAL names = reinterpret_cast<win32::HGLOBAL>(0x2);
    EXPECT_EQ(CUtility::GetPrinterDevice(name, &mode, &names), 0) << name;
    EXPECT_EQ(mode, reinterpret_cast<win32::HGLOBAL>(0x1)) << name;
    EXPECT_EQ(names, reinterpret_cast<win32::HGLOBAL>(0x2)) << name;
  }
}

}  // namespace
