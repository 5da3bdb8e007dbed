// The preview window's choices as PDF settings, and the printers it offers
// from a print server of the test's own.
#include "printing/print_preview_settings.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/language_table.h"
#include "dui/paint_manager_ui.h"
#include "dui/ui_text.h"
#include "support/cups_server.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using testing_support::CupsServer;

// The combo's items read in the client's language, through its table.
class PrintPreviewSettingsTest : public testing::Test {
 protected:
  // Points the global language table at this fixture's own table, so every lookup in a test reads
  // the language the test sets.
  void SetUp() override {
    g_pLanguageTable = &languages_;
    SetLanguage(CLanguageTable::SimplifiedChinese);
  }
  // languages_ is destroyed with the fixture, so the global pointer is cleared here rather than
  // left pointing at it.
  void TearDown() override {
    SetLanguage(CLanguageTable::SimplifiedChinese);
    g_pLanguageTable = nullptr;
  }
  // Sets the table and the paint manager's static value to the same number, keeping the two in
  // step; cases below switch between 0, 1 and 2.
  void SetLanguage(int language) {
    languages_.SetLanguage(language);
    dui::CPaintManagerUI::m_nMultiLanguage = language;
  }

  CLanguageTable languages_;
};

// Feeds each paper's shown text to the paper combo and checks that the size comes from the same
// table entry, then pins two entries: A4's 210 mm width is 210000 micrometres, and entry 6 is
// 279000 high.
TEST_F(PrintPreviewSettingsTest, EachPaperOfTheComboSetsItsSize) {
  for (const PreviewPaper& paper : kPreviewPapers) {
    CefPdfPrintSettings settings;
    EXPECT_TRUE(ApplyPreviewChoice(kPaperCombo, dui::ShownText(paper.item, 0), settings));
    EXPECT_EQ(settings.page_width, paper.width);
    EXPECT_EQ(settings.page_height, paper.height);
  }
  EXPECT_EQ(kPreviewPapers[4].item, L"A4");
  EXPECT_EQ(kPreviewPapers[4].width, 210000);
  EXPECT_EQ(kPreviewPapers[6].height, 279000);
}

// start holds odd values (1, 2, landscape, minimum margins) so each case shows which single field
// its choice touched and that the others stayed.
TEST_F(PrintPreviewSettingsTest, ChoicesChangeOnlyTheirOwnSetting) {
  CefPdfPrintSettings start;
  start.page_width = 1;
  start.page_height = 2;
  start.margin_type = PDF_PRINT_MARGIN_MINIMUM;
  start.landscape = 1;
  // A text the current language doesn't know behaves by combo: on layout it means upright
  // (landscape 0), on paper and margins it leaves the setting as it was. The printer combo changes
  // nothing and returns false.
  const struct {
    int language;
    const wchar_t* combo;
    const wchar_t* text;
    bool newPdf;
    int width, height, landscape;
    cef_pdf_print_margin_type_t margin;
  } cases[] = {
      {0, kLayoutCombo, L"纵向", true, 1, 2, 0, PDF_PRINT_MARGIN_MINIMUM},
      {0, kLayoutCombo, L"横向", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},
      {0, kLayoutCombo, L"anything", true, 1, 2, 0, PDF_PRINT_MARGIN_MINIMUM},
      {0, kPaperCombo, L"A3", true, 297000, 420000, 1, PDF_PRINT_MARGIN_MINIMUM},
      {0, kPaperCombo, L"B5", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},  // not in the table
      {0, kMarginsCombo, L"默认", true, 1, 2, 1, PDF_PRINT_MARGIN_DEFAULT},
      {0, kMarginsCombo, L"无", true, 1, 2, 1, PDF_PRINT_MARGIN_NONE},
      {0, kMarginsCombo, L"wide", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},
      {0, kPrinterCombo, L"A3", false, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},  // a printer makes no new PDF
      // The same choices as the other languages show them.
      {1, kLayoutCombo, L"橫向", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},
      {1, kPaperCombo, L"信紙", true, 216000, 279000, 1, PDF_PRINT_MARGIN_MINIMUM},
      {1, kMarginsCombo, L"無", true, 1, 2, 1, PDF_PRINT_MARGIN_NONE},
      {1, kLayoutCombo, L"横向", true, 1, 2, 0, PDF_PRINT_MARGIN_MINIMUM},  // the simplified text is none there
      {2, kLayoutCombo, L"Landscape", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},
      {2, kLayoutCombo, L"Portrait", true, 1, 2, 0, PDF_PRINT_MARGIN_MINIMUM},
      {2, kPaperCombo, L"Legal", true, 216000, 356000, 1, PDF_PRINT_MARGIN_MINIMUM},
      {2, kPaperCombo, L"Tabloid", true, 279000, 432000, 1, PDF_PRINT_MARGIN_MINIMUM},
      {2, kPaperCombo, L"A4", true, 210000, 297000, 1, PDF_PRINT_MARGIN_MINIMUM},
      {2, kMarginsCombo, L"Default", true, 1, 2, 1, PDF_PRINT_MARGIN_DEFAULT},
      {2, kMarginsCombo, L"默认", true, 1, 2, 1, PDF_PRINT_MARGIN_MINIMUM},
  };
  // Each case sets its language first, since a text is matched only in the language in force: the
  // simplified landscape text under language 1 gives upright.
  for (const auto& c : cases) {
    SetLanguage(c.language);
    CefPdfPrintSettings settings = start;
    EXPECT_EQ(ApplyPreviewChoice(c.combo, c.text, settings), c.newPdf) << c.combo << " " << c.text;
    EXPECT_EQ(settings.page_width, c.width) << c.text;
    EXPECT_EQ(settings.page_height, c.height) << c.text;
    EXPECT_EQ(settings.landscape, c.landscape) << c.text;
    EXPECT_EQ(settings.margin_type, c.margin) << c.text;
  }
}

// Turning the header and footer on also turns backgrounds on and takes the page address, with the
// title left empty; turning them off clears both flags.
TEST_F(PrintPreviewSettingsTest, HeaderAndFooterBringBackgroundsAndThePageAddress) {
  CefPdfPrintSettings settings;
  ApplyHeaderFooter(true, L"https://bank.example/statement", settings);
  EXPECT_EQ(settings.header_footer_enabled, 1);
  EXPECT_EQ(settings.backgrounds_enabled, 1);
  EXPECT_EQ(settings.header_footer_url.ToWString(), L"https://bank.example/statement");
  EXPECT_TRUE(settings.header_footer_title.empty());
  ApplyHeaderFooter(false, L"https://other.example/", settings);
  EXPECT_EQ(settings.header_footer_enabled, 0);
  EXPECT_EQ(settings.backgrounds_enabled, 0);
}

// For each test's life the system D-Bus address is set to a path under the sandbox root; ScopedEnv
// holds it only while the fixture lives.
class PrinterChoicesTest : public testing::Test {
  testing_support::ScopedEnv noBus_{"DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=" + testing_support::SandboxRoot() + "/no-system-bus"};
};

// names holds only the queue, yet selected is 1: index 0 is the save item ahead of the printers,
// so the queue at names[0] is item 1.
TEST_F(PrinterChoicesTest, TheDefaultPrinterIsSelectedAfterTheSaveItem) {
  CupsServer server;
  const PrinterChoices choices = ReadPrinterChoices();
  ASSERT_EQ(choices.names.size(), 1u) << server.ErrorLog();
  EXPECT_EQ(choices.names[0], win32::Utf8ToWideLossy(server.QueueName()));
  EXPECT_EQ(choices.selected, 1);
  EXPECT_EQ(choices.defaultPrinter, choices.names[0]);
}

// The user's saved default may name an instance of a queue (saved options):
// its queue is the printer selected.
TEST_F(PrinterChoicesTest, ADefaultInstanceSelectsItsPrinter) {
  CupsServer server;
  const std::string folder = std::string(std::getenv("HOME")) + "/.cups";
  std::filesystem::create_directories(folder);
  // An lpoptions line of the form "Default queue/instance"; the folder is removed right after
  // reading so no later test sees it.
  testing_support::WriteFile(folder + "/lpoptions", "Default " + server.QueueName() + "/draft\n");
  const PrinterChoices choices = ReadPrinterChoices();
  std::filesystem::remove_all(folder);
  EXPECT_EQ(choices.names.size(), 1u);
  EXPECT_EQ(choices.selected, 1);
}

// With the server stopped and CUPS_SERVER pointing at its socket, no printer is found and
// selection falls to 0, the save item.
TEST_F(PrinterChoicesTest, NoPrintServerOffersOnlySaving) {
  CupsServer server;
  server.Stop();
  const testing_support::ScopedEnv socket("CUPS_SERVER", server.SocketPath());
  // Drops the server name libcups has cached so the read below uses CUPS_SERVER.
  cupsSetServer(nullptr);
  const PrinterChoices choices = ReadPrinterChoices();
  // Dropped again so the name cached during this test doesn't carry into the next.
  cupsSetServer(nullptr);
  EXPECT_TRUE(choices.names.empty());
  EXPECT_EQ(choices.selected, 0);
}

}  // namespace
