// The window back end on Qt Widgets: the one fixed-size main window, its push button, the
// screen image at the top of its client area, and the events they record for the poll.
#include "backends/qt/window_icons.h"
#include "backends/qt/xlib_hook.h"
#include "window/placement.h"
#include "window/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// A close request is recorded and refused: the window stays until CloseMainWindow.
class MainWindow : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
};

// Keeps a copy of the last shown frame and paints it whenever asked, magnified without
// smoothing where the desktop scales logical pixels up.
class ScreenWidget : public QWidget {
public:
  explicit ScreenWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QImage image; // the last frame, or null before the first

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (image.isNull())
      painter.fillRect(rect(), Qt::black);
    else
      painter.drawImage(rect(), image);
  }
};

struct QtWindowState {
  std::unique_ptr<QApplication> application; // created by StartWindowSystem
  int argc;                                  // QApplication keeps a reference to it
  char** argv;                               // the program's arguments, or ProgramName
  MainWindow* window;                        // the main window, or null
  QPushButton* button;                       // its push button, or null
  ScreenWidget* screen;                      // the screen image, or null
  intptr_t controlParent;                    // window that new controls go into
  std::deque<int> events;                    // recorded codes, oldest first
  std::string lastMessage;                   // the toolkit's last message, its first line
  std::string firstMessage;                  // its first since the application started
};
QtWindowState Window{};

char ProgramNameText[] = "explosions";
char* ProgramName[] = {ProgramNameText, nullptr};

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  Window.events.push_back(EventClose);
}

intptr_t HandleOf(const QWidget* widget) {
  return reinterpret_cast<intptr_t>(widget);
}

// The program's own icon in every compiled-in size, so the title bar and the task switcher
// each pick a sharp one. libpng's simplified reader decodes them: it keeps its errors to
// itself, so a size that cannot be decoded (memory running out) is left out without a word.
void SetProgramIcon(QWidget* window) {
  QIcon icon;
  for (int i = 0; i < WindowIconPngCount; ++i) {
    const WindowIconPng& png = WindowIconPngs[i];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.bytes, png.length) == 0) continue;
    // Blue, green, red, alpha bytes are the words of QImage's ARGB32 on this byte order.
    image.format = PNG_FORMAT_BGRA;
    QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                   QImage::Format_ARGB32);
    if (picture.isNull() ||
        png_image_finish_read(&image, nullptr, picture.bits(),
                              static_cast<png_int_32>(picture.bytesPerLine()), nullptr) == 0) {
      png_image_free(&image);
      continue;
    }
    icon.addPixmap(QPixmap::fromImage(picture));
  }
  window->setWindowIcon(icon);
}

// The window draws at a scale of its own: Qt's scaling is off (StartWindowSystem), so every
// size below is in device pixels, and the client's logical size is multiplied by the scale.
struct PlacementState {
  double scale;       // device pixels per client pixel, 1 or more
  QSize client;       // the client size OpenMainWindow was given
  bool awaitingFrame; // centred before the window manager framed it; centre again once
};
PlacementState Placement{};
constexpr char ClientGeometry[] = "explosionsClientGeometry"; // a child's unscaled geometry

// The desktop's own scale: its logical dots per inch over the 96 of an unscaled desktop.
double DesktopScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

QRect ScaledRect(const QRect& r, double scale) {
  const int left = static_cast<int>(std::lround(r.x() * scale));
  const int top = static_cast<int>(std::lround(r.y() * scale));
  return {left, top, static_cast<int>(std::lround((r.x() + r.width()) * scale)) - left,
          static_cast<int>(std::lround((r.y() + r.height()) * scale)) - top};
}

// Places a child at its client-pixel geometry times the scale; a button's text gets a pixel
// size that fits its height.
void SetScaledGeometry(QWidget* child, const QRect& geometry) {
  child->setProperty(ClientGeometry, geometry);
  const QRect scaled = ScaledRect(geometry, Placement.scale);
  child->setGeometry(scaled);
  if (auto* button = qobject_cast<QPushButton*>(child)) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, scaled.height() * 3 / 5));
    button->setFont(font);
  }
}

// Sizes the window and everything placed in it for a new scale.
void ApplyScale(QWidget* window, double scale) {
  Placement.scale = scale;
  window->setFixedSize(ScaledRect(QRect(QPoint(0, 0), Placement.client), scale).size());
  for (QObject* object : window->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    const QVariant geometry = object->property(ClientGeometry);
    if (child != nullptr && geometry.isValid()) SetScaledGeometry(child, geometry.toRect());
  }
}

// The window works out its own scale from the desktop's (PlaceMainWindow), so Qt's is turned
// off: Qt would multiply the client area by the desktop's scale whether or not it fits.
void TakeOverDesktopScale() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

// A new window of client x height client pixels, at the desktop's scale where the screen has
// room for it (the frame is not known yet).
void StartPlacement(QWidget* window, int width, int height) {
  Placement = PlacementState{};
  Placement.client = QSize(width, height);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
  ApplyScale(window, ChooseWindowScale(DesktopScale(), width, height, PlacementFrame{},
                                       {free.x(), free.y(), free.width(), free.height()}));
}

// Chooses the scale that lets the framed window fit the primary screen's free area and
// centres the frame there. Before the window manager has framed it the frame counts as none.
void PlaceMainWindow(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QRect inner = window->geometry();
  const QRect outer = window->frameGeometry();
  const PlacementFrame frame{inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom()};
  const PlacementArea area{free.x(), free.y(), free.width(), free.height()};
  const double scale = ChooseWindowScale(DesktopScale(), Placement.client.width(),
                                         Placement.client.height(), frame, area);
  if (scale != Placement.scale) ApplyScale(window, scale);
  const QSize size = window->size();
  const PlacementPoint at = CentreWindow(size.width() + frame.left + frame.right,
                                         size.height() + frame.top + frame.bottom, area);
  window->move(at.x, at.y);
}

// The first event that finds a frame around the window comes after the window manager framed
// it (no move need come with that): the frame changes the outer size, so the scale and the
// centre are worked out again, once.
void PlaceAgainWhenFramed(QWidget* window) {
  if (!Placement.awaitingFrame || window->frameGeometry() == window->geometry()) return;
  Placement.awaitingFrame = false;
  PlaceMainWindow(window);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  PlaceAgainWhenFramed(this);
  return handled;
}

// Ends the program at once with one line, for a display that cannot be used or has gone: no
// widget or toolkit object is destroyed, since their connection to the display is broken.
[[noreturn]] void EndForDisplay(const char* what, const std::string& reason = "") {
  if (reason.empty())
    std::fprintf(stderr, "explosions: %s\n", what);
  else
    std::fprintf(stderr, "explosions: %s (%s)\n", what, reason.c_str());
  std::fflush(stderr);
  _exit(1);
}

// The toolkit's messages are kept, not printed: the demo shows no messages of its own, and the
// last one is the reason given when the display fails. A fatal message from the toolkit is
// the display failing (no platform could start, or a compositor that went away); the first
// message of a failed start says why, the fatal one only that it failed.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const std::string line = text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
  if (type == QtFatalMsg) {
    if (Window.application == nullptr)
      EndForDisplay("no usable display", Window.firstMessage.empty() ? line : Window.firstMessage);
    EndForDisplay("the display connection broke", line);
  }
  if (line.empty()) return;
  Window.lastMessage = line;
  if (Window.firstMessage.empty()) Window.firstMessage = line;
}

// The X11 platform calls exit() when its connection breaks. Static destructors would then tear
// down the application under its live widgets, so the program ends here first.
void OnExitWhileRunning() {
  if (Window.application != nullptr)
    EndForDisplay("the display connection broke", Window.lastMessage);
}

// The Wayland compositor's socket: WAYLAND_DISPLAY, under XDG_RUNTIME_DIR unless absolute;
// "" when there is none to try.
std::string WaylandSocket() {
  const QByteArray name = qgetenv("WAYLAND_DISPLAY");
  if (name.isEmpty()) return "";
  if (name.startsWith('/')) return name.toStdString();
  const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
  return folder.isEmpty() ? "" : (folder + '/' + name).toStdString();
}

#if EXPLOSIONS_XLIB
void OnXlibConnectionBroken() {
  EndForDisplay("the display connection broke", "fatal I/O error on the X11 connection");
}

// Xlib's own handler of a broken connection prints its own lines and calls exit(): on X11,
// ours replaces it.
void HookXlib() {
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    if (x11->display() != nullptr) CatchXlibConnectionLoss(OnXlibConnectionBroken);
}
#else
void HookXlib() {}
#endif

// Picks the platform before the toolkit starts, so that a missing display is one line: a
// Wayland session whose compositor's socket exists tries Wayland first and falls back to X11.
// QT_QPA_PLATFORM, when set, wins.
void ChoosePlatform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const std::string socket = WaylandSocket();
  const bool wayland = !socket.empty() && access(socket.c_str(), F_OK) == 0;
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (!wayland && !x11) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      EndForDisplay("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    EndForDisplay("no usable display", "no Wayland compositor at WAYLAND_DISPLAY, and DISPLAY is "
                                       "not set");
  }
  qputenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb" : "xcb");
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

} // namespace

// The window follows the desktop's own scale by itself (PlaceMainWindow), and the variables
// that force another scale on the toolkit are dropped: they would resize the client area and
// stretch the picture by a factor the desktop never asked for.
void StartWindowSystem(int argc, char** argv) {
  if (Window.application != nullptr) return;
  for (const char* forced :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"})
    qunsetenv(forced);
  Window.argc = argv != nullptr && argc > 0 ? argc : 1;
  Window.argv = argv != nullptr && argc > 0 ? argv : ProgramName;
  TakeOverDesktopScale();
  static const bool hooked = [] {
    qInstallMessageHandler(OnToolkitMessage);
    // A display server that goes away mid-write would otherwise end the program silently by
    // SIGPIPE; ignored, the write fails and the toolkit reports the broken connection, which
    // ends the program with its one line.
    std::signal(SIGPIPE, SIG_IGN);
    return std::atexit(OnExitWhileRunning) == 0;
  }();
  (void)hooked;
  ChoosePlatform();
  Window.lastMessage.clear();
  Window.firstMessage.clear();
  Window.application = std::make_unique<QApplication>(Window.argc, Window.argv);
  HookXlib();
}

// Opens the one window with a client area of exactly width x height, fixed. With
// WindowCentred the outer frame is centred on the primary screen, halves taken by shifts.
intptr_t OpenMainWindow(int number, int x, int y, int width, int height, uint32_t flags,
                        const char* title) {
  if (number != 0 || Window.application == nullptr || Window.window != nullptr || width <= 0 ||
      height <= 0)
    return 0;
  auto* window = new MainWindow(nullptr, WindowHints(flags));
  StartPlacement(window, width, height);
  window->setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  SetProgramIcon(window);
  window->move(x, y);
  window->show();
  if ((flags & WindowCentred) != 0) {
    Placement.awaitingFrame = true;
    PlaceMainWindow(window);
  }
  Window.window = window;
  return HandleOf(window);
}

intptr_t CurrentWindowHandle() {
  return HandleOf(Window.window);
}

void SetControlParent(intptr_t handle) {
  Window.controlParent = handle;
}

// A standard push button in the control parent, in the desktop's default font at a pixel
// size that fits its height; each click records one EventButton. The window holds one
// button, so its number names nothing.
intptr_t AddPushButton(int /*number*/, int x, int y, int width, int height, const char* text) {
  if (Window.window == nullptr || Window.controlParent != HandleOf(Window.window) || width <= 0 ||
      height <= 0)
    return 0;
  delete Window.button;
  auto* button = new QPushButton(QString::fromUtf8(text != nullptr ? text : ""), Window.window);
  SetScaledGeometry(button, QRect(x, y, width, height));
  QObject::connect(button, &QPushButton::clicked, [] { Window.events.push_back(EventButton); });
  button->show();
  Window.button = button;
  return HandleOf(button);
}

// Lets Qt handle whatever is pending, without waiting, then hands out one recorded event.
int PollWindowEvent() {
  if (Window.application != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (Window.events.empty()) return 0;
  const int code = Window.events.front();
  Window.events.pop_front();
  return code;
}

void SetMainWindowTitle(int number, const char* text) {
  if (number != 0 || Window.window == nullptr) return;
  Window.window->setWindowTitle(QString::fromUtf8(text != nullptr ? text : ""));
}

// Deleting the window closes it without a close request; the button and screen go with it.
void CloseMainWindow() {
  delete Window.window;
  Window.window = nullptr;
  Window.button = nullptr;
  Window.screen = nullptr;
  Window.controlParent = 0;
}

void StopWindowSystem() {
  CloseMainWindow();
  Window.events.clear();
  Window.application.reset();
}

int AttachScreenToWindow(intptr_t window, int x, int y, int width, int height) {
  if (Window.window == nullptr || window != HandleOf(Window.window) || width <= 0 || height <= 0)
    return 0;
  delete Window.screen;
  Window.screen = new ScreenWidget(Window.window);
  SetScaledGeometry(Window.screen, QRect(x, y, width, height));
  Window.screen->show();
  return 1;
}

// Keeps a copy (pixels hold red in the low byte) and asks for a repaint.
// The back buffer keeps red in the low byte; the image is 0xFFRRGGBB words, the layout
// the window's own surface uses, so painting it needs no further conversion.
void ShowScreenImage(const uint32_t* pixels, int width, int height) {
  if (Window.screen == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  QImage& image = Window.screen->image;
  if (image.width() != width || image.height() != height)
    image = QImage(width, height, QImage::Format_RGB32);
  // Out of memory the toolkit makes an empty image instead of throwing: the program's
  // new-handler decides, as for any allocation, and without one the frame is not shown.
  if (image.isNull()) {
    if (const std::new_handler handler = std::get_new_handler()) handler();
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * width;
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint32_t p = source[x];
      line[x] = 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    }
  }
  Window.screen->update();
}

void DetachScreen() {
  delete Window.screen;
  Window.screen = nullptr;
  if (Window.window != nullptr) Window.window->update();
}
