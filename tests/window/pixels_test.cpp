// The one conversion from our pixels (red in the low byte, top byte 0) to the toolkits'
// layouts: red and blue in the right places, green kept, the top byte made opaque, and the
// top byte of the input never leaking through.
#include "window/core.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PixelCase {
  uint32_t ours;      // red 0x11, green 0x22, blue 0x33 and so on
  uint32_t argbWords; // 0xFFRRGGBB
  uint32_t rgbaBytes; // bytes R, G, B, 0xFF as a little-endian word
};

constexpr PixelCase PixelCases[] = {
    {0x00332211u, 0xFF112233u, 0xFF332211u}, {0x000000FFu, 0xFFFF0000u, 0xFF0000FFu}, // pure red
    {0x00FF0000u, 0xFF0000FFu, 0xFFFF0000u},                                          // pure blue
    {0x0000FF00u, 0xFF00FF00u, 0xFF00FF00u},                                          // pure green
    {0x00000000u, 0xFF000000u, 0xFF000000u}, {0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
};

TEST(ConvertPixelsTest, EachLayoutPlacesTheChannels) {
  std::vector<uint32_t> ours;
  for (const PixelCase& c : PixelCases)
    ours.push_back(c.ours);
  std::vector<uint32_t> words(ours.size()), bytes(ours.size()), given(ours.size());
  ConvertPixels(ours.data(), ours.size(), PixelsArgbWords, words.data());
  ConvertPixels(ours.data(), ours.size(), PixelsRgbaBytes, bytes.data());
  ConvertPixels(ours.data(), ours.size(), PixelsAsGiven, given.data());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << ours[i]);
    EXPECT_EQ(words[i], PixelCases[i].argbWords);
    EXPECT_EQ(bytes[i], PixelCases[i].rgbaBytes);
    EXPECT_EQ(given[i], ours[i]);
  }
}

// The renderer's top byte is 0, but a stray one must not make a toolkit pixel transparent.
TEST(ConvertPixelsTest, StrayTopByteStaysOpaque) {
  const uint32_t stray = 0x7F332211u;
  uint32_t words = 0, bytes = 0;
  ConvertPixels(&stray, 1, PixelsArgbWords, &words);
  ConvertPixels(&stray, 1, PixelsRgbaBytes, &bytes);
  EXPECT_EQ(words, 0xFF112233u);
  EXPECT_EQ(bytes >> 24, 0xFFu);
}

} // namespace
