// The contract table on the Qt back end (offscreen platform): presses are mouse clicks on the
// QPushButton, close requests reach the native window as the window manager's do, and the
// window is destroyed from outside by taking its native window away under the widget.
#include "contract_runner.h"

#include "window/window.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

QWidget* MainWidget() {
  return reinterpret_cast<QWidget*>(CurrentWindowHandle());
}

QPushButton* Button() {
  return MainWidget() != nullptr ? MainWidget()->findChild<QPushButton*>() : nullptr;
}

void Press() {
  QTest::mouseClick(Button(), Qt::LeftButton);
}

void RequestClose() {
  MainWidget()->windowHandle()->close();
}

void PressFocused() {
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr && focused->window() == MainWidget())
    QTest::keyClick(focused, Qt::Key_Space);
}

void DestroyFromOutside() {
  MainWidget()->windowHandle()->destroy();
}

// A grab paints the widgets afresh, from what they keep.
bool ShownPixel(int x, int y, uint32_t* pixel) {
  QWidget* window = MainWidget();
  const int scale = window->width() / 600;
  const QImage shot = window->grab(QRect(x * scale, y * scale, 1, 1)).toImage();
  if (shot.isNull()) return false;
  const QRgb rgb = shot.pixel(0, 0);
  *pixel = static_cast<uint32_t>(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16);
  return true;
}

std::string ShownTitle() {
  return MainWidget()->windowTitle().toStdString();
}

} // namespace

const ContractDriver BackEndDriver{Press,      RequestClose, PressFocused, DestroyFromOutside,
                                   ShownPixel, ShownTitle};

INSTANTIATE_TEST_SUITE_P(Qt, WindowContract, ContractCaseIndices(), ContractCaseName);
