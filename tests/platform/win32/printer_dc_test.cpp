// Printer contexts and print jobs against a print server of the test's own:
// what a document drawn between StartDocW and EndDoc becomes at the queue.
#include "win32/printer_dc.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/printer_dc_cairo.h"

namespace {

using testing_support::CupsServer;
using testing_support::PdfPage;
using testing_support::PdfPageSizes;

// Converts a UTF-8 queue name to the wide string that CreateDCW takes.
std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

// An administrative request to the queue (reject jobs, pause...).
bool Administer(const CupsServer& server, ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   server.QueueName().c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // cupsDoRequest frees the request, and the response is not needed, so it is deleted at once; the
  // outcome is read from cupsLastError instead.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  // Every status up to IPP_STATUS_OK_EVENTS_COMPLETE is a successful-ok code, so informational
  // successes also count as done.
  return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Searches all jobs of all users and destinations, finished ones included, because a cancelled or
// completed job must still be found.
ipp_jstate_t JobState(int job) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == job) {
      state = jobs[i].state;
      found = true;
    }
  }
  // The count returned by cupsGetJobs2 is passed back, so the list is freed even when no job
  // matched.
  cupsFreeJobs(count, jobs);
  // A job that is not listed gives 0, which is no job state (states start at IPP_JSTATE_PENDING,
  // 3), so any expected state then fails.
  return found ? state : static_cast<ipp_jstate_t>(0);
}

// The job's "copies" attribute (the printer makes them: the queue's PDF
// holds each page once); 0 when the job does not say.
int JobCopies(int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[256];
  // The job URI needs only the job id, so 256 bytes hold it for any int.
  std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  // cupsDoRequest can return no response, and a response may lack an integer "copies"; either way
  // the value stays 0.
  ipp_attribute_t* copies = response ? ippFindAttribute(response, "copies", IPP_TAG_INTEGER) : nullptr;
  const int value = copies ? ippGetInteger(copies, 0) : 0;
  ippDelete(response);
  return value;
}

// Draws a black square in the top left of the printable area of each page.
void DrawPages(win32::HDC dc, int pages) {
  for (int i = 0; i < pages; ++i) {
    ASSERT_GT(win32::StartPage(dc), 0);
    // The page's cairo context exists only between StartPage and EndPage; CallsOutOfOrderFail
    // expects null outside a page.
    cairo_t* cr = win32::PrinterPageCairo(dc);
    ASSERT_NE(cr, nullptr);
    // A fifth of the printable width: at 600 dpi, A4 portrait has HORZRES 4961, so the side is 992
    // dots.
    const int side = win32::GetDeviceCaps(dc, win32::HORZRES) / 5;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_fill(cr);
    ASSERT_GT(win32::EndPage(dc), 0);
  }
}

win32::DEVMODEW Mode(short paper, short orientation) {
  win32::DEVMODEW mode;
  // Only paper size and orientation are marked as set in dmFields.
  mode.dmFields = win32::DM_PAPERSIZE | win32::DM_ORIENTATION;
  mode.dmPaperSize = paper;
  mode.dmOrientation = orientation;
  mode.dmPrintQuality = 600;
  return mode;
}

// One sheet layout: the settings, the size the context must report, and what the queue's PDF must
// show for it.
struct SheetCase {
  const char* name;
  CupsServer::Queue queue;
  win32::DEVMODEW mode;
  // A4 is 210 x 297 mm, so 210 / 25.4 * 600 = 4960.6 rounds to 4961, and 297 mm gives 7016;
  // Letter's 8.5 x 11 in gives 5100 x 6600.
  int widthDots;  // the sheet as drawn on, at 600 dpi
  int heightDots;
  // Sheet size in PDF points of 1/72 in: A4 is 595 x 842 and Letter is 612 x 792, upright even for
  // a landscape document.
  PdfPage sheet;  // the job's sheets, as the printer takes the paper
  // Fractions of the sheet's width and height, counted from its top left; 0.02 lies inside a
  // square that is a fifth of the width across.
  double markX;   // where the mark of the drawing's top left lands on them
  double markY;
};

// Lets gtest name a failing case by its name instead of printing the struct's bytes.
void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }

class PrinterDcSheetTest : public testing::TestWithParam<SheetCase> {};

TEST_P(PrinterDcSheetTest, DocumentBecomesOneJobWithItsPagesOnTheSheet) {
  const SheetCase& c = GetParam();
  // Each case starts its own server with the case's queue options.
  CupsServer server(c.queue);
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", &c.mode);
  ASSERT_NE(dc, nullptr) << server.ErrorLog();
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::LOGPIXELSX), 600);
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::PHYSICALWIDTH), c.widthDots);
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::PHYSICALHEIGHT), c.heightDots);
  // The test printer prints to the edges.
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::HORZRES), c.widthDots);
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::PHYSICALOFFSETX), 0);
  // StartDocW returns the print server's job id, which is later used to wait for the job.
  const int job = win32::StartDocW(dc, {L"two pages"});
  ASSERT_GT(job, 0) << server.ErrorLog();
  DrawPages(dc, 2);
  ASSERT_GT(win32::EndDoc(dc), 0);
  EXPECT_TRUE(win32::DeleteDC(dc));
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  // Two drawn pages give two sheets of the case's paper size, so the landscape case still ends as
  // upright A4 sheets.
  EXPECT_EQ(PdfPageSizes(server.OutputFile()), (std::vector<PdfPage>{c.sheet, c.sheet}));
  for (int page : {0, 1}) {
    // The mark must be dark at its corner on both pages, while the sheet's centre, well outside
    // the square, stays light.
    EXPECT_TRUE(testing_support::PdfSpotIsDark(server.OutputFile(), page, c.markX, c.markY)) << page;
    EXPECT_FALSE(testing_support::PdfSpotIsDark(server.OutputFile(), page, 0.5, 0.5)) << page;
  }
}

// The last argument names each generated test after its case, for example
// Sheets/PrinterDcSheetTest.DocumentBecomesOneJobWithItsPagesOnTheSheet/A4Landscape.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PrinterDcSheetTest,
    testing::Values(
        SheetCase{
            "A4Portrait", {}, Mode(win32::DMPAPER_A4, win32::DMORIENT_PORTRAIT), 4961, 7016, {595, 842}, 0.02, 0.02},
        // A landscape document reaches upright paper turned a quarter
        // counter-clockwise by the print system: its top left at the bottom left.
        SheetCase{
            "A4Landscape", {}, Mode(win32::DMPAPER_A4, win32::DMORIENT_LANDSCAPE), 7016, 4961, {595, 842}, 0.02, 0.98},
        SheetCase{
            "Letter", {}, Mode(win32::DMPAPER_LETTER, win32::DMORIENT_PORTRAIT), 5100, 6600, {612, 792}, 0.02, 0.02},
        // A queue that would turn jobs by default turns no page drawn upright.
        SheetCase{"LandscapeQueue",
                  {.landscape = true},
                  Mode(win32::DMPAPER_A4, win32::DMORIENT_PORTRAIT),
                  4961,
                  7016,
                  {595, 842},
                  0.02,
                  0.02}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

TEST(PrinterDcTest, PrintersDefaultsMakeTheContextWithoutSettings) {
  CupsServer server;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::TECHNOLOGY), win32::DT_RASPRINTER);
  // Without settings the queue's defaults decide the paper; 210 x 297 mm, in millimetres, is A4.
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::HORZSIZE), 210);
  EXPECT_EQ(win32::GetDeviceCaps(dc, win32::VERTSIZE), 297);
  // Only a positive resolution is required, because the test does not fix the queue's default.
  EXPECT_GT(win32::GetDeviceCaps(dc, win32::LOGPIXELSY), 0);
  win32::DeleteDC(dc);
}

// The print system makes the copies the settings ask for (settings that
// name one copy hold against a queue that makes more); without settings the
// queue's default holds.
TEST(PrinterDcTest, CopiesOfTheSettingsAreTheJobsCopies) {
  // The queue defaults to three copies, so a job that shows 3 took the queue's default and not the
  // settings.
  CupsServer server({.copies = 3});
  const struct {
    const char* name;
    bool withMode;
    short copies;
    int jobCopies;
  } cases[] = {{"two copies", true, 2, 2}, {"one copy", true, 1, 1}, {"the queue's default", false, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win32::DEVMODEW mode;
    mode.dmFields = win32::DM_COPIES;
    mode.dmCopies = c.copies;
    win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", c.withMode ? &mode : nullptr);
    ASSERT_NE(dc, nullptr);
    const int job = win32::StartDocW(dc, {L"copies"});
    ASSERT_GT(job, 0);
    DrawPages(dc, 2);
    ASSERT_GT(win32::EndDoc(dc), 0);
    win32::DeleteDC(dc);
    ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
    EXPECT_EQ(JobCopies(job), c.jobCopies);
    EXPECT_EQ(PdfPageSizes(server.OutputFile()).size(), 2u);
  }
}

// A finished PDF handed over in place of what was drawn: the file itself is
// the job's document, under the context's job options. A file that cannot be
// read cancels the job.
TEST(PrinterDcTest, APdfFileHandedOverIsTheJobsWholeDocument) {
  CupsServer server;
  testing_support::TempDir dir;
  const std::string pdf = dir.File("statement.pdf");
  // Two A4 pages titled "Statement 7", so the output's page count and title show that the file was
  // printed and not the drawing.
  testing_support::WritePdf(pdf, {testing_support::kA4Portrait, testing_support::kA4Portrait}, "Statement 7");
  win32::DEVMODEW mode;
  mode.dmFields = win32::DM_COPIES;
  mode.dmCopies = 2;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(win32::EndDocWithPdfFile(dc, Wide(pdf)), win32::SP_ERROR);  // no document
  const int job = win32::StartDocW(dc, {L"statement"});
  ASSERT_GT(job, 0);
  // One page is drawn and another is begun before the file is handed over; the output still has
  // only the file's two pages, so what was drawn is dropped.
  DrawPages(dc, 1);
  ASSERT_GT(win32::StartPage(dc), 0);
  ASSERT_GT(win32::EndDocWithPdfFile(dc, Wide(pdf)), 0);
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_EQ(PdfPageSizes(server.OutputFile()), (std::vector<PdfPage>{{595, 842}, {595, 842}}));
  EXPECT_EQ(testing_support::PdfTitle(server.OutputFile()), "Statement 7");
  // The settings' two copies apply to the file's job as well.
  EXPECT_EQ(JobCopies(job), 2);

  // The same context starts a further document after the first has ended.
  const int unread = win32::StartDocW(dc, {L"missing"});
  ASSERT_GT(unread, 0);
  EXPECT_EQ(win32::EndDocWithPdfFile(dc, Wide(dir.File("missing.pdf"))), win32::SP_ERROR);
  EXPECT_EQ(JobState(unread), IPP_JSTATE_CANCELED);
  EXPECT_EQ(win32::EndDoc(dc), win32::SP_ERROR);  // nothing left to end
  win32::DeleteDC(dc);
  // A null context is refused with SP_ERROR.
  EXPECT_EQ(win32::EndDocWithPdfFile(nullptr, Wide(pdf)), win32::SP_ERROR);
}

TEST(PrinterDcTest, SecondStartPageAddsNoSheetAndAnUndrawnPageIsLeftOut) {
  CupsServer server;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  const int job = win32::StartDocW(dc, {L"doc"});
  ASSERT_GT(job, 0);
  ASSERT_GT(win32::StartPage(dc), 0);  // begun twice: still one page
  DrawPages(dc, 3);
  ASSERT_GT(win32::StartPage(dc), 0);  // begun, never drawn on
  ASSERT_GT(win32::EndDoc(dc), 0);
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  // Three sheets: the second StartPage added none, and the trailing page that was never drawn on
  // was left out.
  EXPECT_EQ(PdfPageSizes(server.OutputFile()).size(), 3u);
  win32::DeleteDC(dc);
}

TEST(PrinterDcTest, DocumentWithoutPagesPrintsNothingAndSucceeds) {
  CupsServer server;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  const int job = win32::StartDocW(dc, {L"empty"});
  ASSERT_GT(job, 0);
  ASSERT_GT(win32::StartPage(dc), 0);
  // EndDoc still reports success when no page was drawn.
  EXPECT_GT(win32::EndDoc(dc), 0);
  // The five-second wait is expected to run out: the job is cancelled instead of completed, and no
  // output file appears.
  EXPECT_FALSE(server.WaitForJob(job, std::chrono::seconds(5)));
  EXPECT_EQ(JobState(job), IPP_JSTATE_CANCELED);
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
  win32::DeleteDC(dc);
}

TEST(PrinterDcTest, AbortDocAndDeleteDcCancelTheJobAndPrintNothing) {
  CupsServer server;
  // Both ways of ending run in turn against one server, and neither may leave an output file
  // behind.
  for (const bool byDelete : {false, true}) {
    SCOPED_TRACE(byDelete ? "DeleteDC" : "AbortDoc");
    win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
    ASSERT_NE(dc, nullptr);
    const int job = win32::StartDocW(dc, {L"aborted"});
    ASSERT_GT(job, 0);
    DrawPages(dc, 1);
    if (!byDelete) {
      EXPECT_GT(win32::AbortDoc(dc), 0);
      EXPECT_EQ(win32::EndDoc(dc), win32::SP_ERROR);  // nothing left to end
    }
    // In the DeleteDC case this call cancels the job that is still open.
    win32::DeleteDC(dc);
    EXPECT_EQ(JobState(job), IPP_JSTATE_CANCELED);
  }
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
}

// Each call made outside the order CreateDCW, StartDocW, StartPage, EndPage, EndDoc fails with
// SP_ERROR, 0, false or null.
TEST(PrinterDcTest, CallsOutOfOrderFail) {
  CupsServer server;
  EXPECT_EQ(win32::StartDocW(nullptr, {L"x"}), win32::SP_ERROR);
  EXPECT_EQ(win32::GetDeviceCaps(nullptr, win32::HORZRES), 0);
  EXPECT_FALSE(win32::DeleteDC(nullptr));
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(win32::StartPage(dc), win32::SP_ERROR);  // no document
  EXPECT_EQ(win32::EndPage(dc), win32::SP_ERROR);
  EXPECT_EQ(win32::EndDoc(dc), win32::SP_ERROR);
  EXPECT_EQ(win32::AbortDoc(dc), win32::SP_ERROR);
  EXPECT_EQ(win32::PrinterPageCairo(dc), nullptr);
  const int job = win32::StartDocW(dc, {L"doc"});
  ASSERT_GT(job, 0);
  EXPECT_EQ(win32::StartDocW(dc, {L"second"}), win32::SP_ERROR);  // one document at a time
  EXPECT_EQ(win32::EndPage(dc), win32::SP_ERROR);                 // no page begun
  EXPECT_EQ(win32::PrinterPageCairo(dc), nullptr);
  win32::DeleteDC(dc);
}

TEST(PrinterDcTest, UnknownPrinterMakesNoContext) {
  CupsServer server;
  // The system bus address points into the test sandbox, so the printer lookup does not reach the
  // machine's own system bus.
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS",
                                         "unix:path=" + testing_support::SandboxRoot() + "/no-system-bus");
  // Both an unknown name and an empty name make no context.
  for (const wchar_t* name : {L"NoSuchPrinter", L""}) {
    EXPECT_EQ(win32::CreateDCW(L"", name, L"", nullptr), nullptr) << name;
  }
  EXPECT_EQ(win32::AfxCreateDC(nullptr, nullptr), nullptr);
}

TEST(PrinterDcTest, RefusingQueueOrGonePrintServerFailsStartDoc) {
  CupsServer server;
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  // While the queue rejects jobs, StartDocW fails; accepting jobs again leaves the stopped server
  // as the only cause of the next failure.
  ASSERT_TRUE(Administer(server, IPP_OP_CUPS_REJECT_JOBS)) << cupsLastErrorString();
  EXPECT_EQ(win32::StartDocW(dc, {L"refused"}), win32::SP_ERROR);
  ASSERT_TRUE(Administer(server, IPP_OP_CUPS_ACCEPT_JOBS));
  // The context outlives the server, but starting a document needs the server and so fails.
  server.Stop();
  EXPECT_EQ(win32::StartDocW(dc, {L"gone"}), win32::SP_ERROR);
  win32::DeleteDC(dc);
}

TEST(PrinterDcTest, StoppedPrinterStillTakesTheJob) {
  CupsServer server;
  // A paused printer holds jobs instead of printing them, and it still accepts new ones.
  ASSERT_TRUE(Administer(server, IPP_OP_PAUSE_PRINTER)) << cupsLastErrorString();
  win32::HDC dc = win32::CreateDCW(L"", Wide(server.QueueName()), L"", nullptr);
  ASSERT_NE(dc, nullptr);
  const int job = win32::StartDocW(dc, {L"waits"});
  ASSERT_GT(job, 0);
  DrawPages(dc, 1);
  EXPECT_GT(win32::EndDoc(dc), 0);
  EXPECT_EQ(JobState(job), IPP_JSTATE_PENDING);  // printed once the printer is started again
  ASSERT_TRUE(Administer(server, IPP_OP_RESUME_PRINTER));
  // Once the printer is resumed, the held job completes.
  EXPECT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  win32::DeleteDC(dc);
}

}  // namespace
