// The draw queue's two drawing threads. A large batch is split by rows and drawn by this
// thread (the one that queues the draws) and a worker thread, each drawing every queued draw
// into its rows in call order, so every pixel is written by one thread, in the order a single
// thread would write it, and the picture is the same as drawing one by one.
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
//
// Who writes and reads each shared field, and what makes a write seen by the other thread.
// "This" is the thread that queues draws, "worker" the second drawing thread. Fields of the
// state record not listed are one thread's alone: this thread's (count, area, large,
// streaming, holding, regionBands, rowCost, stats, ...) or, once it is started, the worker's
// (workerFinishedAt, idleAskingNs, halfWaited). SC marks a sequentially consistent pair: a
// store then a load on each side, so that at least one side sees the other's store; each end
// is marked in the code with its partner. The waits keep `lock` and its condition variables:
// the hold's wait decides on two fields at once (`workerInRegion`, `workerIdle`) and the
// worker's on two more (`hold`, `published`), which one lock keeps consistent, where a wait on
// one atomic word per direction would have to fold them into that word.
//
//  field                     written by                  read by       seen through
//  switches, bandEdges,      this, between batches       both          `lock`: the batch is
//   regionRows, rowBand                                                announced under it
//  records, footprints,      this, draw i before it      both          release/acquire on
//   rows, bandDraws,          publishes i                              `published`
//   bandCount
//  published                 this (seq_cst when it may   worker        release/acquire;
//                             wake the worker)                         SC pair A with workerIdle
//  workerIdle                worker under `lock`; this   this          `lock`; SC pair A
//                             under `lock` (Publish) or
//                             before announcing
//  hold                      this under `lock`, or       worker        `lock`; the worker's
//                             before announcing                        acquire loads only let
//                                                                      it stop sooner
//  regionClaimed             both (exchange)             both          the exchange: one wins
//  freeBands                 this before closing; both   both          the closing publication,
//                             take bands (relaxed CAS)                 then the CAS itself
//  pending, stop, batches,   both, under `lock`          both          `lock`
//   finished, announcedAt,
//   workerInRegion,
//   regionByWorker
//  announced                 this (release) under        worker        release/acquire; the
//                             `lock`; worker clears it                 worker then takes `lock`
//  resting                   this                        worker        nothing: a hint read at
//                                                                      the worker's next look
//  workerBusy                worker under `lock`         this          a hint to spin; `finished`
//                                                                      under `lock` decides
//  workerBands               worker (relaxed add)        this          `lock`, after `done`
//  asksOver                  this                        worker        the atomic alone: the
//                                                                      worker's wait ends once
//                                                                      it sees it
//  pieces[t].drawing, ask    owner: drawing, answers;    both          SC pair B: the owner's
//                             asker: the ask, taking                   drawing.store / ask CAS,
//                             it back                                  the asker's ask CAS /
//                                                                      drawing.load
//  pieces[t].list .. bottom  owner, before AskGiven      asker         the AskGiven CAS, loaded
//                                                                      by the asker
//  pieces[t].halvesTaken     owner                       this          `lock`, after `done`
#include "render/pipeline/queue_state.h"

#include "os/os.h"
#include "render/raster/simd.h"

#include <cmath>
#include <system_error>

namespace {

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
// The end of a batch: a thread that finds no band left asks the other for the lower half of
// the rows it is drawing, from the draw it is on; halves smaller than this are not handed.
constexpr int HandedRowsLeast = 4;
constexpr size_t HandedDrawsLeast = 2;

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

// About what a draw costs per row it touches, in blended pixels: a footprint knows its
// pixels exactly.
int64_t RowCost(const DrawRecord& r, int footprint, int rows) {
  if (rows <= 0) return 0;
  const int64_t pixels = footprint >= 0 ? FootprintPixels(footprint) : DrawCost(r);
  return pixels / rows + 16; // and a little for every row's set-up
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
// when `hold` is set, stops before the next draw and returns its number.
size_t DrawRange(size_t from, size_t to, int top, int bottom) {
  return DrawDraws({nullptr, true, false, true}, from, to, top, bottom,
                   [](size_t, int&) { return Queue.hold.load(std::memory_order_acquire); });
}

// Whether rows [top, bottom) from draw k of `end` are worth cutting in two.
bool WorthHalving(size_t k, size_t end, int top, int bottom) {
  const int mid = top + (bottom - top) / 2;
  return mid - top >= HandedRowsLeast && bottom - mid >= HandedRowsLeast &&
         end - k >= HandedDrawsLeast;
}

// When the other thread has asked for half of this piece, hands it the lower rows from draw
// k on, if both halves are worth it, and keeps the upper ones. The answer replaces the ask
// only if it is still there: the other thread takes back an ask that it made as this thread
// stopped drawing, and may do so as this thread, drawing again, comes to answer it.
void AnswerAsk(Piece& mine, const uint16_t* list, size_t k, size_t end, int top, int& bottom) {
  int made = AskMade;
  if (!WorthHalving(k, end, top, bottom)) {
    mine.ask.compare_exchange_strong(made, AskRefused);
    return;
  }
  const int mid = top + (bottom - top) / 2;
  mine.list = list;
  mine.from = k;
  mine.end = end;
  mine.top = mid;
  mine.bottom = bottom;
  if (mine.ask.compare_exchange_strong(made, AskGiven)) bottom = mid;
}

// switches.handOver: the worker's first piece worth halving in a batch waits until this
// thread asks for half of it, or says that it asks no more, so that a half is certain.
void WaitForAsk(const Piece& mine, size_t from, size_t end, int top, int bottom) {
  if (Queue.halfWaited || !WorthHalving(from, end, top, bottom)) return;
  Queue.halfWaited = true;
  while (mine.ask.load() == AskNone && !Queue.asksOver.load())
    std::this_thread::yield();
}

// Draws [from, end) of `list` (or the draws so numbered), clipped to rows top <= row <
// bottom, as this thread's piece: the other thread may ask for half of it.
void DrawPiece(Piece& mine, const uint16_t* list, size_t from, size_t end, int top, int bottom) {
  mine.drawing.store(true); // SC pair B, with HelpOther's ask CAS and drawing.load
  if (Queue.switches.handOver && &mine == &Queue.pieces[1])
    WaitForAsk(mine, from, end, top, bottom);
  DrawDraws({list, true, true, false}, from, end, top, bottom, [&](size_t k, int& rowsEnd) {
    if (mine.ask.load(std::memory_order_acquire) == AskMade)
      AnswerAsk(mine, list, k, end, top, rowsEnd);
    return false;
  });
  mine.drawing.store(false); // SC pair B, with HelpOther's ask CAS and drawing.load
  int made = AskMade;        // asked at the very end, or taken back just now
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
    // SC pair B, with DrawPiece's drawing.store(false) and its ask CAS.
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
    ++mine.halvesTaken;
    DrawPiece(mine, list, from, end, top, bottom);
  }
}

// switches.handOver, on this thread with its bands left to the worker: asks the worker for
// halves until one is handed over or the worker has finished.
void AskUntilHalved() {
  const uint64_t before = Queue.pieces[0].halvesTaken;
  while (Queue.pieces[0].halvesTaken == before && Queue.workerBusy.load()) {
    if (Queue.pieces[1].drawing.load())
      HelpOther(Queue.pieces[0], Queue.pieces[1]);
    else
      std::this_thread::yield();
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
    // SC pair A, with Publish's published.store and workerIdle.load: either this load sees
    // the new publication, or Publish sees workerIdle and wakes this thread under `lock`.
    Queue.workerIdle.store(true);
    if (!Queue.hold.load() && Queue.published.load() != drawn) break;
    Queue.idle.notify_one(); // this thread may wait to move footprints
    Queue.more.wait(guard);
  }
  Queue.workerIdle.store(false);
}

// The worker, until the queue is closed.
void WaitForClose() {
  for (uint32_t p = Queue.published.load(); (p & QueueClosed) == 0; p = Queue.published.load())
    WaitForDraws(p);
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
      drawn = static_cast<uint32_t>(DrawRange(drawn, count, 0, bottom));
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

// The worker joins the announced batch (under `lock`): how long it asks for the next one
// follows the wait until this one was announced, not until the worker saw it: a worker that
// slept would otherwise count its own wake-up as waiting, ask for no time next, and sleep
// again.
void JoinBatch() {
  if (Queue.workerFinishedAt != 0) {
    const int64_t waited = std::max<int64_t>(0, Queue.announcedAt - Queue.workerFinishedAt);
    Queue.idleAskingNs = waited < IdleAskingNs ? std::min(2 * waited, IdleAskingNs) : 0;
  }
  Queue.pending = false;
  Queue.halfWaited = false;
  Queue.workerBusy.store(true);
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
    JoinBatch();
    if (Queue.switches.lateWorker) { // as if it woke only after the batch was queued whole
      guard.unlock();
      WaitForClose();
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
      WaitForClose();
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

// The bands for a batch on this screen: even rows for the first batch, then as the last
// batch cut them; the region is the first regionBands of them. The draws queued so far are
// listed now, the rest as they are queued.
void StartBands() {
  const int height = Queue.height;
  if (Queue.edgesHeight != height) {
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
}

// Tests' switches: this thread queues on only once the worker has joined the batch
// (handOver), and taken its region (earlyWorker; only the worker claims the region before the
// queue is closed).
void AwaitJoin() {
  const bool region = Queue.switches.earlyWorker && !Queue.switches.lateWorker;
  if (!region && !Queue.switches.handOver) return;
  while (!(region ? Queue.regionClaimed.load() : Queue.workerBusy.load()))
    std::this_thread::yield();
}

// Waits until the worker has finished the batch, or sees that it never joined it; true when
// the worker drew the region.
bool AwaitWorker() {
  for (int spin = 0; spin < FinishSpins && Queue.workerBusy.load(std::memory_order_acquire); ++spin)
    Relax();
  std::unique_lock<std::mutex> guard(Queue.lock);
  if (Queue.pending) { // the worker never joined in: this thread has drawn everything
    Queue.pending = false;
    Queue.finished = Queue.batches;
  } else {
    Queue.done.wait(guard, [] { return Queue.finished == Queue.batches; });
  }
  return Queue.regionByWorker;
}

} // namespace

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

// Lets the worker draw up to `value` (with QueueClosed: the last draws); wakes it when it is
// held, or when it sleeps and `wake` says so.
void Publish(uint32_t value, bool wake) {
  // A publication that wakes nobody needs no fence: the worker sees it at its next look, and
  // one that has gone to sleep is woken by a later one that says so.
  if (!wake && !Queue.holding) {
    Queue.published.store(value, std::memory_order_release);
    return;
  }
  // SC pair A, with WaitForDraws' workerIdle.store and published.load.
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
// it, the worker is woken for its region. The fields the worker reads are set before the
// batch is announced under `lock`, while the worker waits for `wake` or asks `announced`.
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
  StartBands();
  Queue.regionClaimed.store(false);
  Queue.holding = false;
  Queue.hold.store(false);
  Queue.workerIdle.store(false);
  Queue.asksOver.store(false);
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
  AwaitJoin();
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
  if (Queue.switches.handOver) AskUntilHalved();
  TakeBands(false);
  HelpOther(Queue.pieces[0], Queue.pieces[1]);
  Queue.asksOver.store(true);
  const bool byWorker = AwaitWorker();
  const int bands = Queue.workerBands.load(std::memory_order_relaxed);
  ++Queue.stats.batches;
  if (byWorker) ++Queue.stats.regionsByWorker;
  Queue.stats.halves = Queue.pieces[0].halvesTaken + Queue.pieces[1].halvesTaken;
  if (byWorker) {
    if (bands == 0) Queue.regionBands = std::max(1, Queue.regionBands - 1);
    if (bands >= 2) Queue.regionBands = std::min(Bands - 1, Queue.regionBands + 1);
  }
  SplitBands();
}

void StopWorker() {
  if (!Queue.worker.joinable()) return;
  {
    const std::lock_guard<std::mutex> guard(Queue.lock);
    Queue.stop = true;
    Queue.announced.store(true, std::memory_order_release);
  }
  Queue.wake.notify_one();
  Queue.worker.join();
}

// A worker asking for the next batch would spin through the whole wait for the frame cap:
// frames held to the cap come at most a millisecond apart, as close as drawn ones, and the
// asking would cost the other core most of its time.
void RestDrawThreads() {
  Queue.resting.store(true, std::memory_order_relaxed);
}

DrawThreadStats ReadDrawThreadStats() {
  return Queue.stats;
}
