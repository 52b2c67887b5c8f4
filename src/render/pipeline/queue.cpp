// The draw queue and its two threads. Draws are queued in call order and carried out when
// the back buffer is next needed. A large batch is split by rows: the screen is cut into
// bands of about equal work (counted in covered pixels, not rows), and this thread and a
// worker thread take the bands in turn, each drawing every queued draw into its band in call
// order. A worker that is slow to wake (the other core busy) simply takes fewer bands, or
// none. Every pixel is thus written by one thread, in the
// order a single thread would write it, so the picture is the same as drawing one by one.
#include "render/pipeline/queue.h"

#include "os/os.h"

#include "render/pipeline/footprint.h"
#include "render/raster/simd.h"
#include "render/store/back_buffer.h"
#include "render/test_hooks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int64_t ParallelArea = 60'000; // queued pixels worth waking the worker for
constexpr int Bands = 8; // bands of rows of a batch, taken in turn by whichever thread is free

struct RowRange {
  int top;    // first row a draw can touch
  int bottom; // one past the last
};
constexpr size_t QueueReserve = 16'384; // draws queued before the queue ever grows
// What a draw is taken to cover, in blended pixels, before it is drawn: a copied pixel costs
// a fraction of a blended one, and a quad is taken as the demo's 64 x 64.
constexpr int64_t CopyCostDivisor = 8;
constexpr int64_t QuadPixels = 64 * 64;

struct DrawQueueState {
  DrawSwitches switches;           // how the queued draws are made
  ThreadChoice threads;            // which way large batches have been faster
  std::vector<DrawRecord> records; // in call order
  std::vector<int> footprints;     // per record: its footprint, or -1 to rasterise it
  std::vector<RowRange> rows;      // per record, for a batch drawn in bands
  int64_t area;                    // about how many pixels the queued draws cover
  bool noWorker;                   // the worker thread could not be created
  // The worker: started by the first batch large enough, stopped with the sprite system.
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;         // a batch is ready, or the worker must stop
  std::condition_variable done;         // the worker has drawn its bands
  uint64_t batches;                     // batches handed to the worker
  uint64_t finished;                    // batches it has finished
  bool pending;                         // a batch waits for the worker to join in
  std::array<int, Bands + 1> bandEdges; // band b is rows [edge b, edge b + 1)
  std::atomic<int> nextBand;            // the band the next free thread takes
  std::vector<int64_t> rowCost;         // scratch for SplitBands, one more than the rows
  bool stop;
};
DrawQueueState Queue{};

// The rows a draw can touch, within the screen: [top, bottom).
void DrawRows(const DrawRecord& r, int height, int& top, int& bottom) {
  double low = 0;
  double high = 0;
  if (r.kind == DrawKindSprite) {
    low = r.y;
    high = static_cast<double>(r.y) + r.source->height;
  } else {
    low = high = r.corners[0].y;
    for (int i = 1; i < 4; ++i) {
      low = std::min<double>(low, r.corners[i].y);
      high = std::max<double>(high, r.corners[i].y);
    }
    low = std::floor(low) - 1;
    high = std::ceil(high) + 1;
  }
  if (!(low < height && high > 0)) { // also a draw with corners that are not numbers
    top = bottom = 0;
    return;
  }
  top = static_cast<int>(std::max(low, 0.0));
  bottom = static_cast<int>(std::min<double>(high, height));
}

// Rows top <= row < bottom of one draw: through its footprint, as a copy, or rasterised.
void DrawRecordRows(const DrawRecord& r, int footprint, int top, int bottom) {
  assert(r.source != nullptr && top <= bottom);
  const SpriteRecord& s = *r.source;
  if (footprint >= 0) {
    DrawFootprint(footprint, r, top, bottom);
  } else if (r.kind == DrawKindSprite) {
    CopySpriteToBackBuffer(s, r.x, r.y, top, bottom);
  } else {
    const RasterTarget target{BackBufferPixels(), BackBufferWidth(), BackBufferHeight(), top,
                              bottom};
    RasteriseQuad(target, {s.pixels.data(), s.pixels.size(), s.width, s.height, s.colourKey},
                  r.corners, r.alpha, r.blendSource, r.blendDestination, Queue.switches.raster);
  }
}

// About how many blended pixels a draw costs, before anything is known of its footprint.
int64_t DrawCost(const DrawRecord& r) {
  if (r.kind == DrawKindSprite)
    return int64_t{r.source->width} * r.source->height / CopyCostDivisor;
  return QuadPixels;
}

// About what a draw costs per row it touches, in blended pixels: a footprint knows its
// pixels exactly.
int64_t RowCost(const DrawRecord& r, int footprint, int rows) {
  if (rows <= 0) return 0;
  const int64_t pixels = footprint >= 0 ? FootprintPixels(footprint) : DrawCost(r);
  return pixels / rows + 16; // and a little for every row's set-up
}

// Cuts the screen into Bands bands of about equal cost, the rows a draw touches sharing its
// cost evenly, and notes every draw's rows.
void SplitBands(int height) {
  std::vector<int64_t>& change = Queue.rowCost;
  change.assign(static_cast<size_t>(height) + 1, 0);
  Queue.rows.resize(Queue.records.size());
  int64_t total = 0;
  for (size_t i = 0; i < Queue.records.size(); ++i) {
    RowRange& rows = Queue.rows[i];
    DrawRows(Queue.records[i], height, rows.top, rows.bottom);
    const int64_t cost = RowCost(Queue.records[i], Queue.footprints[i], rows.bottom - rows.top);
    change[static_cast<size_t>(rows.top)] += cost;
    change[static_cast<size_t>(rows.bottom)] -= cost;
    total += cost * (rows.bottom - rows.top);
  }
  int64_t perRow = 0, sum = 0;
  int band = 1;
  Queue.bandEdges.fill(height);
  Queue.bandEdges[0] = 0;
  for (int row = 0; row < height && band < Bands; ++row) {
    perRow += change[static_cast<size_t>(row)];
    sum += perRow;
    while (band < Bands && sum * Bands >= total * band)
      Queue.bandEdges[static_cast<size_t>(band++)] = row + 1;
  }
}

// Every queued draw, clipped to rows top <= row < bottom. The footprints of the draws a
// little ahead are fetched while this one is drawn: they lie all over the footprints'
// memory, and waiting for each in turn costs as much as drawing it.
void DrawBand(int top, int bottom) {
  constexpr size_t RecordAhead = 8, RowsAhead = 4; // draws ahead
  const size_t count = Queue.records.size();
  const auto inBand = [&](size_t i) {
    return Queue.footprints[i] >= 0 && Queue.rows[i].top < bottom && Queue.rows[i].bottom > top;
  };
  for (size_t i = 0; i < count; ++i) {
    if (i + RecordAhead < count && inBand(i + RecordAhead))
      PrefetchFootprintRecord(Queue.footprints[i + RecordAhead]);
    if (i + RowsAhead < count && inBand(i + RowsAhead))
      PrefetchFootprintRows(Queue.footprints[i + RowsAhead], Queue.records[i + RowsAhead], top);
    const int first = std::max(Queue.rows[i].top, top);
    const int end = std::min(Queue.rows[i].bottom, bottom);
    if (first < end) DrawRecordRows(Queue.records[i], Queue.footprints[i], first, end);
  }
}

// Every queued draw on this thread alone, the footprints a little ahead fetched as in
// DrawBand.
void DrawAll() {
  constexpr size_t RecordAhead = 8, RowsAhead = 4; // draws ahead
  const size_t count = Queue.records.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + RecordAhead < count && Queue.footprints[i + RecordAhead] >= 0)
      PrefetchFootprintRecord(Queue.footprints[i + RecordAhead]);
    if (i + RowsAhead < count && Queue.footprints[i + RowsAhead] >= 0)
      PrefetchFootprintRows(Queue.footprints[i + RowsAhead], Queue.records[i + RowsAhead], 0);
    DrawRecordRows(Queue.records[i], Queue.footprints[i], 0, INT_MAX);
  }
}

// Draws bands until none is left. Each band is drawn whole by the thread that takes it, so
// every pixel sees the draws in call order.
void TakeBands() {
  for (;;) {
    const int band = Queue.nextBand.fetch_add(1, std::memory_order_relaxed);
    if (band >= Bands) return;
    DrawBand(Queue.bandEdges[static_cast<size_t>(band)],
             Queue.bandEdges[static_cast<size_t>(band) + 1]);
  }
}

void WorkerLoop() {
  std::unique_lock<std::mutex> guard(Queue.lock);
  for (;;) {
    Queue.wake.wait(guard, [] { return Queue.stop || Queue.pending; });
    if (Queue.stop) return;
    Queue.pending = false;
    guard.unlock();
    TakeBands();
    guard.lock();
    Queue.finished = Queue.batches;
    Queue.done.notify_one();
  }
}

// True when the worker runs. A system that will not give us a thread (a process limit) gets
// every batch drawn on this thread instead, which makes the same picture.
bool StartWorker() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return false; // a browser page without shared memory has no second thread to give
#endif
  if (Queue.worker.joinable()) return true;
  if (Queue.noWorker) return false;
  SpanKernelTarget(); // the kernels' instruction set is chosen here, before two threads draw
  Queue.stop = false;
  try {
    Queue.worker = std::thread(WorkerLoop);
  } catch (const std::system_error&) {
    Queue.noWorker = true;
    return false;
  }
  return true;
}

} // namespace

namespace {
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

void NoteBatchTime(ThreadChoice& c, int64_t area, bool two, int64_t ns) {
  const int k = SizeClass(area);
  ++c.batches[k];
  if (area <= 0 || ns <= 0) return;
  double sample = static_cast<double>(ns) / static_cast<double>(area);
  double& kept = c.nsPerPixel[k][two ? 1 : 0];
  // One batch that stalled (the process stopped, the clock stepped) moves the estimate by
  // a bounded step, so it cannot keep the queue from a way for thousands of batches.
  if (kept != 0) sample = std::min(sample, 4 * kept);
  kept = kept == 0 ? sample : kept + (sample - kept) / 4; // the recent batches count most
}

void SetDrawSwitches(const DrawSwitches& s) {
  assert(Queue.records.empty());
  Queue.switches = s;
}

// A full queue is drawn before it would grow, so a caller that draws for ever without
// looking at the buffer neither allocates nor runs out of memory.
void QueueDraw(const DrawRecord& r) {
  if (Queue.switches.atOnce) {
    DrawRecordRows(r, -1, 0, INT_MAX);
    return;
  }
  if (Queue.records.capacity() == 0) {
    Queue.records.reserve(QueueReserve);
    Queue.footprints.reserve(QueueReserve);
    Queue.rows.reserve(QueueReserve);
  }
  if (Queue.records.size() >= QueueReserve) FinishDraws();
  Queue.records.push_back(r);
  const int footprint = Queue.switches.footprints ? FindFootprint(r) : -1;
  Queue.footprints.push_back(footprint);
  // Only decides whether the worker helps: a footprint knows its pixels.
  Queue.area += footprint >= 0 ? FootprintPixels(footprint) : DrawCost(r);
}

void FinishDraws() {
  if (Queue.records.empty()) return;
  const int height = BackBufferHeight();
  const bool large = !Queue.switches.oneDrawThread && Queue.area >= ParallelArea && height >= 2;
  const bool two = large && ChooseTwoThreads(Queue.threads, Queue.area) && StartWorker();
  const int64_t start = large ? ReadWallNanoseconds() : 0;
  if (!two) {
    DrawAll();
  } else {
    SplitBands(height);
    {
      const std::lock_guard<std::mutex> guard(Queue.lock);
      Queue.nextBand.store(0, std::memory_order_relaxed);
      ++Queue.batches;
      Queue.pending = true;
    }
    Queue.wake.notify_one();
    TakeBands();
    std::unique_lock<std::mutex> guard(Queue.lock);
    if (Queue.pending) { // the worker never joined in: this thread has drawn every band
      Queue.pending = false;
      Queue.finished = Queue.batches;
    } else {
      Queue.done.wait(guard, [] { return Queue.finished == Queue.batches; });
    }
  }
  if (large) NoteBatchTime(Queue.threads, Queue.area, two, ReadWallNanoseconds() - start);
  Queue.records.clear();
  Queue.footprints.clear();
  Queue.area = 0;
  EndFootprintBatch();
}

void DropQueuedDraws() {
  Queue.records.clear();
  Queue.footprints.clear();
  Queue.area = 0;
  EndFootprintBatch();
}

void StopDrawThreads() {
  Queue.noWorker = false; // the next sprite system tries again
  if (!Queue.worker.joinable()) return;
  {
    const std::lock_guard<std::mutex> guard(Queue.lock);
    Queue.stop = true;
  }
  Queue.wake.notify_one();
  Queue.worker.join();
}

namespace {
// A program that ends without stopping the sprite system still ends: the worker is stopped
// before the queue's own state is torn down.
struct WorkerStopAtExit {
  WorkerStopAtExit() = default;
  WorkerStopAtExit(const WorkerStopAtExit&) = delete;
  WorkerStopAtExit& operator=(const WorkerStopAtExit&) = delete;
  ~WorkerStopAtExit() { StopDrawThreads(); }
};
const WorkerStopAtExit StopAtExit;
} // namespace

int QueuedDrawCount() {
  return static_cast<int>(Queue.records.size());
}
