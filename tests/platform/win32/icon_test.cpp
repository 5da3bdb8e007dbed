/*
 * Tests the image decoder: images that gdk-pixbuf writes in several formats decode back to their 3
 * by 2 size and, for the lossless ones, to their pixels. Text XPM has no signature the decoder
 * knows, so it is decoded by sniffing, and broken or foreign bytes give null. One test checks, in
 * fresh children, that a PNG and a JPEG leave the shared MIME database out of the process's
 * mappings, while the XPM brings it in.
 */
#include "win32/icon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/in_child.h"

namespace {

// A 3 x 2 image with a different colour in each pixel.
GdkPixbuf* MakeImage() {
  // RGB with no alpha, 8 bits per channel, 3 wide and 2 high.
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  guchar* pixels = gdk_pixbuf_get_pixels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      guchar* pixel = pixels + y * stride + x * 3;
      // Red grows with x and green with y, so the pixel at (2, 1) is 80, 120, 200, which the
      // lossless checks read back.
      pixel[0] = static_cast<guchar>(40 * x);
      pixel[1] = static_cast<guchar>(120 * y);
      pixel[2] = 200;
    }
  }
  return image;
}

// The image saved by gdk-pixbuf as `format`; empty when this system cannot.
std::vector<unsigned char> Saved(const char* format) {
  GdkPixbuf* image = MakeImage();
  gchar* buffer = nullptr;
  gsize size = 0;
  std::vector<unsigned char> bytes;
  // The format names are gdk-pixbuf's own; a format that this build cannot write leaves the vector
  // empty.
  if (gdk_pixbuf_save_to_buffer(image, &buffer, &size, format, nullptr, nullptr)) {
    bytes.assign(buffer, buffer + size);
    g_free(buffer);
  }
  g_object_unref(image);
  return bytes;
}

// An XPM image: text, known by no signature of ours, so it is sniffed.
const char kXpm[] =
    "/* XPM */\n"
    "static char *image[] = {\n"
    "\"3 2 2 1\",\n"
    "\"a c #FF0000\",\n"
    "\"b c #0000FF\",\n"
    "\"aba\",\n"
    "\"bab\"};\n";

// The cache shows up in /proc/self/maps once anything in the process has mapped it.
bool MimeDatabaseMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/mime/mime.cache") != std::string::npos) return true;
  }
  return false;
}

// Children of their own keep this process's mappings as they are.
using testing_support::InChild;

// First, while nothing of this process has sniffed an image yet. The point
// of reading the signature: a PNG, JPEG... never has the shared MIME
// database mapped into the program.
TEST(DecodeImageTest, AKnownFormatLeavesTheMimeDatabaseUnmapped) {
  const std::vector<unsigned char> png = Saved("png");
  const std::vector<unsigned char> jpeg = Saved("jpeg");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpeg.empty());
  // A child inherits this process's mappings, so if the cache were already mapped here, the
  // child's answer would mean nothing.
  if (MimeDatabaseMapped()) GTEST_SKIP() << "this process sniffed an image before";
  EXPECT_EQ(InChild([&] {
              GdkPixbuf* a = win32::DecodeImage(png.data(), png.size());
              GdkPixbuf* b = win32::DecodeImage(jpeg.data(), jpeg.size());
              // Exit code 2 marks a failed decode and keeps it apart from 1, which means the
              // database was mapped.
              if (!a || !b) return 2;
              return MimeDatabaseMapped() ? 1 : 0;
            }),
            0);
  // The sniffing road does map it here (else the check above proves nothing).
  EXPECT_EQ(InChild([] {
              // sizeof counts the closing NUL, which is not part of the image.
              GdkPixbuf* image = win32::DecodeImage(reinterpret_cast<const unsigned char*>(kXpm), sizeof kXpm - 1);
              if (!image) return 2;
              return MimeDatabaseMapped() ? 1 : 0;
            }),
            1);
}

TEST(DecodeImageTest, EachFormatDecodesToTheSameImage) {
  struct Case {
    const char* format;
    bool lossless;
  };
  // JPEG changes pixel values, so for it only the size is checked.
  const Case cases[] = {{"png", true}, {"jpeg", false}, {"bmp", true}, {"ico", true}, {"tiff", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::vector<unsigned char> bytes = Saved(c.format);
    if (bytes.empty()) {
      ADD_FAILURE() << "gdk-pixbuf cannot write " << c.format;
      continue;
    }
    GdkPixbuf* decoded = win32::DecodeImage(bytes.data(), bytes.size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(decoded), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(decoded), 2);
    if (c.lossless) {
      const guchar* pixels = gdk_pixbuf_get_pixels(decoded);
      const int stride = gdk_pixbuf_get_rowstride(decoded);
      const int channels = gdk_pixbuf_get_n_channels(decoded);
      // Row 1 starts one stride in and column 2 is two pixels on; channels is read because a
      // decoded image may carry alpha.
      const guchar* last = pixels + stride + 2 * channels;
      EXPECT_EQ(last[0], 80);
      EXPECT_EQ(last[1], 120);
      EXPECT_EQ(last[2], 200);
    }
    g_object_unref(decoded);
  }
}

TEST(DecodeImageTest, AFormatWithoutAKnownSignatureIsSniffed) {
  GdkPixbuf* decoded = win32::DecodeImage(reinterpret_cast<const unsigned char*>(kXpm), sizeof kXpm - 1);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(decoded), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(decoded), 2);
  g_object_unref(decoded);
}

TEST(DecodeImageTest, WhatIsNoImageGivesNull) {
  std::vector<unsigned char> png = Saved("png");
  ASSERT_FALSE(png.empty());
  // Half a PNG, a PNG signature then noise, noise alone, a bare BMP mark and no bytes at all: each
  // must give null.
  const std::vector<unsigned char> truncatedPng(png.begin(), png.begin() + png.size() / 2);
  std::vector<unsigned char> signatureThenNoise(png.begin(), png.begin() + 8);
  signatureThenNoise.insert(signatureThenNoise.end(), 64, 0x5a);
  const std::vector<unsigned char> noise(100, 0x5a);
  const std::vector<unsigned char> bmpMark = {'B', 'M'};
  const std::vector<unsigned char> empty;
  const std::vector<const std::vector<unsigned char>*> cases = {&truncatedPng, &signatureThenNoise, &noise, &bmpMark,
                                                                &empty};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    GdkPixbuf* decoded = win32::DecodeImage(cases[i]->data(), cases[i]->size());
    EXPECT_EQ(decoded, nullptr);
    if (decoded) g_object_unref(decoded);
  }
  // A null pointer gives null even with a nonzero size.
  EXPECT_EQ(win32::DecodeImage(nullptr, 10), nullptr);
}

}  // namespace
