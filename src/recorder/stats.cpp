// --stats: every frame's wall time in a fixed histogram, and the figures printed at the end.
#include "os/os.h"
#include "recorder/recorder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// Frame times go into a fixed histogram, so that a run of any length measures itself in the
// same memory: 1-microsecond buckets below 100 ms, 1-millisecond buckets from 100 ms to 100 s,
// and one bucket above. A percentile is the lower edge of the bucket holding it, so it is exact
// to the microsecond below 100 ms and to the millisecond above; the maximum is exact.
constexpr int64_t FineBuckets = 100'000;  // 1 us each: [0, 100 ms)
constexpr int64_t CoarseFirstMs = 100;    // the first coarse bucket starts here
constexpr int64_t CoarseBuckets = 99'900; // 1 ms each: [100 ms, 100 s)
constexpr int64_t OverflowBucket = FineBuckets + CoarseBuckets;

struct StatsState {
  std::vector<uint32_t> buckets; // frame counts, OverflowBucket + 1 of them
  int64_t samples;               // frames measured
  int64_t maxNs;                 // the longest frame
  int64_t loopStartNs;           // wall time when the first frame started
  int64_t frameStartNs;          // wall time when the frame now running started
};
StatsState Stats{};

int64_t BucketOf(int64_t ns) {
  if (ns < FineBuckets * 1000) return ns < 0 ? 0 : ns / 1000;
  const int64_t ms = ns / 1'000'000;
  return ms < CoarseFirstMs + CoarseBuckets ? FineBuckets + ms - CoarseFirstMs : OverflowBucket;
}

int64_t BucketStartNs(int64_t bucket) {
  if (bucket < FineBuckets) return bucket * 1000;
  if (bucket < OverflowBucket) return (bucket - FineBuckets + CoarseFirstMs) * 1'000'000;
  return Stats.maxNs;
}

// The nearest-rank percentile: the smallest time with at least percent% of frames at or below.
int64_t PercentileNs(int percent) {
  if (Stats.samples == 0) return 0;
  const int64_t rank = std::max<int64_t>(1, (Stats.samples * percent + 99) / 100);
  int64_t seen = 0;
  for (int64_t b = 0; b <= OverflowBucket; ++b) {
    seen += Stats.buckets[b];
    if (seen >= rank) return BucketStartNs(b);
  }
  return Stats.maxNs;
}

} // namespace

void StartStats() {
  Stats = StatsState{};
  Stats.buckets.assign(OverflowBucket + 1, 0);
  Stats.loopStartNs = Stats.frameStartNs = ReadWallNanoseconds();
}

// A frame runs from the start of one RunFrame to the start of the next, so it includes the
// frame cap's wait and the recorder's own work after the drain; the last ends with its hook.
void MeasureFrame() {
  const int64_t now = ReadWallNanoseconds();
  const int64_t ns = now - Stats.frameStartNs;
  Stats.frameStartNs = now;
  ++Stats.buckets[BucketOf(ns)];
  ++Stats.samples;
  if (ns > Stats.maxNs) Stats.maxNs = ns;
}

void PrintStats(int nodes) {
  const int64_t wallNs = Stats.frameStartNs - Stats.loopStartNs;
  const double seconds = static_cast<double>(wallNs) / 1e9;
  const auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
  std::fprintf(stderr, "frames: %" PRId64 "\n", Stats.samples);
  std::fprintf(stderr, "wall time: %.3f s\n", seconds);
  std::fprintf(stderr, "fps: %.1f\n",
               seconds > 0 ? static_cast<double>(Stats.samples) / seconds : 0.0);
  for (const int percent : {50, 90, 99})
    std::fprintf(stderr, "frame time p%d: %.3f ms\n", percent, ms(PercentileNs(percent)));
  std::fprintf(stderr, "frame time max: %.3f ms\n", ms(Stats.maxNs));
  std::fprintf(stderr, "peak memory: %lld KiB\n", static_cast<long long>(ReadPeakMemoryKiB()));
  std::fprintf(stderr, "particle nodes: %d\n", nodes);
}
