// Real frames of the demo's frame loop, drawn with every shortcut on (the settled picture of
// the settled front, the draw queue and its two threads, the vector kernels),
// against the plain reference renderer drawing the same frame: every presented frame must
// be the reference's picture, pixel for pixel.
#include "demo_fixture.h"
#include "reference_raster.h"
#include "render/pipeline/draw_record.h"
#include "render/quads.h"
#include "render/test_hooks.h"
#include "sprites/sprites.h"
#include "window/window.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string>

namespace {

// Quads SpareQuad + n show sprite n like quad n, for working out the draws of particles
// whose picture the renderer supplied from its settled picture, without touching quads 1 to 8.
constexpr int SpareQuad = 100;

struct Session {
  const char* name;
  int frames;
  int64_t frameTicks; // virtual microseconds per frame
  int pressEvery;     // one press after every so many frames
  int lastPress;      // no presses after this frame
  int doublePressAt;  // two presses in the drain of this frame as well
};

void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

const Session Sessions[] = {
    {"40 ms frames, a press every 20 frames", 150, 40'000, 20, 100, 70},
    {"16 ms frames, a press every 6 frames", 90, 16'000, 6, 60, 31},
};

struct FrameCheck {
  std::vector<DrawRecord> logged;  // the draws of the frame being drawn
  ReferencePicture want;           // the reference's back buffer
  int frame = 0;                   // frames presented
  int framesWithSuppliedDraws = 0; // frames in which the renderer drew from its settled picture
  std::string firstDifference;     // "" while every frame matched
};
FrameCheck Check;

void LogFrameDraw(const DrawRecord& d) {
  Check.logged.push_back(d);
}

ReferenceTexture TextureOf(const SpriteRecord* s) {
  return {s->pixels.data(), s->pixels.size(), s->width, s->height, s->colourKey};
}

ReferenceDraw FromLog(const DrawRecord& d) {
  ReferenceDraw r{};
  r.quad = d.kind == DrawKindQuad;
  r.texture = TextureOf(d.source);
  r.x = d.x;
  r.y = d.y;
  for (int i = 0; i < 4; ++i) {
    r.corners[2 * i] = d.corners[i].x;
    r.corners[2 * i + 1] = d.corners[i].y;
  }
  r.blendSource = d.blendSource;
  r.blendDestination = d.blendDestination;
  r.alpha = static_cast<int>(d.alpha);
  return r;
}

// The draw DrawParticle makes of a particle, worked out on its spare quad; the device's
// blend pair is put back as it was.
ReferenceDraw ParticleDraw(const Particle& p) {
  const QuadDeviceState device = InspectQuadDevice();
  Particle spare = p;
  spare.sprite = SpareQuad + p.sprite;
  PrepareParticleQuad(&spare);
  SetBlendFactors(device.blendSource, device.blendDestination);
  ReferenceDraw r{};
  r.quad = true;
  r.texture = TextureOf(FindQuad(p.sprite)->texture);
  const Quad* q = FindQuad(spare.sprite);
  const auto x = static_cast<float>(std::lrint(p.x));
  const auto y = static_cast<float>(std::lrint(p.y));
  for (int i = 0; i < 4; ++i) {
    r.corners[2 * i] = q->vertices[i].x + x;
    r.corners[2 * i + 1] = q->vertices[i].y + y;
  }
  r.blendSource = p.blendSource;
  r.blendDestination = p.blendDestination;
  r.alpha = p.opacity & 0xFF;
  return r;
}

// At presentation: the frame's draws are the ground copies, the two icons, then one draw per
// particle in list order. The list now holds exactly the particles drawn this frame; those
// at its front that the log lacks were supplied from the settled picture.
void CheckPresentedFrame(const uint32_t* pixels, int width, int height) {
  ++Check.frame;
  std::vector<ReferenceDraw> draws;
  size_t front = 0; // the ground copies and the icons
  while (front < Check.logged.size() && Check.logged[front].kind != DrawKindQuad)
    ++front;
  front = std::min(front + 2, Check.logged.size());
  for (size_t i = 0; i < front; ++i)
    draws.push_back(FromLog(Check.logged[i]));
  const int drawnHere = static_cast<int>(Check.logged.size() - front);
  const int supplied = CountParticleNodes() - drawnHere;
  if (supplied < 0 && Check.firstDifference.empty())
    Check.firstDifference = "frame " + std::to_string(Check.frame) + ": more draws than particles";
  if (supplied > 0) ++Check.framesWithSuppliedDraws;
  const ParticleNode* n = ParticleList.first;
  for (int i = 0; i < supplied && n != nullptr; ++i, n = n->next)
    draws.push_back(ParticleDraw(n->particle));
  for (size_t i = front; i < Check.logged.size(); ++i)
    draws.push_back(FromLog(Check.logged[i]));
  Check.logged.clear();

  if (width != Check.want.width || height != Check.want.height) {
    Check.firstDifference = "the presented frame has another size";
    return;
  }
  DrawReference(Check.want, draws);
  const std::string difference = ReferenceDifference(Check.want, pixels);
  if (!difference.empty() && Check.firstDifference.empty())
    Check.firstDifference = "frame " + std::to_string(Check.frame) + ": " + difference;
}

class ReferenceFramesTest : public DemoTest, public ::testing::WithParamInterface<Session> {
protected:
  void SetUp() override {
    DemoTest::SetUp();
    ASSERT_TRUE(LoadDemoSprites());
    for (int n = 1; n <= SpriteScorch; ++n)
      ASSERT_NE(CreateQuad(SpareQuad + n, n), 0);
    Check = FrameCheck{};
    Check.want = MakeReferencePicture(ScreenWidth(), ScreenHeight(), 0); // opened black
    RendererTestHooks hooks = TestHooks;
    hooks.logDraw = LogFrameDraw;
    SetRendererTestHooks(hooks);
    SetPresentHook(CheckPresentedFrame);
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    SetRendererTestHooks(RendererTestHooks{});
    DemoTest::TearDown();
  }
};

TEST_P(ReferenceFramesTest, EveryFrameIsTheReferencesPicture) {
  const Session& s = GetParam();
  SetVirtualFrameTicks(s.frameTicks);
  SpawnExplosion(30, 30); // as start-up does
  const uint64_t settledBefore = SettledPictureUses();
  for (int frame = 1; frame <= s.frames; ++frame) {
    if (frame % s.pressEvery == 1 && frame <= s.lastPress) QueueWindowEvent(EventButton);
    if (frame == s.doublePressAt) {
      QueueWindowEvent(EventButton);
      QueueWindowEvent(EventButton);
    }
    RunFrame();
  }
  EXPECT_EQ(Check.frame, s.frames);
  EXPECT_EQ(Check.firstDifference, "");
  // The settled picture really stood in for draws, in many frames.
  EXPECT_GT(SettledPictureUses() - settledBefore, 10u);
  EXPECT_GT(Check.framesWithSuppliedDraws, 10);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ReferenceFramesTest, ::testing::ValuesIn(Sessions),
                         [](const ::testing::TestParamInfo<Session>& param) {
                           return std::to_string(param.param.frameTicks / 1000) + "msFrames";
                         });

} // namespace
