// The PDF renderer: page counts of real files, and pages drawn onto a
// printer context of a print server of the test's own, read back from the
// job's output.
#include "pdfrender/pdf_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/printer_dc.h"

namespace {

using testing_support::CupsServer;
using testing_support::kA4Landscape;
using testing_support::kA4Portrait;
using testing_support::PdfPage;
using testing_support::PdfPageSizes;
using testing_support::PdfSpotIsDark;

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

class PdfRenderTest : public testing::Test {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(PdfRenderTest, PageCountOfFiles) {
  testing_support::WritePdf(dir_.File("two.pdf"), {kA4Portrait, kA4Landscape});
  testing_support::WritePdf(dir_.File("one page.pdf"), {kA4Portrait});
  testing_support::WriteFile(dir_.File("text.pdf"), "no PDF at all\n");
  std::filesystem::create_directories(dir_.File("folder.pdf"));
  const struct {
    std::string path;
    unsigned pages;
  } cases[] = {{dir_.File("two.pdf"), 2},  {dir_.File("one page.pdf"), 1}, {dir_.File("missing.pdf"), 0},
               {dir_.File("text.pdf"), 0}, {dir_.File("folder.pdf"), 0},   {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(pdfrender::f_GetPageCount(Wide(c.path)), c.pages) << c.path;
}

// The renderer keeps the file it read last; a file rewritten or replaced
// under the same name is read again.
TEST_F(PdfRenderTest, AFileRewrittenUnderTheSameNameIsReadAgain) {
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Portrait, kA4Portrait});
  EXPECT_EQ(pdfrender::f_GetPageCount(Wide(pdf)), 3u);
  testing_support::WritePdf(pdf, {kA4Portrait});  // the same file written again
  EXPECT_EQ(pdfrender::f_GetPageCount(Wide(pdf)), 1u);
  testing_support::WritePdf(dir_.File("new.pdf"), {kA4Portrait, kA4Portrait});
  std::filesystem::rename(dir_.File("new.pdf"), pdf);  // replaced
  EXPECT_EQ(pdfrender::f_GetPageCount(Wide(pdf)), 2u);
  std::filesystem::remove(pdf);
  EXPECT_EQ(pdfrender::f_GetPageCount(Wide(pdf)), 0u);
}

// A portrait page lands as it is; a landscape page on upright paper is
// turned a quarter clockwise, so its top left corner comes to the top right.
TEST_F(PdfRenderTest, EachPageIsDrawnToFitTheSheet) {
  CupsServer server;
  const std::string pdf = dir_.File("statement.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Landscape});
  win32::DEVMODEW mode;
  mode.dmFields = win32::DM_PAPERSIZE | win32::DM_ORIENTATION;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", &mode);
  ASSERT_NE(dc, nullptr) << server.ErrorLog();
  const int job = win32::StartDocW(dc, {Wide(pdf)});
  ASSERT_GT(job, 0);
  const unsigned pages = pdfrender::f_GetPageCount(Wide(pdf));
  ASSERT_EQ(pages, 2u);
  for (unsigned page = 1; page <= pages; ++page) {
    ASSERT_GT(win32::StartPage(dc), 0);
    EXPECT_TRUE(pdfrender::f_RenderPage(Wide(pdf), dc, page)) << page;
    ASSERT_GT(win32::EndPage(dc), 0);
  }
  ASSERT_GT(win32::EndDoc(dc), 0);
  win32::DeleteDC(dc);
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  const std::string out = server.OutputFile();
  ASSERT_EQ(PdfPageSizes(out), (std::vector<PdfPage>{{595, 842}, {595, 842}}));
  EXPECT_TRUE(PdfSpotIsDark(out, 0, 0.02, 0.02));
  EXPECT_FALSE(PdfSpotIsDark(out, 0, 0.98, 0.02));
  EXPECT_TRUE(PdfSpotIsDark(out, 1, 0.98, 0.02));
  EXPECT_FALSE(PdfSpotIsDark(out, 1, 0.02, 0.02));
  EXPECT_FALSE(PdfSpotIsDark(out, 1, 0.5, 0.5));
}

// The sequence the print windows run: a first StartPage as a check, then
// every page of every copy.
TEST_F(PdfRenderTest, TwoCopiesOfThreePagesMakeOneJobOfSixPages) {
  CupsServer server;
  const std::string pdf = dir_.File("three.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Portrait, kA4Portrait});
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  const int job = win32::StartDocW(dc, {Wide(pdf)});
  ASSERT_GT(job, 0);
  ASSERT_GT(win32::StartPage(dc), 0);
  const unsigned pages = pdfrender::f_GetPageCount(Wide(pdf));
  for (int copies = 2; copies > 0; --copies) {
    for (unsigned page = 1; page <= pages; ++page) {
      win32::StartPage(dc);
      pdfrender::f_RenderPage(Wide(pdf), dc, page);
      win32::EndPage(dc);
    }
  }
  ASSERT_GT(win32::EndDoc(dc), 0);
  win32::DeleteDC(dc);
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_EQ(PdfPageSizes(server.OutputFile()).size(), 6u);
  EXPECT_EQ(server.LatestJobId(), job);
}

TEST_F(PdfRenderTest, WrongFilePageOrContextDrawsNothing) {
  CupsServer server;
  const std::string pdf = dir_.File("two.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Portrait});
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_FALSE(pdfrender::f_RenderPage(Wide(pdf), nullptr, 1));
  EXPECT_FALSE(pdfrender::f_RenderPage(Wide(pdf), dc, 1));  // no document, no page
  const int job = win32::StartDocW(dc, {L"wrong"});
  ASSERT_GT(job, 0);
  EXPECT_FALSE(pdfrender::f_RenderPage(Wide(pdf), dc, 1));  // no page begun
  ASSERT_GT(win32::StartPage(dc), 0);
  const struct {
    std::string path;
    unsigned page;
  } cases[] = {{pdf, 0}, {pdf, 3}, {dir_.File("missing.pdf"), 1}, {"", 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(pdfrender::f_RenderPage(Wide(c.path), dc, c.page)) << c.path << " page " << c.page;
  }
  // Nothing was drawn: the page is left out and the job has nothing to print.
  EXPECT_GT(win32::EndDoc(dc), 0);
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
  win32::DeleteDC(dc);
}

// Whether a document already is what drawing it would make, on an upright
// or a turned A4 sheet of the queue.
bool PrintsAsItIs(const CupsServer& server, const std::string& pdf, bool landscape) {
  win32::DEVMODEW mode;
  mode.dmFields = win32::DM_PAPERSIZE | win32::DM_ORIENTATION;
  mode.dmOrientation = landscape ? win32::DMORIENT_LANDSCAPE : win32::DMORIENT_PORTRAIT;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", &mode);
  EXPECT_NE(dc, nullptr) << server.ErrorLog();
  const bool asItIs = pdfrender::f_PrintsAsItIs(Wide(pdf), dc) != 0;
  win32::DeleteDC(dc);
  return asItIs;
}

// Only where drawing would change nothing: every page, as shown, within a
// point of a sheet the printer prints to its edges, in a document that lets
// itself be printed (the print system's filters refuse one that does not).
TEST_F(PdfRenderTest, OnlyPagesTheSizeOfAnEdgelessSheetPrintAsTheyAre) {
  const auto write = [&](const std::string& name, const std::vector<PdfPage>& pages) {
    testing_support::WritePdf(dir_.File(name), pages);
    return dir_.File(name);
  };
  const std::string portrait = write("portrait.pdf", {kA4Portrait, kA4Portrait});
  const std::string noPrint = dir_.File("no-print.pdf");
  ASSERT_TRUE(testing_support::WritePdfForbiddingPrint(portrait, noPrint));
  const struct {
    const char* name;
    std::string pdf;
    bool landscape;
    bool asItIs;
  } cases[] = {
      {"A4 pages on A4", portrait, false, true},
      {"whole points of A4", write("whole.pdf", {{595, 842}}), false, true},
      {"landscape pages on a turned sheet", write("landscape.pdf", {kA4Landscape, kA4Landscape}), true, true},
      {"a landscape page among upright ones", write("mixed.pdf", {kA4Portrait, kA4Landscape}), false, false},
      {"upright pages on a turned sheet", portrait, true, false},
      {"Letter on A4", write("letter.pdf", {{612, 792}}), false, false},
      {"five points narrower than A4", write("narrow.pdf", {{590, 842}}), false, false},
      {"printing forbidden", noPrint, false, false},
      {"no file", dir_.File("missing.pdf"), false, false},
  };
  {
    CupsServer server;
    for (const auto& c : cases) EXPECT_EQ(PrintsAsItIs(server, c.pdf, c.landscape), c.asItIs) << c.name;
    EXPECT_FALSE(pdfrender::f_PrintsAsItIs(Wide(portrait), nullptr));
  }
  // A sheet with an unprintable edge: pages are shrunk to fit inside it, and
  // a page the size of what is left is still drawn away from the corner.
  const std::string inside = write("inside.pdf", {{kA4Portrait.width - 24, kA4Portrait.height - 24}});
  CupsServer edged({.unprintableEdge = 12});
  EXPECT_FALSE(PrintsAsItIs(edged, portrait, false));
  EXPECT_FALSE(PrintsAsItIs(edged, inside, false));
}

}  // namespace
