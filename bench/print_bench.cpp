// Printing a 10-page PDF to a private print server's PDF queue: the print
// path of the print windows' worker (PrintPdfFile: printer settings, printer
// context, one job; a document whose pages are the queue's sheets handed over
// as it is, any other drawn page by page by the PDF renderer) against libcups
// alone in the same process (what `lp` does without its process: create the
// job, send the file as its PDF document, close it), each timed until the job
// has completed. Neither includes the page's call, the print windows or a
// process start. The argument picks the document: 0 A4 pages (handed over),
// 1 Letter pages (drawn onto the queue's A4). The "ratio" counter is ours
// over libcups's (1.0 = as fast as libcups alone).
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_main.h"
#include "printing/print_job.h"
#include "support/cups_server.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

constexpr std::chrono::seconds kJobTimeout{20};
// The job's end is asked for every millisecond: coarser polling would round
// both roads up to its step.
constexpr std::chrono::milliseconds kPoll{1};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Ten pages of text and lines, as a statement would have; A4 or Letter.
void WriteStatement(const std::string& path, bool letter) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), letter ? 612 : 595.28, letter ? 792 : 841.89);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < 10; ++page) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    for (int row = 0; row < 60; ++row) {
      const std::string line = "2026-12-" + std::to_string(row % 28 + 1) + "  transfer  " + std::to_string(page) + "-" +
                               std::to_string(row) + "  1,234.56  CNY  balance 98,765.43";
      cairo_move_to(cr, 40, 60 + row * 12);
      cairo_show_text(cr, line.c_str());
      cairo_move_to(cr, 40, 62 + row * 12);
      cairo_line_to(cr, 555, 62 + row * 12);
      cairo_set_line_width(cr, 0.3);
      cairo_stroke(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The job's id, 0 when it could not be printed.
int PrintWithLibcups(const std::string& queue, const std::string& file) {
  std::FILE* pdf = std::fopen(file.c_str(), "rb");
  if (pdf == nullptr) return 0;
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), file.c_str(), 0, nullptr);
  bool ok = job > 0 && cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, file.c_str(), CUPS_FORMAT_PDF, 1) ==
                           HTTP_STATUS_CONTINUE;
  if (ok) {
    char buffer[64 * 1024];
    std::size_t count = 0;
    while (ok && (count = std::fread(buffer, 1, sizeof buffer, pdf)) > 0) {
      ok = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, count) == HTTP_STATUS_CONTINUE;
    }
    ok = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK && ok;
  }
  std::fclose(pdf);
  return ok ? job : 0;
}

void BM_PrintPdfVsLibcups(benchmark::State& state) {
  testing_support::CupsServer server;
  testing_support::TempDir dir;
  const std::string pdf = dir.File("statement.pdf");
  WriteStatement(pdf, state.range(0) == 1);
  const PrintJobSettings job{win32::Utf8ToWideLossy(server.QueueName()), win32::Utf8ToWideLossy(pdf), 1};
  double ours = 0;
  double anchor = 0;
  double submit = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int anchorJob = PrintWithLibcups(server.QueueName(), pdf);
    if (anchorJob == 0 || !server.WaitForJob(anchorJob, kJobTimeout, kPoll)) {
      state.SkipWithError("libcups failed");
      break;
    }
    anchor += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    const bool printed = PrintPdfFile(job) == PRINT_RESULT_PRINT_COMPLETE;
    submit += Seconds(std::chrono::steady_clock::now() - start);
    if (!printed || !server.WaitForJob(server.LatestJobId(), kJobTimeout, kPoll)) {
      state.SkipWithError("PrintPdfFile failed");
      break;
    }
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    ours += elapsed;
    state.SetIterationTime(elapsed);
  }
  if (anchor > 0 && ours > 0) {
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["libcups_ms"] = anchor * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / anchor;
    state.counters["ours_submit_ms"] = submit * 1000 / static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_PrintPdfVsLibcups)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  benchmark::Initialize(&argc, argv);
  const int failures = bench::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
