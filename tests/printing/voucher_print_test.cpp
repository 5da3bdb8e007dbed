// Voucher templates printed on the default printer of a print server of the
// test's own at 72, 180, 360 and 600 dpi: texts, images of the program
// folder and photos where their millimetres put them (read back with
// pdftotext -bbox, pdfimages -list and poppler's image places), the line
// templates, wrong-typed numbers, image names that would leave the program
// folder, and the answers of the failures.
#include "printing/voucher_print.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "print_output.h"
#include "support/client_exe_folder.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using testing_support::CupsServer;

constexpr int kPngWidth = 40, kPngHeight = 20;
constexpr int kJpegWidth = 60, kJpegHeight = 30;

// The queue's filter centres the printed A4 page (595.28 x 841.89 points)
// on its sheet of 595 x 842: every place moves by this much at most.
constexpr double kFilterShift = 0.15;
// Poppler gives an image's place to the point; its size it rounds to whole
// points.
constexpr double kImageSizeRounding = 1.5;

const TemplateAnswer kSuccess{L"Printing success!", L"", L""};

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

// A red image whose right half is transparent.
void WritePng(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kPngWidth, kPngHeight);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(pixbuf, kPngWidth / 2, 0, kPngWidth / 2, kPngHeight);
  gdk_pixbuf_fill(right, 0x00000000);
  g_object_unref(right);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

std::string JpegBase64() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kJpegWidth, kJpegHeight);
  gdk_pixbuf_fill(pixbuf, 0x2040a0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
  g_object_unref(pixbuf);
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
  std::string base64 = text;
  g_free(text);
  g_free(buffer);
  return base64;
}

class VoucherPrintTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(exe_.File("images"));
    WritePng(exe_.File("images/stamp.png"));
    WritePng(exe_.File("../outside.png"));
  }
  void TearDown() override { std::filesystem::remove(exe_.File("../outside.png")); }

  // Prints on a fresh server whose queue has `dpi`; the answer, with the
  // printed PDF's path in `pdf` ("" when no job completed).
  TemplateAnswer Print(CupsServer& server, const std::string& data, std::string& pdf) {
    const TemplateAnswer answer = PrintVoucherTemplate(Wide(data));
    pdf.clear();
    const int job = server.LatestJobId();
    if (job != 0 && server.WaitForJob(job)) pdf = server.OutputFile();
    return answer;
  }
  static CupsServer::Queue QueueAt(int dpi) {
    CupsServer::Queue queue;
    queue.resolution = dpi;
    return queue;
  }

  testing_support::ClientExeFolder exe_{""};
};

TEST_F(VoucherPrintTest, ItemsLandWhereTheirMillimetresSayAtEachResolution) {
  const std::string jpeg = JpegBase64();
  const std::string data = R"({"TpName":"receipt",)"
                           R"("a_text":{"type":0,"x":30,"y":40,"content":"VOUCHER"},)"
                           R"("b_image":{"type":1,"x":50,"y":60,"content":"images/stamp.png"},)"
                           R"("c_photo":{"type":2,"x":100,"y":60,"content":")" +
                           jpeg +
                           R"("},)"
                           R"("d_photo":{"type":3,"x":20,"y":120,"content":")" +
                           jpeg + R"("}})";
  for (const int dpi : {72, 180, 360, 600}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    CupsServer server(QueueAt(dpi));
    std::string pdf;
    ASSERT_EQ(Print(server, data, pdf), kSuccess);
    ASSERT_FALSE(pdf.empty()) << server.ErrorLog();
    const double unit = 72.0 / dpi;
    const auto at = [&](double mm) { return static_cast<int>(mm * dpi / 25.4) * unit; };

    const auto words = printing_test::PdfWords(pdf);
    const printing_test::Word* text = printing_test::FindWord(words, "VOUCHER");
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->xMin, at(26), unit + kFilterShift);
    EXPECT_NEAR(text->yMin, at(34), unit + kFilterShift);

    // The photo at its own size exists at 180 dpi (half) and 360 dpi only.
    const bool atSize = dpi == 180 || dpi == 360;
    const auto images = printing_test::PdfImages(pdf);
    ASSERT_EQ(images.size(), atSize ? 3u : 2u);
    EXPECT_EQ(images[0].width, kPngWidth);
    EXPECT_EQ(images[0].height, kPngHeight);
    EXPECT_FALSE(images[0].softMask);  // the transparent half lies on white
    EXPECT_EQ(images[1].width, kJpegWidth);
    EXPECT_EQ(images[1].height, kJpegHeight);

    const auto places = printing_test::PdfImagePlaces(pdf, 0);
    ASSERT_EQ(places.size(), images.size());
    const double boxWidth = static_cast<int>(49 * dpi / 25.4) * unit;
    const double boxHeight = static_cast<int>(30 * dpi / 25.4) * unit;
    const struct {
      double x, y, width, height;
    } expected[] = {
        {at(46), at(54), boxWidth, boxHeight},
        {at(96), at(54), boxWidth, boxHeight},
        {at(16), at(114), (dpi == 180 ? kJpegWidth / 2 : kJpegWidth) * unit,
         (dpi == 180 ? kJpegHeight / 2 : kJpegHeight) * unit},
    };
    // Poppler lists the places in an order of its own: each expected box is
    // matched with the place nearest to it.
    for (std::size_t i = 0; i < places.size(); ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      const printing_test::ImagePlace* place = &places[0];
      for (const printing_test::ImagePlace& candidate : places) {
        if (std::abs(candidate.x1 - expected[i].x) + std::abs(candidate.y1 - expected[i].y) <
            std::abs(place->x1 - expected[i].x) + std::abs(place->y1 - expected[i].y)) {
          place = &candidate;
        }
      }
      EXPECT_NEAR(place->x1, expected[i].x, unit + kFilterShift);
      EXPECT_NEAR(place->y1, expected[i].y, unit + kFilterShift);
      EXPECT_NEAR(place->x2 - place->x1, expected[i].width, kImageSizeRounding);
      EXPECT_NEAR(place->y2 - place->y1, expected[i].height, kImageSizeRounding);
    }
    // The photos' work files went once drawn.
    EXPECT_TRUE(std::filesystem::is_empty(win32::NativePath(GetPrinterTempPath())));
  }
}

TEST_F(VoucherPrintTest, LineTemplatesMoveItemsDownByTheirLineAndOthersDoNot) {
  CupsServer server(QueueAt(360));
  const double unit = 72.0 / 360;
  const auto at = [&](double mm) { return static_cast<int>(mm * 360 / 25.4) * unit; };
  const struct {
    const char* name;
    double yMm;
  } cases[] = {{"cz_dq_second", 24}, {"cz_hq_second", 24}, {"other", 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf;
    ASSERT_EQ(Print(server,
                    std::string(R"({"TpName":")") + c.name +
                        R"(","LineHight":5,"LineNum":3,"i":{"x":3,"y":20,"content":"LINED"}})",
                    pdf),
              kSuccess);
    const auto words = printing_test::PdfWords(pdf);

    const printing_test::Word* word = printing_test::FindWord(words, "LINED");
    ASSERT_NE(word, nullptr);
    EXPECT_NEAR(word->xMin, 0, unit + kFilterShift);  // 3 - 4 is clamped to the printable area's edge
    EXPECT_NEAR(word->yMin, at(c.yMm), unit + kFilterShift);
  }
}

// Numbers of the wrong JSON type read as 0, other kinds of members are no
// items, and a font size changes the font from its item on.
TEST_F(VoucherPrintTest, ATemplateWithWrongTypedNumbersStillPrintsAndAnswers) {
  CupsServer server(QueueAt(180));
  const double unit = 72.0 / 180;
  std::string pdf;
  ASSERT_EQ(Print(server,
                  R"({"TpName":"receipt","FontSize":"12","LineNum":"x",)"
                  R"("a":{"type":"1","x":"30","y":true,"content":"WRONGTYPED"},)"
                  R"("b":{"type":0,"x":[1],"y":{"v":1},"content":7},)"
                  R"("c":[1,2],"d":5,"e":null,"f":"text",)"
                  R"("g":{"type":0,"x":9.5,"y":40,"FontSize":30,"content":"BIG"},)"
                  R"("h":{"type":0,"x":60,"y":40,"content":"ALSOBIG"},)"
                  R"("i":{"type":99,"content":"NOTHING"}})",
                  pdf),
            kSuccess);
  ASSERT_FALSE(pdf.empty());
  const auto words = printing_test::PdfWords(pdf);
  const printing_test::Word* wrong = printing_test::FindWord(words, "WRONGTYPED");
  ASSERT_NE(wrong, nullptr);
  EXPECT_NEAR(wrong->xMin, 0, unit + kFilterShift);
  EXPECT_NEAR(wrong->yMin, 0, unit + kFilterShift);
  const printing_test::Word* big = printing_test::FindWord(words, "BIG");
  const printing_test::Word* alsoBig = printing_test::FindWord(words, "ALSOBIG");
  ASSERT_NE(big, nullptr);
  ASSERT_NE(alsoBig, nullptr);
  EXPECT_NEAR(big->xMin, 0, unit + kFilterShift);  // 9.5 is no integer
  const double small = wrong->yMax - wrong->yMin;
  EXPECT_NEAR((big->yMax - big->yMin) / small, 2.5, 0.2);
  EXPECT_NEAR((alsoBig->yMax - alsoBig->yMin) / small, 2.5, 0.2);
  EXPECT_EQ(printing_test::FindWord(words, "NOTHING"), nullptr);
  EXPECT_EQ(printing_test::FindWord(words, "7"), nullptr);
}

TEST_F(VoucherPrintTest, AnImageNameLeavingTheProgramFolderIsSkipped) {
  CupsServer server(QueueAt(360));
  const std::string outside = exe_.File("../outside.png");
  for (const std::string& name : {std::string("../outside.png"), outside, std::string("images/../../outside.png"),
                                  std::string("images\\\\..\\\\..\\\\outside.png"), std::string("C:\\\\outside.png"),
                                  std::string("\\\\\\\\server\\\\share\\\\outside.png"), std::string("..")}) {
    SCOPED_TRACE(name);
    std::string pdf;
    ASSERT_EQ(Print(server,
                    R"({"TpName":"receipt","a":{"type":0,"content":"MARK"},)"
                    R"("b":{"type":1,"x":50,"y":60,"content":")" +
                        name + R"("}})",
                    pdf),
              kSuccess);
    ASSERT_FALSE(pdf.empty());
    EXPECT_TRUE(printing_test::PdfImages(pdf).empty());
  }
  const struct {
    const wchar_t* name;
    bool inside;
  } names[] = {
      {L"stamp.png", true},
      {L"images/stamp.png", true},
      {L"images\\stamp.png", true},
      {L"a..b.png", true},
      {L"", false},
      {L"..", false},
      {L"/etc/passwd", false},
      {L"\\x.png", false},
      {L"\\\\server\\x.png", false},
      {L"C:x.png", false},
      {L"d:\\x.png", false},
      {L"images/../x.png", false},
      {L"images\\..\\x.png", false},
  };
  for (const auto& n : names) EXPECT_EQ(IsProgramFolderName(n.name), n.inside) << win32::WideToUtf8(n.name);
}

TEST_F(VoucherPrintTest, FailuresAnswerTheirCodesAndPrintNothing) {
  {
    CupsServer server;
    std::string pdf;
    for (const std::string& data : {std::string("no json {"), std::string(R"({"TpName":"cz_dq_second",)"),
                                    std::string(R"({"TpName":"x","a":)") + std::string(100000, '[')}) {
      SCOPED_TRACE(data.substr(0, 40));
      EXPECT_EQ(Print(server, data, pdf), (TemplateAnswer{L"Data parse failed!", L"007", L"Data parse failed!"}));
      EXPECT_TRUE(pdf.empty());
    }
    for (const char* data : {R"({"LineNum":1})", R"({"TpName":5})", R"([1,2])", R"("text")"}) {
      SCOPED_TRACE(data);
      EXPECT_EQ(Print(server, data, pdf), (TemplateAnswer{L"TpName is error!", L"008", L"TpName is error!"}));
      EXPECT_TRUE(pdf.empty());
    }
    EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
  }
  // No print server to ask: no default printer, no settings.
  const testing_support::TempDir dir;
  const testing_support::ScopedEnv noServer("CUPS_SERVER", dir.File("no-cups.sock"));
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.File("no-system-bus"));
  cupsSetServer(nullptr);
  EXPECT_EQ(PrintVoucherTemplate(L"{\"TpName\":\"x\"}"),
            (TemplateAnswer{L"Printer driver acquisition error!", L"001", L"Printer driver acquisition error!"}));
  cupsSetServer(nullptr);
}

}  // namespace
