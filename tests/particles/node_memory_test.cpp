// Particle nodes come from a pool that takes blocks from operator new, so running out of
// memory takes the program's one way: the new-handler decides, and the program's handler ends
// it with one line and exit code 1; without a handler the list is left as it was. Freed nodes
// serve later ones without asking the system again. This executable replaces the global
// operator new, to count allocations and make them fail on demand.
#include "os/os.h"
#include "particles/particles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
int FailuresLeft = 0; // allocations that fail before memory comes back
int Allocations = 0;  // allocations asked for, failed or not
int HandlerCalls = 0;
void CountingHandler() {
  ++HandlerCalls;
}
} // namespace

// The standard loop: a failed allocation asks the new-handler, and throws without one.
void* operator new(std::size_t size) {
  ++Allocations;
  for (;;) {
    if (FailuresLeft == 0) {
      if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    } else {
      --FailuresLeft;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
// The operator delete pair that matches it.
#include "replaced_delete.h"

namespace {

class NodeMemoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    CreateParticleList();
    for (int i = 1; i <= 3; ++i)
      AddParticleNode()->particle.sprite = i;
    ResetParticleList();
    NextParticleNode(); // the cursor on the first node
    ParticleList.changedFrom = INT32_MAX;
  }
  void TearDown() override {
    FailuresLeft = 0;
    std::set_new_handler(nullptr);
    FreeParticleList();
  }
  // Adds nodes after the last one until the pool has no free node, so that the next node
  // needs memory from the system; the cursor goes back to the first node.
  static void EmptyThePool() {
    while (NextParticleNode() != nullptr) {
    }
    while (FreeParticleNodes() > 0)
      AddParticleNode()->particle.sprite = 4;
    ResetParticleList();
    NextParticleNode();
    ParticleList.changedFrom = INT32_MAX;
  }
  static std::vector<int> Sprites() {
    std::vector<int> sprites;
    for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next)
      sprites.push_back(n->particle.sprite);
    return sprites;
  }
};

// A handler that frees memory lets the allocation try again, as often as it takes.
TEST_F(NodeMemoryTest, TheHandlerIsAskedUntilMemoryComesBack) {
  EmptyThePool();
  const std::vector<int> before = Sprites();
  std::set_new_handler(CountingHandler);
  HandlerCalls = 0;
  FailuresLeft = 3;
  ParticleNode* n = AddParticleNode();
  EXPECT_EQ(HandlerCalls, 3);
  EXPECT_EQ(n->particle.sprite, 0);
  EXPECT_EQ(n->update, nullptr);
  std::vector<int> expected = before;
  expected.insert(expected.begin() + 1, 0);
  EXPECT_EQ(Sprites(), expected);
}

TEST_F(NodeMemoryTest, WithoutAHandlerTheListStaysAsItWas) {
  EmptyThePool();
  const std::vector<int> before = Sprites();
  FailuresLeft = 1;
  EXPECT_THROW(AddParticleNode(), std::bad_alloc);
  EXPECT_EQ(Sprites(), before);
  EXPECT_EQ(FreeParticleNodes(), 0);
  EXPECT_EQ(ParticleList.current, ParticleList.first);
  EXPECT_EQ(ParticleList.currentIndex, 0);
  EXPECT_EQ(ParticleList.changedFrom, INT32_MAX);
}

TEST_F(NodeMemoryTest, TheProgramsHandlerEndsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler("explosions-test", nullptr);
        EmptyThePool();
        FailuresLeft = 1 << 30;
        AddParticleNode();
      },
      ::testing::ExitedWithCode(1), "^explosions-test: out of memory\n$");
}

// Deleted nodes go back to the pool: a storm of explosions that come and go asks the system
// for memory only while the list is longer than ever before, and a reused node is as new.
TEST_F(NodeMemoryTest, DeletedNodesServeLaterOnesWithoutNewMemory) {
  for (int i = 0; i < 5000; ++i)
    AddParticleNode();
  const int peakAllocations = Allocations;
  for (int round = 0; round < 3; ++round) {
    ResetParticleList();
    while (NextParticleNode() != nullptr)
      DeleteCurrentParticleNode();
    EXPECT_EQ(CountParticleNodes(), 0);
    for (int i = 0; i < 5000; ++i) {
      ParticleNode* n = AddParticleNode();
      EXPECT_EQ(n->particle.sprite, 0);
      EXPECT_EQ(n->draw, nullptr);
      n->particle.sprite = 7;
      n->update = n->draw = [](Particle*) { return 1; };
    }
  }
  EXPECT_EQ(Allocations, peakAllocations);
  EXPECT_EQ(CountParticleNodes(), 5000);
}

// A reserve made in advance serves that many nodes without asking the system again.
TEST_F(NodeMemoryTest, AReserveServesItsNodesWithoutNewMemory) {
  ReserveParticleNodes(3000);
  EXPECT_GE(FreeParticleNodes(), 3000);
  const int allocations = Allocations;
  for (int i = 0; i < 3000; ++i)
    AddParticleNode();
  EXPECT_EQ(Allocations, allocations);
  EXPECT_EQ(CountParticleNodes(), 3003);
}

} // namespace
