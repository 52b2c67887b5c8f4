// The window back end on Qt Widgets: the one fixed-size main window, its push button and the
// screen image at the top of its client area. The button's clicks and the close requests go to
// the core's queue from wherever Qt delivers them.
#include "backends/qt/qt_parts.h"
#include "window/core.h"
#include "window/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace {

// A close request is queued and refused: the window stays until CloseMainWindow.
class MainWindow : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    QueueWindowEvent(EventClose);
  }
  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    PlaceAgainWhenFramed(this);
    return handled;
  }
};

// Paints the core's kept frame whenever asked, magnified without smoothing where the window is
// drawn at a larger scale; black before the first.
class ScreenWidget : public QWidget {
public:
  explicit ScreenWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const ShownFrame frame = KeptFrame();
    if (frame.pixels == nullptr) {
      painter.fillRect(rect(), Qt::black);
      return;
    }
    // The kept words are RGB32's own, so the image only points at them.
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels), frame.width, frame.height,
                       frame.width * 4, QImage::Format_RGB32);
    painter.drawImage(rect(), image);
  }
};

struct QtWindowState {
  std::unique_ptr<QApplication> application; // created by ToolkitStart
  int argc;                                  // QApplication keeps a reference to it
  char** argv;                               // the program's arguments, or ProgramName
  MainWindow* window;                        // the main window, or null
  ScreenWidget* screen;                      // the screen image, or null
};
QtWindowState Window{};

char ProgramNameText[] = "explosions";
char* ProgramName[] = {ProgramNameText, nullptr};

intptr_t HandleOf(const QWidget* widget) {
  return reinterpret_cast<intptr_t>(widget);
}

// The toolkit's window hints for the style flags: only what they ask for, never a maximise
// box or a sizing border, so the window's size stays fixed.
Qt::WindowFlags WindowHints(uint32_t flags) {
  Qt::WindowFlags hints = Qt::Window | Qt::CustomizeWindowHint;
  if ((flags & WindowTitleBar) == WindowTitleBar) hints |= Qt::WindowTitleHint;
  if ((flags & WindowSystemMenu) != 0)
    hints |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if ((flags & WindowMinimiseBox) != 0) hints |= Qt::WindowMinimizeButtonHint;
  return hints;
}

void ReleaseWindow() {
  WatchNativeWindow(0);
  delete Window.window;
  Window.window = nullptr;
  Window.screen = nullptr;
}

// The native window went without CloseMainWindow: destroyed by another client, or by the
// toolkit's own platform. The widget that stood for it goes too.
bool NativeWindowGone() {
  if (Window.window == nullptr) return false;
  const QWindow* native = Window.window->windowHandle();
  return NativeWindowDestroyed() || native == nullptr || native->handle() == nullptr;
}

} // namespace

const ToolkitPixels ToolkitFrameLayout = PixelsArgbWords;

void ToolkitStart(int argc, char** argv) {
  PrepareDisplay();
  TakeOverDesktopScale();
  Window.argc = argv != nullptr && argc > 0 ? argc : 1;
  Window.argv = argv != nullptr && argc > 0 ? argv : ProgramName;
  Window.application = std::make_unique<QApplication>(Window.argc, Window.argv);
  WatchDisplay();
}

// A client area of exactly width x height, fixed. With WindowCentred the outer frame is
// centred on the primary screen, halves taken by shifts.
intptr_t ToolkitOpenWindow(int x, int y, int width, int height, uint32_t flags, const char* title) {
  auto* window = new MainWindow(nullptr, WindowHints(flags));
  StartPlacement(window, width, height);
  window->setWindowTitle(QString::fromUtf8(title));
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  SetProgramIcon(window);
  window->move(x, y);
  window->show();
  if ((flags & WindowCentred) != 0) CentreMainWindow(window);
  Window.window = window;
  WatchNativeWindow(window->internalWinId());
  return HandleOf(window);
}

// A standard push button in the desktop's default font at a pixel size that fits its height;
// each click queues one EventButton. The window holds one button, so its number names nothing.
intptr_t ToolkitAddButton(int /*number*/, int x, int y, int width, int height, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), Window.window);
  SetScaledGeometry(button, QRect(x, y, width, height));
  QObject::connect(button, &QPushButton::clicked, [] { QueueWindowEvent(EventButton); });
  button->show();
  button->setFocus();
  return HandleOf(button);
}

void ToolkitSetTitle(const char* text) {
  Window.window->setWindowTitle(QString::fromUtf8(text));
}

// Lets Qt handle whatever is pending, without waiting; a window lost meanwhile is let go here,
// outside Qt's own event handling.
void ToolkitPump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (!NativeWindowGone()) return;
  ReleaseWindow();
  MainWindowLost();
}

// Deleting the window closes it without a close request; the button and screen go with it.
void ToolkitCloseWindow() {
  ReleaseWindow();
}

void ToolkitStop() {
  ReleaseWindow();
  StopWatchingDisplay();
  Window.application.reset();
}

bool ToolkitAttachScreen(int x, int y, int width, int height) {
  delete Window.screen;
  Window.screen = new ScreenWidget(Window.window);
  SetScaledGeometry(Window.screen, QRect(x, y, width, height));
  Window.screen->show();
  return true;
}

void ToolkitShowFrame() {
  if (Window.screen != nullptr) Window.screen->update();
}

void ToolkitDetachScreen() {
  delete Window.screen;
  Window.screen = nullptr;
  if (Window.window != nullptr) Window.window->update();
}
