// The Qt back end's display: which platform the toolkit starts on, and what ends the program
// when the display cannot be used or goes away (one line, exit code 1). On X11, also the
// destruction of the window by another client, which the toolkit itself does not report.
#include "backends/qt/qt_parts.h"
#include "backends/qt/xlib_hook.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#if EXPLOSIONS_XLIB
#include <xcb/xcb.h>
#endif

namespace {

struct DisplayState {
  bool running;             // the toolkit has started and not yet stopped
  bool connected;           // it reached a screen: a failure after that is a broken connection
  std::string lastMessage;  // the toolkit's last message, its first line
  std::string firstMessage; // its first since the toolkit started that can say why it failed
  uintptr_t watched;        // the native window whose destruction is watched, or 0
  bool destroyed;           // it was destroyed
};
DisplayState Watch{};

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

// Messages that never say why a display failed: the runtime folder's, which every platform
// may print on its way to the real failure.
bool UnrelatedToTheDisplay(const std::string& line) {
  return line.rfind("QStandardPaths:", 0) == 0;
}

// The toolkit's messages are kept, not printed: the demo shows no messages of its own, and the
// last one is the reason given when the display fails. A fatal message from the toolkit is
// the display failing: before any screen was reached (no platform could start, a platform
// without a screen), the first message that can say why is the reason; after, the connection
// broke (a compositor that went away). A thread the toolkit cannot start would leave it
// waiting for that thread for ever, so that ends the program too.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const std::string line = text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
  if (line.rfind("QThread::start: Thread creation error", 0) == 0)
    EndForDisplay("the toolkit could not start a thread it waits for", line);
  if (type == QtFatalMsg) {
    if (!Watch.connected)
      EndForDisplay("no usable display", Watch.firstMessage.empty() ? line : Watch.firstMessage);
    EndForDisplay("the display connection broke", line);
  }
  if (line.empty()) return;
  Watch.lastMessage = line;
  if (Watch.firstMessage.empty() && !UnrelatedToTheDisplay(line)) Watch.firstMessage = line;
}

// The X11 platform calls exit() when its connection breaks. Static destructors would then tear
// down the application under its live widgets, so the program ends here first.
void OnExitWhileRunning() {
  if (Watch.running && !Watch.connected) EndForDisplay("no usable display", Watch.firstMessage);
  if (Watch.running) EndForDisplay("the display connection broke", Watch.lastMessage);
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

#if EXPLOSIONS_XLIB
void OnXlibConnectionBroken() {
  EndForDisplay("the display connection broke", "fatal I/O error on the X11 connection");
}

// Another client may destroy the window (xdotool windowclose does): the server then reports
// its destruction, which the toolkit ignores. Seen here, before the toolkit.
class DestroyWatch : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (Watch.watched == 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == Watch.watched)
      Watch.destroyed = true;
    return false;
  }
};
DestroyWatch X11DestroyWatch;

// Xlib's own handler of a broken connection prints its own lines and calls exit(): on X11,
// ours replaces it.
void WatchX11() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->display() == nullptr) return;
  CatchXlibConnectionLoss(OnXlibConnectionBroken);
  qGuiApp->installNativeEventFilter(&X11DestroyWatch);
}
#else
void WatchX11() {}
#endif

} // namespace

// The variables that force another scale on the toolkit are dropped: they would resize the
// client area and stretch the picture by a factor the desktop never asked for.
void PrepareDisplay() {
  for (const char* forced :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"})
    qunsetenv(forced);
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
  Watch = DisplayState{};
}

void WatchDisplay() {
  Watch.running = true;
  Watch.connected = QGuiApplication::primaryScreen() != nullptr;
  WatchX11();
}

void StopWatchingDisplay() {
  Watch.running = false;
  Watch.watched = 0;
}

void WatchNativeWindow(uintptr_t id) {
  Watch.watched = id;
  Watch.destroyed = false;
}

bool NativeWindowDestroyed() {
  return Watch.destroyed;
}
