// The vector span kernels against the per-pixel loop, under every instruction set the
// processor offers, and the drawing of one target in bands of rows.
#include "render/quads.h"
#include "render/raster/blend.h"
#include "render/raster/raster.h"
#include "render/raster/simd.h"
#include "support.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A blend pair to draw with: a fast pair's row, or 5 / 6, a pair without one.
struct Pair {
  int source;
  int destination;
  const char* name;
};
constexpr Pair GeneralPair{BlendSrcAlpha, BlendInvSrcAlpha, "general 5 / 6"};

// Every row of the fast pairs' table, and the general pair when asked for.
std::vector<Pair> Pairs(bool withGeneral) {
  std::vector<Pair> pairs;
  for (const FastBlendPair& row : FastBlendPairs)
    pairs.push_back({row.source, row.destination, row.name});
  if (withGeneral) pairs.push_back(GeneralPair);
  return pairs;
}

SpriteRecord MakeTexture(int width, int height, std::vector<Colour> texels, Colour key) {
  SpriteRecord s{};
  s.pixels = std::move(texels);
  s.width = width;
  s.height = height;
  s.mode = SpriteModeTexture;
  s.colourKey = key;
  return s;
}

// Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of a w x h rectangle
// centred on (cx, cy) and turned by `degrees`, on whole pixels as the quad operations keep
// them. Negative sizes mirror the texture.
struct Corners {
  QuadCorner v[4];
};
Corners PlaceQuad(int cx, int cy, int w, int h, int degrees) {
  const double a = degrees * 3.14159265358979 / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double xs[4] = {-w / 2.0, w / 2.0, -w / 2.0, w / 2.0};
  const double ys[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
  Corners out{};
  for (int i = 0; i < 4; ++i)
    out.v[i] = {static_cast<float>(std::lround(cx + xs[i] * c - ys[i] * s)),
                static_cast<float>(std::lround(cy + xs[i] * s + ys[i] * c))};
  return out;
}

constexpr uint32_t Alpha = 0xC0;               // an opacity the general pair shows
constexpr RasterOptions PerPixel{false, true}; // the per-pixel loop, dividing every row
RasterTexture TextureOf(const SpriteRecord& s) {
  return {s.pixels.data(), s.pixels.size(), s.width, s.height, s.colourKey};
}

struct Picture {
  int width;
  int height;
  std::vector<uint32_t> pixels;
};

// Draws one quad into the picture, only rows [bandTop, bandBottom) when given.
void Draw(Picture& picture, const SpriteRecord& texture, const Corners& corners, const Pair& pair,
          RasterOptions options = {}, int bandTop = 0, int bandBottom = INT_MAX) {
  const RasterTarget target{picture.pixels.data(), picture.width, picture.height, bandTop,
                            bandBottom};
  RasteriseQuad(target, TextureOf(texture), corners.v, Alpha, pair.source, pair.destination,
                options);
}

std::string FirstDifference(const Picture& got, const Picture& want) {
  for (size_t i = 0; i < want.pixels.size(); ++i)
    if (got.pixels[i] != want.pixels[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %06X, expected %06X", i % want.width,
                    i / want.width, static_cast<unsigned>(got.pixels[i]),
                    static_cast<unsigned>(want.pixels[i]));
      return text;
    }
  return "";
}

// Runs `check` once per instruction set the kernels were built for and the processor runs.
void ForEachKernelTarget(const std::function<void()>& check) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    EXPECT_STREQ(SpanKernelTarget(), hwy::TargetName(target));
    check();
  }
  hwy::SetSupportedTargetsForTest(0);
}

class RasterSimdTest : public ::testing::Test {
protected:
  // A target of random colours (top byte 0, as in the back buffer).
  Picture RandomPicture(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (uint32_t& px : p.pixels)
      px = static_cast<uint32_t>(Between(0, 0xFFFFFF));
    return p;
  }
  // A texture of random colours where about one texel in four is the key; the key is
  // white or black now and then, the colours the blends leave alone anyway.
  SpriteRecord RandomTexture(int width, int height) {
    const int pick = Between(0, 3);
    const Colour key = pick == 0   ? 0xFFFFFF
                       : pick == 1 ? 0x000000
                                   : static_cast<Colour>(Between(0, 0xFFFFFF));
    std::vector<Colour> texels(static_cast<size_t>(width) * height);
    for (Colour& t : texels)
      t = Between(0, 3) == 0 ? key : static_cast<Colour>(Between(0, 0xFFFFFF));
    return MakeTexture(width, height, std::move(texels), key);
  }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937 random_{20261211};
};

// Every texel channel value against every destination channel value, through a 256 x 256
// quad drawn at its texture's size, for every row of the fast pairs' table: the per-pixel
// loop gives the row's operation, and every kernel the per-pixel loop's picture, for all
// 65536 pairs.
TEST_F(RasterSimdTest, EveryChannelPairRoundsAsThePerPixelLoop) {
  std::vector<Colour> texels(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      texels[y * 256 + x] = static_cast<Colour>(x | (255 - x) << 8 | ((x * 7) & 0xFF) << 16);
  const SpriteRecord texture = MakeTexture(256, 256, texels, 0xFFFFFFFF);
  Picture start{256, 256, std::vector<uint32_t>(256 * 256)};
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      start.pixels[y * 256 + x] = static_cast<uint32_t>(y | y << 8 | (255 - y) << 16);
  const Corners corners = PlaceQuad(128, 128, 256, 256, 0);

  for (const FastBlendPair& row : FastBlendPairs) {
    SCOPED_TRACE(row.name);
    const Pair pair{row.source, row.destination, row.name};
    // The red channel pairs texel x with destination y: each is the row's operation.
    Picture want = start;
    Draw(want, texture, corners, pair, PerPixel);
    for (uint32_t s = 0; s < 256; ++s)
      for (uint32_t d = 0; d < 256; ++d)
        ASSERT_EQ(want.pixels[d * 256 + s] & 0xFF, row.pixel(s, d) & 0xFF)
            << "s " << s << " d " << d;
    ForEachKernelTarget([&] {
      Picture got = start;
      Draw(got, texture, corners, pair);
      EXPECT_EQ(FirstDifference(got, want), "");
    });
  }
}

// Random quads of several shapes, at random places (many partly off the target) and angles,
// with keyed texels: the kernels, with the row set-up that carries span bounds and texel
// walks from row to row, draw exactly the picture of the per-pixel loop that divides
// afresh on every row.
TEST_F(RasterSimdTest, RandomQuadsMatchThePerPixelLoop) {
  struct Shape {
    const char* name;
    int textureWidth, textureHeight;
    int quadWidth, quadHeight; // 0: a random size from -150 to 150
    int angleLow, angleHigh;   // degrees, a random angle between them
  };
  const Shape shapes[] = {
      {"texture size, unrotated", 64, 64, 64, 64, 0, 0},
      {"texture size, turned", 64, 64, 64, 64, 0, 359},
      {"barely turned (spans start far apart)", 64, 64, 64, 64, 1, 3},
      {"odd texture, unrotated", 37, 23, 37, 23, 0, 0},
      {"stretched, unrotated", 16, 40, 100, 90, 0, 0},
      {"shrunk, turned", 90, 70, 30, 20, 0, 359},
      {"mirrored", 33, 33, -33, -33, 0, 0},
      {"random size, turned", 45, 61, 0, 0, 0, 359},
      {"one texel", 1, 1, 0, 0, 0, 359},
      {"thin", 200, 1, 0, 0, 0, 359},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int round = 0; round < 6; ++round) {
      const SpriteRecord texture = RandomTexture(shape.textureWidth, shape.textureHeight);
      const int w = shape.quadWidth != 0 ? shape.quadWidth : Between(-150, 150);
      const int h = shape.quadHeight != 0 ? shape.quadHeight : Between(-150, 150);
      const Corners corners = PlaceQuad(Between(-60, 260), Between(-60, 180), w, h,
                                        Between(shape.angleLow, shape.angleHigh));
      const Picture start = RandomPicture(203, 127);
      // The general pair has no kernel, but shares the row set-up and the unrotated
      // quads' one span per row, which the hook's road does not take.
      for (const Pair& pair : Pairs(true)) {
        SCOPED_TRACE(pair.name);
        Picture want = start;
        Draw(want, texture, corners, pair, PerPixel);
        ForEachKernelTarget([&] {
          Picture got = start;
          Draw(got, texture, corners, pair);
          EXPECT_EQ(FirstDifference(got, want), "");
        });
      }
    }
  }
}

// A texel equal to the key leaves its pixel exactly as it was under both kernels, whatever
// the key, the top byte of the target included.
TEST_F(RasterSimdTest, KeyedTexelsLeaveTheirPixels) {
  for (const Colour key : {Colour{0x000000}, Colour{0xFFFFFF}, Colour{0x123456}}) {
    const SpriteRecord texture =
        MakeTexture(20, 20, std::vector<Colour>(400, key), key); // every texel keyed
    Picture start = RandomPicture(40, 40);
    start.pixels[5 * 40 + 5] |= 0xAB000000; // a pixel with a top byte of its own
    for (const Pair& pair : Pairs(false))
      for (const int angle : {0, 30}) {
        Picture got = start;
        Draw(got, texture, PlaceQuad(10, 10, 20, 20, angle), pair);
        EXPECT_EQ(FirstDifference(got, start), "") << "key " << key << " angle " << angle;
      }
  }
}

// Rows drawn band by band, in two or three bands (one of them empty or cut mid-quad), give
// the picture of one whole draw, for every pair.
TEST_F(RasterSimdTest, BandsTogetherDrawTheWholePicture) {
  struct Split {
    const char* name;
    std::vector<int> cuts; // band edges between 0 and the height
  };
  const int height = 151;
  const Split splits[] = {
      {"halves", {0, 75, height}},
      {"thirds", {0, 50, 100, height}},
      {"empty band", {0, 40, 40, height}},
      {"past the edges", {-20, 1, 150, height + 30}},
  };
  const SpriteRecord textures[] = {RandomTexture(64, 64), RandomTexture(29, 47)};
  std::vector<Corners> quads;
  for (int i = 0; i < 12; ++i)
    quads.push_back(PlaceQuad(Between(-40, 220), Between(-40, 190), Between(-120, 120),
                              Between(-120, 120), i % 3 == 0 ? 0 : Between(0, 359)));
  const Picture start = RandomPicture(181, height);
  for (const Pair& pair : Pairs(true)) {
    Picture whole = start;
    for (size_t q = 0; q < quads.size(); ++q)
      Draw(whole, textures[q % 2], quads[q], pair);
    for (const Split& split : splits) {
      SCOPED_TRACE(split.name);
      Picture banded = start;
      for (size_t b = 0; b + 1 < split.cuts.size(); ++b)
        for (size_t q = 0; q < quads.size(); ++q)
          Draw(banded, textures[q % 2], quads[q], pair, {}, split.cuts[b], split.cuts[b + 1]);
      EXPECT_EQ(FirstDifference(banded, whole), "") << pair.name;
    }
  }
}

// A band that is empty or wholly outside the target writes nothing.
TEST_F(RasterSimdTest, EmptyBandsDrawNothing) {
  const SpriteRecord texture = RandomTexture(16, 16);
  const Picture start = RandomPicture(50, 50);
  const int bands[][2] = {{10, 10}, {30, 5}, {-10, 0}, {50, 90}, {INT_MIN, INT_MIN}};
  for (const auto& band : bands) {
    Picture got = start;
    Draw(got, texture, PlaceQuad(25, 25, 60, 60, 20), Pairs(false)[0], {}, band[0], band[1]);
    EXPECT_EQ(FirstDifference(got, start), "") << band[0] << ".." << band[1];
  }
}

// Every span kernel with the operation it must match pixel by pixel: each fast pair's, and the
// plain copy's.
struct SpanKernel {
  SpanBlend kernel;
  const char* name;
  Colour (*pixel)(Colour s, Colour d);
};
std::vector<SpanKernel> SpanKernels() {
  std::vector<SpanKernel> kernels;
  for (const FastBlendPair& row : FastBlendPairs)
    kernels.push_back({row.kernel, row.name, row.pixel});
  kernels.push_back({CopyKernel, "copy", [](Colour s, Colour) { return s; }});
  return kernels;
}

// Side-by-side spans of every length from 1 to past two of the widest vectors, one batch of
// them per kernel, each span starting at its own offset in a row of random pixels: every
// pixel of a span takes its kernel's per-pixel operation (a keyed texel keeps it), and no
// pixel around the spans changes. Lengths that end inside a vector take the kernels' tails.
TEST_F(RasterSimdTest, SideBySideSpansOfEveryLengthMatchThePerPixelOperation) {
  const std::vector<SpanKernel> kernels = SpanKernels();
  constexpr int Longest = 2 * SpanWalkMaxLanes + 3;
  constexpr int Gap = 5; // pixels left alone between two spans
  const Colour key = 0x123456;
  // Span `count` starts at offset[count]; Gap pixels lie before every span and after the last.
  std::vector<size_t> offset(Longest + 1);
  size_t size = Gap;
  for (int count = 1; count <= Longest; ++count) {
    offset[static_cast<size_t>(count)] = size;
    size += static_cast<size_t>(count + Gap);
  }
  std::vector<uint32_t> start(size);
  std::vector<Colour> texels(size);
  for (size_t k = 0; k < size; ++k) {
    start[k] = static_cast<uint32_t>(Between(0, 0xFFFFFF));
    texels[k] = Between(0, 3) == 0 ? key : static_cast<Colour>(Between(0, 0xFFFFFF));
  }
  for (const SpanKernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    std::vector<uint32_t> want = start;
    for (int count = 1; count <= Longest; ++count)
      for (size_t k = offset[static_cast<size_t>(count)];
           k < offset[static_cast<size_t>(count)] + static_cast<size_t>(count); ++k)
        if (texels[k] != key) want[k] = kernel.pixel(texels[k], start[k]);
    ForEachKernelTarget([&] {
      std::vector<uint32_t> got = start;
      std::vector<SpanRun> spans;
      for (int count = 1; count <= Longest; ++count) {
        const size_t at = offset[static_cast<size_t>(count)];
        spans.push_back({got.data() + at, texels.data() + at, count, key});
      }
      BlendSpanRuns(kernel.kernel, spans.data(), static_cast<int>(spans.size()));
      for (size_t k = 0; k < size; ++k)
        ASSERT_EQ(got[k], want[k]) << "pixel " << k;
    });
  }
}

// Runs laid out by rows, as footprints keep them: rows of several runs of every length up to
// past two of the widest vectors, rows without runs, runs that start or end at the edges of
// their columns, each run's texels from its own place; drawn inside the rows, and moved or
// narrowed so that they are cut at the rows' sides or left out whole. Every pixel of a run
// inside the rows takes its kernel's per-pixel operation (a keyed texel keeps it), and no
// other pixel, in the gaps, past the sides or in the stride's margin, changes.
TEST_F(RasterSimdTest, RunsLaidOutByRowsMatchThePerPixelOperation) {
  const std::vector<SpanKernel> kernels = SpanKernels();
  constexpr int Longest = 2 * SpanWalkMaxLanes + 3;
  constexpr int Columns = 2 * Longest + 8;  // the runs' columns, from the origin
  constexpr ptrdiff_t Stride = Columns + 7; // the rest of a row is left alone
  const Colour key = 0x654321;
  // Per row, its runs as first pixel and length; every length appears, alone and beside
  // another, and one row in five has none.
  std::vector<std::vector<std::pair<int, int>>> rows;
  for (int count = 1; count <= Longest; ++count) {
    rows.push_back({{0, count}});
    rows.push_back({{Between(0, 3), count}, {count + 4 + Between(0, 2), Between(1, Longest)}});
    rows.push_back({{Columns - count, count}});
    if (count % 5 == 0) rows.push_back({});
  }
  std::vector<Colour> texels(4 * Longest);
  for (Colour& t : texels)
    t = Between(0, 3) == 0 ? key : static_cast<Colour>(Between(0, 0xFFFFFF));
  std::vector<uint32_t> rowStart{0}, runs;
  for (const auto& row : rows) {
    for (const auto& [first, count] : row) // each run's texels from anywhere in the texels
      runs.insert(runs.end(), {static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                               static_cast<uint32_t>(Between(0, 3 * Longest))});
    rowStart.push_back(static_cast<uint32_t>(runs.size() / 3));
  }
  const size_t size = rows.size() * static_cast<size_t>(Stride);
  std::vector<uint32_t> start(size);
  for (uint32_t& px : start)
    px = static_cast<uint32_t>(Between(0, 0xFFFFFF));
  const struct {
    int64_t origin, width;
  } placings[] = {{0, Columns},
                  {7, Stride},
                  {-9, Columns},
                  {5, Columns},
                  {0, Columns - 4},
                  {-(int64_t{1} << 40), Columns},
                  {int64_t{1} << 40, Columns}};
  for (const auto& placing : placings)
    for (const SpanKernel& kernel : kernels) {
      SCOPED_TRACE(std::string(kernel.name) + ", origin " + std::to_string(placing.origin) +
                   ", width " + std::to_string(placing.width));
      std::vector<uint32_t> want = start;
      for (size_t k = 0; k < rows.size(); ++k)
        for (uint32_t i = rowStart[k]; i < rowStart[k + 1]; ++i)
          for (uint32_t j = 0; j < runs[3 * i + 1]; ++j) {
            const int64_t x = placing.origin + runs[3 * i] + j;
            const Colour texel = texels[runs[3 * i + 2] + j];
            if (x < 0 || x >= placing.width || texel == key) continue;
            uint32_t& px = want[k * static_cast<size_t>(Stride) + static_cast<size_t>(x)];
            px = kernel.pixel(texel, px);
          }
      ForEachKernelTarget([&] {
        std::vector<uint32_t> got = start;
        const RowRuns laid{got.data(),
                           Stride,
                           placing.origin,
                           placing.width,
                           Columns,
                           rowStart.data(),
                           runs.data(),
                           texels.data(),
                           static_cast<int>(rows.size()),
                           key};
        BlendRowRuns(kernel.kernel, laid);
        for (size_t k = 0; k < size; ++k)
          ASSERT_EQ(got[k], want[k]) << "row " << k / Stride << ", pixel " << k % Stride;
      });
    }
}

// A kernel value that no row names stops the program rather than drawing with another
// kernel, for side-by-side spans, walked ones and runs laid out by rows alike: the first
// number past the copy and the last the type holds.
TEST(SpanKernelDispatchTest, UnknownKernelStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t row[4] = {};
  const Colour texels[4] = {};
  for (const size_t number : {SpanKernelCount, size_t{255}}) {
    SCOPED_TRACE(number);
    const auto unknown = static_cast<SpanBlend>(number);
    EXPECT_DEATH(BlendSpanRun(unknown, SpanRun{row, texels, 4, 0xFFFFFFFF}), "span kernel");
    SpanLanes lanes;
    const SpanWalk walk{row, texels, 4, 0xFFFFFFFF, 2, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_DEATH(BlendSpanWalk(unknown, walk, lanes), "span kernel");
    const uint32_t rowStart[2] = {0, 1}, runs[3] = {0, 4, 0};
    EXPECT_DEATH(BlendRowRuns(unknown, RowRuns{row, 4, 0, 4, 4, rowStart, runs, texels, 1, 0}),
                 "span kernel");
  }
}

// Bad input from outside the rasteriser is refused as a whole, before any pixel is touched:
// the target and every pixel stay as they were, and no internal check trips.
TEST_F(RasterSimdTest, BadInputDrawsNothing) {
  struct Case {
    const char* name;
    std::function<void(SpriteRecord& texture, Corners& corners, RasterTarget& target)> spoil;
  };
  const float nan = std::nanf("");
  const float infinity = HUGE_VALF;
  const Case cases[] = {
      {"an empty texture",
       [](SpriteRecord& t, Corners&, RasterTarget&) { t = MakeTexture(0, 0, {}, 0); }},
      {"fewer texels than its size",
       [](SpriteRecord& t, Corners&, RasterTarget&) { t.pixels.resize(t.pixels.size() / 2); }},
      {"a texture wider than 2^17 texels",
       [](SpriteRecord& t, Corners&, RasterTarget&) {
         t = MakeTexture((1 << 17) + 1, 1, std::vector<Colour>((1 << 17) + 1, 0x123456), 0);
       }},
      {"a texture of negative height",
       [](SpriteRecord& t, Corners&, RasterTarget&) { t.height = -t.height; }},
      {"a corner that is not a number",
       [nan](SpriteRecord&, Corners& c, RasterTarget&) { c.v[2].x = nan; }},
      {"an infinite corner",
       [infinity](SpriteRecord&, Corners& c, RasterTarget&) { c.v[3].y = -infinity; }},
      {"a corner more than 2^20 pixels out",
       [](SpriteRecord&, Corners& c, RasterTarget&) { c.v[1].x = (1 << 20) + 1; }},
      {"a target without pixels",
       [](SpriteRecord&, Corners&, RasterTarget& t) { t.pixels = nullptr; }},
      {"a target of no width", [](SpriteRecord&, Corners&, RasterTarget& t) { t.width = 0; }},
      {"a target of negative height",
       [](SpriteRecord&, Corners&, RasterTarget& t) { t.height = -3; }},
  };
  const Picture start = RandomPicture(64, 48);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Pair& pair : Pairs(true)) {
      SpriteRecord texture = RandomTexture(16, 16);
      Corners corners = PlaceQuad(30, 20, 40, 30, 25);
      Picture got = start;
      RasterTarget target{got.pixels.data(), got.width, got.height};
      c.spoil(texture, corners, target);
      RasteriseQuad(target, TextureOf(texture), corners.v, Alpha, pair.source, pair.destination);
      EXPECT_EQ(FirstDifference(got, start), "") << pair.name;
    }
  }
}

} // namespace
