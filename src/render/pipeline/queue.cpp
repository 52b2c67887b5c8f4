// The draw queue: draws are queued in call order and carried out when the back buffer is
// next needed. Each queued draw keeps its record and its footprint (found as it is queued, by
// this thread only). A batch that stays small is drawn here by this thread; one that becomes
// large may be drawn by two threads (draw_threads.cpp), which way thread_choice.cpp decides
// from what batches of its size have cost.
#include "render/pipeline/queue_state.h"

#include "os/os.h"
#include "render/test_hooks.h"

#include <climits>
#include <cstring>

DrawQueueState Queue{};

namespace {

constexpr size_t WarmDraws = 3072; // entries written when the screen opens (MakeQueueMemory)
static_assert(WarmDraws <= QueueReserve);

// Every queued draw on this thread alone, whole.
void DrawAll() {
  int bottom = INT_MAX;
  DrawDraws({nullptr, false, false, false}, 0, Queue.count, 0, bottom,
            [](size_t, int&) { return false; });
}

void EndBatch() {
  Queue.count = 0;
  Queue.area = 0;
  Queue.large = false;
  Queue.streaming = false;
  EndFootprintBatch();
}

} // namespace

void SetDrawSwitches(const DrawSwitches& s) {
  assert(Queue.count == 0);
  Queue.switches = s;
}

// The queue's arrays, had once. The first WarmDraws entries of each are written now, when the
// screen opens, so that a frame that first queues thousands of draws (a burst of explosions)
// does not stop on a page fault every few dozen of them; the rest stays untouched until used.
void MakeQueueMemory() {
  if (Queue.records != nullptr) return;
  Queue.records.reset(new DrawRecord[QueueReserve]);
  Queue.footprints.reset(new int[QueueReserve]);
  Queue.rows.reset(new RowRange[QueueReserve]);
  std::memset(static_cast<void*>(Queue.records.get()), 0, WarmDraws * sizeof(DrawRecord));
  std::memset(Queue.footprints.get(), 0, WarmDraws * sizeof(int));
  std::memset(static_cast<void*>(Queue.rows.get()), 0, WarmDraws * sizeof(RowRange));
}

// A full queue is drawn before it would grow, so a caller that draws for ever without
// looking at the buffer neither allocates nor runs out of memory. The queue's memory is had
// once (MakeQueueMemory, normally when the screen opens).
void QueueDraw(const DrawRecord& r) {
  if (Queue.switches.atOnce) {
    DrawRecordRows(r, -1, 0, INT_MAX);
    return;
  }
  if (Queue.records == nullptr) MakeQueueMemory();
  if (Queue.count >= QueueReserve) FinishDraws();
  const size_t i = Queue.count;
  Queue.records[i] = r;
  // Only this thread finds footprints; one that moves footprints holds the worker first.
  const int footprint = Queue.switches.footprints ? FindFootprint(r) : -1;
  Queue.footprints[i] = footprint;
  // Decides whether the worker helps: a footprint knows its pixels.
  Queue.area += footprint >= 0 ? FootprintPixels(footprint) : DrawCost(r);
  Queue.count = i + 1;
  if (Queue.streaming) {
    NoteRows(i);
    if (Queue.count % PublishEvery == 0 || Queue.holding)
      Publish(static_cast<uint32_t>(Queue.count), Queue.count % WakeEvery == 0);
  } else if (!Queue.large && Queue.area >= ParallelArea) {
    BecomeLarge();
  }
}

void FinishDraws() {
  if (Queue.count == 0) return;
  if (Queue.streaming)
    FinishStreaming(true);
  else
    DrawAll();
  // Only batches that could have had either way are timed for the choice.
  if (Queue.large && !Queue.switches.oneDrawThread && Queue.height >= 2) {
    if (Queue.timed)
      NoteBatchTime(Queue.threads, Queue.area, Queue.streaming,
                    ReadWallNanoseconds() - Queue.largeSince);
    Queue.lastLarge = Queue.area;
  }
  EndBatch();
}

// The worker may have drawn part of a streamed batch already: it stops after its region and
// takes no band. The buffer it draws into is still there until this returns.
void DropQueuedDraws() {
  if (Queue.streaming) FinishStreaming(false);
  EndBatch();
}

void StopDrawThreads() {
  if (Queue.streaming) FinishDraws(); // a streamed batch ends before its worker does
  Queue.noWorker = false;             // the next sprite system tries again
  StopWorker();
}

namespace {
// A program that ends without stopping the sprite system still ends: the worker is stopped
// before the queue's own state is torn down (defined above, so destroyed after this).
struct WorkerStopAtExit {
  WorkerStopAtExit() = default;
  WorkerStopAtExit(const WorkerStopAtExit&) = delete;
  WorkerStopAtExit& operator=(const WorkerStopAtExit&) = delete;
  ~WorkerStopAtExit() { StopDrawThreads(); }
};
const WorkerStopAtExit StopAtExit;
} // namespace

int QueuedDrawCount() {
  return static_cast<int>(Queue.count);
}
