// Frames allocate nothing once the program is warm: every table, queue and settled picture is
// made once, and the particle nodes of the explosions spawned come from the pool that the
// nodes of earlier ones went back to (a node allocated on its own, by its size, is counted
// apart). This executable replaces the global operator new to count.
#include "demo_fixture.h"
#include "sprites/sprites.h"
#include "window/window.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> NewCalls{0};    // allocations of any other size
std::atomic<uint64_t> NodeCalls{0};   // allocations of a particle node's size
std::atomic<uint64_t> ScreenCalls{0}; // of them, allocations of a whole 600 x 580 screen or more
constexpr std::size_t ScreenBytes = 600 * 580 * sizeof(uint32_t);
} // namespace

void* operator new(std::size_t size) {
  (size == sizeof(ParticleNode) ? NodeCalls : NewCalls).fetch_add(1, std::memory_order_relaxed);
  if (size >= ScreenBytes) ScreenCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The operator delete pair that matches it.
#include "replaced_delete.h"

namespace {

class AllocationTest : public DemoTest {
protected:
  void SetUp() override {
    DemoTest::SetUp();
    ASSERT_TRUE(LoadDemoSprites());
  }
  // Frames with a press every 20 (two at once every 100), as a user clicking away.
  static void Frames(int count) {
    for (int frame = 1; frame <= count; ++frame) {
      if (frame % 20 == 0) QueueWindowEvent(EventButton);
      if (frame % 100 == 0) QueueWindowEvent(EventButton);
      RunFrame();
    }
  }
};

TEST_F(AllocationTest, WarmFramesAllocateNothing) {
  const uint64_t start = NewCalls.load();
  Frames(400); // scorches settle, the settled picture and the draw queue are made
  const uint64_t before = NewCalls.load();
  const uint64_t nodesBefore = NodeCalls.load();
  EXPECT_GT(before, start); // the count sees the warm-up's allocations
  const int32_t countBefore = Demo.ExplosionCount;
  Frames(600);
  EXPECT_EQ(Demo.ExplosionCount - countBefore, 36); // presses were handled meanwhile
  EXPECT_EQ(NewCalls.load() - before, 0u);
  EXPECT_EQ(NodeCalls.load() - nodesBefore, 0u);
  EXPECT_GT(SettledParticleCount(), 5);
}

// The settled picture's memory comes with the screen: the frames that first keep a picture
// neither allocate one nor write its fresh pages.
TEST_F(AllocationTest, KeptPicturesHaveTheirMemoryFromTheScreen) {
  CloseHeadlessScreen();
  const uint64_t before = ScreenCalls.load();
  ASSERT_NE(OpenHeadlessScreen(), 0);
  EXPECT_GT(ScreenCalls.load(), before); // the count sees the screen's own buffers
  ASSERT_TRUE(LoadDemoSprites());
  const uint64_t opened = ScreenCalls.load();
  QueueWindowEvent(EventButton);
  Frames(60);
  EXPECT_GT(SettledParticleCount(), 0);
  EXPECT_EQ(ScreenCalls.load() - opened, 0u);
}

} // namespace
