// One span of a quad's row: the pixels between its edges, each given the texel its walks
// stand on, through a fast pair's vector kernel where it can take the span, else through
// the per-pixel loop. Used by raster.cpp only.
#pragma once

#include "render/raster/simd.h"
#include "render/raster/texel_walk.h"
#include "render/render.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

// The texture of one draw and the road it takes.
struct SpanTexture {
  const Colour* texels; // width x height
  int width;
  int height;
  Colour key;          // texels equal to it are not drawn
  bool vectorSpans;    // the fast pairs go to their vector span kernels
  bool divideEveryRow; // no row-to-row walks and no one-span rectangles: the plain road
};

// Hands a span to a vector kernel when its texel walks fit the kernels' 32-bit lanes (any
// quad of the demo's sizes does); false when it does not, and nothing is drawn.
inline bool DrawSpanVector(uint32_t* row, int count, const SpanTexture& tex, const TexelWalk& u,
                           const TexelWalk& v, SpanBlend blend, SpanLanes& lanes) {
  // One texel per pixel along one texel row: any unrotated quad drawn at its texture's size.
  if (u.stepIndex == 1 && u.stepRest == 0 && v.stepIndex == 0 && v.stepRest == 0 && u.index >= 0 &&
      u.index + count <= tex.width && v.index >= 0) {
    const int64_t line = std::min<int64_t>(v.index, tex.height - 1);
    BlendSpanRun(blend, {row, tex.texels + line * tex.width + u.index, count, tex.key});
    return true;
  }
  // Every pixel of a span has all three edge values (its barycentric weights times the
  // area) at least 0 and summing to the area, so the weight sums behind u and v lie in
  // 0..area and every index in 0..width (0..height for v). The kernels hold indices,
  // remainders and offsets as 32-bit numbers, which fit under these limits, and step up to
  // SpanWalkMaxLanes - 1 pixels past the end, where they clamp the indices into the texture.
  constexpr int64_t AreaLimit = int64_t{1} << 26;
  constexpr int64_t StepLimit = int64_t{1} << 24;
  constexpr int64_t TexelLimit = int64_t{1} << 30;
  if (u.area > AreaLimit || static_cast<int64_t>(tex.width) * tex.height > TexelLimit ||
      std::abs(u.stepIndex) > StepLimit || std::abs(v.stepIndex) > StepLimit || u.index < 0 ||
      u.index > tex.width || v.index < 0 || v.index > tex.height)
    return false;
  const SpanWalk walk{row,
                      tex.texels,
                      count,
                      tex.key,
                      tex.width,
                      tex.width - 1,
                      tex.height - 1,
                      static_cast<int32_t>(u.area),
                      static_cast<int32_t>(u.index),
                      static_cast<int32_t>(u.rest),
                      static_cast<int32_t>(u.stepIndex),
                      static_cast<int32_t>(u.stepRest),
                      static_cast<int32_t>(v.index),
                      static_cast<int32_t>(v.rest),
                      static_cast<int32_t>(v.stepIndex),
                      static_cast<int32_t>(v.stepRest)};
  BlendSpanWalk(blend, walk, lanes);
  return true;
}

// The per-pixel loop: every pixel of the span is inside the triangle and inside the target.
// Both walks share the triangle's area as divisor. A span that stays on one texel row (any
// unrotated quad) walks that row alone. Kept out of line, so that spans which the vector
// kernels draw do not pay for setting up its registers.
template <class Blend>
[[gnu::noinline]] void DrawSpanPerPixel(uint32_t* row, int count, const SpanTexture& tex,
                                        const TexelWalk& u, const TexelWalk& v,
                                        const Blend& blend) {
  const Colour* const texels = tex.texels;
  const Colour key = tex.key;
  const int64_t width = tex.width;
  const int64_t lastU = tex.width - 1;
  const int64_t area = u.area;
  int64_t ui = u.index, ur = u.rest;
  const int64_t us = u.stepIndex, urs = u.stepRest;
  if (v.stepIndex == 0 && v.stepRest == 0) {
    const Colour* const line = texels + std::min<int64_t>(v.index, tex.height - 1) * width;
    for (int i = 0; i < count; ++i) {
      const Colour texel = line[std::min(ui, lastU)];
      if (texel != key) row[i] = blend(texel, row[i]);
      ui += us;
      ur += urs;
      if (ur >= area) {
        ur -= area;
        ++ui;
      }
    }
    return;
  }
  const int64_t lastV = tex.height - 1;
  int64_t vi = v.index, vr = v.rest;
  const int64_t vs = v.stepIndex, vrs = v.stepRest;
  for (int i = 0; i < count; ++i) {
    const Colour texel = texels[std::min(vi, lastV) * width + std::min(ui, lastU)];
    if (texel != key) row[i] = blend(texel, row[i]);
    ui += us;
    ur += urs;
    if (ur >= area) {
      ur -= area;
      ++ui;
    }
    vi += vs;
    vr += vrs;
    if (vr >= area) {
      vr -= area;
      ++vi;
    }
  }
}

// One span of a triangle or rectangle: the pair's vector kernel where it can draw the span,
// else the per-pixel loop.
template <class Blend>
void DrawSpan(uint32_t* row, int count, const SpanTexture& tex, const TexelWalk& u,
              const TexelWalk& v, const Blend& blend, SpanLanes& lanes) {
  assert(count >= 1 && u.Holds() && v.Holds() && u.area == v.area);
  if constexpr (requires { blend.written; }) *blend.written += count;
  if constexpr (requires { Blend::Kernel; }) {
    if (tex.vectorSpans && DrawSpanVector(row, count, tex, u, v, Blend::Kernel, lanes)) return;
  }
  DrawSpanPerPixel(row, count, tex, u, v, blend);
}
