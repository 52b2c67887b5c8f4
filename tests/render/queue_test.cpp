// The draw queue. Which way it draws a large batch: the one that has been faster for batches
// of its size, the other one now and then, and a clock that did not move changes nothing. And
// a batch drawn by two threads, the worker drawing its rows while the batch is still queued,
// gives the picture that one thread gives, whichever way the threads share it.
#include "render/pipeline/footprint.h"
#include "render/pipeline/queue.h"
#include "render/test_hooks.h"
#include "renderer_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t Small = 100'000;   // queued pixels of a batch of some tens of quads
constexpr int64_t Large = 4'000'000; // of a batch of some thousands

struct Note {
  int64_t area;
  bool two;
  int64_t ns;
};

// The choices of `count` batches of `area` after the notes, each choice noted at `ns` for
// the way it took, as the queue does.
std::vector<bool> Choices(ThreadChoice& c, int64_t area, int count, int64_t oneNs, int64_t twoNs) {
  std::vector<bool> out;
  for (int i = 0; i < count; ++i) {
    const bool two = ChooseTwoThreads(c, area);
    out.push_back(two);
    NoteBatchTime(c, area, two, two ? twoNs : oneNs);
  }
  return out;
}

// How many of the choices, or of the last `last` of them, took two threads.
int CountTwo(const std::vector<bool>& choices, size_t last = SIZE_MAX) {
  int n = 0;
  for (size_t i = choices.size() > last ? choices.size() - last : 0; i < choices.size(); ++i)
    n += choices[i] ? 1 : 0;
  return n;
}

TEST(ThreadChoiceTest, TakesTheWayThatWasFasterForItsSize) {
  const struct {
    const char* name;
    std::vector<Note> notes;
    int64_t area;
    bool two; // the first choice after the notes
  } cases[] = {
      {"nothing measured: two threads are tried first", {}, Large, true},
      {"two measured: one is tried next", {{Large, true, 900'000}}, Large, false},
      {"two faster", {{Large, true, 900'000}, {Large, false, 1'500'000}}, Large, true},
      {"one faster", {{Large, true, 2'000'000}, {Large, false, 1'500'000}}, Large, false},
      {"another size knows nothing yet",
       {{Large, true, 2'000'000}, {Large, false, 1'500'000}},
       Small,
       true},
      {"a clock that did not move is not a measurement",
       {{Large, true, 0}, {Large, false, 0}, {Large, false, -5}},
       Large,
       true},
  };
  for (const auto& c : cases) {
    ThreadChoice choice{};
    for (const Note& n : c.notes)
      NoteBatchTime(choice, n.area, n.two, n.ns);
    EXPECT_EQ(ChooseTwoThreads(choice, c.area), c.two) << c.name;
  }
}

// The slower way keeps being tried, one batch in ThreadTrialEvery, so that a change of load
// is seen: when two threads become slow (the other core busy), the queue turns to one
// within a few trials, and back when they are fast again.
TEST(ThreadChoiceTest, FollowsAChangeOfLoad) {
  ThreadChoice c{};
  const int rounds = 4 * ThreadTrialEvery;
  const std::vector<bool> fast = Choices(c, Large, rounds, 1'500'000, 900'000);
  EXPECT_GE(CountTwo(fast), rounds - rounds / ThreadTrialEvery - 2);
  EXPECT_LT(CountTwo(fast), rounds) << "one thread is tried now and then";
  const std::vector<bool> loaded = Choices(c, Large, rounds, 1'500'000, 4'000'000);
  EXPECT_LE(CountTwo(loaded), rounds / ThreadTrialEvery + 2);
  EXPECT_EQ(CountTwo(loaded, ThreadTrialEvery), 1) << "the trial alone";
  const std::vector<bool> quiet = Choices(c, Large, 2 * rounds, 1'500'000, 900'000);
  EXPECT_EQ(CountTwo(quiet, ThreadTrialEvery), ThreadTrialEvery - 1) << "all but the trial";
  // Small batches were never measured and start from the beginning.
  EXPECT_TRUE(ChooseTwoThreads(c, Small));
}

// A batch on two threads that took seconds (the process was stopped, say) is one bad
// sample: the queue is back on two threads after a few trials, not after thousands.
TEST(ThreadChoiceTest, OneStalledBatchDoesNotPinTheChoice) {
  ThreadChoice c{};
  Choices(c, Large, 2 * ThreadTrialEvery, 1'500'000, 900'000);
  NoteBatchTime(c, Large, true, 5'000'000'000);
  const std::vector<bool> after = Choices(c, Large, 6 * ThreadTrialEvery, 1'500'000, 900'000);
  EXPECT_EQ(CountTwo(after, ThreadTrialEvery), ThreadTrialEvery - 1);
}

// The first batches of a run trace every new shape and find the caches cold, whichever way
// draws them: a way first measured in such a batch is taken up at its first trial that shows
// it faster, not after a trial every ThreadTrialEvery batches has worn the estimate down.
TEST(ThreadChoiceTest, AWayFirstMeasuredSlowIsTakenUpAtItsFirstFastTrial) {
  ThreadChoice c{};
  NoteBatchTime(c, Large, true, 9'000'000);
  const std::vector<bool> after = Choices(c, Large, 2 * ThreadTrialEvery, 1'500'000, 900'000);
  EXPECT_EQ(CountTwo(after, ThreadTrialEvery), ThreadTrialEvery - 1);
}

// The first batch after a change of way is drawn with the other core's caches cold and the
// worker just woken: it is not timed, and the next batch keeps the way and is timed, so that
// a trial of the slower way measures it warm. Without a worker there is one way only.
TEST(ThreadChoiceTest, AChangeOfWayIsTimedOnItsSecondBatch) {
  const struct {
    const char* name;
    bool forceTwo;
    bool workerStarts;
    int64_t oneNs, twoNs;
    int minTwo, maxTwo; // batches of the run on two threads
  } cases[] = {
      {"two faster", false, true, 1'500'000, 900'000, 200, 250},
      {"one faster", false, true, 900'000, 1'500'000, 6, 30},
      {"two forced", true, true, 900'000, 1'500'000, 256, 256},
      {"no worker", false, false, 1'500'000, 900'000, 0, 0},
      {"no worker, two forced", true, false, 1'500'000, 900'000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadChoice choice{};
    bool (*start)() = c.workerStarts ? +[] { return true; } : +[] { return false; };
    bool last = false;
    int two = 0;
    int sinceChange = 2;
    for (int i = 0; i < 4 * ThreadTrialEvery; ++i) {
      bool timed = false;
      const bool way = TakeWay(choice, Large, c.forceTwo, start, timed);
      EXPECT_EQ(timed, way == last) << "batch " << i;
      if (sinceChange == 1) {
        EXPECT_EQ(way, last) << "batch " << i << " keeps the new way";
      }
      sinceChange = way == last ? sinceChange + 1 : 1;
      if (timed) NoteBatchTime(choice, Large, way, way ? c.twoNs : c.oneNs);
      two += way ? 1 : 0;
      last = way;
    }
    EXPECT_GE(two, c.minTwo);
    EXPECT_LE(two, c.maxTwo);
  }
}

// ---- Batches drawn by two threads ----

constexpr int Smoke = 3;  // a 64 x 64 texture with a keyed rim, multiplied or added
constexpr int Tall = 4;   // a 24 x 400 texture: a quad of it crosses many rows of bands
constexpr int Ground = 5; // an opaque 256 x 256 tile
constexpr int Patch = 6;  // an opaque 40 x 90 tile copied between the quads
constexpr Colour Key = Rgb(255, 0, 255);

// Which draws a scene makes, all in one batch unless `finishEvery` asks the buffer in between.
struct Scene {
  const char* name;
  uint32_t seed;
  int quads;
  int distinctTurns; // quads turn by one of this many angles (0: none), each a new footprint
  bool tallQuads;    // one quad in three is the tall one, at any angle
  bool copies;       // opaque copies between the quads, across any band's edge
  int finishEvery;   // the buffer is read after every this many quads (0: never)
};

class DrawThreadsTest : public RendererTest {
protected:
  void SetUp() override {
    RendererTest::SetUp();
    std::mt19937 random(5);
    std::vector<Colour> smoke(64 * 64), tall(24 * 400), ground(256 * 256);
    for (size_t i = 0; i < smoke.size(); ++i) {
      const int x = static_cast<int>(i % 64) - 32, y = static_cast<int>(i / 64) - 32;
      smoke[i] = x * x + y * y > 28 * 28 ? Key : static_cast<Colour>(random() & 0xFFFFFF);
    }
    for (Colour& c : tall)
      c = random() % 7 == 0 ? Key : static_cast<Colour>(random() & 0xFFFFFF);
    for (Colour& c : ground)
      c = static_cast<Colour>(random() & 0xFFFFFF);
    ASSERT_TRUE(MakeSprite(Smoke, 64, 64, smoke, Key));
    ASSERT_TRUE(MakeSprite(Tall, 24, 400, tall, Key));
    ASSERT_TRUE(MakeSprite(Ground, 256, 256, ground, NoKey, SpriteModePlain));
    ASSERT_TRUE(MakeFlatSprite(Patch, 40, 90, Rgb(10, 200, 30)));
    ASSERT_NE(CreateQuad(Smoke, Smoke), 0);
    ASSERT_NE(CreateQuad(Tall, Tall), 0);
  }
  void TearDown() override {
    SetRendererTestHooks({}); // the queue's switches as the program has them
    RendererTest::TearDown();
  }

  // The scene's picture with the queue's batches drawn the given way. The footprints start
  // afresh, so that both ways trace the same shapes in the same draws.
  static std::vector<uint32_t> Draw(const Scene& scene, const DrawSwitches& switches) {
    SetRendererTestHooks({});
    ClearFootprints();
    SetDrawSwitches(switches);
    std::mt19937 random(scene.seed);
    const auto upTo = [&random](int n) { return static_cast<int>(random() % (n + 1)); };
    for (int y = 0; y < H; y += 256)
      for (int x = 0; x < W; x += 256)
        DrawSprite(Ground, x, y);
    BeginQuads();
    for (int i = 0; i < scene.quads; ++i) {
      const int quad = scene.tallQuads && i % 3 == 0 ? Tall : Smoke;
      RotateQuad(quad, 0, 0);
      if (scene.distinctTurns > 0) RotateQuad(quad, upTo(scene.distinctTurns - 1), 1);
      if (upTo(1) == 0)
        SetBlendFactors(BlendZero, BlendSrcColor);
      else
        SetBlendFactors(BlendSrcColor, BlendOne);
      DrawQuad(quad, upTo(W + 40) - 60, upTo(H + 40) - 60);
      if (scene.copies && i % 7 == 0) DrawSprite(Patch, upTo(W) - 20, upTo(H) - 45);
      if (scene.finishEvery > 0 && i % scene.finishEvery == scene.finishEvery - 1) {
        EndQuads();
        BeginQuads();
      }
    }
    EndQuads();
    return Snapshot();
  }
};

// Every pixel is written by one of the two threads, in call order: a draw that crosses the
// worker's rows, a band's edge or both is split there without a row drawn twice or missed,
// and the order of the multiplied and added quads (which do not commute) is kept. Each way
// the two threads can share a batch is made certain by a switch, and its counter shows that
// it ran: a path that stopped running would otherwise pass unseen.
TEST_F(DrawThreadsTest, BatchesOnTwoThreadsGiveTheOneThreadPicture) {
  const Scene scenes[] = {
      {"many quads, straight", 1, 600, 0, false, false, 0},
      {"turned quads, tall ones across many bands", 2, 600, 40, true, false, 0},
      {"copies between the quads", 3, 500, 10, true, true, 0},
      {"the buffer read every 40 quads: many small batches", 4, 400, 20, true, true, 40},
      {"new shapes all through the batch", 5, 900, 360, true, true, 0},
  };
  enum Seen { Never, Always, Either };
  const struct {
    const char* name;
    bool lateWorker, earlyWorker, handOver;
    Seen region; // the worker drew its region while the batch was queued, in every batch
    bool halves; // a thread drew half of what the other was drawing, in some batch
  } ways[] = {
      {"as the program draws", false, false, false, Either, false},
      {"a late worker: the region is shared as bands", true, false, false, Never, false},
      {"an early worker draws the region as it is queued", false, true, false, Always, false},
      {"an early worker hands a half over", false, true, true, Always, true},
      {"a late worker hands a half over", true, false, true, Never, true},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    DrawSwitches one;
    one.oneDrawThread = true;
    const std::vector<uint32_t> want = Draw(scene, one);
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      DrawSwitches two;
      two.twoDrawThreads = true;
      two.lateWorker = way.lateWorker;
      two.earlyWorker = way.earlyWorker;
      two.handOver = way.handOver;
      const DrawThreadStats before = ReadDrawThreadStats();
      // Twice: the second batch starts with the worker's rows that the first one chose.
      for (int round = 0; round < 2; ++round)
        EXPECT_EQ(FirstDifference(Draw(scene, two).data(), want, W), "") << "round " << round;
      const DrawThreadStats after = ReadDrawThreadStats();
      const uint64_t batches = after.batches - before.batches;
      const uint64_t regions = after.regionsByWorker - before.regionsByWorker;
      EXPECT_GT(batches, 0u) << "two threads drew";
      if (way.region == Always) {
        EXPECT_EQ(regions, batches) << "the worker drew every region";
      }
      if (way.region == Never) {
        EXPECT_EQ(regions, 0u) << "no region was the worker's";
      }
      if (way.halves) {
        EXPECT_GT(after.halves, before.halves) << "a half was handed over";
      }
    }
  }
}

// A batch with so many new shapes that the footprints' memory grows while the worker draws
// the batch's first draws: the footprints move, and the worker waits while they do.
TEST_F(DrawThreadsTest, FootprintsMoveWhileTheWorkerWaits) {
  const Scene scene{"a thousand new shapes", 6, 1400, 360, true, false, 0};
  DrawSwitches one;
  one.oneDrawThread = true;
  const std::vector<uint32_t> want = Draw(scene, one);
  DrawSwitches two;
  two.twoDrawThreads = true;
  const DrawThreadStats before = ReadDrawThreadStats();
  EXPECT_EQ(FirstDifference(Draw(scene, two).data(), want, W), "");
  EXPECT_GT(ReadFootprintStats().arenaBytes, FootprintArenaStep);
  EXPECT_GT(ReadDrawThreadStats().holds, before.holds) << "the arena grew during the batch";
}

// The screen is replaced while the worker draws a batch: the batch is dropped with the old
// buffer, nothing is drawn after the buffer is gone, and the new screen draws as it should.
TEST_F(DrawThreadsTest, TheScreenIsReplacedDuringABatch) {
  DrawSwitches two;
  two.twoDrawThreads = true;
  SetDrawSwitches(two);
  BeginQuads();
  SetBlendFactors(BlendZero, BlendSrcColor);
  for (int i = 0; i < 300; ++i)
    DrawQuad(Smoke, (i * 37) % W, (i * 53) % H);
  EXPECT_GT(QueuedDrawCount(), 0);
  ASSERT_EQ(OpenScreenInWindow(window_, 0, 0, W, H, 0, 0, 0), 1);
  EXPECT_EQ(QueuedDrawCount(), 0);
  EndQuads();
  const Scene scene{"after the screen came back", 7, 300, 30, true, true, 0};
  DrawSwitches one;
  one.oneDrawThread = true;
  const std::vector<uint32_t> want = Draw(scene, one);
  EXPECT_EQ(FirstDifference(Draw(scene, two).data(), want, W), "");
}

} // namespace
