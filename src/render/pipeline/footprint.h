// Footprints of quads: which pixels a quad covers and the texel each takes, with the texels
// fetched in advance, so that drawing a turned quad is a few straight span copies instead of
// a texel walk with gathers, and any quad skips the keyed texels around its picture. A
// quad's corners are whole pixels and its position is a whole number, so the footprint
// depends only on the texture, the corners relative to corner 0 and nothing else; it is the
// same at every position and is clipped at the screen's edges when drawn. Used by the draw
// queue (queue.cpp, draw_threads.cpp) and by the renderer's tests and benchmarks.
//
// Threads: footprints are found and made only by the thread that queues draws, while the
// worker may already draw the batch's earlier draws; no footprint that a queued draw refers
// to is replaced before EndFootprintBatch, and the arena calls the move guard before it moves
// footprints, so that the draw queue can stop the worker.
#pragma once

#include "render/pipeline/draw_record.h"

#include <cstddef>
#include <cstdint>

// Draws the cache keeps at most this many bytes of footprints for (runs and texels). The
// footprints lie on FootprintArenaStep bytes of it at first, and on one step more only when
// every footprint there was used in the last FootprintRecentFrames frames (or by a queued
// draw), so the memory touched follows what the frames draw, not how long the program runs.
constexpr size_t FootprintByteLimit = size_t{24} << 20;
constexpr size_t FootprintArenaStep = size_t{1} << 20;
constexpr uint64_t FootprintRecentFrames = 8;
// New footprints a frame traces at most: FootprintTracesPerFrame, and one more for every
// FootprintDrawsPerTrace draws it has asked for footprints, so that tracing stays a share of
// the frame's drawing. The draws beyond are rasterised by the texel walk (the same pixels)
// and find their footprint traced in a later frame; a shape drawn again in the same frame
// is traced at its second draw, budget or not, since each further walk would cost half a
// trace. A trace costs about two walks of the same quad, and a new shape is mostly drawn
// again in the next frames, so the budget only holds back frames of shapes drawn once.
constexpr int FootprintTracesPerFrame = 32;
constexpr int FootprintDrawsPerTrace = 2;
// Footprints made ahead of their frame at most, per frame: new particles' shapes are traced
// when the particles are made, so that a burst of them shares its tracing between the frame
// that makes them and the frame that first draws them.
constexpr int FootprintPreparesPerFrame = 224;

struct FootprintStats {
  uint64_t lookups;  // draws that could take a footprint (quads of a fast pair)
  uint64_t hits;     // of them, found made
  uint64_t made;     // footprints made
  uint64_t replaced; // footprints dropped to make room
  uint64_t declined; // draws left to the rasteriser: no room, or the quad covers a pixel twice
  uint64_t deferred; // draws left to the rasteriser because the frame's traces were spent
  size_t bytes;      // held now
  size_t arenaBytes; // the arena's size now
  int footprints;    // held now
};

// The draw's footprint, made if need be; -1 for none (a sprite copy, a pair without a vector
// kernel, corners that are not whole pixels or too large, no room, the frame's traces spent).
int FindFootprint(const DrawRecord& r);
// Makes the footprint a later draw of the same record, at any position, would take, while
// the frame's FootprintPreparesPerFrame last; nothing for a draw that could take none.
void PrepareFootprint(const DrawRecord& r);
// Draws rows top <= row < bottom of the draw through its footprint (any thread).
void DrawFootprint(int footprint, const DrawRecord& r, int top, int bottom);
int FootprintPixels(int footprint); // pixels the footprint covers, before clipping
// Ask the processor to fetch, ahead of DrawFootprint, the footprint's record, and then the
// run indices of its rows from `top` on (which reads the record), a few draws later.
void PrefetchFootprintRecord(int footprint);
void PrefetchFootprintRows(int footprint, const DrawRecord& r, int top);
void EndFootprintBatch();            // the queued draws are made: any footprint may go again
void StartFootprintFrame();          // a new frame: its traces are counted afresh
void ClearFootprints();              // drops every footprint and its memory
FootprintStats ReadFootprintStats(); // counters since the last ClearFootprints
// The memory footprints are laid on and traced in, made before a frame needs it: a frame
// that writes fresh pages stops on a fault for each (some milliseconds on a virtual machine).
void MakeFootprintMemory();
// Sets what is called before the arena moves footprints: it returns once no other thread
// reads them (the draw queue's; none: nothing is called).
void SetFootprintMoveGuard(void (*guard)());
