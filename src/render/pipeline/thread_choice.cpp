// Which way a large batch is drawn, one thread or two: the way that has been faster for
// batches of its size, the other one now and then (queue.h). Pure bookkeeping on the
// ThreadChoice record it is given; the queue times its batches and notes them here.
#include "render/pipeline/queue_state.h"

#include <algorithm>

namespace {
// The size class of a batch: one per power of two of queued pixels above ParallelArea.
int SizeClass(int64_t area) {
  int c = 0;
  for (int64_t a = area / ParallelArea; a > 1 && c < ThreadSizeClasses - 1; a /= 2)
    ++c;
  return c;
}
} // namespace

bool ChooseTwoThreads(const ThreadChoice& c, int64_t area) {
  const int k = SizeClass(area);
  const double one = c.nsPerPixel[k][0], two = c.nsPerPixel[k][1];
  if (two == 0) return true; // each way is tried once first
  if (one == 0) return false;
  const bool twoFaster = two < one;
  return c.batches[k] % ThreadTrialEvery == ThreadTrialEvery - 1 ? !twoFaster : twoFaster;
}

bool TakeWay(ThreadChoice& c, int64_t area, bool forceTwo, bool (*startWorker)(), bool& timed) {
  bool two = c.repeatWay ? c.lastTwo : ChooseTwoThreads(c, area);
  two = (two || forceTwo) && startWorker();
  c.repeatWay = two != c.lastTwo;
  timed = two == c.lastTwo;
  c.lastTwo = two;
  return two;
}

void NoteBatchTime(ThreadChoice& c, int64_t area, bool two, int64_t ns) {
  const int k = SizeClass(area);
  ++c.batches[k];
  if (area <= 0 || ns <= 0) return;
  double sample = static_cast<double>(ns) / static_cast<double>(area);
  double& kept = c.nsPerPixel[k][two ? 1 : 0];
  // One batch that stalled (the process stopped, the clock stepped) moves the estimate by
  // a bounded step, so it cannot keep the queue from a way for thousands of batches. A batch
  // faster than the estimate is taken at its word: what slows a batch (new shapes traced,
  // caches cold, the other core busy for a moment) passes, and an estimate made in such a
  // batch would otherwise keep the queue from the faster way for many trials.
  if (kept != 0) sample = std::min(sample, 4 * kept);
  kept = kept == 0 || sample < kept ? sample : kept + (sample - kept) / 4;
}
