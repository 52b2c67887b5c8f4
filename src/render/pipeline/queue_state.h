// The draw queue's state and what its files share: the queue itself (queue.cpp), its two
// drawing threads (draw_threads.cpp, which opens with the table of who writes and reads each
// shared field) and the thread choice (thread_choice.cpp). Not an interface: queue.h is. Also
// here, so that every drawing loop inlines it, the one loop that draws queued draws with
// their footprints fetched a few draws ahead.
//
//   DrawQueueState Queue                   the one state record (defined in queue.cpp)
//   DrawRecordRows(r, footprint, top, bot) rows [top, bot) of one draw
//   DrawCost(r)                            about what a draw costs before its footprint
//   DrawDraws(walk, from, end, top, bot, before)  the fetch-ahead loop over queued draws
//   BecomeLarge()                          the batch has just become large (draw_threads.cpp)
//   NoteRows(i)                            draw i's rows and bands, once the batch is large
//   Publish(value, wake)                   lets the worker draw up to `value`
//   FinishStreaming(drawBands)             the batch drawn by two threads is queued whole
//   StopWorker()                           ends the worker thread, if one was started
#pragma once

#include "render/pipeline/footprint.h"
#include "render/pipeline/queue.h"
#include "render/store/back_buffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr int64_t ParallelArea = 60'000; // queued pixels worth waking the worker for
constexpr int Bands = 16; // bands of rows of about equal work; the region is the first ones

struct RowRange {
  int top;    // first row a draw can touch
  int bottom; // one past the last
};
constexpr size_t QueueReserve = 16'384; // draws queued before the queue is drawn
static_assert(QueueReserve <= 65'536, "a band lists its draws by 16-bit numbers");
// What a draw is taken to cover, in blended pixels, before it is drawn: a copied pixel costs
// a fraction of a blended one, and a quad is taken as the demo's 64 x 64.
constexpr int64_t CopyCostDivisor = 8;
constexpr int64_t QuadPixels = 64 * 64;
// The worker's region starts as this many of the bands, and moves by one band a batch.
constexpr int RegionStart = Bands / 2;
// `published` counts the draws the worker may draw; this bit says that no more will come.
constexpr uint32_t QueueClosed = 0x80000000u;
// Draws are published to the worker this many at a time: each publication moves a cache
// line from one core to the other, a few hundred cycles on this thread.
constexpr size_t PublishEvery = 64;
// A worker that has gone to sleep is woken only every this many draws (and when the queue is
// closed): waking it is a call into the system, and it then has a good part of work waiting.
constexpr size_t WakeEvery = 256;
// Drawing a draw, a thread asks for the footprint record of the draw this many places on, and
// for the first rows of the footprint of the draw RowsAhead places on (which reads that record).
constexpr size_t RecordAhead = 8, RowsAhead = 4;

// What a thread is drawing, for the other thread to ask half of: `drawing` and `ask` are
// sequentially consistent pair B of draw_threads.cpp's table.
enum : int { AskNone, AskMade, AskGiven, AskRefused };
struct alignas(128) Piece {
  std::atomic<bool> drawing; // the owner draws a piece and answers asks
  std::atomic<int> ask;      // AskNone .. AskRefused
  // The half handed over, written by the owner before it answers AskGiven.
  const uint16_t* list; // the draws by their place in it, or null: by their numbers
  size_t from, end;     // [from, end) of the list
  int top, bottom;      // rows
  uint64_t halvesTaken; // halves this piece's owner took from the other, ever (owner only)
};

// Which thread writes and reads each field, and what makes a write seen: the table at the
// top of draw_threads.cpp. Fields above `count` are arrays this thread fills draw by draw.
struct DrawQueueState {
  DrawSwitches switches;                 // how the queued draws are made
  ThreadChoice threads;                  // which way large batches have been faster
  std::unique_ptr<DrawRecord[]> records; // QueueReserve of them, in call order
  std::unique_ptr<int[]> footprints;     // per record: its footprint, or -1 to rasterise it
  std::unique_ptr<RowRange[]> rows;      // per record, noted once its batch is large
  // From here on, what this thread writes as it queues each draw, on cache lines apart from
  // the ones above, which the worker reads for every draw it draws (a core's prefetcher
  // fetches lines in pairs, hence 128 bytes).
  alignas(128) size_t count; // draws queued
  int64_t area;              // about how many pixels the queued draws cover
  bool noWorker;             // the worker thread could not be created
  // The batch being queued once it is large.
  bool large;         // its area passed ParallelArea
  bool streaming;     // the worker draws it: its region while it is queued, then bands
  int64_t largeSince; // wall time it became large, for the thread choice
  int64_t lastLarge;  // the area of the last large batch, which the next one is taken to have
  bool timed;         // this batch's time counts for the choice
  int height;         // the screen's rows when it became large
  int regionRows;     // the worker's region: rows [0, regionRows)
  int regionBands = RegionStart; // the region is bands [0, regionBands)
  std::vector<int64_t> rowCost;  // per row, the change of cost from the row above
  int64_t totalCost;             // of the batch's draws, summed over their rows
  // The worker: started by the first batch large enough, stopped with the sprite system.
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake; // a batch is ready, or the worker must stop
  std::condition_variable done; // the worker has drawn its bands
  std::condition_variable more; // more draws are queued, or the hold is over
  std::condition_variable idle; // the worker has stopped drawing for now
  uint64_t batches;             // batches handed to the worker
  uint64_t finished;            // batches it has finished
  bool pending;                 // a batch waits for the worker to join in
  std::atomic<bool> announced;  // `pending` or `stop` was set since the worker last looked
  std::atomic<bool> resting;    // no batch comes for a while (the frame cap): stop asking
  int64_t workerFinishedAt;     // the worker's wall time at its last batch's end; 0: none yet
  int64_t announcedAt;          // wall time `pending` was last set
  int64_t idleAskingNs;         // how long the worker asks for the next batch before it sleeps
  bool stop;                    // the worker must end
  bool workerInRegion;          // the worker draws the region
  bool regionByWorker;          // the worker drew the region of the batch just made
  bool holding;                 // this thread has set `hold` and not yet cleared it
  bool halfWaited; // the worker has waited for an ask in this batch (switches.handOver)
  // What the worker asks while it draws its region, each on lines of its own: this thread
  // writes its other fields draw by draw, and `published` every PublishEvery draws, while the
  // worker asks `hold` before every draw.
  alignas(128) std::atomic<uint32_t> published; // draws the worker may draw, and QueueClosed
  std::atomic<bool> workerIdle;                 // the worker waits for `more`
  alignas(128) std::atomic<bool> hold;          // the worker must stop drawing: footprints move
  alignas(128) std::atomic<bool> regionClaimed; // the region is taken, by the worker or this thread
  std::array<int, Bands + 1> bandEdges;         // band b is rows [edge b, edge b + 1)
  int edgesHeight;                              // the screen's rows the edges were cut for
  std::vector<uint8_t> rowBand;                 // per row, its band
  // Per band, the draws that touch it, in call order, listed as they are queued.
  std::array<std::unique_ptr<uint16_t[]>, Bands> bandDraws;
  std::array<uint32_t, Bands> bandCount;
  // The bands not yet taken, [low, high), as low | high << 16: the worker takes them from
  // the top, next to its region, and this thread from the bottom.
  std::atomic<uint32_t> freeBands;
  std::atomic<int> workerBands; // bands the worker took in this batch
  // The worker has joined the batch and not yet finished it: this thread, its own bands
  // drawn, asks this a while before it sleeps, as waking from a sleep takes tens of
  // microseconds, about a band's drawing.
  alignas(128) std::atomic<bool> workerBusy;
  std::atomic<bool> asksOver; // this thread asks the worker for no more halves this batch
  Piece pieces[2];            // this thread's and the worker's
  DrawThreadStats stats;      // counted by this thread
  alignas(128) char end;      // nothing after the queue shares its last line
};
extern DrawQueueState Queue;

// Rows top <= row < bottom of one draw: through its footprint, as a copy, or rasterised.
inline void DrawRecordRows(const DrawRecord& r, int footprint, int top, int bottom) {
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
inline int64_t DrawCost(const DrawRecord& r) {
  if (r.kind == DrawKindSprite)
    return int64_t{r.source->width} * r.source->height / CopyCostDivisor;
  return QuadPixels;
}

// How a drawing loop walks the queue. Every call site passes constants but `list`, so each
// inlined copy keeps only its own tests.
struct Walk {
  const uint16_t* list; // the draws by their place in it; null: by their numbers
  bool clipped;         // each draw clipped to its noted rows (Queue.rows); else drawn whole
  bool fetchRecords;    // the draw records are fetched ahead too: a list jumps over the queue
  bool onlyInRows;      // footprints are fetched ahead only for draws that touch the rows
};

// Draws [from, end) of the walk, clipped to rows top <= row < bottom, and returns `end`; or
// returns k when before(k, bottom) says to stop before draw k (`before` may also narrow
// `bottom`). The footprints of the draws a little ahead are fetched while this one is drawn:
// they lie all over the footprints' memory, and waiting for each in turn costs as much as
// drawing it. A band lists its draws far apart in the queue, where the processor's own
// fetching ahead cannot follow, so a listed walk fetches the draw records ahead as well.
template <class Before>
[[gnu::always_inline]] inline size_t DrawDraws(const Walk& walk, size_t from, size_t end, int top,
                                               int& bottom, Before before) {
  const auto draw = [list = walk.list](size_t k) { return list != nullptr ? size_t{list[k]} : k; };
  const auto fetch = [&](size_t i) {
    return Queue.footprints[i] >= 0 &&
           (!walk.onlyInRows || (Queue.rows[i].top < bottom && Queue.rows[i].bottom > top));
  };
  for (size_t k = from; k < end; ++k) {
    if (before(k, bottom)) return k;
    if (k + RecordAhead < end) {
      const size_t ahead = draw(k + RecordAhead);
      if (walk.fetchRecords) {
        const DrawRecord* const r = &Queue.records[ahead];
        __builtin_prefetch(r);
        __builtin_prefetch(reinterpret_cast<const char*>(r) + sizeof(DrawRecord) - 1);
        __builtin_prefetch(&Queue.rows[ahead]);
      }
      if (fetch(ahead)) PrefetchFootprintRecord(Queue.footprints[ahead]);
    }
    if (k + RowsAhead < end) {
      const size_t ahead = draw(k + RowsAhead);
      if (fetch(ahead)) PrefetchFootprintRows(Queue.footprints[ahead], Queue.records[ahead], top);
    }
    const size_t i = draw(k);
    if (!walk.clipped) {
      DrawRecordRows(Queue.records[i], Queue.footprints[i], top, bottom);
      continue;
    }
    const int first = std::max(Queue.rows[i].top, top);
    const int last = std::min(Queue.rows[i].bottom, bottom);
    if (first < last) DrawRecordRows(Queue.records[i], Queue.footprints[i], first, last);
  }
  return end;
}

// In draw_threads.cpp: the two threads' side of the queue.
void BecomeLarge();                      // the batch has just become large: maybe two threads
void NoteRows(size_t i);                 // notes draw i's rows, cost and bands (streaming only)
void Publish(uint32_t value, bool wake); // the worker may draw up to `value` (| QueueClosed)
void FinishStreaming(bool drawBands);    // the streamed batch is queued whole: drawn and ended
void StopWorker();                       // ends the worker thread, if one was started
