// The Qt window's scale and place: it draws at a scale of its own, so Qt's scaling is off and
// every size here is in device pixels, the client's logical size multiplied by the scale.
#include "backends/qt/qt_parts.h"
#include "window/placement.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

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

} // namespace

// Qt would multiply the client area by the desktop's scale whether or not it fits; the window
// works out its own scale from the desktop's instead.
void TakeOverDesktopScale() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

// At the desktop's scale where the screen has room for it (the frame is not known yet).
void StartPlacement(QWidget* window, int width, int height) {
  Placement = PlacementState{};
  Placement.client = QSize(width, height);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
  ApplyScale(window, ChooseWindowScale(DesktopScale(), width, height, PlacementFrame{},
                                       {free.x(), free.y(), free.width(), free.height()}));
}

void CentreMainWindow(QWidget* window) {
  Placement.awaitingFrame = true;
  PlaceMainWindow(window);
}

// The first event that finds a frame around the window comes after the window manager framed
// it (no move need come with that): the frame changes the outer size, so the scale and the
// centre are worked out again, once.
void PlaceAgainWhenFramed(QWidget* window) {
  if (!Placement.awaitingFrame || window->frameGeometry() == window->geometry()) return;
  Placement.awaitingFrame = false;
  PlaceMainWindow(window);
}

// A button's text gets a pixel size that fits its height.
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
