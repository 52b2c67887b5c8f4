// Turned quads drawn from footprints against the same quads rasterised afresh (the
// noFootprints hook): the same pixels at every angle, size and position, the screen's edges
// included, after a texture changes, when a frame has more new footprints than it may trace,
// and when the footprints no longer fit their memory; and the memory they take follows what
// the frames draw.
#include "render/pipeline/footprint.h"
#include "render/quads.h"
#include "render/raster/raster.h"
#include "render/test_hooks.h"
#include "renderer_fixture.h"

#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr Colour Key = 0x00FF00;
constexpr Colour Ground = 0xC88C5A;

struct Draw {
  int quad, width, height, angle, relative, x, y, pair;
};

class FootprintTest : public RendererTest {
protected:
  // Mostly distinct texels, with keyed ones in short runs and alone.
  static void MakeTexture(int number, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Colour> texels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = (i / 5) % 7 == 0 || random() % 11 == 0 ? Key : (random() & 0xFFFFFF);
    ASSERT_TRUE(MakeSprite(number, width, height, std::move(texels), Key));
  }
  static void Place(const Draw& d) {
    // As the particles do it: back to angle 0, sized, then turned; a relative turn in two
    // steps, so that the kept angle adds up.
    RotateQuad(d.quad, 0, 0);
    SetQuadSize(d.quad, d.width, d.height);
    if (d.relative != 0) {
      RotateQuad(d.quad, d.angle / 2, 1);
      RotateQuad(d.quad, d.angle - d.angle / 2, 1);
    } else {
      RotateQuad(d.quad, d.angle, 0);
    }
    SetBlendFactors(d.pair == 0 ? BlendZero : BlendSrcColor,
                    d.pair == 0 ? BlendSrcColor : BlendOne);
    DrawQuad(d.quad, d.x, d.y);
  }
  // The picture of one frame of draws, with or without footprints.
  static std::vector<uint32_t> Picture(bool footprints, const std::function<void()>& draws) {
    SetTestHook(&RendererTestHooks::noFootprints, !footprints);
    Fill(Ground);
    EXPECT_EQ(BeginQuads(), 1);
    draws();
    EndQuads();
    std::vector<uint32_t> picture = Snapshot();
    PresentFrame(0);
    return picture;
  }
  // Draws the batch without footprints, then twice with them (made, then found).
  static void ExpectSamePicture(const std::function<void()>& draws, const std::string& what) {
    const std::vector<uint32_t> want = Picture(false, draws);
    EXPECT_EQ(FirstDifference(Picture(true, draws).data(), want, W), "") << what << ", made";
    EXPECT_EQ(FirstDifference(Picture(true, draws).data(), want, W), "") << what << ", found";
  }
  std::mt19937 random_{5};
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
};

// Random batches, large enough for both drawing threads: sizes mirrored, flat and empty as
// well, absolute and relative turns (whose corners are not a parallelogram), places on and
// across every edge of the screen and far off it.
TEST_F(FootprintTest, TurnedQuadsMatchTheRasteriser) {
  const struct {
    int quad, width, height;
  } textures[] = {{10, 64, 64}, {11, 37, 23}, {12, 1, 1}, {13, 200, 3}};
  for (const auto& t : textures) {
    MakeTexture(t.quad, t.width, t.height, static_cast<uint32_t>(t.quad));
    ASSERT_NE(CreateQuad(t.quad, t.quad), 0);
  }
  for (int round = 0; round < 40; ++round) {
    std::vector<Draw> draws;
    for (int i = 0; i < 24; ++i) {
      const bool odd = Between(0, 5) == 0;
      draws.push_back({Between(10, 13), odd ? Between(-90, 90) : Between(10, 90),
                       odd ? Between(-90, 90) : Between(10, 90), Between(-400, 400), Between(0, 1),
                       Between(-100, 700), Between(-100, 680), Between(0, 1)});
      if (Between(0, 30) == 0) draws.back().x = Between(0, 1) ? (1 << 21) : -(1 << 21);
    }
    ExpectSamePicture(
        [&] {
          for (const Draw& d : draws)
            Place(d);
        },
        "round " + std::to_string(round));
    if (HasFailure()) return;
  }
  const FootprintStats stats = ReadFootprintStats();
  EXPECT_GT(stats.made, 0u);
  EXPECT_GT(stats.hits, 0u);
}

// The trace behind every footprint: the texel numbers of a straight quad are the texture's
// own, a quad flipped or stretched maps them accordingly, and corners whose two triangles
// overlap (which no quad operation makes) are refused rather than drawn once.
TEST(TraceQuadTexelsTest, NumbersEveryCoveredPixel) {
  const struct {
    const char* name;
    int xy[8]; // corners 0 to 3
    int boxWidth, boxHeight;
    bool traced;
    std::vector<uint32_t> want; // per pixel of the box: texel + 1, 0 where not covered
  } cases[] = {
      {"straight", {0, 0, 2, 0, 0, 2, 2, 2}, 2, 2, true, {1, 2, 3, 4}},
      {"flipped across", {2, 0, 0, 0, 2, 2, 0, 2}, 2, 2, true, {2, 1, 4, 3}},
      {"stretched down", {0, 0, 2, 0, 0, 4, 2, 4}, 2, 4, true, {1, 2, 1, 2, 3, 4, 3, 4}},
      {"inside a larger box",
       {1, 1, 3, 1, 1, 3, 3, 3},
       4,
       3,
       true,
       {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}},
      {"the triangles overlap", {0, 0, 2, 0, 2, 2, 0, 2}, 2, 2, false, {}},
  };
  for (const auto& c : cases) {
    QuadCorner corners[4];
    for (int i = 0; i < 4; ++i)
      corners[i] = {static_cast<float>(c.xy[2 * i]), static_cast<float>(c.xy[2 * i + 1])};
    std::vector<uint32_t> box(static_cast<size_t>(c.boxWidth) * c.boxHeight, 77);
    EXPECT_EQ(TraceQuadTexels(corners, 2, 2, box.data(), c.boxWidth, c.boxHeight), c.traced)
        << c.name;
    if (c.traced) {
      EXPECT_EQ(box, c.want) << c.name;
    }
  }
}

// A texture that changes between two draws of the same turned quad in one batch: the first
// draw shows the old texels, the second the new ones, never a footprint of the old. Another
// texture's new shapes are traced in between, so that the texel numbers of both are kept and
// those of the old texels must not be taken for the new ones.
TEST_F(FootprintTest, ATextureChangeIsSeen) {
  MakeTexture(11, 37, 23, 11);
  ASSERT_NE(CreateQuad(11, 11), 0);
  int first = 1; // the first angle of a change's other shapes: each change has new ones
  int angle = 0;
  const auto other = [&angle] { Place({11, 60, 40, ++angle, 0, 100, 100 + angle % 50, 0}); };
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"new texels", [] { MakeTexture(10, 64, 64, 99); }},
      {"a new key", [] { SetSpriteColourKey(10, 255, 255, 255); }},
      {"a new size", [] { MakeTexture(10, 48, 80, 7); }},
      {"the same texels again", [] { MakeTexture(10, 64, 64, 1); }},
  };
  for (const auto& change : changes) {
    MakeTexture(10, 64, 64, 1);
    ASSERT_NE(CreateQuad(10, 10), 0);
    const Draw draw{10, 64, 64, 33, 0, 250, 240, 0};
    ExpectSamePicture(
        [&] {
          MakeTexture(10, 64, 64, 1); // as it was at the start of the batch
          angle = first;
          other();
          Place(draw);
          other();
          change.change();
          other();
          Place({10, 64, 64, 33, 0, 290, 260, 1});
          other();
          Place(draw);
        },
        change.name);
    first += 4;
  }
}

// A frame with more new footprints than it may trace: the draws past the budget are
// rasterised (the same pixels as with footprints), and the next frames trace the rest, so
// that a burst of new shapes is spread over frames instead of stalling one.
TEST_F(FootprintTest, ABurstOfNewShapesIsTracedOverFrames) {
  MakeTexture(10, 64, 64, 4);
  ASSERT_NE(CreateQuad(10, 10), 0);
  constexpr int Shapes = 3 * FootprintTracesPerFrame * FootprintDrawsPerTrace;
  const auto burst = [] { // every draw a new shape: the most a frame can be asked to trace
    for (int i = 0; i < Shapes; ++i)
      Place({10, 64, 64, 1 + i, 0, 20 + (i % 12) * 47, 20 + (i / 12) * 29, i % 2});
  };
  const std::vector<uint32_t> want = Picture(false, burst);
  const FootprintStats start = ReadFootprintStats();
  EXPECT_EQ(FirstDifference(Picture(true, burst).data(), want, W), "") << "the burst's frame";
  FootprintStats s = ReadFootprintStats();
  EXPECT_GE(s.made - start.made, uint64_t{FootprintTracesPerFrame});
  EXPECT_GT(s.deferred - start.deferred, 0u);
  EXPECT_EQ(s.lookups - start.lookups, uint64_t{Shapes});
  // Later frames trace what the first left; within three frames nothing is left.
  for (int frame = 2; frame <= 4; ++frame) {
    const FootprintStats last = s;
    EXPECT_EQ(FirstDifference(Picture(true, burst).data(), want, W), "") << "frame " << frame;
    s = ReadFootprintStats();
    if (s.deferred == last.deferred) break;
    EXPECT_LT(frame, 4) << "still deferring";
  }
  const FootprintStats before = s;
  EXPECT_EQ(FirstDifference(Picture(true, burst).data(), want, W), "") << "every one found";
  s = ReadFootprintStats();
  EXPECT_EQ(s.made, before.made);
  EXPECT_EQ(s.deferred, before.deferred);
  EXPECT_EQ(s.hits + s.declined - before.hits - before.declined, uint64_t{Shapes});
}

// A burst whose new shapes each come back in the same frame: a shape past the budget is
// walked once and traced at its second draw, so the frame ends with every shape traced and
// the next frame finds them all; the pixels are the walk's all the same.
TEST_F(FootprintTest, AShapeDrawnAgainInItsFrameIsTracedThen) {
  MakeTexture(10, 64, 64, 4);
  ASSERT_NE(CreateQuad(10, 10), 0);
  constexpr int Shapes = 3 * FootprintTracesPerFrame * FootprintDrawsPerTrace;
  const auto burst = [] { // the shapes in turn, then all of them again elsewhere
    for (int i = 0; i < 2 * Shapes; ++i)
      Place({10, 64, 64, 101 + i % Shapes, 0, 20 + (i % 12) * 47, 20 + (i / 12) % 20 * 27,
             i % Shapes % 2});
  };
  const std::vector<uint32_t> want = Picture(false, burst);
  const FootprintStats start = ReadFootprintStats();
  EXPECT_EQ(FirstDifference(Picture(true, burst).data(), want, W), "") << "the burst's frame";
  const FootprintStats s = ReadFootprintStats();
  EXPECT_GT(s.deferred - start.deferred, 0u);
  EXPECT_LE(s.deferred - start.deferred, uint64_t{Shapes} - FootprintTracesPerFrame);
  EXPECT_EQ(FirstDifference(Picture(true, burst).data(), want, W), "") << "the next frame";
  EXPECT_EQ(ReadFootprintStats().made, s.made);
  EXPECT_EQ(ReadFootprintStats().deferred, s.deferred);
}

// Texels that leave their pixel as it is, white when multiplying and black when adding, are
// left out at the ends of runs and where many follow one another, as keyed ones are: the
// footprint of a shape keeps fewer texels for the pair they are idle for, a shape drawn
// with both pairs has a footprint for each, and every picture is the rasteriser's.
TEST_F(FootprintTest, IdleTexelsAreLeftOutOfRuns) {
  constexpr int Size = 64;
  std::mt19937 random(9);
  std::vector<Colour> texels(static_cast<size_t>(Size) * Size);
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      const bool white = x < 10 || x >= 56 || (x >= 20 && x < 23) || (x >= 30 && x < 48);
      const bool black = (x >= 10 && x < 14) || (x >= 50 && x < 56);
      Colour c = random() & 0xFFFFFF;
      if (white || black)
        c = white ? 0xFFFFFF : 0x000000;
      else if (random() % 13 == 0)
        c = Key;
      texels[static_cast<size_t>(y) * Size + x] = c;
    }
  ASSERT_TRUE(MakeSprite(10, Size, Size, std::move(texels), Key));
  ASSERT_NE(CreateQuad(10, 10), 0);
  const auto kept = [](int pair) { // bytes kept for one straight draw, made afresh
    const FootprintStats before = ReadFootprintStats();
    Picture(true, [pair] { Place({10, Size, Size, 0, 0, 100, 100, pair}); });
    EXPECT_EQ(ReadFootprintStats().made, before.made + 1) << "pair " << pair;
    return ReadFootprintStats().bytes - before.bytes;
  };
  const size_t multiplying = kept(0), adding = kept(1);
  EXPECT_LT(multiplying, adding);
  ExpectSamePicture(
      [] {
        for (int i = 0; i < 12; ++i) // overlapping, the pairs in turn, straight and turned
          Place({10, Size, Size, i * 30, 0, 40 + i * 41, 60 + (i % 4) * 90, i % 2});
      },
      "both pairs, straight and turned, overlapping");
}

// Shapes made ready ahead of their frame: the quad, the device and the picture stay as they
// were, the frame that draws them finds every footprint made (the same pixels as the walk),
// no more than the allowance is traced between two frames, and a quad number that names
// nothing prepares nothing.
TEST_F(FootprintTest, PreparedShapesAreFoundByTheirFrame) {
  MakeTexture(10, 64, 64, 6);
  ASSERT_NE(CreateQuad(10, 10), 0);
  Place({10, 50, 30, 17, 1, 300, 300, 1}); // some state to keep: turned, another pair
  const Quad quadBefore = *FindQuad(10);
  const QuadDeviceState deviceBefore = InspectQuadDevice();
  const std::vector<uint32_t> pictureBefore = Snapshot();
  const FootprintStats start = ReadFootprintStats();
  constexpr int Shapes = 40;
  for (int i = 0; i < Shapes; ++i) // each shape twice, the second time found
    for (int time = 0; time < 2; ++time)
      PrepareQuadShape(10, 64, 64, 201 + i, i % 2 == 0 ? BlendZero : BlendSrcColor,
                       i % 2 == 0 ? BlendSrcColor : BlendOne);
  for (const int quad : {-1, 9, MaxQuadNumber + 1})
    PrepareQuadShape(quad, 64, 64, 33, BlendZero, BlendSrcColor);
  const Quad& quad = *FindQuad(10);
  EXPECT_EQ(quad.texture, quadBefore.texture);
  EXPECT_EQ(std::memcmp(quad.vertices, quadBefore.vertices, sizeof quad.vertices), 0);
  EXPECT_EQ(quad.width, quadBefore.width);
  EXPECT_EQ(quad.height, quadBefore.height);
  EXPECT_EQ(quad.angle, quadBefore.angle);
  EXPECT_EQ(InspectQuadDevice().blendSource, deviceBefore.blendSource);
  EXPECT_EQ(InspectQuadDevice().blendDestination, deviceBefore.blendDestination);
  EXPECT_EQ(FirstDifference(Snapshot().data(), pictureBefore, W), "");
  const FootprintStats prepared = ReadFootprintStats();
  EXPECT_GT(prepared.made - start.made, 0u);
  EXPECT_LE(prepared.made - start.made, uint64_t{Shapes});

  const auto frame = [] {
    for (int i = 0; i < Shapes; ++i)
      Place({10, 64, 64, 201 + i, 0, 20 + (i % 10) * 55, 20 + (i / 10) * 70, i % 2});
  };
  const std::vector<uint32_t> want = Picture(false, frame);
  const FootprintStats before = ReadFootprintStats();
  EXPECT_EQ(FirstDifference(Picture(true, frame).data(), want, W), "");
  EXPECT_EQ(ReadFootprintStats().made, before.made) << "every shape was made ahead";

  // Between two frames, no more than the allowance of new shapes is traced.
  PresentFrame(0);
  const FootprintStats beforeMany = ReadFootprintStats();
  for (int i = 0; i < 2 * FootprintPreparesPerFrame; ++i)
    PrepareQuadShape(10, 64 - i % 3, 64, i % 360, BlendZero, BlendSrcColor);
  EXPECT_EQ(ReadFootprintStats().made - beforeMany.made, uint64_t{FootprintPreparesPerFrame});
}

// The arena holds what the recent frames draw: a few shapes drawn frame after frame keep it
// at its first step however long it runs; many shapes in every frame make it grow to hold
// them, and no further; shapes that come and go are replaced, oldest first, instead of
// growing it; closing the screen gives it all back.
TEST_F(FootprintTest, TheArenaFollowsWhatTheFramesDraw) {
  MakeTexture(10, 256, 256, 3);
  ASSERT_NE(CreateQuad(10, 10), 0);
  // A 180 x 180 quad turned takes about 130 KB: eight fit in the first step, not twenty.
  const auto shapes = [](int first, int count) {
    return [first, count] {
      for (int angle = first; angle < first + count; ++angle)
        Place({10, 180, 180, angle, 0, 200 + angle % 50, 150 + angle % 70, angle % 2});
    };
  };
  const struct {
    const char* name;
    int framesEach;         // frames that draw the same shapes before the next ones come
    int count;              // shapes per frame
    int rounds;             // sets of shapes, each new
    size_t atLeast, atMost; // the arena at the end
  } cases[] = {
      {"a few, for long", 60, 4, 1, FootprintArenaStep, FootprintArenaStep},
      {"a few, coming and going", 2 * FootprintRecentFrames, 3, 12, FootprintArenaStep,
       FootprintArenaStep},
      {"a few, new in every frame", 1, 3, 40, 2 * FootprintArenaStep, 5 * FootprintArenaStep},
      {"many in every frame", 40, 24, 1, 3 * FootprintArenaStep, 5 * FootprintArenaStep},
      {"more than the limit holds", 8, 250, 2, FootprintByteLimit, FootprintByteLimit},
  };
  for (const auto& c : cases) {
    ClearFootprints(); // as a new screen has them
    for (int round = 0; round < c.rounds; ++round)
      for (int frame = 0; frame < c.framesEach; ++frame) {
        const std::vector<uint32_t> picture = Picture(true, shapes(1 + round * c.count, c.count));
        if (frame == c.framesEach - 1 && round % 4 == 0) {
          EXPECT_EQ(FirstDifference(picture.data(),
                                    Picture(false, shapes(1 + round * c.count, c.count)), W),
                    "")
              << c.name << ", round " << round;
        }
        EXPECT_LE(ReadFootprintStats().bytes, ReadFootprintStats().arenaBytes) << c.name;
      }
    const FootprintStats s = ReadFootprintStats();
    EXPECT_GE(s.arenaBytes, c.atLeast) << c.name;
    EXPECT_LE(s.arenaBytes, c.atMost) << c.name;
    if (c.rounds > 1) {
      EXPECT_GT(s.replaced, 0u) << c.name;
    }
  }
  CloseHeadlessScreen();
  EXPECT_EQ(ReadFootprintStats().bytes, 0u);
  EXPECT_EQ(ReadFootprintStats().arenaBytes, 0u);
  EXPECT_EQ(ReadFootprintStats().footprints, 0);
  window_ = OpenHeadlessScreen();
}

} // namespace
