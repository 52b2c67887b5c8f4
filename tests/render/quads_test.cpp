// The quad table, sizing and rotation, and the device's phase and blend pair.
#include "renderer_fixture.h"

#include <cstring>

namespace {

// Each test starts with sprite 1 as a flat grey 64 x 64 texture and quad 1 made from it, so quad 1
// is the one quad that exists unless a test makes another.
class QuadsTest : public RendererTest {
protected:
  void SetUp() override {
    RendererTest::SetUp();
    MakeFlatSprite(1, 64, 64, Rgb(128, 128, 128));
    ASSERT_NE(CreateQuad(1, 1), 0);
  }
};

// Before any rotation the corners run top-left, top-right, bottom-left, bottom-right from the
// sprite's size: 30 x 20 gives {0,0, 30,0, 0,20, 30,20}.
TEST_F(QuadsTest, CreateQuadFillsTheRecord) {
  MakeFlatSprite(5, 30, 20, Rgb(1, 2, 3));
  EXPECT_NE(CreateQuad(9, 5), 0);
  const Quad* q = FindQuad(9);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->texture, SpriteSlot(5)); // shared, not copied
  EXPECT_EQ(q->width, 30);
  EXPECT_EQ(q->height, 20);
  EXPECT_EQ(q->angle, 0);
  ExpectCorners(9, {0, 0, 30, 0, 0, 20, 30, 20});
}

TEST_F(QuadsTest, CreateQuadRefusalsEmptyTheNumber) {
  MakeFlatSprite(0, 8, 8, Rgb(1, 1, 1), NoKey);
  SpriteSlot(0)->mode = SpriteModePlain;
  struct Row {
    int quad, sprite;
  };
  // Sprite 0 exists but is set to plain mode, 77 was never made, and -1 and MaxSpriteNumber + 1
  // are out of range; quad 1 is remade before each row, so every refusal is seen to empty an
  // existing quad.
  const Row rows[] = {{1, 0}, {1, 77}, {1, -1}, {1, MaxSpriteNumber + 1}};
  for (const Row& r : rows) {
    ASSERT_NE(CreateQuad(1, 1), 0);
    EXPECT_EQ(CreateQuad(r.quad, r.sprite), 0) << r.sprite;
    EXPECT_EQ(FindQuad(r.quad), nullptr) << r.sprite;
  }
  EXPECT_EQ(CreateQuad(-1, 1), 0);
  EXPECT_EQ(CreateQuad(MaxQuadNumber + 1, 1), 0);
  EXPECT_NE(CreateQuad(MaxQuadNumber, 1), 0);
  // Replacing a quad leaves its sprite alone.
  EXPECT_EQ(GetSpriteWidth(1), 64);
}

TEST_F(QuadsTest, EmptyAndOutOfRangeNumbersDoNothing) {
  ASSERT_EQ(BeginQuads(), 1);
  SetBlendFactors(BlendOne, BlendZero);
  Fill(0x0A0B0C);
  // Only quad 1 exists, so each of these numbers is empty or out of range. With BlendOne,
  // BlendZero any pixel drawn would replace the fill colour outright, so the check below catches a
  // stray draw.
  for (const int n : {-1, 0, 2, int{MaxQuadNumber}, MaxQuadNumber + 1, 1 << 30}) {
    SetQuadSize(n, 10, 10);
    RotateQuad(n, 45, 1);
    DrawQuad(n, 0, 0);
    DrawQuad(n, 0, 0, 255);
    EXPECT_EQ(FindQuad(n), nullptr);
  }
  EXPECT_TRUE(std::all_of(Px(), Px() + W * H, [](uint32_t p) { return p == 0x0A0B0C; }));
  FreeAllQuads();
  EXPECT_EQ(FindQuad(1), nullptr);
  EXPECT_EQ(GetSpriteWidth(1), 64); // the texture belongs to the sprite
}

TEST_F(QuadsTest, SetQuadSizeKeepsTheAngleAndLow16Bits) {
  RotateQuad(1, 30, 1);
  SetQuadSize(1, 70000, -5);
  const Quad* q = FindQuad(1);
  // Width and height are kept as 16-bit values: 70000 becomes 70000 - 65536 = 4464, and -5 stays
  // -5.
  EXPECT_EQ(q->width, static_cast<int16_t>(70000));
  EXPECT_EQ(q->height, -5);
  EXPECT_EQ(q->angle, 30);
  ExpectCorners(1, {0, 0, 70000, 0, 0, -5, 70000, -5});
}

// The 64 x 64 corner table, with the remainder of the angle taken with its sign.
TEST_F(QuadsTest, RotationTable) {
  struct Row {
    int angle;
    int xy[8]; // corners 0, 1, 2, 3
  };
  const Row rows[] = {
      {0, {0, 0, 63, 0, 0, 64, 64, 63}},    {45, {32, -13, 77, 31, -13, 32, 32, 77}},
      {90, {64, 0, 64, 63, 0, 0, 0, 64}},   {180, {64, 63, 0, 64, 63, 0, 0, 0}},
      {-90, {0, 63, 0, 0, 64, 63, 63, 0}},  {360, {0, 0, 63, 0, 0, 64, 64, 63}},
      {-450, {0, 63, 0, 0, 64, 63, 63, 0}}, {450, {64, 0, 64, 63, 0, 0, 0, 64}},
  };
  // Each row rotates absolutely from whatever the previous row left. 360 gives the same corners as
  // 0, -450 the same as -90, and 450 the same as 90.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    RotateQuad(1, r.angle, 0);
    ExpectCorners(1, r.xy);
    EXPECT_EQ(FindQuad(1)->angle, 0);
  }
}

TEST_F(QuadsTest, RelativeAndAbsoluteRotation) {
  // The absolute form leaves the kept angle 0: 30 then +10 is 10, not 40.
  RotateQuad(1, 30, 0);
  // A relative turn adds to the kept angle, which the absolute turn above left at 0, so the result
  // is 10.
  RotateQuad(1, 10, 1);
  EXPECT_EQ(FindQuad(1)->angle, 10);
  RotateQuad(1, 10, 0);
  Quad turnedBy10 = *FindQuad(1);

  SetQuadSize(1, 64, 64);
  RotateQuad(1, 0, 0);
  // SetQuadSize and the absolute 0 put the quad back at its kept angle 0, so adding 370 keeps 370.
  // The corners must equal those of the absolute 10 taken just before.
  RotateQuad(1, 370, 1); // placed as for 10, keeps 370
  EXPECT_EQ(FindQuad(1)->angle, 370);
  EXPECT_EQ(std::memcmp(FindQuad(1)->vertices, turnedBy10.vertices, sizeof turnedBy10.vertices), 0);

  RotateQuad(1, 20, 7); // any nonzero flag is relative
  EXPECT_EQ(FindQuad(1)->angle, 390);
  // 390 + 40000 = 40390, which is kept in 16 bits as 40390 - 65536 = -25146.
  RotateQuad(1, 40000, 1);
  EXPECT_EQ(FindQuad(1)->angle, static_cast<int16_t>(40390));
}

TEST_F(QuadsTest, BlendPairBelongsToTheDevice) {
  SetBlendFactors(BlendZero, BlendSrcColor); // no device yet: ignored
  EXPECT_FALSE(InspectQuadDevice().made);
  EXPECT_EQ(InspectQuadDevice().blendSource, 0);

  // The first BeginQuads makes the device, opens the phase and sets the default pair
  // BlendSrcAlpha, BlendInvSrcAlpha.
  ASSERT_EQ(BeginQuads(), 1);
  QuadDeviceState d = InspectQuadDevice();
  EXPECT_TRUE(d.made);
  EXPECT_TRUE(d.phaseOpen);
  EXPECT_EQ(d.blendSource, BlendSrcAlpha);
  EXPECT_EQ(d.blendDestination, BlendInvSrcAlpha);
  SetBlendFactors(42, -3); // passed through unchanged
  EXPECT_EQ(InspectQuadDevice().blendSource, 42);
  EXPECT_EQ(InspectQuadDevice().blendDestination, -3);
  EXPECT_EQ(BeginQuads(), 0); // already open: stays open, pair kept
  EXPECT_TRUE(InspectQuadDevice().phaseOpen);
  EXPECT_EQ(InspectQuadDevice().blendSource, 42);
  EndQuads();
  EXPECT_FALSE(InspectQuadDevice().phaseOpen);
  SetBlendFactors(BlendOne, BlendOne); // the device lives on between phases
  EXPECT_EQ(InspectQuadDevice().blendSource, BlendOne);
  // A successful BeginQuads sets the default pair again and drops the pair set between phases.
  ASSERT_EQ(BeginQuads(), 1);
  EXPECT_EQ(InspectQuadDevice().blendSource, BlendSrcAlpha);
  EXPECT_EQ(InspectQuadDevice().blendDestination, BlendInvSrcAlpha);
}

TEST_F(QuadsTest, DrawsOutsideAPhaseChangeNothing) {
  // A draw here would replace the 0x336699 fill with the sprite's grey 128, so an unchanged buffer
  // shows that no draw took effect.
  Fill(0x336699);
  DrawQuad(1, 10, 10); // before the device exists
  ASSERT_EQ(BeginQuads(), 1);
  SetBlendFactors(BlendOne, BlendZero);
  EndQuads();
  EndQuads(); // a second close does nothing
  DrawQuad(1, 10, 10);
  DrawQuad(1, 10, 10, 0);
  EXPECT_TRUE(std::all_of(Px(), Px() + W * H, [](uint32_t p) { return p == 0x336699; }));
}

TEST_F(QuadsTest, FailedBeginLeavesThePhaseClosedAndSetsNothing) {
  ASSERT_EQ(BeginQuads(), 1);
  SetBlendFactors(BlendOne, BlendZero);
  EndQuads();
  Fill(0x336699);
  // The device already exists from the first BeginQuads, so this failure tests only that opening
  // the phase and setting the default pair are both skipped.
  SetTestHook(&RendererTestHooks::failBeginQuads, true);
  EXPECT_EQ(BeginQuads(), 0);
  QuadDeviceState d = InspectQuadDevice();
  EXPECT_FALSE(d.phaseOpen);
  EXPECT_EQ(d.blendSource, BlendOne); // not reset to 5 / 6
  DrawQuad(1, 0, 0);
  EndQuads();
  EXPECT_TRUE(std::all_of(Px(), Px() + W * H, [](uint32_t p) { return p == 0x336699; }));
  // The hook is cleared so that the next BeginQuads opens normally.
  SetTestHook(&RendererTestHooks::failBeginQuads, false);
  EXPECT_EQ(BeginQuads(), 1);
}

TEST_F(QuadsTest, NoDeviceWithoutAScreen) {
  // Restarting the sprite system leaves no screen open, so BeginQuads has nothing to make a device
  // for.
  StopSpriteSystem();
  StartSpriteSystem();
  EXPECT_EQ(BeginQuads(), 0);
  EXPECT_FALSE(InspectQuadDevice().made);
  SetBlendFactors(BlendOne, BlendOne);
  EXPECT_EQ(InspectQuadDevice().blendSource, 0);
}

// The first failed BeginQuads still makes the device, so the pair can be set afterwards.
TEST_F(QuadsTest, DeviceIsMadeEvenWhenTheFirstBeginFails) {
  SetTestHook(&RendererTestHooks::failBeginQuads, true);
  EXPECT_EQ(BeginQuads(), 0);
  EXPECT_TRUE(InspectQuadDevice().made);
  // Unlike the call before any BeginQuads, this one takes effect, because the failed begin still
  // made the device.
  SetBlendFactors(BlendOne, BlendOne);
  EXPECT_EQ(InspectQuadDevice().blendSource, BlendOne);
}

} // namespace
