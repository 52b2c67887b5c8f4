// The Win32 window back end: the window's shape and place, its events in the order they
// happen (also when they reach the window procedure outside the poll, as during a move of
// the window), the close request that leaves the window open, the window destroyed from
// outside, and the picture copied to the client area.
#include "window/window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class WindowWin32Test : public ::testing::Test {
protected:
  void SetUp() override {
    StartWindowSystem(0, nullptr);
    window_ = OpenMainWindow(0, 0, 0, 600, 600, 0x00CA0001, "");
    ASSERT_NE(window_, 0);
    SetControlParent(CurrentWindowHandle());
    button_ = AddPushButton(0, 0, 580, 600, 20, "Next Explosion");
    ASSERT_NE(button_, 0);
    ASSERT_EQ(AttachScreenToWindow(window_, 0, 0, 600, 580), 1);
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
  void Click() const {
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Button()));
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

TEST_F(WindowWin32Test, TitleFollowsTheMeterAndIgnoresOtherNumbers) {
  SetMainWindowTitle(0, "fps: 60 - 59");
  SetMainWindowTitle(1, "other window");
  wchar_t title[64] = {};
  GetWindowTextW(Window(), title, 64);
  EXPECT_STREQ(title, L"fps: 60 - 59");
}

// Clicks and close requests come out one by one in the order they happened, however they
// reached the window: sent straight to the window procedure (the system's move loop does
// that while the poll waits) or posted to the queue the poll dispatches.
TEST_F(WindowWin32Test, EventsKeepTheirOrderAndNoneIsLost) {
  Click();
  SendMessageW(Window(), WM_CLOSE, 0, 0);
  SendMessageW(Button(), BM_CLICK, 0, 0);
  PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED),
               reinterpret_cast<LPARAM>(Button()));
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Drain(),
            (std::vector<int>{EventButton, EventClose, EventButton, EventButton, EventClose}));
  // A close request leaves the window open: only CloseMainWindow closes it.
  EXPECT_TRUE(IsWindow(Window()));
  EXPECT_EQ(CurrentWindowHandle(), window_);
  // A storm of clicks while nothing polls, as during a long move of the window.
  for (int i = 0; i < 5000; ++i)
    Click();
  EXPECT_EQ(Drain(), std::vector<int>(5000, EventButton));
  // Other commands and notifications are no presses.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(1000, BN_SETFOCUS),
               reinterpret_cast<LPARAM>(Button()));
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(7, 0), 0);
  EXPECT_EQ(Drain(), std::vector<int>{});
}

// Space presses the focused button, as any push button; Enter and Escape, which the dialog
// keys turn into commands of their own, press nothing.
TEST_F(WindowWin32Test, SpacePressesTheFocusedButtonAndEnterDoesNot) {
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

// Destroyed by anything but CloseMainWindow, the window asks the program to end, and every
// operation on it afterwards does nothing.
TEST_F(WindowWin32Test, WindowDestroyedFromOutsideAsksToEnd) {
  Click();
  DestroyWindow(Window());
  EXPECT_EQ(Drain(), (std::vector<int>{EventButton, EventClose}));
  EXPECT_EQ(CurrentWindowHandle(), 0);
  SetMainWindowTitle(0, "fps: 1 - 1");
  const std::vector<uint32_t> pixels(600 * 580, 0x00FF0000u);
  ShowScreenImage(pixels.data(), 600, 580);
  CloseMainWindow();
  EXPECT_EQ(Drain(), std::vector<int>{});
}

// CloseMainWindow itself is no close request.
TEST_F(WindowWin32Test, ClosingTheWindowQueuesNothing) {
  CloseMainWindow();
  EXPECT_FALSE(IsWindow(Window()));
  EXPECT_EQ(CurrentWindowHandle(), 0);
  EXPECT_EQ(Drain(), std::vector<int>{});
}

// The frame's red is in the low byte, as in a Windows colour: the window shows what it was
// given, also when it paints again.
TEST_F(WindowWin32Test, ShownFrameReachesTheClientAreaInItsColours) {
  std::vector<uint32_t> pixels(600 * 580, 0x00336699u);
  pixels[10 * 600 + 20] = 0x000000FFu; // pure red at (20, 10)
  ShowScreenImage(pixels.data(), 600, 580);
  Drain();
  RECT client{};
  GetClientRect(Window(), &client);
  const int scale = client.right / 600;
  HDC dc = GetDC(Window());
  EXPECT_EQ(GetPixel(dc, 20 * scale, 10 * scale), RGB(0xFF, 0, 0));
  EXPECT_EQ(GetPixel(dc, 300 * scale, 300 * scale), RGB(0x99, 0x66, 0x33));
  // A repaint shows the kept frame again.
  InvalidateRect(Window(), nullptr, TRUE);
  UpdateWindow(Window());
  EXPECT_EQ(GetPixel(dc, 300 * scale, 300 * scale), RGB(0x99, 0x66, 0x33));
  ReleaseDC(Window(), dc);
}

// A second start in the same process, after a stop, opens a window again.
TEST(WindowWin32Restart, StartsAgainAfterAStop) {
  for (int round = 0; round < 2; ++round) {
    StartWindowSystem(0, nullptr);
    const intptr_t window = OpenMainWindow(0, 0, 0, 600, 600, 0x00CA0001, "");
    EXPECT_NE(window, 0) << round;
    // One window at a time.
    EXPECT_EQ(OpenMainWindow(0, 0, 0, 600, 600, 0x00CA0001, ""), 0);
    EXPECT_EQ(OpenMainWindow(1, 0, 0, 600, 600, 0x00CA0001, ""), 0);
    CloseMainWindow();
    StopWindowSystem();
  }
}

} // namespace
