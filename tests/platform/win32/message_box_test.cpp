/*
 * Checks MessageBoxW against a MessageBoxWatch that is set up before each call: the call returns
 * IDOK once the box is answered, and the watch records the box's title, text, GTK message kind,
 * modality and transient parent. Calls are made from the main thread, from a worker thread while
 * the main thread pumps, and with an owner window.
 */
#include "win32/message_box.h"

#include <atomic>
#include <thread>

#include "platform/win32/gui_fixture.h"
#include "support/message_box_watch.h"
#include "win32/message_loop.h"

namespace {

using namespace win32;
using testing_support::GuiTest;
using testing_support::MessageBoxWatch;

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, ShowsTextCaptionAndKindUntilOkIsPressed) {
  // Each MB_ICON flag picks one GTK kind, and plain MB_OK gives GTK_MESSAGE_OTHER; the text's %s
  // must come back unformatted.
  const struct {
    UINT type;
    GtkMessageType kind;
  } cases[] = {
      {MB_OK | MB_ICONERROR, GTK_MESSAGE_ERROR},
      {MB_OK | MB_ICONWARNING, GTK_MESSAGE_WARNING},
      {MB_OK | MB_ICONINFORMATION, GTK_MESSAGE_INFO},
      {MB_OK, GTK_MESSAGE_OTHER},
  };
  for (const auto& c : cases) {
    MessageBoxWatch watch;
    // On the main thread the box runs its own loop, which answers it.
    EXPECT_EQ(MessageBoxW(nullptr, L"启动更新程序失败 100%s", L"错误", c.type), IDOK);
    ASSERT_TRUE(watch.Answered());
    EXPECT_EQ(watch.Box().title, "错误");
    EXPECT_EQ(watch.Box().text, "启动更新程序失败 100%s");
    EXPECT_EQ(watch.Box().kind, c.kind) << c.type;
    EXPECT_TRUE(watch.Box().modal);
    EXPECT_EQ(watch.Box().transientFor, nullptr);
  }
}

TEST_F(MessageBoxTest, FromAWorkerTheBoxRunsOnTheMainThreadWhileTheWorkerWaits) {
  MessageBoxWatch watch;
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = MessageBoxW(nullptr, L"text", L"caption", MB_OK | MB_ICONERROR); });
  // The main thread pumps until the worker's answer is no longer -1, and serves the box in the
  // meantime.
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_TRUE(watch.Answered());
  EXPECT_EQ(watch.Box().title, "caption");
}

TEST_F(MessageBoxTest, AnOwnerKeepsTheBoxInFrontOfIt) {
  HWND owner = CreateWindowExW(0, L"owner", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, {});
  ASSERT_NE(owner, nullptr);
  MessageBoxWatch watch;
  EXPECT_EQ(MessageBoxW(owner, L"text", L"caption", MB_OK), IDOK);
  // The owner's widget becomes the box's transient parent.
  EXPECT_EQ(watch.Box().transientFor, GTK_WINDOW(GetWindowWidget(owner)));
  DestroyWindow(owner);
}

}  // namespace
