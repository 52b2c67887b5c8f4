// The triangle rasteriser and the blend equation of the software device. Everything is in
// integers: positions are doubled so that pixel centres (x + 0.5) become odd whole numbers,
// and texel indices are stepped exactly along each span, so every picture is the same on
// every build.
#include "render/raster/raster.h"

#include "render/raster/blend.h"
#include "render/raster/general_blend.h"
#include "render/raster/simd.h"
#include "render/raster/spans.h"
#include "render/raster/texel_walk.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// With CornerLimit and TextureLimit, doubled positions stay below 2^21, edge values below
// 2^46 and the texel numerators (edge value times texture size) below 2^63.

// A row of the fast pairs' table as a blend the span loops inline.
template <size_t Row> struct FastBlend {
  static constexpr SpanBlend Kernel = FastBlendPairs[Row].kernel; // its vector span kernel
  static constexpr Colour (*Pixel)(Colour, Colour) = FastBlendPairs[Row].pixel;
  Colour operator()(Colour s, Colour d) const { return Pixel(s, d); }
};

// ---- Triangles ----

struct Vertex {
  int64_t x; // doubled pixels
  int64_t y; // doubled pixels
  int u;     // 0 or 1
  int v;     // 0 or 1
};

// E(P) = dx * (P.y - ay) - dy * (P.x - ax): positive on the inside of a clockwise triangle.
// A pixel centre on the edge (E = 0) counts only for a top or left edge, hence bias 0 there
// and 1 elsewhere.
struct Edge {
  int64_t ax, ay, dx, dy;
  int64_t bias;
};

Edge MakeEdge(const Vertex& a, const Vertex& b) {
  const int64_t dx = b.x - a.x;
  const int64_t dy = b.y - a.y;
  const bool topOrLeft = dy < 0 || (dy == 0 && dx > 0);
  return {a.x, a.y, dx, dy, topOrLeft ? 0 : 1};
}

// A triangle set up for its rows: its corners in clockwise order, its edges, the rows it
// covers within the target, and the steps of its texel walks.
struct Triangle {
  Vertex vs[3];     // clockwise
  Edge edges[3];    // edge i lies opposite vertex i, so its value is that vertex's weight
  int64_t area;     // the sum of the three weights at any point, > 0
  int64_t firstRow; // rows whose centre 2y + 1 lies within the triangle, clipped
  int64_t lastRow;
  int64_t columnU; // how the weight sums behind u and v change per column
  int64_t columnV;
  TexelWalk uRow; // how the texel indices change per row, at a fixed column
  TexelWalk vRow;
};

// False when the triangle has no area or no row in the target.
bool SetUpTriangle(const RasterTarget& target, const SpanTexture& tex, Vertex a, Vertex b, Vertex c,
                   Triangle& t) {
  t.area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (t.area == 0) return false;
  if (t.area < 0) {
    std::swap(b, c);
    t.area = -t.area;
  }
  t.vs[0] = a;
  t.vs[1] = b;
  t.vs[2] = c;
  t.edges[0] = MakeEdge(b, c);
  t.edges[1] = MakeEdge(c, a);
  t.edges[2] = MakeEdge(a, b);
  const int64_t minY = std::min({a.y, b.y, c.y});
  const int64_t maxY = std::max({a.y, b.y, c.y});
  t.firstRow = std::max<int64_t>({CeilDiv(minY - 1, 2), 0, target.bandTop});
  t.lastRow =
      std::min<int64_t>({FloorDiv(maxY - 1, 2), target.height - 1, int64_t{target.bandBottom} - 1});
  if (t.firstRow > t.lastRow) return false;
  int64_t rowU = 0, rowV = 0; // weight steps per row
  t.columnU = t.columnV = 0;
  for (int i = 0; i < 3; ++i) {
    const Edge& e = t.edges[i];
    if (t.vs[i].u != 0) {
      rowU += 2 * e.dx;
      t.columnU -= 2 * e.dy;
    }
    if (t.vs[i].v != 0) {
      rowV += 2 * e.dx;
      t.columnV -= 2 * e.dy;
    }
  }
  t.uRow.Start(0, rowU * tex.width, t.area);
  t.vRow.Start(0, rowV * tex.height, t.area);
  return true;
}

// Row by row, each edge's value at column 0 grows by 2 dx, so its bound on the span,
// floor((value - bias) / (2 |dy|)), steps by a fixed amount: walks carry the bounds from row
// to row without dividing, starting at the first row.
void StartEdgeBounds(const Triangle& t, TexelWalk (&bounds)[3]) {
  for (int i = 0; i < 3; ++i) {
    const Edge& e = t.edges[i];
    bounds[i] = TexelWalk{};
    if (e.dy == 0) continue;
    const int64_t value = e.dx * (2 * t.firstRow + 1 - e.ay) - e.dy * (1 - e.ax);
    bounds[i].Start(value - e.bias, 2 * e.dx, 2 * std::abs(e.dy));
  }
}

// The columns left..right of row py inside the triangle (none when left > right) and each
// edge's value at column 0 of the row; the edge bounds step on to the next row. The plain
// road divides afresh instead, which the bounds must match.
[[gnu::always_inline]] inline void RowSpan(const Triangle& t, int64_t py, int width,
                                           bool divideEveryRow, TexelWalk (&bounds)[3],
                                           int64_t (&value)[3], int64_t& left, int64_t& right) {
  const int64_t centreY = 2 * py + 1;
  left = 0;
  right = width - 1;
  for (int i = 0; i < 3; ++i) {
    const Edge& e = t.edges[i];
    value[i] = e.dx * (centreY - e.ay) - e.dy * (1 - e.ax);
    assert(e.dy == 0 || bounds[i].IsAt(value[i] - e.bias));
    // The value at column x is value - 2 * dy * x; it must be at least the bias.
    if (e.dy < 0)
      left =
          std::max(left, divideEveryRow ? CeilDiv(e.bias - value[i], -2 * e.dy) : -bounds[i].index);
    else if (e.dy > 0)
      right =
          std::min(right, divideEveryRow ? FloorDiv(value[i] - e.bias, 2 * e.dy) : bounds[i].index);
    else if (value[i] < e.bias)
      right = -1;
    if (e.dy != 0) bounds[i].Forward(); // to the next row
  }
}

// The sums of the weights of the corners with u = 1, and with v = 1, at a column of the row
// whose edge values at column 0 are `value`.
inline void WeightsAt(const Triangle& t, const int64_t (&value)[3], int64_t column,
                      int64_t& weightU, int64_t& weightV) {
  weightU = weightV = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t w = value[i] - 2 * t.edges[i].dy * column;
    if (t.vs[i].u != 0) weightU += w;
    if (t.vs[i].v != 0) weightV += w;
  }
}

// The texel walks of a triangle's spans: they stand at `column` of the current row once
// `walking`, and move from span to span without dividing.
struct SpanWalks {
  TexelWalk u;
  TexelWalk v;
  int64_t column;
  bool walking;
};

// Puts the walks at the row's first column: stepped there from where they stand when that is
// near, else worked out afresh (always on the plain road).
[[gnu::always_inline]] inline void MoveWalksTo(const Triangle& t, const SpanTexture& tex,
                                               const int64_t (&value)[3], int64_t left,
                                               SpanWalks& w) {
  constexpr int64_t FarMove = 8; // columns; farther moves divide afresh
  if (tex.divideEveryRow || !w.walking || std::abs(left - w.column) > FarMove) {
    int64_t weightU = 0, weightV = 0;
    WeightsAt(t, value, left, weightU, weightV);
    w.u.Start(weightU * tex.width, t.columnU * tex.width, t.area);
    w.v.Start(weightV * tex.height, t.columnV * tex.height, t.area);
    w.walking = true;
  } else {
    for (; w.column < left; ++w.column) {
      w.u.Forward();
      w.v.Forward();
    }
    for (; w.column > left; --w.column) {
      w.u.Back();
      w.v.Back();
    }
  }
  w.column = left;
}

#ifndef NDEBUG
// The walks stand where dividing afresh would put them, and every pixel of the span, its
// first and last included, lies inside the triangle: weights in 0..area.
void AssertSpanInside(const Triangle& t, const SpanTexture& tex, const int64_t (&value)[3],
                      int64_t left, int64_t right, const SpanWalks& w) {
  int64_t weightU = 0, weightV = 0;
  WeightsAt(t, value, left, weightU, weightV);
  assert(w.u.IsAt(weightU * tex.width) && w.v.IsAt(weightV * tex.height));
  assert(weightU >= 0 && weightU <= t.area && weightV >= 0 && weightV <= t.area);
  WeightsAt(t, value, right, weightU, weightV);
  assert(weightU >= 0 && weightU <= t.area && weightV >= 0 && weightV <= t.area);
}
#endif

template <class Blend>
void DrawTriangle(const RasterTarget& target, const SpanTexture& tex, Vertex a, Vertex b, Vertex c,
                  const Blend& blend) {
  Triangle t{};
  if (!SetUpTriangle(target, tex, a, b, c, t)) return;
  TexelWalk bounds[3];
  StartEdgeBounds(t, bounds);
  SpanLanes lanes; // the vector kernels' lanes for this triangle's walks
  SpanWalks walks{};
  for (int64_t py = t.firstRow; py <= t.lastRow; ++py) {
    int64_t value[3], left = 0, right = 0;
    RowSpan(t, py, target.width, tex.divideEveryRow, bounds, value, left, right);
    if (left <= right) {
      assert(left >= 0 && right < target.width && py >= 0 && py < target.height &&
             py >= target.bandTop && py < target.bandBottom);
      MoveWalksTo(t, tex, value, left, walks);
#ifndef NDEBUG
      AssertSpanInside(t, tex, value, left, right, walks);
#endif
      DrawSpan(target.pixels + py * target.width + left, static_cast<int>(right - left + 1), tex,
               walks.u, walks.v, blend, lanes);
    }
    if (walks.walking) {
      walks.u.Add(t.uRow.stepIndex, t.uRow.stepRest);
      walks.v.Add(t.vRow.stepIndex, t.vRow.stepRest);
    }
  }
}

// Corners on an axis-parallel rectangle: 0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right (mirrored when the sizes are negative), with the texture on them as always.
bool IsUnrotatedRectangle(const Vertex (&v)[4]) {
  return v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x;
}

// An unrotated quad as one span per row, with exactly the two triangles' pixels: a pixel
// centre (odd in doubled units) never lies on the rectangle's edges (even), so the two
// triangles, which share the diagonal without overlap, cover exactly the centres inside
// it; and both give a pixel the nearest texel of the one map from the rectangle onto the
// texture, floor((centre - corner 0) * size / (corner 1 - corner 0)) across, likewise down.
template <class Blend>
void DrawRectangle(const RasterTarget& target, const SpanTexture& tex, const Vertex (&v)[4],
                   const Blend& blend) {
  const int64_t across = v[1].x - v[0].x; // doubled pixels, negative when mirrored
  const int64_t down = v[2].y - v[0].y;
  if (across == 0 || down == 0) return;
  const int64_t left = std::max<int64_t>(std::min(v[0].x, v[1].x) / 2, 0);
  const int64_t right = std::min<int64_t>(std::max(v[0].x, v[1].x) / 2 - 1, target.width - 1);
  const int64_t firstRow = std::max<int64_t>({std::min(v[0].y, v[2].y) / 2, 0, target.bandTop});
  const int64_t lastRow = std::min<int64_t>(
      {std::max(v[0].y, v[2].y) / 2 - 1, target.height - 1, int64_t{target.bandBottom} - 1});
  if (left > right || firstRow > lastRow) return;
  const int64_t signAcross = across > 0 ? 1 : -1, signDown = down > 0 ? 1 : -1;
  TexelWalk u{};
  u.Start((2 * left + 1 - v[0].x) * tex.width * signAcross, 2 * tex.width * signAcross,
          std::abs(across));
  TexelWalk rows{};
  rows.Start((2 * firstRow + 1 - v[0].y) * tex.height * signDown, 2 * tex.height * signDown,
             std::abs(down));
  SpanLanes lanes; // the vector kernels' lanes for the walks of this quad
  assert(left >= 0 && right < target.width && firstRow >= 0 && lastRow < target.height &&
         firstRow >= target.bandTop && lastRow < target.bandBottom);
  // Every pixel centre of the rectangle maps into the texture.
  assert(u.index >= 0 && u.index < tex.width && rows.index >= 0 && rows.index < tex.height);
  for (int64_t py = firstRow; py <= lastRow; ++py) {
    // The texel row is fixed along the span; the span walks share u's divisor.
    const TexelWalk along{rows.index, 0, 0, 0, u.area};
    DrawSpan(target.pixels + py * target.width + left, static_cast<int>(right - left + 1), tex, u,
             along, blend, lanes);
    rows.Forward();
  }
}

template <class Blend>
void DrawStrip(const RasterTarget& target, const SpanTexture& tex, const Vertex (&v)[4],
               const Blend& blend) {
  // The plain road keeps the two triangles, which the rectangle is compared with.
  if (!tex.divideEveryRow && IsUnrotatedRectangle(v)) {
    DrawRectangle(target, tex, v, blend);
    return;
  }
  DrawTriangle(target, tex, v[0], v[1], v[2], blend);
  DrawTriangle(target, tex, v[1], v[3], v[2], blend);
}

// Draws the strip with the fast pair's row whose factor codes are the draw's; false when no
// row has them.
template <size_t... Rows>
bool DrawFastPair(std::index_sequence<Rows...>, const RasterTarget& target, const SpanTexture& tex,
                  const Vertex (&v)[4], int blendSource, int blendDestination) {
  const auto drawRow = [&](auto blend, const FastBlendPair& row) {
    if (row.source != blendSource || row.destination != blendDestination) return false;
    DrawStrip(target, tex, v, blend);
    return true;
  };
  return (drawRow(FastBlend<Rows>{}, FastBlendPairs[Rows]) || ...);
}

// The corner in doubled pixels, with the texture's corner it carries: u is 1 at corners 1
// and 3, v at corners 2 and 3. False beyond CornerLimit or for a corner that is not a number.
bool ToVertex(const QuadCorner& q, int corner, Vertex& out) {
  if (!(std::fabs(q.x) <= CornerLimit && std::fabs(q.y) <= CornerLimit)) return false;
  out.x = 2 * static_cast<int64_t>(q.x);
  out.y = 2 * static_cast<int64_t>(q.y);
  out.u = corner == 1 || corner == 3 ? 1 : 0;
  out.v = corner == 2 || corner == 3 ? 1 : 0;
  return true;
}

bool ToVertices(const QuadCorner (&corners)[4], Vertex (&v)[4]) {
  for (int i = 0; i < 4; ++i)
    if (!ToVertex(corners[i], i, v[i])) return false;
  return true;
}

// Texel numbering for TraceQuadTexels: texel i of a texture holds i + 1, so that 0 marks a
// pixel no triangle covers. Grown on demand; only the thread that queues draws traces.
std::vector<Colour> TexelNumbers;

// Writes the texel number a triangle gives the pixel, through the copying kernel where the
// processor has vectors, and counts the pixels written: more than the box has covered
// pixels means that the two triangles covered one twice.
struct TraceBlend {
  static constexpr SpanBlend Kernel = CopyKernel;
  int64_t* written;
  Colour operator()(Colour s, Colour /*d*/) const { return s; }
};

} // namespace

bool TraceQuadTexels(const QuadCorner (&corners)[4], int textureWidth, int textureHeight,
                     uint32_t* box, int boxWidth, int boxHeight) {
  if (textureWidth <= 0 || textureHeight <= 0 || textureWidth > TextureLimit ||
      textureHeight > TextureLimit)
    return false;
  const size_t texels = static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight);
  if (TexelNumbers.size() < texels) {
    const size_t from = TexelNumbers.size();
    TexelNumbers.resize(std::max(texels, size_t{1} << 16)); // mostly made once
    for (size_t i = from; i < TexelNumbers.size(); ++i)
      TexelNumbers[i] = static_cast<Colour>(i + 1);
  }
  return TraceQuadTexels(corners, textureWidth, textureHeight, TexelNumbers.data(), box, boxWidth,
                         boxHeight);
}

bool TraceQuadTexels(const QuadCorner (&corners)[4], int textureWidth, int textureHeight,
                     const uint32_t* numbers, uint32_t* box, int boxWidth, int boxHeight) {
  Vertex v[4];
  if (textureWidth <= 0 || textureHeight <= 0 || textureWidth > TextureLimit ||
      textureHeight > TextureLimit || boxWidth <= 0 || boxHeight <= 0 || !ToVertices(corners, v))
    return false;
  const size_t pixels = static_cast<size_t>(boxWidth) * static_cast<size_t>(boxHeight);
  std::fill(box, box + pixels, 0u);
  // The key 0 is no texel number, so every covered pixel is written.
  const SpanTexture tex{numbers, textureWidth, textureHeight, 0, SpanKernelsUseVectors(), false};
  int64_t written = 0;
  DrawStrip(RasterTarget{box, boxWidth, boxHeight}, tex, v, TraceBlend{&written});
  return written == std::count_if(box, box + pixels, [](uint32_t t) { return t != 0; });
}

void RasteriseQuad(const RasterTarget& target, const RasterTexture& texture,
                   const QuadCorner (&corners)[4], uint32_t alpha, int blendSource,
                   int blendDestination, RasterOptions options) {
  Vertex v[4];
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
      texture.texels == nullptr || texture.width <= 0 || texture.height <= 0 ||
      texture.width > TextureLimit || texture.height > TextureLimit ||
      texture.count < static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) ||
      !ToVertices(corners, v))
    return;
  // A processor without vectors (none the kernels can use) is better off with the plain loop.
  const SpanTexture tex{texture.texels,
                        texture.width,
                        texture.height,
                        texture.key,
                        !options.scalarSpans && SpanKernelsUseVectors(),
                        options.scalarSpans};
  if (options.generalBlendOnly ||
      !DrawFastPair(std::make_index_sequence<std::size(FastBlendPairs)>{}, target, tex, v,
                    blendSource, blendDestination))
    DrawStrip(target, tex, v,
              GeneralBlend{ResolveFactors(blendSource, blendDestination, alpha & 0xFF)});
}

Colour BlendPixel(int blendSource, int blendDestination, Colour source, Colour destination,
                  int alpha) {
  const GeneralBlend blend{
      ResolveFactors(blendSource, blendDestination, static_cast<uint32_t>(alpha) & 0xFF)};
  return blend(source & 0xFFFFFF, destination & 0xFFFFFF);
}
