// The draw queue and its two threads: draws are queued in call order and made when the back
// buffer is next needed, a large batch by this thread and a worker in bands of rows.
#pragma once

#include "render/pipeline/draw_record.h"
#include "render/raster/raster.h"

// How the queued draws are made; the same picture on every road, which the tests check.
struct DrawSwitches {
  bool atOnce = false;        // no queue: every draw is made as it is queued
  bool oneDrawThread = false; // the queue is drawn by the calling thread alone
  bool footprints = true;     // quads of a fast pair are drawn from their footprints
  RasterOptions raster = {};  // the rasteriser's road
};

void SetDrawSwitches(const DrawSwitches& s); // for the draws queued from now on; none queued
void QueueDraw(const DrawRecord& r);         // made in call order when the queue is finished
void FinishDraws();                          // makes the queue, on two threads when it is large
void DropQueuedDraws();                      // forgets the queue (the screen is going away)
void StopDrawThreads();                      // ends the worker thread, if one was started
