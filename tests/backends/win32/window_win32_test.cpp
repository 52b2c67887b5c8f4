// The Win32 window back end, beyond the contract table (contract_win32_test.cpp): the window's
// shape and place, messages posted to the queue the pump dispatches, the commands that are no
// presses, and the dialog keys that press nothing.
#include "window/window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {

class WindowWin32Test : public ::testing::Test {
protected:
  void SetUp() override {
    StartWindowSystem(0, nullptr);
    window_ = OpenMainWindow(0, 0, 0, 600, 600, 0x00CA0001, "");
    ASSERT_NE(window_, 0);
    ASSERT_EQ(AttachScreenToWindow(window_, 0, 0, 600, 580), 1);
    SetControlParent(CurrentWindowHandle());
    button_ = AddPushButton(0, 0, 580, 600, 20, "Next Explosion");
    ASSERT_NE(button_, 0);
  }
  void TearDown() override {
    CloseMainWindow();
    StopWindowSystem();
  }
  HWND Window() const { return reinterpret_cast<HWND>(window_); }
  HWND Button() const { return reinterpret_cast<HWND>(button_); }
  // Every event the poll hands out until it has none.
  static std::vector<int> Drain() {
    std::vector<int> events;
    for (int event = PollWindowEvent(); event != 0; event = PollWindowEvent())
      events.push_back(event);
    return events;
  }

  intptr_t window_ = 0;
  intptr_t button_ = 0;
};

TEST_F(WindowWin32Test, FixedWindowWithTheButtonBelowTheScreen) {
  RECT client{};
  GetClientRect(Window(), &client);
  const int scale = client.right / 600;
  ASSERT_GE(scale, 1);
  EXPECT_EQ(client.right, 600 * scale);
  EXPECT_EQ(client.bottom, 600 * scale);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_NE(style & WS_SYSMENU, 0u);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  // The button fills the strip below the screen.
  RECT button{};
  GetWindowRect(Button(), &button);
  MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&button), 2);
  EXPECT_EQ(button.left, 0);
  EXPECT_EQ(button.top, 580 * scale);
  EXPECT_EQ(button.right, 600 * scale);
  EXPECT_EQ(button.bottom, 600 * scale);
  wchar_t label[64] = {};
  GetWindowTextW(Button(), label, 64);
  EXPECT_STREQ(label, L"Next Explosion");
  // The framed window is centred on the work area, halves taken by shifts.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT outer{};
  GetWindowRect(Window(), &outer);
  EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1);
  if (outer.bottom - outer.top <= work.bottom - work.top) {
    EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1);
  }
}

// The table's presses and close requests reach the window procedure straight away; these come
// through the message queue, which only the poll dispatches, and keep their order with them.
TEST_F(WindowWin32Test, PostedClicksAndClosesComeThroughThePoll) {
  const LPARAM button = reinterpret_cast<LPARAM>(Button());
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), button);
  PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), button);
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  PostQuitMessage(0);
  EXPECT_EQ(Drain(), (std::vector<int>{EventButton, EventButton, EventClose, EventClose}));
  // Other commands and notifications are no presses.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_SETFOCUS), button);
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(7, 0), 0);
  EXPECT_EQ(Drain(), std::vector<int>{});
}

// Space presses the focused button, as any push button; Enter and Escape, which the dialog
// keys turn into commands of their own, press nothing.
TEST_F(WindowWin32Test, EnterAndEscapePressNothing) {
  SetForegroundWindow(Window());
  SetFocus(Button());
  Drain();
  if (GetFocus() != Button()) GTEST_SKIP() << "the window manager kept the focus elsewhere";
  for (const WPARAM key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
    PostMessageW(Button(), WM_KEYDOWN, key, 0);
    PostMessageW(Button(), WM_KEYUP, key, 0xC0000001);
  }
  EXPECT_EQ(Drain(), std::vector<int>{EventButton});
}

} // namespace
