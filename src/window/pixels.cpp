// Our pixels in the layouts the toolkits take.
#include "window/core.h"

#include <algorithm>

namespace {

constexpr uint32_t Opaque = 0xFF000000u; // the alpha byte of a toolkit's pixel

} // namespace

// Both toolkit layouts keep green in place: a words layout swaps red and blue, a bytes layout
// already has them where it wants them.
void ConvertPixels(const uint32_t* pixels, size_t count, ToolkitPixels layout, uint32_t* out) {
  if (layout == PixelsAsGiven || layout == PixelsNotKept) {
    std::copy(pixels, pixels + count, out);
    return;
  }
  if (layout == PixelsRgbaBytes) {
    for (size_t i = 0; i < count; ++i)
      out[i] = pixels[i] | Opaque;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    out[i] = Opaque | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
  }
}
