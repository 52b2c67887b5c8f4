// Feeds arbitrary bytes to the PNG loader. Whatever the input, loading must end in a sprite or
// in 0 with the number empty, without reading past the bytes, leaking or crashing.
//
// Before loading, every whole chunk's checksum is made right for the chunk's bytes: the
// decoder refuses a chunk whose checksum does not match, so a mutation of the header (the
// colour type, the bit depth, the interlacing) would otherwise never reach the code that
// handles it. The loader itself keeps checking checksums; only the fuzzer's inputs are fixed.
#include "render/render.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t BigEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]);
}

// Rewrites the checksum of every chunk that lies whole within the bytes, from its type and
// data; the bytes after the last whole chunk are left as they are.
void MatchChunkChecksums(std::vector<uint8_t>& bytes) {
  constexpr size_t Signature = 8;
  size_t at = Signature;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian32(&bytes[at]);
    if (length > bytes.size() - at - 12) return;
    const uLong sum = crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4));
    uint8_t* out = &bytes[at + 8 + length];
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    at += 12 + size_t{length};
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Started once for the whole run; the flag itself is never read.
  [[maybe_unused]] static const bool started = [] {
    StartSpriteSystem();
    EnablePngDecoding();
    return true;
  }();
  // An exact-size copy, so that reading past the input is still caught.
  std::vector<uint8_t> bytes(data, data + size);
  MatchChunkChecksums(bytes);
  if (LoadSpriteFromMemory(1, bytes.data(), bytes.size(), SpriteModeTexture) == 0) {
    if (GetSpriteWidth(1) != 0 || GetSpriteHeight(1) != 0) __builtin_trap();
    return 0;
  }
  // A loaded sprite is whole: every pixel readable, the top byte always 0.
  const int width = GetSpriteWidth(1);
  const int height = GetSpriteHeight(1);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) __builtin_trap();
  BeginPixelAccess(1);
  if ((ReadPixel(width - 1, height - 1) >> 24) != 0) __builtin_trap();
  EndPixelAccess();
  return 0;
}
