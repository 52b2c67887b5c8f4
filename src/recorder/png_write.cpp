// Frames as RGB PNG files, through libpng, written to an output of files/output.h.
#include "files/output.h"
#include "recorder/recorder.h"

#include <png.h>

#include <vector>

namespace {

// libpng's errors and our own write errors end in one reason, kept here for the one line.
struct PngSink {
  int output;         // where the bytes go
  std::string reason; // why writing stopped, or ""
};

// png_error leaves by longjmp, past any destructor: no C++ object may live here when it does.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!WriteOutput(sink->output, data, size, &sink->reason)) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->reason.empty()) sink->reason = OutputError(sink->output, message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

std::string WritePng(int output, const uint32_t* pixels, int width, int height) {
  PngSink sink{output, ""};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
  if (png == nullptr) return OutputError(output, "the PNG writer could not start");
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.reason.empty() ? OutputError(output, "the PNG writer failed") : sink.reason;
  }
  png_set_write_fn(png, &sink, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      row[3 * x] = static_cast<png_byte>(p);
      row[3 * x + 1] = static_cast<png_byte>(p >> 8);
      row[3 * x + 2] = static_cast<png_byte>(p >> 16);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}
