// The start-up in steps, as the page runs it (one task each): each image step decodes one
// image, and a step or sprite outside the range does nothing.
#include "demo/demo.h"
#include "os/os.h"
#include "particles/particles.h"
#include "random/random.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "window/core.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int Frames = 40;
constexpr int PressFrame = 5;

// The hashes of Frames frames after the start-up `start` makes, with a press drained in frame
// PressFrame, on virtual time; the demo is shut down after them.
std::vector<uint64_t> FramesAfter(const std::function<void()>& start) {
  UseVirtualClock(10'000'000, 0);
  SetVirtualFrameTicks(16'000);
  ResetRandomGenerator();
  start();
  std::vector<uint64_t> hashes;
  for (int frame = 1; frame <= Frames; ++frame) {
    if (frame == PressFrame) QueueWindowEvent(EventButton);
    RunFrame();
    if (ScreenPixels() != nullptr)
      hashes.push_back(HashFrame(ScreenPixels(), ScreenWidth(), ScreenHeight()));
  }
  ShutDown();
  FreeParticleList(); // the demo leaves its list to the process's end
  SetVirtualFrameTicks(0);
  UseRealClock();
  return hashes;
}

// StartUp is its steps in order (the golden trace pins what they make); a page may call a
// step or a sprite outside the range by mistake, and that must change nothing.
TEST(StartUpSteps, StepsAndSpritesOutsideTheRangeChangeNothing) {
  const std::vector<uint64_t> whole = FramesAfter([] { StartUp(0, nullptr); });
  ASSERT_EQ(whole.size(), static_cast<size_t>(Frames));
  const std::vector<uint64_t> stepped = FramesAfter([] {
    RunStartUpStep(-1, 0, nullptr);
    for (int step = 0; step < StartUpStepCount(); ++step) {
      RunStartUpStep(step, 0, nullptr);
      LoadSpriteOfSet(-1);
      LoadSpriteOfSet(SpriteSetSize());
    }
    RunStartUpStep(StartUpStepCount(), 0, nullptr);
  });
  EXPECT_EQ(stepped, whole);
}

// The point of the steps: the images are decoded one a step, so that no step of the page's
// start-up does all the decoding; the last step makes the pale smoke from them.
TEST(StartUpSteps, EachImageStepDecodesOneImage) {
  FramesAfter([] {
    const auto loaded = [] {
      int count = 0;
      for (int sprite = 0; sprite <= SpriteScorch; ++sprite)
        count += GetSpriteWidth(sprite) > 0 ? 1 : 0;
      return count;
    };
    RunStartUpStep(0, 0, nullptr);
    EXPECT_EQ(loaded(), 0);
    for (int i = 0; i < SpriteSetSize(); ++i) {
      RunStartUpStep(1 + i, 0, nullptr);
      EXPECT_EQ(loaded(), i + 1) << "step " << 1 + i;
    }
    ASSERT_EQ(StartUpStepCount(), SpriteSetSize() + 2);
    RunStartUpStep(StartUpStepCount() - 1, 0, nullptr);
    EXPECT_EQ(loaded(), SpriteSetSize() + 2); // and the two pale smokes
  });
}

} // namespace
