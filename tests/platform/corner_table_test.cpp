// The corners of turned quads are the same on every platform: the whole table of corners for
// the sizes the demo turns, against values computed on Linux, and the program's own sine and
// cosine against the C library's.
#include "renderer_fixture.h"

#include "platform/test_hooks.h"

#include <cmath>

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

// Within two units in the last place of the C library's values (each is within one of the
// true value) over every argument a turn of the quads reaches, and beyond.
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
  // Whole quarter turns land exactly where they must.
  EXPECT_EQ(CornerSine(0.0), 0.0);
  EXPECT_EQ(CornerCosine(0.0), 1.0);
}

} // namespace
