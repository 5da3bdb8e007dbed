/*
 * Runs print and save jobs on one background thread that shares a reference-counted state with the
 * owning object. Start claims the idle flag, stores the settings under the mutex and signals the
 * wake event. The thread then checks stop, takes the pending settings, runs the job on a private
 * temporary copy of the PDF, posts the result and marks itself idle again. The destructor only
 * sets stop and signals, so the thread can outlive the object and still use the state.
 */
#include "printing/print_worker.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "win32/code_page.h"
#include "win32/thread.h"

namespace {

constexpr wchar_t kTag[] = L"CDUIPrint::DoMyPrint";
constexpr win32::DWORD kStopWaitMs = 3000;

// A copy of the PDF that belongs to the job: a new PDF written to the shared
// path while the job runs never changes what it prints. Removed with the
// object; empty when the copy could not be made.
class JobCopy {
 public:
  explicit JobCopy(const std::wstring& source) {
    if (source.empty()) return;
    gchar* name = nullptr;
    // GLib creates the file in the temporary folder from the pattern, filling in the Xs; only its
    // name is needed, so the descriptor is closed at once.
    const gint fd = g_file_open_tmp("ridor-print-XXXXXX.pdf", &name, nullptr);
    if (fd < 0) return;
    close(fd);
    path_ = name;
    g_free(name);
    std::error_code error;
    if (!std::filesystem::copy_file(win32::NativePath(source), path_, std::filesystem::copy_options::overwrite_existing,
                                    error)) {
      WriteLog(kTag, L"copy of the PDF for the job failed: " + win32::Utf8ToWideLossy(error.message()));
      std::filesystem::remove(path_, error);
      // A cleared path makes Path() empty, which the job reads as a failure, and leaves the
      // destructor nothing to remove.
      path_.clear();
    }
  }
  ~JobCopy() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove(path_, error);
  }
  JobCopy(const JobCopy&) = delete;
  JobCopy& operator=(const JobCopy&) = delete;

  std::wstring Path() const { return win32::Utf8ToWideLossy(path_); }

 private:
  std::string path_;
};

}  // namespace

CPrintWorker::State::~State() { win32::CloseHandle(wake); }

CPrintWorker::CPrintWorker(win32::HWND resultWindow, win32::HWND dialogOwner) : state_(std::make_shared<State>()) {
  state_->resultWindow = resultWindow;
  state_->dialogOwner = dialogOwner;
  state_->wake = win32::CreateEventW(0, 0);
  // The thread holds its own copy of the shared pointer, so State and its wake handle last until
  // Run returns, even after this object is gone.
  thread_ = win32::BeginThread([state = state_] { return Run(state); }, win32::ThreadStart::Running);
}

CPrintWorker::~CPrintWorker() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  win32::SetEvent(state_->wake);
  if (win32::WaitForSingleObject(thread_, kStopWaitMs) != win32::WAIT_OBJECT_0) {
    WriteLog(kTag, L"a job still runs; the worker ends after it");
  }
  win32::CloseHandle(thread_);
}

bool CPrintWorker::Start(const PrintJobSettings& job) {
  bool expected = true;
  // Only the caller that turns idle from true to false may hand over a job; Run sets idle back to
  // true once the job is done.
  if (!state_->idle.compare_exchange_strong(expected, false)) return false;
  {
    std::lock_guard lock(state_->mutex);
    // The job is stored before the wake is signalled, so the thread finds it when it takes the
    // lock.
    state_->pending = job;
  }
  win32::SetEvent(state_->wake);
  return true;
}

void CPrintWorker::SetDialogOwner(win32::HWND owner) {
  std::lock_guard lock(state_->mutex);
  state_->dialogOwner = owner;
}

win32::DWORD CPrintWorker::Run(const std::shared_ptr<State>& state) {
  while (true) {
    win32::WaitForSingleObject(state->wake, win32::INFINITE);
    std::optional<PrintJobSettings> job;
    {
      std::lock_guard lock(state->mutex);
      // Stop is checked before a job is taken, so a job still pending at shutdown is not run.
      if (state->stop) return 0;
      // The swap leaves pending empty, so a later wake with no new Start runs nothing.
      job.swap(state->pending);
    }
    if (job) RunJob(*state, *job);
    state->idle.store(true);
  }
}

void CPrintWorker::RunJob(State& state, const PrintJobSettings& job) {
  std::optional<PrintResult> result;
  if (job.pdfPath.empty()) {
    result = PRINT_RESULT_PRINT_PAGE_FAILED;
  } else {
    const JobCopy copy(job.pdfPath);
    if (job.printerName == kSaveAsPdfPrinter) {
      win32::HWND owner = nullptr;
      {
        std::lock_guard lock(state.mutex);
        owner = state.dialogOwner;
      }
      // Without the job's copy the saved file would be no PDF at all.
      result = copy.Path().empty() ? std::optional(PRINT_RESULT_SAVE_FAILED) : SavePdfFileAs(copy.Path(), owner);
    } else {
      // The settings are copied so that only the PDF path changes; the caller's settings stay as
      // given.
      PrintJobSettings own = job;
      own.pdfPath = copy.Path();
      result = own.pdfPath.empty() ? PRINT_RESULT_PRINT_PAGE_FAILED : PrintPdfFile(own);
    }
  }
  // A result window that is gone takes no message; the post then fails.
  if (result) PostJsMessage(state.resultWindow, WM_JS_PRINTRESULT, static_cast<win32::WPARAM>(*result));
}
