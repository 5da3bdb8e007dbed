// The print windows' worker against a print server of the test's own: jobs
// printed from a PDF, saved through the save dialog answered as a user
// would, and the result each posts.
#include "printing/print_worker.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "protocol/js_messages.h"
#include "support/cups_server.h"
#include "support/file_chooser_watch.h"
#include "support/pdf_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "core/language_table.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using testing_support::ChooserWatch;
using testing_support::CupsServer;
using testing_support::kA4Landscape;
using testing_support::kA4Portrait;
using testing_support::PdfPageSizes;

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

// An administrative request to the queue (reject jobs, pause, resume).
bool Administer(const CupsServer& server, ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  const std::string uri = "ipp://localhost/printers/" + server.QueueName();
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The state of a job of the server CUPS_SERVER names; pending when unknown.
ipp_jstate_t JobState(int jobId) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == jobId) state = jobs[i].state;
  }
  cupsFreeJobs(count, jobs);
  return state;
}

class PrintWorkerTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    window_ = win32::CreateWindowExW(
        0, L"results", win32::WS_POPUP, 0, 0, 10, 10, nullptr,
        [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
          if (message == WM_JS_PRINTRESULT.id) {
            results_.push_back(static_cast<int>(wParam));
            return 0;
          }
          return win32::DefWindowProcW(hwnd, message, wParam, lParam);
        });
    ASSERT_NE(window_, nullptr);
    worker_ = std::make_unique<CPrintWorker>(window_, window_);
  }
  void TearDown() override {
    worker_.reset();
    if (window_ != nullptr) win32::DestroyWindow(window_);
  }

  // Starts the job and waits for the worker to be idle again; the results
  // posted meanwhile.
  std::vector<int> Run(const PrintJobSettings& job) {
    results_.clear();
    EXPECT_TRUE(worker_->Start(job));
    EXPECT_TRUE(PumpUntil([&] { return worker_->Idle(); }, std::chrono::seconds(30)));
    Pump(std::chrono::milliseconds(50));  // the posted result
    return results_;
  }

  testing_support::TempDir dir_;
  win32::HWND window_ = nullptr;
  std::unique_ptr<CPrintWorker> worker_;
  std::vector<int> results_;
};

TEST_F(PrintWorkerTest, TwoCopiesOfThreePagesAreOneJobOfSixPages) {
  CupsServer server;
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Landscape, kA4Portrait});
  EXPECT_EQ(Run({Wide(server.QueueName()), Wide(pdf), 2}), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  const int job = server.LatestJobId();
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_EQ(PdfPageSizes(server.OutputFile()),
            std::vector<testing_support::PdfPage>(6, testing_support::PdfPage{595, 842}));
  EXPECT_TRUE(testing_support::FileExists(pdf));  // the window's PDF stays
}

// One copy of a document whose pages are the sheets goes to the printer as
// it is (its own document information reaches the queue); a document that
// must be fitted, turned or repeated, or that forbids printing as it is, is
// drawn. Either way the queue gets the pages the user saw.
TEST_F(PrintWorkerTest, EachRoadPrintsThePagesAsTheyWouldBeDrawn) {
  CupsServer server;
  const auto write = [&](const std::string& name, const std::vector<testing_support::PdfPage>& pages) {
    testing_support::WritePdf(dir_.File(name), pages, "Statement 7");
    return dir_.File(name);
  };
  const std::string noPrint = dir_.File("no-print.pdf");
  ASSERT_TRUE(testing_support::WritePdfForbiddingPrint(write("allowed.pdf", {kA4Portrait}), noPrint));
  struct Spot {
    int page;
    double x, y;
    bool dark;
  };
  const struct {
    const char* name;
    std::string pdf;
    int copies;
    bool asItIs;
    std::size_t pages;  // all A4 upright
    std::vector<Spot> spots;
  } cases[] = {
      {"upright A4, one copy",
       write("upright.pdf", {kA4Portrait, kA4Portrait, kA4Portrait}),
       1,
       true,
       3,
       {{0, 0.02, 0.02, true}, {2, 0.02, 0.02, true}, {2, 0.5, 0.5, false}}},
      // Turned a quarter clockwise: its top left comes to the top right.
      {"a landscape page among upright ones",
       write("mixed.pdf", {kA4Portrait, kA4Landscape}),
       1,
       false,
       2,
       {{0, 0.02, 0.02, true}, {1, 0.98, 0.02, true}, {1, 0.02, 0.02, false}}},
      {"two copies", write("two.pdf", {kA4Portrait, kA4Portrait}), 2, false, 4, {{3, 0.02, 0.02, true}}},
      // Shrunk to the sheet's width and centred: blank above and below.
      {"Letter on A4", write("letter.pdf", {{612, 792}}), 1, false, 1, {{0, 0.02, 0.02, false}, {0, 0.02, 0.1, true}}},
      {"printing forbidden", noPrint, 1, false, 1, {{0, 0.02, 0.02, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run({Wide(server.QueueName()), Wide(c.pdf), c.copies}), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
    ASSERT_TRUE(server.WaitForJob(server.LatestJobId())) << server.ErrorLog();
    const std::string out = server.OutputFile();
    EXPECT_EQ(PdfPageSizes(out), std::vector<testing_support::PdfPage>(c.pages, testing_support::PdfPage{595, 842}));
    EXPECT_EQ(testing_support::PdfTitle(out), c.asItIs ? "Statement 7" : "");
    for (const Spot& spot : c.spots) {
      EXPECT_EQ(testing_support::PdfSpotIsDark(out, spot.page, spot.x, spot.y), spot.dark)
          << "page " << spot.page << " at " << spot.x << ", " << spot.y;
    }
  }
}

// On a queue that prints landscape by default the sheet lies turned:
// landscape pages are its size and go as they are, an upright page among them
// is drawn turned. Either way the print system turns the sheets onto upright
// paper alike: a landscape page's top left comes to the bottom left, and the
// upright page stands as it was.
TEST_F(PrintWorkerTest, OnALandscapeQueueLandscapePagesGoAsTheyAre) {
  CupsServer server({.landscape = true});
  const struct {
    const char* name;
    std::vector<testing_support::PdfPage> pages;
    bool asItIs;
    double markX, markY;  // where the second page's mark lands
  } cases[] = {{"landscape pages", {kA4Landscape, kA4Landscape}, true, 0.02, 0.98},
               {"an upright page among landscape ones", {kA4Landscape, kA4Portrait}, false, 0.02, 0.02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir_.File("landscape.pdf");
    testing_support::WritePdf(pdf, c.pages, "Statement 7");
    EXPECT_EQ(Run({Wide(server.QueueName()), Wide(pdf), 1}), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
    ASSERT_TRUE(server.WaitForJob(server.LatestJobId())) << server.ErrorLog();
    const std::string out = server.OutputFile();
    EXPECT_EQ(PdfPageSizes(out), std::vector<testing_support::PdfPage>(2, testing_support::PdfPage{595, 842}));
    EXPECT_EQ(testing_support::PdfTitle(out), c.asItIs ? "Statement 7" : "");
    EXPECT_TRUE(testing_support::PdfSpotIsDark(out, 0, 0.02, 0.98));
    EXPECT_FALSE(testing_support::PdfSpotIsDark(out, 0, 0.02, 0.02));
    EXPECT_TRUE(testing_support::PdfSpotIsDark(out, 1, c.markX, c.markY));
  }
}

TEST_F(PrintWorkerTest, FailuresPostTheirResult) {
  CupsServer server;
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait});
  testing_support::WriteFile(dir_.File("text.pdf"), "no PDF\n");
  const std::wstring queue = Wide(server.QueueName());
  const struct {
    const char* name;
    PrintJobSettings job;
    int result;
  } cases[] = {
      {"unknown printer", {L"NoSuchPrinter", Wide(pdf), 1}, PRINT_RESULT_UNABLE_SELECT_PRINTER},
      {"no PDF path", {queue, L"", 1}, PRINT_RESULT_PRINT_PAGE_FAILED},
      {"missing PDF", {queue, Wide(dir_.File("missing.pdf")), 1}, PRINT_RESULT_PRINT_PAGE_FAILED},
      {"no PDF at all", {queue, Wide(dir_.File("text.pdf")), 1}, PRINT_RESULT_PRINT_PAGE_FAILED},
      {"no copies", {queue, Wide(pdf), 0}, PRINT_RESULT_PRINT_COMPLETE},
  };
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_.File("no-system-bus"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.job), std::vector<int>{c.result});
  }
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));  // nothing was printed
  ASSERT_TRUE(Administer(server, IPP_OP_CUPS_REJECT_JOBS)) << cupsLastErrorString();
  EXPECT_EQ(Run({queue, Wide(pdf), 1}), std::vector<int>{PRINT_RESULT_PRINTER_INIT_FAILED});
}

// A stopped (paused) printer still accepts jobs: the worker hands over every
// copy and reports the job complete; the job waits in the queue and prints,
// whole, once the printer is started again.
TEST_F(PrintWorkerTest, AStoppedPrinterTakesTheJobAndItCompletes) {
  CupsServer server;
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Landscape});
  ASSERT_TRUE(Administer(server, IPP_OP_PAUSE_PRINTER)) << cupsLastErrorString();
  EXPECT_EQ(Run({Wide(server.QueueName()), Wide(pdf), 2}), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  const int job = server.LatestJobId();
  ASSERT_GT(job, 0);
  EXPECT_EQ(JobState(job), IPP_JSTATE_PENDING);  // held by the stopped printer
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
  // The queue holds the job's own document: a new PDF at the path changes nothing.
  testing_support::WritePdf(pdf, {kA4Landscape});
  ASSERT_TRUE(Administer(server, IPP_OP_RESUME_PRINTER)) << cupsLastErrorString();
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_EQ(PdfPageSizes(server.OutputFile()),
            std::vector<testing_support::PdfPage>(4, testing_support::PdfPage{595, 842}));
  EXPECT_EQ(server.LatestJobId(), job);  // one job
}

TEST_F(PrintWorkerTest, OneJobAtATime) {
  CupsServer server;
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait});
  results_.clear();
  ASSERT_TRUE(worker_->Start({Wide(server.QueueName()), Wide(pdf), 1}));
  EXPECT_FALSE(worker_->Start({Wide(server.QueueName()), Wide(pdf), 1}));
  EXPECT_TRUE(PumpUntil([&] { return worker_->Idle(); }, std::chrono::seconds(30)));
  Pump(std::chrono::milliseconds(50));
  EXPECT_EQ(results_, std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
}

// The PDF saved is the one of the moment the job began, even when a new one
// is written while the user chooses the name.
TEST_F(PrintWorkerTest, SaveAsPdfCopiesTheJobsPdfToTheChosenFile) {
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait, kA4Portrait});
  std::filesystem::create_directories(dir_.File("saved"));
  ChooserWatch watch(dir_.File("saved"), "回单.pdf", [&] { testing_support::WritePdf(pdf, {kA4Landscape}); });
  EXPECT_EQ(Run({kSaveAsPdfPrinter, Wide(pdf), 1}), std::vector<int>{PRINT_RESULT_SAVE_SUCCESS});
  EXPECT_EQ(watch.offeredName, "OutPut.pdf");
  EXPECT_EQ(PdfPageSizes(dir_.File("saved/回单.pdf")).size(), 2u);
}

TEST_F(PrintWorkerTest, CancelledSaveShowsNothingAndAFailedCopyNoSuccess) {
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait});
  {
    ChooserWatch watch("", "");
    EXPECT_EQ(Run({kSaveAsPdfPrinter, Wide(pdf), 1}), std::vector<int>{});
    EXPECT_TRUE(watch.answered);
  }
  // The chosen name is a folder: the copy cannot be made.
  std::filesystem::create_directories(dir_.File("taken.pdf"));
  {
    ChooserWatch watch(dir_.path(), "taken.pdf");
    EXPECT_EQ(Run({kSaveAsPdfPrinter, Wide(pdf), 1}), std::vector<int>{PRINT_RESULT_SAVE_FAILED});
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("taken.pdf")));
}

// The window that owns the worker may go while the save dialog is open (its
// end runs inside the dialog's loop): the end does not wait for the job, and
// the job ends on its own once the dialog is answered.
TEST_F(PrintWorkerTest, TheWorkerMayGoWhileItsSaveDialogIsOpen) {
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait});
  bool ended = false;
  ChooserWatch watch("", "", [&] {
    worker_.reset();
    ended = true;
  });
  ASSERT_TRUE(worker_->Start({kSaveAsPdfPrinter, Wide(pdf), 1}));
  EXPECT_TRUE(PumpUntil([&] { return ended && watch.answered; }, std::chrono::seconds(10)));
  Pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(results_.empty());  // cancelled: no result
}

// The save dialog is named after the window it saves for, and its filters
// are in the user's language.
TEST_F(PrintWorkerTest, TheSaveDialogSpeaksTheUsersLanguage) {
  const std::string pdf = dir_.File("output.pdf");
  testing_support::WritePdf(pdf, {kA4Portrait});
  struct Case {
    int language;
    const wchar_t* window;
    const char* title;
    std::vector<std::string> filters;
  };
  const Case cases[] = {
      {0, L"打印预览", "打印预览 - 另存为", {"PDF文件(*.pdf)", "所有文件"}},
      {1, L"列印預覽", "列印預覽 - 另存新檔", {"PDF檔案(*.pdf)", "所有檔案"}},
      {2, L"Print preview", "Print preview - Save as", {"PDF files(*.pdf)", "All files"}},
  };
  CLanguageTable* const before = g_pLanguageTable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CLanguageTable table;
    table.SetLanguage(c.language);
    g_pLanguageTable = &table;
    win32::SetWindowTextW(window_, c.window);
    ChooserWatch watch("", "");
    EXPECT_EQ(Run({kSaveAsPdfPrinter, Wide(pdf), 1}), std::vector<int>{});
    EXPECT_TRUE(watch.answered);
    EXPECT_EQ(watch.title, c.title);
    EXPECT_EQ(watch.filters, c.filters);
    g_pLanguageTable = before;
  }
}

}  // namespace
