// The Qt window on the offscreen platform, beyond the contract table (contract_qt_test.cpp):
// what a click is, the window's shape and decorations, its scale and place, and the meter's
// title on it.
#include "demo/demo.h"
#include "os/os.h"
#include "window/window.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t DemoFlags =
    WindowTitleBar | WindowSystemMenu | WindowMinimiseBox | WindowCentred;

class QtWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartWindowSystem(0, nullptr);
    window_ = OpenMainWindow(0, 0, 0, 600, 600, DemoFlags, "");
    ASSERT_NE(window_, 0);
    SetControlParent(CurrentWindowHandle());
    button_ = AddPushButton(0, 0, 580, 600, 20, "Next Explosion");
    ASSERT_NE(button_, 0);
    Drain();
  }
  void TearDown() override {
    CloseMainWindow();
    StopWindowSystem();
  }

  QWidget* Window() const { return reinterpret_cast<QWidget*>(window_); }
  QPushButton* Button() const { return reinterpret_cast<QPushButton*>(button_); }
  // Every event code until the poll returns 0, the ones the loop ignores left out.
  static std::vector<int> Drain() {
    std::vector<int> codes;
    for (int code = PollWindowEvent(); code != 0; code = PollWindowEvent())
      if (code == EventButton || code == EventClose) codes.push_back(code);
    return codes;
  }

  intptr_t window_ = 0;
  intptr_t button_ = 0;
};

TEST_F(QtWindowTest, PressReleasedOutsideTheButtonIsNoPress) {
  QTest::mousePress(Button(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(Button(), Qt::LeftButton, {}, QPoint(10, -100));
  EXPECT_TRUE(Drain().empty());
}

// The contract table sends the close request to the native window, as a window manager does;
// the widget's own close (a shortcut of the desktop's, say) is the same request.
TEST_F(QtWindowTest, WidgetsOwnCloseIsACloseRequestToo) {
  EXPECT_FALSE(Window()->close());
  EXPECT_EQ(Drain(), std::vector<int>{EventClose});
  EXPECT_TRUE(Window()->isVisible());
}

// The button fills the strip below the screen; a second AddPushButton leaves the window with
// the one it had, labelled as it was.
TEST_F(QtWindowTest, ClientAreaIsFixedAt600By600WithoutMaximise) {
  EXPECT_EQ(Window()->size(), QSize(600, 600));
  EXPECT_EQ(Window()->minimumSize(), QSize(600, 600));
  EXPECT_EQ(Window()->maximumSize(), QSize(600, 600));
  EXPECT_FALSE(Window()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(Button()->geometry(), QRect(0, 580, 600, 20));
  EXPECT_EQ(Button()->text(), QString("Next Explosion"));
  EXPECT_EQ(AddPushButton(0, 0, 0, 100, 20, "Other"), 0);
  EXPECT_EQ(Window()->findChildren<QPushButton*>().size(), 1);
  EXPECT_EQ(Button()->text(), QString("Next Explosion"));
}

TEST_F(QtWindowTest, MeterSetsTheWindowTitle) {
  UseVirtualClock(10'016, 0);
  Demo = DemoState{};
  Demo.FrameStart = 10'000;
  UpdateFrameMeter();
  UseRealClock();
  EXPECT_EQ(Window()->windowTitle(), QString("fps: 1 - 0"));
}

// Each style flag gives its decoration and no other; nothing gives a maximise box, so the
// window's size stays fixed. Half of the two title-bar bits is no title bar. (The toolkit
// puts the window menu beside a minimise box of its own accord; the close box still comes
// only with WindowSystemMenu.)
TEST(QtWindowStyleTest, EachStyleFlagGivesItsOwnDecoration) {
  struct Case {
    uint32_t flags;
    bool title, menu, close, minimise;
  };
  const Case cases[] = {
      {DemoFlags, true, true, true, true},
      {WindowCentred, false, false, false, false},
      {WindowTitleBar, true, false, false, false},
      {WindowTitleBar | WindowSystemMenu, true, true, true, false},
      {WindowTitleBar | WindowMinimiseBox, true, true, false, true},
      {WindowTitleBar & ~(WindowTitleBar - 1) /* its top bit alone */, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    StartWindowSystem(0, nullptr);
    const intptr_t handle = OpenMainWindow(0, 0, 0, 600, 600, c.flags, "");
    ASSERT_NE(handle, 0);
    const Qt::WindowFlags hints = reinterpret_cast<QWidget*>(handle)->windowFlags();
    EXPECT_EQ(hints.testFlag(Qt::WindowTitleHint), c.title);
    EXPECT_EQ(hints.testFlag(Qt::WindowSystemMenuHint), c.menu);
    EXPECT_EQ(hints.testFlag(Qt::WindowCloseButtonHint), c.close);
    EXPECT_EQ(hints.testFlag(Qt::WindowMinimizeButtonHint), c.minimise);
    EXPECT_FALSE(hints.testFlag(Qt::WindowMaximizeButtonHint));
    CloseMainWindow();
    StopWindowSystem();
  }
}

// A scale forced through the environment changes neither the client size nor the pixel ratio.
TEST(QtWindowScaleTest, ForcedScaleFactorIsIgnored) {
  qputenv("QT_SCALE_FACTOR", "2");
  StartWindowSystem(0, nullptr);
  const intptr_t handle = OpenMainWindow(0, 0, 0, 600, 600, DemoFlags, "");
  ASSERT_NE(handle, 0);
  const auto* window = reinterpret_cast<QWidget*>(handle);
  EXPECT_EQ(window->size(), QSize(600, 600));
  EXPECT_EQ(window->devicePixelRatioF(), 1.0);
  CloseMainWindow();
  StopWindowSystem();
  qunsetenv("QT_SCALE_FACTOR");
}

// On screens of several sizes and densities (Qt's offscreen platform, set up by a file): the
// client area and everything in it at the desktop's scale where it fits, else at the largest
// whole scale that does, with the window centred on the screen.
TEST(QtWindowScaleTest, WindowAndItsContentsTakeTheScaleThatFits) {
  struct Case {
    int width, height, dpi;
    int side;     // the client area's side in pixels
    QRect button; // where the 600 x 20 button at (0, 580) ends up
    QRect screen; // and the 600 x 580 screen at (0, 0)
  };
  const Case cases[] = {
      {2560, 1600, 192, 1200, {0, 1160, 1200, 40}, {0, 0, 1200, 1160}},
      {1920, 1200, 144, 900, {0, 870, 900, 30}, {0, 0, 900, 870}},
      {1280, 1024, 192, 600, {0, 580, 600, 20}, {0, 0, 600, 580}},
      {3840, 1790, 288, 1200, {0, 1160, 1200, 40}, {0, 0, 1200, 1160}},
      {1024, 768, 72, 600, {0, 580, 600, 20}, {0, 0, 600, 580}},
  };
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const std::string config = "/tmp/window_qt_test_screens_" + std::to_string(::getpid()) + ".json";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.dpi) + " dpi");
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file,
                 "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"s\", \"x\": 0, "
                 "\"y\": 0, \"width\": %d, \"height\": %d, \"logicalDpi\": %d, "
                 "\"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                 c.width, c.height, c.dpi);
    std::fclose(file);
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str());
    StartWindowSystem(0, nullptr);
    const intptr_t handle = OpenMainWindow(0, 0, 0, 600, 600, 0x00CA0000 | WindowCentred, "");
    ASSERT_NE(handle, 0);
    SetControlParent(CurrentWindowHandle());
    const auto* button =
        reinterpret_cast<QWidget*>(AddPushButton(0, 0, 580, 600, 20, "Next Explosion"));
    ASSERT_EQ(AttachScreenToWindow(handle, 0, 0, 600, 580), 1);
    const auto* window = reinterpret_cast<QWidget*>(handle);
    EXPECT_EQ(window->size(), QSize(c.side, c.side));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pos(), QPoint((c.width - c.side) / 2, (c.height - c.side) / 2));
    EXPECT_EQ(button->geometry(), c.button);
    QWidget* screen = nullptr;
    for (QWidget* child : window->findChildren<QWidget*>())
      if (child != button) screen = child;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->geometry(), c.screen);
    CloseMainWindow();
    StopWindowSystem();
  }
  std::remove(config.c_str());
  qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace
