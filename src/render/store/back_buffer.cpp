// The back buffer and the opaque copy that tiles the ground into it.
#include "render/store/back_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

struct BackBufferState {
  std::vector<uint32_t> pixels; // width x height, Colour layout
  int width;                    // pixels, 0 without a buffer
  int height;                   // pixels, 0 without a buffer
};
BackBufferState Buffer{};

} // namespace

uint32_t* BackBufferPixels() {
  return Buffer.width != 0 ? Buffer.pixels.data() : nullptr;
}

int BackBufferWidth() {
  return Buffer.width;
}

int BackBufferHeight() {
  return Buffer.height;
}

void MakeBackBuffer(int width, int height) {
  assert(width > 0 && height > 0);
  Buffer.pixels.assign(static_cast<size_t>(width) * height, 0x000000);
  Buffer.width = width;
  Buffer.height = height;
}

void DropBackBuffer() {
  Buffer = BackBufferState{};
}

// Copies every pixel, the sprite's transparent colour included; off-screen parts are cut.
void CopySpriteToBackBuffer(const SpriteRecord& s, int x, int y, int top, int bottom) {
  const int64_t w = s.width;
  const int64_t h = s.height;
  if (Buffer.width == 0 || x >= Buffer.width || y >= Buffer.height || x <= -w || y <= -h) return;
  const int64_t skipX = x < 0 ? -int64_t{x} : 0;
  const int64_t columns = std::min<int64_t>(w, Buffer.width - int64_t{x}) - skipX;
  // Buffer rows first..last - 1, within the sprite, the buffer and the band.
  const int64_t first = std::max<int64_t>({int64_t{y}, 0, top});
  const int64_t last = std::min<int64_t>({int64_t{y} + h, Buffer.height, bottom});
  for (int64_t row = first; row < last; ++row) {
    const Colour* from = s.pixels.data() + (row - y) * w + skipX;
    uint32_t* to = Buffer.pixels.data() + row * Buffer.width + (x + skipX);
    std::memcpy(to, from, static_cast<size_t>(columns) * sizeof(Colour));
  }
}
