// The reference renderer: one quad is the two triangles 0, 1, 2 and 1, 3, 2 of its corners.
// A pixel is covered by a triangle when its centre (x + 0.5, y + 0.5) lies inside; a centre
// exactly on an edge counts only for a top edge (horizontal, the triangle below it) or a left
// edge (the triangle to its right). Positions are doubled so that centres are whole numbers.
#include "reference_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double CornerLimit = 1 << 20; // pixels from the origin; farther quads draw nothing
constexpr int TextureLimit = 1 << 17;   // texels in either dimension; larger draw nothing

struct Point {
  int64_t x; // doubled pixels
  int64_t y; // doubled pixels
};

// Twice the signed area of a, b, p: positive when p lies on the clockwise side (on a screen
// whose y grows downwards) of the line from a to b.
int64_t Cross(Point a, Point b, Point p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Whether the edge p-q of a triangle whose third corner is r is a top or a left edge.
bool TopOrLeft(Point p, Point q, Point r) {
  if (p.y == q.y) return r.y > p.y; // horizontal: a top edge when the triangle lies below
  // Otherwise a left edge when r lies to the right of the line through p and q.
  const int64_t side = (r.x - p.x) * (q.y - p.y) - (q.x - p.x) * (r.y - p.y);
  return (q.y > p.y ? side : -side) > 0;
}

// One factor code's factor for one channel, on the scale 0..255: s and d are the texel's
// and the back buffer's channel, a the vertex alpha. The back buffer keeps no alpha, so its
// alpha reads as 1. A "both" code gives the source factor in the source slot and the
// destination factor in the destination slot; unknown codes give 0.
int Factor(int code, bool destinationSlot, int s, int d, int a) {
  switch (code) {
  case BlendZero:
    return 0;
  case BlendOne:
    return 255;
  case BlendSrcColor:
    return s;
  case BlendInvSrcColor:
    return 255 - s;
  case BlendSrcAlpha:
    return a;
  case BlendInvSrcAlpha:
    return 255 - a;
  case BlendDestAlpha:
    return 255;
  case BlendInvDestAlpha:
    return 0;
  case BlendDestColor:
    return d;
  case BlendInvDestColor:
    return 255 - d;
  case BlendSrcAlphaSat:
    return std::min(a, 255 - 255); // min(source alpha, 1 - destination alpha)
  case BlendBothSrcAlpha:
    return destinationSlot ? 255 - a : a;
  case BlendBothInvSrcAlpha:
    return destinationSlot ? a : 255 - a;
  default:
    return 0;
  }
}

bool ValidTexture(const ReferenceTexture& t) {
  return t.texels != nullptr && t.width > 0 && t.height > 0 && t.width <= TextureLimit &&
         t.height <= TextureLimit && t.count >= static_cast<size_t>(t.width) * t.height;
}

void CopySprite(ReferencePicture& picture, const ReferenceDraw& draw) {
  const ReferenceTexture& t = draw.texture;
  if (t.texels == nullptr || t.width <= 0 || t.height <= 0 ||
      t.count < static_cast<size_t>(t.width) * t.height)
    return;
  for (int64_t row = 0; row < t.height; ++row)
    for (int64_t column = 0; column < t.width; ++column) {
      const int64_t x = draw.x + column;
      const int64_t y = draw.y + row;
      if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
        picture.pixel[y * picture.width + x] = t.texels[row * t.width + column];
    }
}

// The texture coordinates of the corners: u is 1 on the right (corners 1 and 3), v is 1 at
// the bottom (corners 2 and 3).
constexpr int CornerU[4] = {0, 1, 0, 1};
constexpr int CornerV[4] = {0, 0, 1, 1};

void DrawTriangle(ReferencePicture& picture, const ReferenceDraw& draw, const Point (&corner)[4],
                  int i0, int i1, int i2) {
  const int index[3] = {i0, i1, i2};
  const Point p[3] = {corner[i0], corner[i1], corner[i2]};
  const int64_t signedArea = Cross(p[0], p[1], p[2]);
  if (signedArea == 0) return;
  const int64_t sign = signedArea > 0 ? 1 : -1;
  const int64_t area = signedArea * sign;
  // Edge k lies opposite corner k; its value at a point is that corner's barycentric weight
  // times the area.
  bool topLeft[3];
  for (int k = 0; k < 3; ++k)
    topLeft[k] = TopOrLeft(p[(k + 1) % 3], p[(k + 2) % 3], p[k]);

  const int64_t minX = std::min({p[0].x, p[1].x, p[2].x});
  const int64_t maxX = std::max({p[0].x, p[1].x, p[2].x});
  const int64_t minY = std::min({p[0].y, p[1].y, p[2].y});
  const int64_t maxY = std::max({p[0].y, p[1].y, p[2].y});
  const ReferenceTexture& t = draw.texture;
  for (int64_t y = std::max<int64_t>(0, minY / 2 - 1);
       y <= std::min<int64_t>(picture.height - 1, maxY / 2 + 1); ++y)
    for (int64_t x = std::max<int64_t>(0, minX / 2 - 1);
         x <= std::min<int64_t>(picture.width - 1, maxX / 2 + 1); ++x) {
      const Point centre{2 * x + 1, 2 * y + 1};
      int64_t weight[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        weight[k] = sign * Cross(p[(k + 1) % 3], p[(k + 2) % 3], centre);
        if (weight[k] < 0 || (weight[k] == 0 && !topLeft[k])) inside = false;
      }
      if (!inside) continue;
      // The nearest texel: the texture coordinate times the texture's size, rounded down.
      int64_t weightU = 0, weightV = 0;
      for (int k = 0; k < 3; ++k) {
        weightU += CornerU[index[k]] * weight[k];
        weightV += CornerV[index[k]] * weight[k];
      }
      const int64_t column = std::min<int64_t>(weightU * t.width / area, t.width - 1);
      const int64_t row = std::min<int64_t>(weightV * t.height / area, t.height - 1);
      const Colour texel = t.texels[row * t.width + column];
      if (texel == draw.texture.key) continue;
      uint32_t& pixel = picture.pixel[y * picture.width + x];
      pixel = ReferenceBlend(draw.blendSource, draw.blendDestination, texel, pixel, draw.alpha);
    }
}

void DrawQuad(ReferencePicture& picture, const ReferenceDraw& draw) {
  if (!ValidTexture(draw.texture)) return;
  Point corner[4];
  for (int i = 0; i < 4; ++i) {
    const float x = draw.corners[2 * i];
    const float y = draw.corners[2 * i + 1];
    if (!(std::fabs(x) <= CornerLimit && std::fabs(y) <= CornerLimit)) return;
    // Corners are whole pixels; a fraction is cut toward zero.
    corner[i] = {2 * static_cast<int64_t>(x), 2 * static_cast<int64_t>(y)};
  }
  DrawTriangle(picture, draw, corner, 0, 1, 2);
  DrawTriangle(picture, draw, corner, 1, 3, 2);
}

} // namespace

ReferencePicture MakeReferencePicture(int width, int height, Colour fill) {
  return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, fill)};
}

void DrawReference(ReferencePicture& picture, const std::vector<ReferenceDraw>& draws) {
  for (const ReferenceDraw& draw : draws) {
    if (draw.quad)
      DrawQuad(picture, draw);
    else
      CopySprite(picture, draw);
  }
}

// Per channel: source times source factor plus destination times destination factor, on
// the scale 0..1, limited to 1 and rounded to the nearest of the 256 steps (the sum is never
// halfway between two steps, 255 being odd). The result's top byte is 0.
Colour ReferenceBlend(int blendSource, int blendDestination, Colour source, Colour destination,
                      int alpha) {
  const int a = alpha & 0xFF;
  Colour out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int s = static_cast<int>(source >> shift) & 0xFF;
    const int d = static_cast<int>(destination >> shift) & 0xFF;
    const bool both = blendSource == BlendBothSrcAlpha || blendSource == BlendBothInvSrcAlpha;
    const int sourceFactor = Factor(blendSource, false, s, d, a);
    const int destinationFactor = Factor(both ? blendSource : blendDestination, true, s, d, a);
    const int sum = s * sourceFactor + d * destinationFactor; // on the scale 0..255 * 255
    const int rounded = (2 * sum + 255) / (2 * 255);
    out |= static_cast<Colour>(std::min(rounded, 255)) << shift;
  }
  return out;
}

std::string ReferenceDifference(const ReferencePicture& want, const uint32_t* pixels) {
  for (size_t i = 0; i < want.pixel.size(); ++i)
    if (pixels[i] != want.pixel[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %06X, the reference %06X",
                    i % static_cast<size_t>(want.width), i / static_cast<size_t>(want.width),
                    static_cast<unsigned>(pixels[i]), static_cast<unsigned>(want.pixel[i]));
      return text;
    }
  return "";
}
