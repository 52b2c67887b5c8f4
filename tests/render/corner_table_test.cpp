// The corners of turned quads are the same on every platform: the whole table of corners for
// the sizes the demo turns, against values computed on Linux, and the program's own sine and
// cosine against known bits and the C library's.
#include "renderer_fixture.h"

#include "render/test_hooks.h"

#include <cmath>
#include <ios>

namespace {

struct CornerRow {
  int half;  // half of the quad's width and height
  int angle; // degrees, already reduced to -359..359
  int xy[8]; // x, y of corners 0 to 3
};
constexpr CornerRow KnownCorners[] = {
#include "corner_table.inc"
};

class CornerTableTest : public RendererTest {};

// Every angle from both ends of the cache: computed fresh and looked up again, also after a
// relative turn that lands on the same reduced angle.
TEST_F(CornerTableTest, EveryAngleOfEveryTurnedSizeMatchesTheKnownCorners) {
  MakeFlatSprite(1, 64, 64, Rgb(128, 128, 128));
  ASSERT_NE(CreateQuad(1, 1), 0);
  for (const bool plain : {false, true}) {
    RendererTestHooks hooks{};
    hooks.plain = plain;
    SetRendererTestHooks(hooks);
    for (int pass = 0; pass < 2; ++pass)
      for (const CornerRow& row : KnownCorners) {
        SCOPED_TRACE(testing::Message() << "half " << row.half << ", angle " << row.angle
                                        << (plain ? ", plain" : "") << ", pass " << pass);
        SetQuadSize(1, 2 * row.half, 2 * row.half);
        if (pass == 0) {
          RotateQuad(1, row.angle, 0);
        } else {
          // 360 more degrees, in two relative turns: the kept angle reduces to the same.
          RotateQuad(1, 0, 0);
          RotateQuad(1, row.angle + (row.angle < 0 ? -180 : 180), 1);
          RotateQuad(1, row.angle < 0 ? -180 : 180, 1);
        }
        ExpectCorners(1, row.xy);
      }
  }
  SetRendererTestHooks(RendererTestHooks{});
}

// The same bits on every platform: values the Linux build computes, at arguments a turn of
// the quads reaches (whole and near quarter turns, where the reduction matters most).
TEST(CornerTrigonometryTest, GivesTheSameBitsOnEveryPlatform) {
  struct Row {
    double t, sine, cosine;
  };
  // clang-format off
  const Row rows[] = {
      {-0x1.f6a747d80628bp+2, -0x1.fffffffdfd65ap-1, 0x1.6af535745c75dp-16},
      {-0x1.921fb6p+2, -0x1.777a5cf72ceacp-23, 0x1.fffffffffff76p-1},
      {-0x1.2d97c8p+2, 0x1.fffffffffffffp-1, 0x1.99bc5b961b1adp-27},
      {-0x1.921fb6p+1, 0x1.777a5cf72cec6p-24, -0x1.fffffffffffdep-1},
      {-0x1.921fb6p+0, -0x1.ffffffffffff7p-1, -0x1.777a5cf72ceccp-25},
      {-0x1.921fb6p-1, -0x1.6a09e6ecb41fep-1, 0x1.6a09e5e333598p-1},
      {0.0, 0.0, 1.0},
      {0x1.1deeffp-6, 0x1.1deb47c988b07p-6, 0x1.ffec0a4105364p-1},
      {0x1p-1, 0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1},
      {0x1.921816p+0, 0x1.ffffffc5e72e8p-1, 0x1.e7d110a1eda8fp-14},
      {0x1.921816p+1, 0x1.e7d1106a9354ap-13, -0x1.ffffff179cbap-1},
      {0x1.2d921p+2, -0x1.fffffdf4c5278p-1, -0x1.6dfccc0a9ce55p-12},
      {0x1.f6a747d80628bp+2, 0x1.fffffffdfd65ap-1, 0x1.6af535745c75dp-16},
      {0x1.2d97f6p+3, -0x1.70666f16665f7p-16, -0x1.fffffffdedd95p-1},
  };
  // clang-format on
  for (const Row& row : rows) {
    EXPECT_EQ(CornerSine(row.t), row.sine) << std::hexfloat << row.t;
    EXPECT_EQ(CornerCosine(row.t), row.cosine) << std::hexfloat << row.t;
  }
}

#ifdef __GLIBC__
// Within two units in the last place of glibc's values (each within one of the true value)
// over every argument a turn of the quads reaches, and beyond. Other C runtimes' cos and sin
// can be several units off, which is why the corners do not use them.
TEST(CornerTrigonometryTest, AgreesWithTheLibraryToTheLastBits) {
  for (double t = -12.0; t <= 12.0; t += 0.000731) {
    const double sine = std::sin(t);
    const double cosine = std::cos(t);
    EXPECT_LE(std::fabs(CornerSine(t) - sine), 2 * std::fabs(std::nextafter(sine, 2.0) - sine))
        << t;
    EXPECT_LE(std::fabs(CornerCosine(t) - cosine),
              2 * std::fabs(std::nextafter(cosine, 2.0) - cosine))
        << t;
  }
}
#endif

} // namespace
