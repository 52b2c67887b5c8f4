// The vector span kernels of the software device: each fast blend pair over many pixels at
// once. simd.cpp is compiled once for every instruction set the build can target, and the
// first call picks the best one the processor has. Used by the rasteriser, by footprints
// (src/render/pipeline) and by the tests. Every kernel gives exactly the pixels of its pair's
// per-pixel operation in blend.h, and asking for a kernel that does not exist stops the
// program.
#pragma once

#include "render/raster/blend.h"
#include "render/render.h"

#include <cstddef>
#include <cstdint>

// A span whose texels lie side by side, one per pixel: row[i] takes texels[i].
struct SpanRun {
  uint32_t* row; // the span's first pixel
  const Colour* texels;
  int count;  // pixels, >= 1
  Colour key; // texels equal to it leave their pixel alone
};

// Spans laid out by rows, as footprints keep them: the spans of row k are the runs
// rowStart[k] <= i < rowStart[k + 1], and run i is three words, runs[3i .. 3i + 2]: its first
// pixel from the origin, its pixels (>= 1) and its first texel. Run i draws the pixels from
// x = origin + runs[3i] on of line + k * stride, runs[3i + 1] of them, taking the texels from
// texels + runs[3i + 2] on; the pixels outside 0 <= x < width are left out.
struct RowRuns {
  uint32_t* line;           // row 0's first pixel
  ptrdiff_t stride;         // pixels from one row to the next
  int64_t origin;           // where the runs' pixels are counted from
  int64_t width;            // the rows' pixels
  int64_t columns;          // from the origin: no run passes it
  const uint32_t* rowStart; // rows + 1 run numbers
  const uint32_t* runs;
  const Colour* texels;
  int rows;
  Colour key; // texels equal to it leave their pixel alone
};

// A span whose texel walks (see TexelWalk in texel_walk.h) fit in 32 bits: pixel i takes the
// texel (min(v_i, lastV), min(u_i, lastU)), where u_i = floor((ui * area + ur + i * (us *
// area + urs)) / area), v likewise. Every index of the span lies in 0..2^17, the area is at
// most 2^26, |us| and |vs| are at most 2^24 and the texture has at most 2^30 texels.
struct SpanWalk {
  uint32_t* row;               // the span's first pixel
  const Colour* texels;        // width x (lastV + 1)
  int count;                   // pixels, >= 1
  Colour key;                  // texels equal to it leave their pixel alone
  int32_t width, lastU, lastV; // texels per row, last column, last row
  int32_t area;                // the walks' divisor, 1..2^26
  int32_t ui, ur, us, urs;     // u: index, rest (0 <= ur < area), step index, step rest
  int32_t vi, vr, vs, vrs;     // v: index, rest (0 <= vr < area), step index, step rest
};
constexpr int SpanWalkMaxLanes = 16; // no kernel works on more pixels at once

// Where each lane of a walked span starts (k steps on for lane k) and how far all lanes
// step at once, for one set of walk steps: the caller keeps it across the spans of one
// triangle, which all share their steps, and the kernel works it out when the steps change.
struct SpanLanes {
  int32_t lanes = 0;                // lanes worked out for; 0: nothing worked out yet
  int32_t us, urs, vs, vrs, area;   // the steps worked out for
  int32_t uIndex[SpanWalkMaxLanes]; // per lane: whole texels of k steps of u
  int32_t uRest[SpanWalkMaxLanes];  // per lane: their remainder, below the area
  int32_t vIndex[SpanWalkMaxLanes];
  int32_t vRest[SpanWalkMaxLanes];
  int32_t uJump, uJumpRest, vJump, vJumpRest; // `lanes` steps of u and of v
};

void BlendSpanRun(SpanBlend kernel, const SpanRun& span); // draws a side-by-side span
// Draws `count` side-by-side spans in order, with one choice of kernel for all of them.
void BlendSpanRuns(SpanBlend kernel, const SpanRun* spans, int count);
// Draws every run of rows 0 <= k < runs.rows, in order, with one choice of kernel: the same
// pixels as the runs drawn one by one as side-by-side spans, without a list of them.
void BlendRowRuns(SpanBlend kernel, const RowRuns& runs);
void BlendSpanWalk(SpanBlend kernel, const SpanWalk& span,
                   SpanLanes& lanes); // draws a walked span
bool SpanKernelsUseVectors();         // false when the processor offers the kernels no vectors
const char* SpanKernelTarget();       // the instruction set the kernels now run on (for tests)
