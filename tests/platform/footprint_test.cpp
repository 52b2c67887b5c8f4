// Turned quads drawn from footprints against the same quads rasterised afresh: the same
// pixels at every angle, size and position, the screen's edges included.
#include "platform/footprint.h"
#include "platform/test_hooks.h"
#include "renderer_fixture.h"

#include <random>

namespace {

class FootprintTest : public RendererTest {
protected:
  // A texture whose texels are mostly distinct, with keyed texels in runs and alone.
  static void MakeTexture(int number, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Colour> texels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = (i / 5) % 7 == 0 || random() % 11 == 0 ? Key : (random() & 0xFFFFFF);
    ASSERT_TRUE(MakeSprite(number, width, height, std::move(texels), Key));
    ASSERT_NE(CreateQuad(number, number), 0);
  }
  // The picture of one batch of draws, with or without footprints.
  template <class Draws> static std::vector<uint32_t> Picture(bool footprints, Draws draws) {
    SetTestHook(&RendererTestHooks::noFootprints, !footprints);
    Fill(Rgb(90, 140, 200));
    EXPECT_EQ(BeginQuads(), 1);
    draws();
    EndQuads();
    return Snapshot();
  }
  static constexpr Colour Key = 0x00FF00;
};

TEST_F(FootprintTest, TurnedQuadsMatchTheRasteriser) {
  MakeTexture(10, 64, 64, 1);
  MakeTexture(11, 37, 23, 2);
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    struct Draw {
      int quad, width, height, angle, x, y, pair;
    };
    std::vector<Draw> draws;
    for (int i = 0; i < 20; ++i)
      draws.push_back({10 + static_cast<int>(random() % 2), 10 + static_cast<int>(random() % 80),
                       10 + static_cast<int>(random() % 80), static_cast<int>(random() % 360),
                       static_cast<int>(random() % 760) - 80, static_cast<int>(random() % 740) - 80,
                       static_cast<int>(random() % 2)});
    const auto drawAll = [&] {
      for (const Draw& d : draws) {
        SetQuadSize(d.quad, d.width, d.height);
        RotateQuad(d.quad, d.angle, 0);
        SetBlendFactors(d.pair == 0 ? BlendZero : BlendSrcColor,
                        d.pair == 0 ? BlendSrcColor : BlendOne);
        DrawQuad(d.quad, d.x, d.y);
      }
    };
    const std::vector<uint32_t> want = Picture(false, drawAll);
    ASSERT_EQ(FirstDifference(Picture(true, drawAll).data(), want, W), "") << "round " << round;
  }
}

} // namespace
