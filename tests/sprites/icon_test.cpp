// The program's icon as installed: every size square and RGBA, transparent all around the
// burst (no opaque square behind it), with an opaque hot core; and the scalable one an SVG.
#include "png_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Alpha(const RawPng& png, int x, int y) {
  return png.rgba[static_cast<size_t>(y) * png.width + x] >> 24;
}

TEST(IconTest, EverySizeIsATransparentSquareWithAnOpaqueCore) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::vector<unsigned char> bytes =
        ReadFile(std::string(ICON_DIR) + "/explosions-" + std::to_string(size) + ".png");
    RawPng png;
    ASSERT_TRUE(ReadRawPng(bytes.data(), bytes.size(), png));
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_EQ(png.colourType, 6);
    // The whole border is see-through, so no size shows a square.
    for (int i = 0; i < size; ++i) {
      ASSERT_EQ(Alpha(png, i, 0), 0u) << i;
      ASSERT_EQ(Alpha(png, i, size - 1), 0u) << i;
      ASSERT_EQ(Alpha(png, 0, i), 0u) << i;
      ASSERT_EQ(Alpha(png, size - 1, i), 0u) << i;
    }
    EXPECT_EQ(Alpha(png, size / 2, size / 2), 255u);
    // A burst, not a dot: a good part of the icon is covered.
    int covered = 0;
    for (const uint32_t p : png.rgba)
      covered += (p >> 24) >= 128;
    EXPECT_GT(covered, size * size / 5);
  }
}

TEST(IconTest, ScalableIconIsAnSvgOfTheSameSize) {
  const std::vector<unsigned char> bytes = ReadFile(std::string(ICON_DIR) + "/explosions.svg");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("<svg ", 0), 0u);
  EXPECT_NE(text.find("viewBox=\"0 0 256 256\""), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
}

} // namespace
