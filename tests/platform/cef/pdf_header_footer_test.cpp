// Header and footer drawn on a PDF made here with cairo, read back with poppler.
#include "cef/browser/pdf_header_footer.h"

#include <cairo-pdf.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using cef_internal::PdfHeaderFooter;
using cef_internal::StampHeaderFooter;

// One page's size in points and its text, used both to build a PDF and to read one back.
struct Page {
  double width;
  double height;
  std::string text;
};

// pages must not be empty, as the surface is created with the first page's size; set_size before
// each page's drawing lets every page keep its own size, and the text sits 72 points from the left
// at mid height.
void MakePdf(const std::string& path, const std::vector<Page>& pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages[0].width, pages[0].height);
  cairo_t* cr = cairo_create(surface);
  for (const Page& page : pages) {
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    cairo_move_to(cr, 72, page.height / 2);
    cairo_show_text(cr, page.text.c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A file poppler cannot open yields an empty vector, and a page with no text gets "".
std::vector<Page> ReadPdf(const std::string& path) {
  std::vector<Page> pages;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  if (!document) return pages;
  for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
    PopplerPage* page = poppler_document_get_page(document, i);
    Page facts{};
    poppler_page_get_size(page, &facts.width, &facts.height);
    gchar* text = poppler_page_get_text(page);
    facts.text = text ? text : "";
    g_free(text);
    g_object_unref(page);
    pages.push_back(facts);
  }
  g_object_unref(document);
  return pages;
}

// Names starting with '.' are skipped, which leaves out "." and ".."; the folder must exist, as
// the opendir result is used directly.
int FilesIn(const std::string& folder) {
  int count = 0;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

PdfHeaderFooter Texts() {
  PdfHeaderFooter texts;
  texts.title = "Statement";
  texts.url = "https://bank.test/a";
  texts.date = "2024-05-06";
  // Margins of 28 points on every side; the long-text test checks the right one.
  texts.top = texts.right = texts.bottom = texts.left = 28;
  return texts;
}

TEST(PdfHeaderFooterTest, EveryPageKeepsItsSizeAndGetsTheTexts) {
  testing_support::TempDir dir;
  const std::string path = dir.File("out.pdf");
  // The landscape middle page checks that each page keeps its own size rather than taking the
  // first one's.
  const std::vector<Page> original = {{420, 595, "first"}, {842, 595, "second"}, {420, 595, "third"}};
  MakePdf(path, original);
  // A mode other than the default, so the check after stamping shows the stamped file kept it.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(StampHeaderFooter(path, Texts()));

  const std::vector<Page> stamped = ReadPdf(path);
  ASSERT_EQ(stamped.size(), original.size());
  for (std::size_t i = 0; i < stamped.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(stamped[i].width, original[i].width, 0.5);
    EXPECT_NEAR(stamped[i].height, original[i].height, 0.5);
    for (const std::string& part : {original[i].text, std::string("Statement"), std::string("https://bank.test/a"),
                                    std::string("2024-05-06"), std::to_string(i + 1) + "/3"}) {
      EXPECT_NE(stamped[i].text.find(part), std::string::npos) << part << " in " << stamped[i].text;
    }
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesIn(dir.path()), 1);  // no temporary file left beside it
}

// The right edge of the rightmost character drawn on the first page.
double RightmostCharacter(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  PopplerPage* page = poppler_document_get_page(document, 0);
  PopplerRectangle* boxes = nullptr;
  guint count = 0;
  // Gives one box per character; the largest x2 over all boxes is the right edge returned.
  poppler_page_get_text_layout(page, &boxes, &count);
  double right = 0;
  for (guint i = 0; i < count; ++i) right = std::max(right, boxes[i].x2);
  g_free(boxes);
  g_object_unref(page);
  g_object_unref(document);
  return right;
}

TEST(PdfHeaderFooterTest, LongTextsAreCutToTheirRoom) {
  testing_support::TempDir dir;
  const std::string path = dir.File("out.pdf");
  MakePdf(path, {{420, 595, "body"}});
  PdfHeaderFooter texts = Texts();
  texts.title = std::string(300, 'T');
  texts.url = "https://bank.test/" + std::string(400, 'x');
  ASSERT_TRUE(StampHeaderFooter(path, texts));
  // Cut with an ellipsis: the page number keeps its place, nothing runs
  // past the right margin. (The text layer keeps the whole address.)
  EXPECT_NE(ReadPdf(path).at(0).text.find("1/1"), std::string::npos);
  // On a 420-point page with a 28-point right margin no character may end past 392, with half a
  // point of slack.
  EXPECT_LE(RightmostCharacter(path), 420 - texts.right + 0.5);
}

TEST(PdfHeaderFooterTest, WhatIsNotAPdfStaysAsItWas) {
  testing_support::TempDir dir;
  const std::string path = dir.File("out.pdf");
  testing_support::WriteFile(path, "not a pdf");
  // A failed stamp must leave the bytes unchanged and no extra file in the folder; a path that
  // does not exist also returns false.
  EXPECT_FALSE(StampHeaderFooter(path, Texts()));
  EXPECT_EQ(testing_support::ReadFile(path), "not a pdf");
  EXPECT_EQ(FilesIn(dir.path()), 1);
  EXPECT_FALSE(StampHeaderFooter(dir.File("missing.pdf"), Texts()));
}

}  // namespace
