// Every skinned window at the desktop's scale 1 and 2: its device size is its
// skin's size times the scale and the skin's drawing fills it. Each scale
// runs this program again on an X server of its own, large enough for the
// print preview at scale 2, with GDK_SCALE set before GTK starts. Screenshots
// land in <build>/renders/scale<N>/<window>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/language_table.h"
#include "small_window_test_support.h"
#include "support/x_client.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;
using small_window_test::FakeMainWindow;

// A screen of 3840x2160 device pixels holds the largest skin (the print
// preview, 1100x600) twice over with room to spare.
constexpr char kScreen[] = "3840x2160x24";

class ScaledWindowsTest : public testing::TestWithParam<int> {};

TEST_P(ScaledWindowsTest, EverySkinnedWindowFillsItsSkinsSizeTimesTheScale) {
  if (std::getenv("RIDOR_BARE_X")) GTEST_SKIP() << "the run on the test's own server";
  const std::string scale = std::to_string(GetParam());
  const testing_support::BareXRun run =
      testing_support::RunOnBareXServer("ScaledWindowsOnOwnServer.*", kScreen, {{"GDK_SCALE", scale}});
  ASSERT_TRUE(run.serverStarted);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0) << "see the run at scale " << scale << " above";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledWindowsTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

// The window's pixels as the X server holds them, device pixels.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Window XidOf(win32::HWND hwnd) {
  GdkWindow* window = gtk_widget_get_window(win32::GetWindowWidget(hwnd));
  return window && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
}

Screenshot Shoot(Display* display, Window xid) {
  Screenshot shot;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes)) return shot;
  XImage* image = XGetImage(display, xid, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x)
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return shot;
}

bool SavePng(const Screenshot& shot, const std::filesystem::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, shot.width, shot.height);
  if (!pixbuf) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t c = shot.At(x, y);
      guchar* p = pixels + y * stride + x * 3;
      p[0] = c >> 16;
      p[1] = (c >> 8) & 0xFF;
      p[2] = c & 0xFF;
    }
  }
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

// The skin's drawing at the window's own (logical) size, without the scale.
Screenshot Render(win32::HWND hwnd) {
  Screenshot shot;
  GtkWidget* container = win32::GetWindowContainer(hwnd);
  shot.width = gtk_widget_get_allocated_width(container);
  shot.height = gtk_widget_get_allocated_height(container);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(container, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
          *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
  }
  cairo_surface_destroy(surface);
  return shot;
}

int Distance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

class ScaledWindowsOnOwnServer : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    if (!std::getenv("RIDOR_BARE_X")) GTEST_SKIP() << "started by ScaledWindowsTest";
    GuiTest::SetUp();
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    g_pLanguageTable = &languages_;
    main_ = std::make_unique<FakeMainWindow>(win32::RECT{40, 40, 1240, 840});
    // The print windows ask a print server that is not there.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  }
  void TearDown() override {
    main_.reset();
    g_pLanguageTable = nullptr;
  }

  // Shows `window`, waits until the X server shows it drawn, and checks its
  // device size and the skin's drawing at its corners.
  void Check(dui::WindowImplBase& window, const std::string& name) {
    SCOPED_TRACE(name);
    const win32::HWND hwnd = window.GetHWND();
    ASSERT_NE(hwnd, nullptr);
    GtkWidget* top = win32::GetWindowWidget(hwnd);
    int draws = 0;
    const gulong handler = g_signal_connect_after(top, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) {
                                                    ++*static_cast<int*>(count);
                                                    return FALSE;
                                                  }),
                                                  &draws);
    window.ShowWindow(true, false);
    ASSERT_TRUE(PumpUntil([&] { return draws > 0; }));
    Pump(100ms);
    g_signal_handler_disconnect(top, handler);
    GdkWindow* gdkWindow = gtk_widget_get_window(top);
    const int scale = gdk_window_get_scale_factor(gdkWindow);
    EXPECT_EQ(std::to_string(scale), std::getenv("GDK_SCALE"));

    // The window keeps its skin's size in logical pixels, and the skin's
    // root fills it.
    const dui::SIZE skin = window.GetPaintManager().GetInitSize();
    win32::RECT rc;
    win32::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.Width(), skin.cx);
    EXPECT_EQ(rc.Height(), skin.cy);
    const win32::RECT root = window.GetPaintManager().GetRoot()->GetPos();
    EXPECT_EQ(root, (win32::RECT{0, 0, skin.cx, skin.cy}));

    // The X server's window is that size times the scale.
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    gdk_display_sync(gdk_window_get_display(gdkWindow));
    const Screenshot shot = Shoot(display, XidOf(hwnd));
    EXPECT_EQ(shot.width, skin.cx * scale);
    EXPECT_EQ(shot.height, skin.cy * scale);
    const std::filesystem::path folder = std::filesystem::path(RIDOR_RENDER_DIR) / ("scale" + std::to_string(scale));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(SavePng(shot, folder / (name + ".png")));

    // Near each corner the device pixels show what the skin draws at that
    // logical place: the drawing reaches every edge.
    const Screenshot logical = Render(hwnd);
    ASSERT_EQ(logical.width, rc.Width());
    for (const auto& [x, y] : {std::pair{6, 6}, {skin.cx - 7, 6}, {6, skin.cy - 7}, {skin.cx - 7, skin.cy - 7}}) {
      if (x * scale >= shot.width || y * scale >= shot.height) {
        ADD_FAILURE() << "(" << x << ", " << y << ") is outside the window";
        continue;
      }
      EXPECT_LE(Distance(shot.At(x * scale, y * scale), logical.At(x, y)), 2)
          << std::hex << "at (" << std::dec << x << ", " << y << "): " << std::hex << shot.At(x * scale, y * scale)
          << " on the screen, " << logical.At(x, y) << " drawn";
    }
    // The About window shows the mark on plain white.
    if (name == "About") CheckMark(window, *window.FindControl(L"logo"), shot, scale);
    window.ShowWindow(false, false);
    Pump(50ms);
  }

  // The client's mark is drawn from a bitmap of the device size it takes (48
  // or 96 px for a 48-pixel control), not one scaled up: the screenshot shows
  // that bitmap's own pixels over white.
  static void CheckMark(dui::WindowImplBase& window, dui::CControlUI& logo, const Screenshot& shot, int scale) {
    const win32::RECT& pos = logo.GetPos();
    GdkPixbuf* mark = window.GetPaintManager().GetImage(logo.GetBkImage(), scale);
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(mark), pos.Width() * scale);
    ASSERT_EQ(gdk_pixbuf_get_height(mark), pos.Height() * scale);
    const int channels = gdk_pixbuf_get_n_channels(mark);
    const int stride = gdk_pixbuf_get_rowstride(mark);
    const guchar* pixels = gdk_pixbuf_read_pixels(mark);
    int differing = 0;
    const int total = gdk_pixbuf_get_width(mark) * gdk_pixbuf_get_height(mark);
    for (int y = 0; y < gdk_pixbuf_get_height(mark); ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(mark); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const int alpha = channels == 4 ? p[3] : 255;
        std::uint32_t over = 0;
        for (int c = 0; c < 3; ++c)
          over = over << 8 | static_cast<std::uint32_t>((p[c] * alpha + 255 * (255 - alpha)) / 255);
        if (Distance(shot.At(pos.left * scale + x, pos.top * scale + y), over) > 16) ++differing;
      }
    }
    EXPECT_LT(differing, total / 50) << differing << " of the mark's " << total << " pixels differ on the screen";
  }

  CLanguageTable languages_;
  std::unique_ptr<FakeMainWindow> main_;
};

TEST_F(ScaledWindowsOnOwnServer, EverySkinnedWindow) {
  small_window_test::NoPreviewHost host(main_->GetMainWindowHandle());
  for (const small_window_test::SkinnedWindow& row : small_window_test::SkinnedWindows(*main_, host)) {
    std::unique_ptr<dui::WindowImplBase> window = row.make();
    // The box as a notice leaves it.
    if (auto* box = dynamic_cast<CMsgWnd*>(window.get())) {
      box->ShowMessage(L"证书将于<b>30</b>天后过期，请及时更新。", 0, true, L"", false);
    }
    Check(*window, row.skin);
    if (auto* box = dynamic_cast<CPromptBox*>(window.get())) box->AnswerAllAsClosed();
  }
}

}  // namespace
