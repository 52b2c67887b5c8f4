// Particle nodes come from operator new, so running out of memory takes the program's one
// way: the new-handler decides, and the program's handler ends it with one line and exit
// code 1; without a handler the list is left as it was. This executable replaces the global
// operator new, to make allocations fail on demand.
#include "os/os.h"
#include "particles/particles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
int FailuresLeft = 0; // allocations that fail before memory comes back
int HandlerCalls = 0;
void CountingHandler() {
  ++HandlerCalls;
}
} // namespace

// The standard loop: a failed allocation asks the new-handler, and throws without one.
void* operator new(std::size_t size) {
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
  static std::vector<int> Sprites() {
    std::vector<int> sprites;
    for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next)
      sprites.push_back(n->particle.sprite);
    return sprites;
  }
};

// A handler that frees memory lets the allocation try again, as often as it takes.
TEST_F(NodeMemoryTest, TheHandlerIsAskedUntilMemoryComesBack) {
  std::set_new_handler(CountingHandler);
  HandlerCalls = 0;
  FailuresLeft = 3;
  ParticleNode* n = AddParticleNode();
  EXPECT_EQ(HandlerCalls, 3);
  EXPECT_EQ(n->particle.sprite, 0);
  EXPECT_EQ(n->update, nullptr);
  EXPECT_EQ(Sprites(), (std::vector<int>{1, 0, 2, 3}));
}

TEST_F(NodeMemoryTest, WithoutAHandlerTheListStaysAsItWas) {
  FailuresLeft = 1;
  EXPECT_THROW(AddParticleNode(), std::bad_alloc);
  EXPECT_EQ(Sprites(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ParticleList.current, ParticleList.first);
  EXPECT_EQ(ParticleList.currentIndex, 0);
  EXPECT_EQ(ParticleList.changedFrom, INT32_MAX);
}

TEST_F(NodeMemoryTest, TheProgramsHandlerEndsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler("explosions-test", nullptr);
        FailuresLeft = 1 << 30;
        AddParticleNode();
      },
      ::testing::ExitedWithCode(1), "^explosions-test: out of memory\n$");
}

} // namespace
