// The draw queue and its two threads: draws are queued in call order and made when the back
// buffer is next needed, a large batch by this thread and a worker: the worker draws the top
// rows while the batch is still queued, and both take bands of the rest when it is finished.
//
//   SetDrawSwitches(s)       how the draws queued from now on are made
//   MakeQueueMemory()        the queue's arrays, had when the screen opens
//   QueueDraw(r)             queues a draw, made in call order when the queue is finished
//   FinishDraws()            makes the queue, on two threads when it is large
//   DropQueuedDraws()        forgets the queue (the screen is going away)
//   StopDrawThreads()        ends the worker thread, if one was started
//   RestDrawThreads()        no batch comes for a while: a worker asking for one sleeps now
//   ReadDrawThreadStats()    what two threads have done so far
//   ChooseTwoThreads(c, a)   the way the thread choice gives a batch of `a` pixels
//   TakeWay(c, a, ...)       the way a large batch takes, and whether it is timed
//   NoteBatchTime(c, a, ...) what a batch took, for the choice
//
// queue.cpp holds the queue, draw_threads.cpp the two threads (with the table of who writes
// and reads what), thread_choice.cpp the choice; queue_state.h is what they share.
#pragma once

#include "render/pipeline/draw_record.h"
#include "render/raster/raster.h"

// How the queued draws are made; the same picture on every road, which the tests check.
struct DrawSwitches {
  bool atOnce = false;         // no queue: every draw is made as it is queued
  bool oneDrawThread = false;  // the queue is drawn by the calling thread alone
  bool twoDrawThreads = false; // a large batch is always drawn by two threads (tests)
  bool lateWorker = false;     // the worker joins a batch only once it is queued whole (tests)
  bool earlyWorker = false;    // the worker surely draws its region while it is queued (tests)
  bool handOver = false;       // the worker surely hands this thread a half at the end (tests)
  bool footprints = true;      // quads of a fast pair are drawn from their footprints
  RasterOptions raster = {};   // the rasteriser's road
};

// What batches of each size have cost on one drawing thread and on two, measured on the
// wall clock: a batch large enough for the worker takes the way that has been faster for
// batches of its size, and every ThreadTrialEvery-th of them the other way, so that a
// change of load is seen. Sizes are classes of queued pixels, one per power of two.
constexpr int ThreadSizeClasses = 10;
constexpr int ThreadTrialEvery = 64;
struct ThreadChoice {
  double nsPerPixel[ThreadSizeClasses][2]; // per size class, one thread and two; 0: unknown
  uint64_t batches[ThreadSizeClasses];     // batches of each class that chose
  bool lastTwo;                            // the way the last large batch took
  bool repeatWay;                          // the next large batch takes it again
};
bool ChooseTwoThreads(const ThreadChoice& c, int64_t area); // the way for a batch this large
// The way a large batch takes: ChooseTwoThreads', or two when forced, and one when
// startWorker says the worker cannot run. The first batch after a change of way finds the
// other core's caches cold and the worker asleep, so it is not timed (`timed` false) and the
// next batch keeps the way.
bool TakeWay(ThreadChoice& c, int64_t area, bool forceTwo, bool (*startWorker)(), bool& timed);
void NoteBatchTime(ThreadChoice& c, int64_t area, bool two, int64_t ns); // what it took

void SetDrawSwitches(const DrawSwitches& s); // for the draws queued from now on; none queued
void MakeQueueMemory();              // the queue's arrays, the first thousands of entries written
void QueueDraw(const DrawRecord& r); // made in call order when the queue is finished
void FinishDraws();                  // makes the queue, on two threads when it is large
void DropQueuedDraws();              // forgets the queue (the screen is going away)
void StopDrawThreads();              // ends the worker thread, if one was started
void RestDrawThreads(); // no batch comes for a while: a worker asking for one sleeps now

// What the worker has done in batches drawn by two threads, since the program started.
struct DrawThreadStats {
  uint64_t batches;         // batches drawn by two threads
  uint64_t regionsByWorker; // of them, those whose region the worker drew as they were queued
  uint64_t holds;           // times the worker was held while footprints moved
  uint64_t halves;          // halves of a piece one thread handed the other at a batch's end
};
DrawThreadStats ReadDrawThreadStats(); // the counts so far
