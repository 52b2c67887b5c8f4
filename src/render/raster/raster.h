// The rasteriser: one quad, as the triangle strip of corners 0, 1, 2, 3, textured,
// colour-keyed and blended into a 32-bit target. It knows nothing of sprites, screens or
// queues: it draws what it is given into the target it is given. Used by the draw pipeline
// (src/render/pipeline) and by the renderer's tests, tools and benchmarks.
//
// Rasterisation rule: a pixel is covered by a triangle when its centre (x + 0.5, y + 0.5)
// lies inside it, and a centre exactly on an edge counts only for a top or left edge. So two
// triangles sharing an edge, the quad's diagonal included, and quads placed edge to edge cover
// every pixel once. A corner's position is cut toward zero to a whole pixel (every quad
// operation stores whole pixels anyway). The texture lies on the corners as the quad
// operations put it: u is 1 at corners 1 and 3, v at corners 2 and 3. Texture coordinates are
// affine over each triangle; the texel is the nearest one to the pixel centre, computed
// exactly in integers and clamped to the texture.
#pragma once

#include "render/render.h"

#include <climits>
#include <cstddef>
#include <cstdint>

// ---- Records ----
struct QuadCorner {
  float x; // pixels to the right
  float y; // pixels downwards
};

constexpr float CornerLimit = 1 << 20; // pixels from the origin; corners farther draw nothing
constexpr int TextureLimit = 1 << 17;  // texels in either dimension; larger textures draw nothing

struct RasterTexture {
  const Colour* texels; // width x height, row by row from the top
  size_t count;         // values at texels; fewer than width x height draws nothing
  int width;            // texels
  int height;           // texels
  Colour key;           // texels equal to it are not drawn
};

// Only rows bandTop <= y < bandBottom are written, each exactly as a draw of the whole target
// writes it, so that bands of one target can be drawn apart (by different threads) and give
// the same picture.
struct RasterTarget {
  uint32_t* pixels;         // width x height, row by row, Colour layout
  int width;                // pixels
  int height;               // pixels
  int bandTop = 0;          // first row drawn
  int bandBottom = INT_MAX; // one past the last row drawn
};

// The roads a draw takes; the pictures are the same on all of them, which the tests check.
struct RasterOptions {
  bool generalBlendOnly; // the fast blend pairs take the general blend path
  bool scalarSpans;      // the per-pixel loop, dividing afresh on every row, for every quad
};

// ---- Drawing ----
// Draws nothing for a texture that is empty or beyond TextureLimit, or for a corner beyond
// CornerLimit or not a number; otherwise writes only inside the target. alpha is the vertex
// alpha (its low 8 bits); the vertex colour is white.
void RasteriseQuad(const RasterTarget& target, const RasterTexture& texture,
                   const QuadCorner (&corners)[4], uint32_t alpha, int blendSource,
                   int blendDestination, RasterOptions options = {});

// Which texel each pixel of a quad takes, for corners relative to a box of boxWidth x
// boxHeight pixels: writes i + 1 for a pixel that takes texel i (row by row) and 0 for a
// pixel the quad does not cover, exactly as RasteriseQuad would choose them for a texture
// of that size. False when the corners or sizes are outside RasteriseQuad's limits or when
// the two triangles cover a pixel twice (the box then cannot stand for the draw).
bool TraceQuadTexels(const QuadCorner (&corners)[4], int textureWidth, int textureHeight,
                     uint32_t* box, int boxWidth, int boxHeight);
// The same, writing numbers[i] (never 0; width x height of them) for texel i instead of i + 1.
bool TraceQuadTexels(const QuadCorner (&corners)[4], int textureWidth, int textureHeight,
                     const uint32_t* numbers, uint32_t* box, int boxWidth, int boxHeight);

// One pixel through the blend equation: source * source factor + destination *
// destination factor per channel on 0..1, limited to 1, rounded to the nearest 8-bit value.
Colour BlendPixel(int blendSource, int blendDestination, Colour source, Colour destination,
                  int alpha);
