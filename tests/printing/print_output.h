#pragma once
// What the printing tests read back: the results a job posts to a window of
// the test's own, a CUPS job's attributes, and a printed PDF's words
// (pdftotext -bbox), images (pdfimages -list) and image places (poppler).
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "protocol/js_messages.h"
#include "support/pdf_pages.h"
#include "win32/window.h"

namespace printing_test {

// A window that keeps the print results posted to it.
class ResultWindow {
 public:
  ResultWindow() {
    window_ = win32::CreateWindowExW(
        0, L"results", win32::WS_POPUP, 0, 0, 10, 10, nullptr,
        [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
          if (message == WM_JS_PRINTRESULT.id) {
            results.push_back(static_cast<int>(wParam));
            return 0;
          }
          return win32::DefWindowProcW(hwnd, message, wParam, lParam);
        });
  }
  ~ResultWindow() { win32::DestroyWindow(window_); }
  ResultWindow(const ResultWindow&) = delete;
  ResultWindow& operator=(const ResultWindow&) = delete;
  win32::HWND Handle() const { return window_; }
  std::vector<int> results;

 private:
  win32::HWND window_ = nullptr;
};

// A text attribute of a job of the server CUPS_SERVER names; "" when the job
// or the attribute is none.
inline std::string JobAttribute(int jobId, const char* name) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string value;
  if (ipp_attribute_t* attribute = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
    char text[256] = {};
    ippAttributeString(attribute, text, sizeof text);
    value = text;
  }
  ippDelete(response);
  return value;
}

inline std::string RunText(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    pclose(pipe);
  }
  return output;
}

struct Word {
  int page = 0;                                   // 0-based
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the page's top left
  std::string text;
};

// The words of a PDF as pdftotext -bbox finds them.
inline std::vector<Word> PdfWords(const std::string& pdf) {
  const std::string html = RunText("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  std::vector<Word> words;
  int page = -1;
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::size_t at = 0;
  while (true) {
    const std::size_t nextPage = html.find("<page ", at);
    const std::size_t nextWord = html.find("<word ", at);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      at = nextPage + 1;
      continue;
    }
    std::smatch match;
    const std::string rest = html.substr(nextWord, html.find("</word>", nextWord) + 7 - nextWord);
    if (std::regex_match(rest, match, kWord)) {
      words.push_back(
          {page, std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), match[5]});
    }
    at = nextWord + 1;
  }
  return words;
}

inline const Word* FindWord(const std::vector<Word>& words, const std::string& text, int page = 0) {
  for (const Word& word : words) {
    if (word.text == text && word.page == page) return &word;
  }
  return nullptr;
}

struct PdfImage {
  int page = 0;               // 0-based
  int width = 0, height = 0;  // pixels
  bool softMask = false;      // an alpha mask goes with it
};

// The images of a PDF as pdfimages -list lists them (masks as a flag of their
// image).
inline std::vector<PdfImage> PdfImages(const std::string& pdf) {
  std::vector<PdfImage> images;
  const std::string list = RunText("pdfimages -list '" + pdf + "' 2>/dev/null");
  std::size_t at = list.find('\n', list.find('\n') + 1);  // past the two heading lines
  while (at != std::string::npos && at + 1 < list.size()) {
    const std::size_t end = list.find('\n', at + 1);
    const std::string line = list.substr(at + 1, end - at - 1);
    at = end;
    int page = 0, number = 0, width = 0, height = 0;
    char type[16] = {};
    if (std::sscanf(line.c_str(), "%d %d %15s %d %d", &page, &number, type, &width, &height) != 5) continue;
    if (std::string(type) == "smask") {
      if (!images.empty()) images.back().softMask = true;
      continue;
    }
    images.push_back({page - 1, width, height, false});
  }
  return images;
}

struct ImagePlace {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // points from the page's top left
};

// Where the images of a page are drawn.
inline std::vector<ImagePlace> PdfImagePlaces(const std::string& pdf, int index) {
  std::vector<ImagePlace> places;
  const auto document = testing_support::OpenPdf(pdf);
  if (!document || index >= poppler_document_get_n_pages(document.get())) return places;
  PopplerPage* page = poppler_document_get_page(document.get(), index);
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  GList* mapping = poppler_page_get_image_mapping(page);
  for (GList* item = mapping; item != nullptr; item = item->next) {
    const auto* map = static_cast<PopplerImageMapping*>(item->data);
    places.push_back({map->area.x1, map->area.y1, map->area.x2, map->area.y2});
  }
  poppler_page_free_image_mapping(mapping);
  g_object_unref(page);
  return places;
}

}  // namespace printing_test
