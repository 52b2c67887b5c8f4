// Which way the draw queue draws a large batch: the one that has been faster for batches of
// its size, the other one now and then, and a clock that did not move changes nothing.
#include "render/pipeline/queue.h"

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
