// The program's icon for the Qt window, decoded from the PNGs compiled in.
#include "backends/qt/qt_parts.h"
#include "backends/qt/window_icons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <png.h>

// Every compiled-in size, so the title bar and the task switcher each pick a sharp one.
// libpng's simplified reader decodes them: it keeps its errors to itself, so a size that cannot
// be decoded (memory running out) is left out without a word, as is a picture that is not the
// square its row of the table promises (the task switcher would scale a wrong one).
void SetProgramIcon(QWidget* window) {
  QIcon icon;
  for (int i = 0; i < WindowIconPngCount; ++i) {
    const WindowIconPng& png = WindowIconPngs[i];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.bytes, png.length) == 0) continue;
    if (image.width != static_cast<png_uint_32>(png.size) ||
        image.height != static_cast<png_uint_32>(png.size)) {
      png_image_free(&image);
      continue;
    }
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
