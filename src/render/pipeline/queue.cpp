// The draw queue and its two threads. Draws are queued in call order and carried out when
// the back buffer is next needed. A large batch is split by rows and drawn by this thread and
// a worker thread, each drawing every queued draw into its rows in call order, so every pixel
// is written by one thread, in the order a single thread would write it, and the picture is
// the same as drawing one by one.
//
// Queueing a draw (its footprint, its rows) is work that only this thread can do, and the
// particle pass that asks for the draws runs on this thread too. So the worker does not wait
// for the queue to be finished. The screen is cut into bands of rows of about equal work
// (covered pixels, not rows, as the batch before had them), and each draw is listed with the
// bands it touches as it is queued. As soon as a batch is known to be large, the worker draws
// the first bands (its region), each draw as soon as it is queued; when the queue is
// finished, both threads take the other bands. How many bands the region has follows what the
// last batches showed: a worker that took two bands or more gets one more next time, one that
// took none one fewer. A worker that is slow to wake (the other core busy) finds its region
// taken back when the queue is finished, and every band is then shared as it comes.
//
// A band is a sixteenth of the batch, and the thread that finds none left would wait
// for the other's last one. It asks the other instead for the lower half of the rows it is
// drawing, from the draw it is on: those rows have had every draw before that one, so the
// asking thread draws the rest of them in call order, and the other keeps the upper half.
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
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int64_t ParallelArea = 60'000; // queued pixels worth waking the worker for
constexpr int Bands = 16; // bands of rows of about equal work; the region is the first ones

struct RowRange {
  int top;    // first row a draw can touch
  int bottom; // one past the last
};
constexpr size_t QueueReserve = 16'384; // draws queued before the queue is drawn
static_assert(QueueReserve <= 65'536, "a band lists its draws by 16-bit numbers");
constexpr size_t WarmDraws = 3072; // entries written when the screen opens (MakeQueueMemory)
static_assert(WarmDraws <= QueueReserve);
// What a draw is taken to cover, in blended pixels, before it is drawn: a copied pixel costs
// a fraction of a blended one, and a quad is taken as the demo's 64 x 64.
constexpr int64_t CopyCostDivisor = 8;
constexpr int64_t QuadPixels = 64 * 64;
// The worker's region starts as this many of the bands, and moves by one band a batch.
constexpr int RegionStart = Bands / 2;
// Times the worker asks for more draws before it sleeps: a draw is queued every fraction of
// a microsecond while a batch is queued, and waking from a sleep costs tens of them.
constexpr int WorkerSpins = 2000;
// Times this thread asks whether the worker has finished the batch before it sleeps: the
// worker's last band takes up to about a band's drawing, and a wake-up costs as much.
constexpr int FinishSpins = 4000;
// A worker that has finished a batch asks for the next one for twice as long as the last wait
// between batches took, up to this long, before it sleeps: frames that queue many draws come
// one after another, a fraction of a millisecond apart, and a worker that is awake when the
// next batch is announced joins it some 50 us sooner. With hundreds of live explosions the
// wait runs from 50 to 300 us, the longer ones in frames that also keep a settled picture.
// Frames further apart (held to the frame cap, or small) find it asleep, as it never asks
// longer than the wait it expects.
constexpr int64_t IdleAskingNs = 1'000'000;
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

// The end of a batch: a thread that finds no band left asks the other for the lower half of
// the rows it is drawing, from the draw it is on; halves smaller than this are not handed.
constexpr int HandedRowsLeast = 4;
constexpr size_t HandedDrawsLeast = 2;

// What a thread is drawing, for the other thread to ask half of. The owner answers an ask at
// its next draw; the two stores and loads of `drawing` and `ask` are sequentially consistent,
// so that an ask made as the owner stops drawing is either answered or taken back.
enum : int { AskNone, AskMade, AskGiven, AskRefused };
struct alignas(128) Piece {
  std::atomic<bool> drawing; // the owner draws a piece and answers asks
  std::atomic<int> ask;
  // The half handed over, written by the owner before it answers AskGiven.
  const uint16_t* list; // the draws by their place in it, or null: by their numbers
  size_t from, end;     // [from, end) of the list
  int top, bottom;      // rows
};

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
  bool stop;
  bool workerInRegion; // the worker draws the region (under `lock`)
  bool regionByWorker; // the worker drew the region of the batch just made
  bool holding;        // this thread has set `hold`
  // What the worker asks while it draws its region, each on lines of its own: this thread
  // writes its other fields draw by draw, and `published` every PublishEvery draws, while the
  // worker asks `hold` before every draw.
  alignas(128) std::atomic<uint32_t> published; // draws the worker may draw, and QueueClosed
  std::atomic<bool> workerIdle;                 // the worker waits for `more` (set under `lock`)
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
  Piece pieces[2]; // this thread's and the worker's
  DrawThreadStats stats;
  alignas(128) char end; // nothing after the queue shares its last line
};
DrawQueueState Queue{};

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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

// Notes the rows of draw i and adds its cost to the batch's rows, the rows it touches
// sharing it evenly.
void NoteRows(size_t i) {
  RowRange& rows = Queue.rows[i];
  DrawRows(Queue.records[i], Queue.height, rows.top, rows.bottom);
  const int64_t cost = RowCost(Queue.records[i], Queue.footprints[i], rows.bottom - rows.top);
  Queue.rowCost[static_cast<size_t>(rows.top)] += cost;
  Queue.rowCost[static_cast<size_t>(rows.bottom)] -= cost;
  Queue.totalCost += cost * (rows.bottom - rows.top);
  if (rows.top >= rows.bottom) return; // no row at all
  const int first = Queue.rowBand[static_cast<size_t>(rows.top)];
  const int last = Queue.rowBand[static_cast<size_t>(rows.bottom) - 1];
  for (int b = first; b <= last; ++b)
    Queue.bandDraws[static_cast<size_t>(b)][Queue.bandCount[static_cast<size_t>(b)]++] =
        static_cast<uint16_t>(i);
}

// Cuts the screen into Bands bands of about equal cost, by the costs of the batch just
// drawn: the next batch's bands.
void SplitBands() {
  const int height = Queue.height;
  int64_t perRow = 0, sum = 0;
  int band = 1;
  Queue.bandEdges.fill(height);
  Queue.bandEdges[0] = 0;
  for (int row = 0; row < height && band < Bands; ++row) {
    perRow += Queue.rowCost[static_cast<size_t>(row)];
    sum += perRow;
    while (band < Bands && sum * Bands >= Queue.totalCost * band)
      Queue.bandEdges[static_cast<size_t>(band++)] = row + 1;
  }
}

// Draws [from, to) of the queue, clipped to rows top <= row < bottom, and returns `to`; or,
// when `hold` is given and set, stops before the next draw and returns its number. The
// footprints of the draws a little ahead are fetched while this one is drawn: they lie all
// over the footprints' memory, and waiting for each in turn costs as much as drawing it.
size_t DrawRange(size_t from, size_t to, int top, int bottom,
                 const std::atomic<bool>* hold = nullptr) {
  const auto inRows = [&](size_t i) {
    return Queue.footprints[i] >= 0 && Queue.rows[i].top < bottom && Queue.rows[i].bottom > top;
  };
  for (size_t i = from; i < to; ++i) {
    if (hold != nullptr && hold->load(std::memory_order_acquire)) return i;
    if (i + RecordAhead < to && inRows(i + RecordAhead))
      PrefetchFootprintRecord(Queue.footprints[i + RecordAhead]);
    if (i + RowsAhead < to && inRows(i + RowsAhead))
      PrefetchFootprintRows(Queue.footprints[i + RowsAhead], Queue.records[i + RowsAhead], top);
    const int first = std::max(Queue.rows[i].top, top);
    const int end = std::min(Queue.rows[i].bottom, bottom);
    if (first < end) DrawRecordRows(Queue.records[i], Queue.footprints[i], first, end);
  }
  return to;
}

// Asks the processor to fetch draw i's record and rows. A band lists its draws far apart in
// the queue, where the processor's own fetching ahead cannot follow, and the draw a few places
// on reads them to fetch its footprint's rows.
void FetchDrawRecord(size_t i) {
  const DrawRecord* const r = &Queue.records[i];
  __builtin_prefetch(r);
  __builtin_prefetch(reinterpret_cast<const char*>(r) + sizeof(DrawRecord) - 1);
  __builtin_prefetch(&Queue.rows[i]);
}

// When the other thread has asked for half of this piece, hands it the lower rows from draw
// k on, if both halves are worth it, and keeps the upper ones. The answer replaces the ask
// only if it is still there: the other thread takes back an ask that it made as this thread
// stopped drawing, and may do so as this thread, drawing again, comes to answer it.
void AnswerAsk(Piece& mine, const uint16_t* list, size_t k, size_t end, int top, int& bottom) {
  int made = AskMade;
  const int mid = top + (bottom - top) / 2;
  if (mid - top < HandedRowsLeast || bottom - mid < HandedRowsLeast || end - k < HandedDrawsLeast) {
    mine.ask.compare_exchange_strong(made, AskRefused);
    return;
  }
  mine.list = list;
  mine.from = k;
  mine.end = end;
  mine.top = mid;
  mine.bottom = bottom;
  if (mine.ask.compare_exchange_strong(made, AskGiven)) bottom = mid;
}

// Draws [from, end) of `list` (or the draws so numbered), clipped to rows top <= row <
// bottom, as this thread's piece: the other thread may ask for half of it. The footprints a
// little ahead are fetched as in DrawRange.
void DrawPiece(Piece& mine, const uint16_t* list, size_t from, size_t end, int top, int bottom) {
  const auto draw = [list](size_t k) { return list != nullptr ? size_t{list[k]} : k; };
  mine.drawing.store(true);
  for (size_t k = from; k < end; ++k) {
    if (mine.ask.load(std::memory_order_acquire) == AskMade)
      AnswerAsk(mine, list, k, end, top, bottom);
    if (k + RecordAhead < end) {
      const size_t ahead = draw(k + RecordAhead);
      FetchDrawRecord(ahead);
      if (Queue.footprints[ahead] >= 0) PrefetchFootprintRecord(Queue.footprints[ahead]);
    }
    if (k + RowsAhead < end && Queue.footprints[draw(k + RowsAhead)] >= 0)
      PrefetchFootprintRows(Queue.footprints[draw(k + RowsAhead)],
                            Queue.records[draw(k + RowsAhead)], top);
    const size_t i = draw(k);
    const int first = std::max(Queue.rows[i].top, top);
    const int last = std::min(Queue.rows[i].bottom, bottom);
    if (first < last) DrawRecordRows(Queue.records[i], Queue.footprints[i], first, last);
  }
  mine.drawing.store(false);
  int made = AskMade; // asked at the very end, or taken back just now
  mine.ask.compare_exchange_strong(made, AskRefused);
}

// The draws that touch band b, clipped to its rows.
void DrawBand(Piece& mine, int b) {
  DrawPiece(mine, Queue.bandDraws[static_cast<size_t>(b)].get(), 0,
            Queue.bandCount[static_cast<size_t>(b)], Queue.bandEdges[static_cast<size_t>(b)],
            Queue.bandEdges[static_cast<size_t>(b) + 1]);
}

// With no band left: asks the other thread for half of what it draws and draws that, as long
// as halves are handed over. Each half drawn here is this thread's piece in turn, which the
// other thread may ask half of.
void HelpOther(Piece& mine, Piece& other) {
  for (;;) {
    if (!other.drawing.load()) return;
    int none = AskNone;
    if (!other.ask.compare_exchange_strong(none, AskMade)) return;
    if (!other.drawing.load()) { // it may have stopped before it saw the ask: take it back
      int made = AskMade;
      if (other.ask.compare_exchange_strong(made, AskNone)) return;
    }
    int answer = AskMade;
    while ((answer = other.ask.load()) == AskMade)
      Relax();
    const uint16_t* const list = other.list;
    const size_t from = other.from, end = other.end;
    const int top = other.top, bottom = other.bottom;
    other.ask.store(AskNone);
    if (answer != AskGiven) return;
    DrawPiece(mine, list, from, end, top, bottom);
  }
}

// Every queued draw on this thread alone, the footprints a little ahead fetched as in
// DrawRange.
void DrawAll() {
  const size_t count = Queue.count;
  for (size_t i = 0; i < count; ++i) {
    if (i + RecordAhead < count && Queue.footprints[i + RecordAhead] >= 0)
      PrefetchFootprintRecord(Queue.footprints[i + RecordAhead]);
    if (i + RowsAhead < count && Queue.footprints[i + RowsAhead] >= 0)
      PrefetchFootprintRows(Queue.footprints[i + RowsAhead], Queue.records[i + RowsAhead], 0);
    DrawRecordRows(Queue.records[i], Queue.footprints[i], 0, INT_MAX);
  }
}

// Draws bands until none is left. Each band is drawn whole by the thread that takes it, so
// every pixel sees the draws in call order. The worker takes the bands from the top and this
// thread from the bottom, so that from one frame to the next each thread mostly draws the
// rows it drew before, which are still in its core's caches.
void TakeBands(bool worker) {
  for (;;) {
    uint32_t free = Queue.freeBands.load(std::memory_order_relaxed);
    int band = 0;
    for (;;) {
      const uint32_t low = free & 0xFFFF, high = free >> 16;
      if (low >= high) return;
      band = static_cast<int>(worker ? low : high - 1);
      const uint32_t rest = worker ? (low + 1) | high << 16 : low | (high - 1) << 16;
      if (Queue.freeBands.compare_exchange_weak(free, rest, std::memory_order_relaxed)) break;
    }
    if (worker) Queue.workerBands.fetch_add(1, std::memory_order_relaxed);
    DrawBand(Queue.pieces[worker ? 1 : 0], band);
  }
}

// The worker, once it has seen every draw up to `drawn`: waits until more are published or
// the queue is closed, and not while this thread holds it. It asks a while before it sleeps.
void WaitForDraws(uint32_t drawn) {
  for (int spin = 0; spin < WorkerSpins; ++spin) {
    if (Queue.hold.load(std::memory_order_acquire)) break;
    if (Queue.published.load(std::memory_order_acquire) != drawn) return;
    Relax();
  }
  std::unique_lock<std::mutex> guard(Queue.lock);
  for (;;) {
    Queue.workerIdle.store(true);
    if (!Queue.hold.load() && Queue.published.load() != drawn) break;
    Queue.idle.notify_one(); // this thread may wait to move footprints
    Queue.more.wait(guard);
  }
  Queue.workerIdle.store(false);
}

// The worker's region: every draw clipped to its rows, each as soon as it is published,
// until the queue is closed.
void DrawRegion() {
  const int bottom = Queue.regionRows;
  uint32_t drawn = 0;
  for (;;) {
    const uint32_t published = Queue.published.load(std::memory_order_acquire);
    const uint32_t count = published & ~QueueClosed;
    if ((published & QueueClosed) != 0 && drawn < count) { // the rest may be shared
      DrawPiece(Queue.pieces[1], nullptr, drawn, count, 0, bottom);
      return;
    }
    if (drawn < count && !Queue.hold.load(std::memory_order_acquire)) {
      drawn = static_cast<uint32_t>(DrawRange(drawn, count, 0, bottom, &Queue.hold));
      continue;
    }
    if (drawn == count && (published & QueueClosed) != 0) return;
    WaitForDraws(published);
  }
}

// The worker, between batches: asks for `announced` until it is set, `ns` have passed or
// this thread says that it waits for the frame cap.
void AwaitAnnouncement(int64_t ns) {
  const int64_t until = ReadWallNanoseconds() + ns;
  for (int spin = 1; !Queue.announced.load(std::memory_order_acquire); ++spin) {
    if (Queue.resting.load(std::memory_order_relaxed)) return;
    Relax();
    if (spin % 64 == 0 && ReadWallNanoseconds() >= until) return;
  }
}

void WorkerLoop() {
  std::unique_lock<std::mutex> guard(Queue.lock);
  for (;;) {
    if (!Queue.stop && !Queue.pending && Queue.idleAskingNs > 0) {
      guard.unlock();
      AwaitAnnouncement(Queue.idleAskingNs);
      guard.lock();
    }
    Queue.wake.wait(guard, [] { return Queue.stop || Queue.pending; });
    Queue.announced.store(false, std::memory_order_relaxed);
    if (Queue.stop) return;
    if (Queue.workerFinishedAt != 0) {
      // The wait until the batch was announced, not until this thread saw it: a worker that
      // slept would otherwise count its own wake-up as waiting, ask for no time next, and
      // sleep again.
      const int64_t waited = std::max<int64_t>(0, Queue.announcedAt - Queue.workerFinishedAt);
      Queue.idleAskingNs = waited < IdleAskingNs ? std::min(2 * waited, IdleAskingNs) : 0;
    }
    Queue.pending = false;
    Queue.workerBusy.store(true);
    if (Queue.switches.lateWorker) { // as if it woke only after the batch was queued whole
      guard.unlock();
      for (uint32_t p = Queue.published.load(); (p & QueueClosed) == 0; p = Queue.published.load())
        WaitForDraws(p);
      guard.lock();
    }
    const bool region = !Queue.regionClaimed.exchange(true);
    Queue.workerInRegion = region;
    Queue.regionByWorker = region;
    guard.unlock();
    if (region) {
      DrawRegion();
      guard.lock();
      Queue.workerInRegion = false;
      Queue.idle.notify_one();
      guard.unlock();
    } else { // the queue was finished before the worker woke: the bands are free once closed
      for (uint32_t p = Queue.published.load(); (p & QueueClosed) == 0; p = Queue.published.load())
        WaitForDraws(p);
    }
    TakeBands(true);
    HelpOther(Queue.pieces[1], Queue.pieces[0]);
    Queue.workerFinishedAt = ReadWallNanoseconds();
    guard.lock();
    Queue.finished = Queue.batches;
    Queue.workerBusy.store(false, std::memory_order_release);
    Queue.done.notify_one();
  }
}

// Growing the footprints' arena moves footprints that queued draws refer to: the worker
// finishes the draw it is on and waits until the next draw is published.
void PauseFootprintReaders() {
  if (!Queue.streaming) return;
  ++Queue.stats.holds;
  std::unique_lock<std::mutex> guard(Queue.lock);
  Queue.holding = true;
  Queue.hold.store(true);
  Queue.idle.wait(guard, [] { return !Queue.workerInRegion || Queue.workerIdle.load(); });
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
  SetFootprintMoveGuard(PauseFootprintReaders);
  Queue.stop = false;
  Queue.announced.store(false);
  Queue.workerFinishedAt = 0; // a new worker sleeps until it has seen a wait between batches
  Queue.idleAskingNs = 0;
  try {
    Queue.worker = std::thread(WorkerLoop);
  } catch (const std::system_error&) {
    Queue.noWorker = true;
    return false;
  }
  return true;
}

// Lets the worker draw up to `value` (with QueueClosed: the last draws); wakes it when it is
// held, or when it sleeps and `wake` says so.
void Publish(uint32_t value, bool wake) {
  // A publication that wakes nobody needs no fence: the worker sees it at its next look, and
  // one that has gone to sleep is woken by a later one that says so.
  if (!wake && !Queue.holding) {
    Queue.published.store(value, std::memory_order_release);
    return;
  }
  Queue.published.store(value);
  if (Queue.holding || (wake && Queue.workerIdle.load())) {
    const std::lock_guard<std::mutex> guard(Queue.lock);
    Queue.holding = false;
    Queue.hold.store(false);
    Queue.workerIdle.store(false);
    Queue.more.notify_one();
  }
}

// The batch has just become large: it is timed from here, and when two threads are to draw
// it, the worker is woken for its region.
void BecomeLarge() {
  Queue.large = true;
  Queue.largeSince = ReadWallNanoseconds();
  Queue.height = BackBufferHeight();
  if (Queue.switches.oneDrawThread || Queue.height < 2) return;
  const int64_t expected = std::max(Queue.lastLarge, Queue.area);
  const bool two =
      TakeWay(Queue.threads, expected, Queue.switches.twoDrawThreads, StartWorker, Queue.timed);
  if (!two) return;
  Queue.streaming = true;
  const int height = Queue.height;
  if (Queue.edgesHeight != height) { // the first batch on this screen: even rows
    for (int b = 0; b <= Bands; ++b)
      Queue.bandEdges[static_cast<size_t>(b)] = height * b / Bands;
    Queue.edgesHeight = height;
  }
  Queue.regionRows = Queue.bandEdges[static_cast<size_t>(Queue.regionBands)];
  Queue.rowBand.assign(static_cast<size_t>(height), 0);
  for (int b = 0; b < Bands; ++b)
    for (int row = Queue.bandEdges[static_cast<size_t>(b)];
         row < Queue.bandEdges[static_cast<size_t>(b) + 1]; ++row)
      Queue.rowBand[static_cast<size_t>(row)] = static_cast<uint8_t>(b);
  if (Queue.bandDraws[0] == nullptr)
    for (auto& draws : Queue.bandDraws)
      draws.reset(new uint16_t[QueueReserve]);
  Queue.bandCount.fill(0);
  Queue.rowCost.assign(static_cast<size_t>(height) + 1, 0);
  Queue.totalCost = 0;
  for (size_t i = 0; i < Queue.count; ++i)
    NoteRows(i);
  Queue.regionClaimed.store(false);
  Queue.holding = false;
  Queue.hold.store(false);
  Queue.workerIdle.store(false);
  Queue.workerBands.store(0);
  Queue.freeBands.store(0); // no band until the queue is finished
  Queue.published.store(static_cast<uint32_t>(Queue.count));
  {
    const std::lock_guard<std::mutex> guard(Queue.lock);
    ++Queue.batches;
    Queue.resting.store(false, std::memory_order_relaxed);
    Queue.pending = true;
    Queue.announcedAt = Queue.largeSince;
    Queue.announced.store(true, std::memory_order_release);
    Queue.regionByWorker = false;
  }
  Queue.wake.notify_one();
}

// The streamed batch is queued whole: the region is drawn here if the worker never took it,
// and both threads take the bands below it. Then the region's share for the next batch
// follows how many bands the worker took, and the next batch's bands are cut by this one's
// costs.
void FinishStreaming(bool drawBands) {
  if (!drawBands) Queue.bandCount.fill(0);
  // A worker that has not taken its region by now finds every band free, as this thread does.
  const bool regionHere = !Queue.regionClaimed.exchange(true);
  const uint32_t firstFree = regionHere ? 0 : static_cast<uint32_t>(Queue.regionBands);
  Queue.freeBands.store(firstFree | uint32_t{Bands} << 16);
  Publish(static_cast<uint32_t>(Queue.count) | QueueClosed, true);
  TakeBands(false);
  HelpOther(Queue.pieces[0], Queue.pieces[1]);
  for (int spin = 0; spin < FinishSpins && Queue.workerBusy.load(std::memory_order_acquire); ++spin)
    Relax();
  bool byWorker = false;
  {
    std::unique_lock<std::mutex> guard(Queue.lock);
    if (Queue.pending) { // the worker never joined in: this thread has drawn everything
      Queue.pending = false;
      Queue.finished = Queue.batches;
    } else {
      Queue.done.wait(guard, [] { return Queue.finished == Queue.batches; });
    }
    byWorker = Queue.regionByWorker;
  }
  const int bands = Queue.workerBands.load(std::memory_order_relaxed);
  ++Queue.stats.batches;
  if (byWorker) ++Queue.stats.regionsByWorker;
  Queue.stats.bandsByWorker += static_cast<uint64_t>(bands);
  if (byWorker) {
    if (bands == 0) Queue.regionBands = std::max(1, Queue.regionBands - 1);
    if (bands >= 2) Queue.regionBands = std::min(Bands - 1, Queue.regionBands + 1);
  }
  SplitBands();
  Queue.stats.regionRows = Queue.bandEdges[static_cast<size_t>(Queue.regionBands)];
}

void EndBatch() {
  Queue.count = 0;
  Queue.area = 0;
  Queue.large = false;
  Queue.streaming = false;
  EndFootprintBatch();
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

// A worker asking for the next batch would spin through the whole wait for the frame cap:
// frames held to the cap come at most a millisecond apart, as close as drawn ones, and the
// asking would cost the other core most of its time.
void RestDrawThreads() {
  Queue.resting.store(true, std::memory_order_relaxed);
}

void StopDrawThreads() {
  if (Queue.streaming) FinishDraws(); // a streamed batch ends before its worker does
  Queue.noWorker = false;             // the next sprite system tries again
  if (!Queue.worker.joinable()) return;
  {
    const std::lock_guard<std::mutex> guard(Queue.lock);
    Queue.stop = true;
    Queue.announced.store(true, std::memory_order_release);
  }
  Queue.wake.notify_one();
  Queue.worker.join();
}

DrawThreadStats ReadDrawThreadStats() {
  return Queue.stats;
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
  return static_cast<int>(Queue.count);
}
