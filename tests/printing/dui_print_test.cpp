// The print preview window: its printers from a print server of the test's
// own, the print button before and after the preview is shown, the page
// settings it keeps, its close that only hides it, and a render for a look.
#include "printing/dui_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "dui/combo_ui.h"
#include "dui/paint_manager_ui.h"
#include "dui/ui_automation.h"
#include "platform/win32/gui_fixture.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "core/language_table.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CupsServer;

// The main window as the preview sees it: results arrive at a window of the
// test's own.
class FakeHost : public IPrintPreviewHost {
 public:
  FakeHost() {
    window_ = win32::CreateWindowExW(
        0, L"results", win32::WS_POPUP, 0, 0, 10, 10, nullptr,
        [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
          // Each print result posted here is recorded with its WPARAM as the code, in arrival
          // order; every other message goes to the default procedure.
          if (message == WM_JS_PRINTRESULT.id) {
            results.push_back(static_cast<int>(wParam));
            return 0;
          }
          return win32::DefWindowProcW(hwnd, message, wParam, lParam);
        });
  }
  ~FakeHost() override { win32::DestroyWindow(window_); }
  win32::HWND PrintResultWindow() const override { return window_; }
  std::wstring CurrentPageUrl() const override { return L"https://bank.example/statement"; }
  // Counts requests instead of producing a PDF, so a test can check whether a new preview was
  // asked for.
  void RequestPreviewPdf(CefRefPtr<CefBrowser>, const CefPdfPrintSettings&) override { ++requests; }

  std::vector<int> results;
  int requests = 0;

 private:
  win32::HWND window_ = nullptr;
};

class DuiPrintTest : public testing_support::GuiTest {
 protected:
  // Simplified Chinese is the starting language, set both in the table and through the global
  // pointer. The host is built before the window because the window is given a reference to it.
  void SetUp() override {
    GuiTest::SetUp();
    // A skipped test builds nothing, so TearDown finds window_ null and only clears the globals.
    if (IsSkipped()) return;
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    languages_.SetLanguage(CLanguageTable::SimplifiedChinese);
    g_pLanguageTable = &languages_;
    server_ = std::make_unique<CupsServer>();
    host_ = std::make_unique<FakeHost>();
    window_ = std::make_unique<CDUIPrint>(*host_);
    ASSERT_NE(window_->Create(nullptr, L"PrintPre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE), nullptr);
    window_->CenterWindow();
  }
  // Waits for any print job to finish before destroying the window, then releases in reverse
  // order. The window goes before the host it refers to, and the global table pointer is cleared
  // so no later test reads a destroyed table.
  void TearDown() override {
    if (window_) {
      EXPECT_TRUE(PumpUntil([&] { return window_->PrintIdle(); }, 30s));
      win32::DestroyWindow(window_->GetHWND());
      window_.reset();
    }
    host_.reset();
    server_.reset();
    g_pLanguageTable = nullptr;
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
  }

  // A name that matches no control gives null, which the tests check before use.
  dui::CComboUI* Combo(const wchar_t* name) { return static_cast<dui::CComboUI*>(window_->FindControl(name)); }
  void Click(const wchar_t* name) {
    dui::CControlUI* control = window_->FindControl(name);
    ASSERT_NE(control, nullptr) << win32::WideToUtf8(name);
    control->Activate();
    dui::PumpEvents();
  }
  // Passes only when at least count results are recorded and the window reports no print in
  // progress, failing after 30 seconds.
  void WaitForResults(std::size_t count) {
    EXPECT_TRUE(PumpUntil([&] { return host_->results.size() >= count && window_->PrintIdle(); }, 30s));
  }

  CLanguageTable languages_;
  std::unique_ptr<CupsServer> server_;
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<CDUIPrint> window_;
};

TEST_F(DuiPrintTest, PrintersFollowTheSaveItemWithTheDefaultSelected) {
  dui::CComboUI* printers = Combo(L"Printer");
  ASSERT_NE(printers, nullptr);
  ASSERT_EQ(printers->GetCount(), 2);
  // The Simplified Chinese label of the save-as-PDF entry, matching the language SetUp chose.
  EXPECT_EQ(printers->GetItemAt(0)->GetText(), L"另存为PDF");
  EXPECT_EQ(printers->GetItemAt(1)->GetText(), win32::Utf8ToWideLossy(server_->QueueName()));
  EXPECT_EQ(printers->GetCurSel(), 1);
  EXPECT_EQ(window_->PrinterName(), win32::Utf8ToWideLossy(server_->QueueName()));
  printers->ChooseItem(0);
  dui::PumpEvents();
  EXPECT_EQ(window_->PrinterName(), kSaveAsPdfPrinter);
}

// In English every choice reads English, and the first entry still saves
// the PDF.
TEST_F(DuiPrintTest, InEnglishTheChoicesAreEnglish) {
  languages_.SetLanguage(CLanguageTable::English);
  dui::CPaintManagerUI::m_nMultiLanguage = CLanguageTable::English;
  // Both the table and the paint manager's language must change before ReloadText rereads the
  // control texts.
  window_->GetPaintManager().ReloadText();
  std::wstring shown;
  for (const wchar_t* name : {L"Printer", L"Layout", L"Paper", L"Margins"}) {
    dui::CComboUI* combo = Combo(name);
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i) shown += combo->GetItemAt(i)->GetText() + L"|";
  }
  EXPECT_NE(shown.find(L"Save as PDF|"), std::wstring::npos) << win32::WideToUtf8(shown);
  EXPECT_NE(shown.find(L"Portrait|Landscape|"), std::wstring::npos);
  EXPECT_NE(shown.find(L"Letter|Legal|Tabloid|"), std::wstring::npos);
  EXPECT_NE(shown.find(L"Default|None|Minimum|"), std::wstring::npos);
  // Unicode's CJK blocks begin at U+2E80, so every character below it shows that no Chinese text
  // is left.
  for (wchar_t c : shown) EXPECT_LT(c, 0x2E80) << win32::WideToUtf8(shown);
  Combo(L"Printer")->ChooseItem(0);
  dui::PumpEvents();
  EXPECT_EQ(window_->PrinterName(), kSaveAsPdfPrinter);
  Combo(L"Layout")->ChooseItem(1);
  dui::PumpEvents();
  EXPECT_EQ(Combo(L"Layout")->GetText(), L"Landscape");
}

TEST_F(DuiPrintTest, PrintBeforeThePreviewIsShownPostsNotReadyAndPrintsNothing) {
  // The PDF is already on disk, so the not-ready result comes from the missing preview-loaded
  // message, not from a missing file.
  testing_support::WritePdf(win32::NativePath(window_->PdfPath()), {testing_support::kA4Portrait});
  Click(L"printbtn");
  Pump(100ms);
  EXPECT_EQ(host_->results, std::vector<int>{PRINT_RESULT_FILE_NOT_READY});
  // A latest job id of 0 means the server received no job.
  EXPECT_EQ(server_->LatestJobId(), 0);
}

TEST_F(DuiPrintTest, OnceThePreviewIsShownPrintMakesOneJob) {
  testing_support::WritePdf(win32::NativePath(window_->PdfPath()),
                            {testing_support::kA4Portrait, testing_support::kA4Portrait});
  // This message is what marks the PDF ready; only after it does the print button start a job.
  PostJsMessage(window_->GetHWND(), WM_JS_PREVIEWLOADED);
  ASSERT_TRUE(PumpUntil([&] { return window_->IsPdfReady(); }));
  Click(L"printbtn");
  Click(L"printbtn");  // while the job runs: nothing more
  WaitForResults(1);
  Pump(100ms);
  // A single complete result shows that the second click was refused, not queued.
  EXPECT_EQ(host_->results, std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  ASSERT_TRUE(server_->WaitForJob(server_->LatestJobId())) << server_->ErrorLog();
  // Two pages written to the preview PDF, two pages in the printed output.
  EXPECT_EQ(testing_support::PdfPageSizes(server_->OutputFile()).size(), 2u);
  window_->ClearPdfReady();  // a new PDF on its way
  Click(L"printbtn");
  Pump(100ms);
  // Once readiness is cleared, printing reports not ready again, as it does before the first
  // preview.
  EXPECT_EQ(host_->results.back(), PRINT_RESULT_FILE_NOT_READY);
}

TEST_F(DuiPrintTest, PageChoicesBecomeTheNextPdfsSettings) {
  Combo(L"Paper")->ChooseItem(3);  // A3
  Combo(L"Layout")->ChooseItem(1);
  Combo(L"Margins")->ChooseItem(1);
  dui::PumpEvents();
  const CefPdfPrintSettings& settings = window_->PrintSettings();
  // CEF sizes are in micrometres: A3 is 297 by 420 mm.
  EXPECT_EQ(settings.page_width, 297000);
  EXPECT_EQ(settings.page_height, 420000);
  EXPECT_EQ(settings.landscape, 1);
  EXPECT_EQ(settings.margin_type, PDF_PRINT_MARGIN_NONE);
  EXPECT_EQ(host_->requests, 0);  // no preview browser yet: nothing to show a new PDF in
}

TEST_F(DuiPrintTest, CloseOnlyHidesTheWindow) {
  window_->ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window_->GetHWND()) != 0; }));
  Click(L"canclebtn");
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window_->GetHWND()) == 0; }));
  // The handle stays valid, so the same window can be shown again.
  EXPECT_TRUE(win32::IsWindow(window_->GetHWND()));
  // Hiding also brings back the loading message, ready for the next preview.
  EXPECT_TRUE(window_->FindControl(L"loadmsg")->IsVisible());
}

TEST_F(DuiPrintTest, RenderWhileThePreviewLoads) {
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  window_->ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window_->GetHWND()) != 0; }));
  // Gives the window time to paint before it is captured.
  Pump(200ms);
  const auto path = folder / "PrintPre_loading.png";
  ASSERT_TRUE(dui::RenderWindowToPng(window_->GetHWND(), path.string()));
  // The PNG is kept for viewing; the test checks only that more than 1000 bytes were written.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
