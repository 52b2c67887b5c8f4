// A plain reference for the software renderer, written apart from src/render/raster.cpp
// and kept as simple as it can be: every covered pixel is found by testing its centre
// against each triangle, every texel by one division, every blend by the factor codes'
// definitions. No span walks, no queue, no settled picture, no threads. Tests draw the same
// draws through the fast pipeline and through this, and compare the pictures pixel for pixel.
#pragma once

#include "render/render.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Records ----
// A texture as the draw saw it: texels row by row from the top.
struct ReferenceTexture {
  const Colour* texels; // width x height values, or null
  size_t count;         // values at texels
  int width;            // texels
  int height;           // texels
  Colour key;           // texels equal to it are not drawn on quads
};

// One draw of a frame: an opaque sprite copy or a blended quad.
struct ReferenceDraw {
  bool quad;                // false: an opaque copy of the whole texture at (x, y)
  ReferenceTexture texture; // the sprite copied, or the quad's texture
  int x;                    // sprite copies: left column on the screen
  int y;                    // sprite copies: top row on the screen
  float corners[8];         // quads: x, y of corners 0 to 3 on the screen
  int blendSource;          // quads: the source factor code
  int blendDestination;     // quads: the destination factor code
  int alpha;                // quads: the vertex alpha, 0..255
};

// A picture of the screen's size.
struct ReferencePicture {
  int width;                   // pixels
  int height;                  // pixels
  std::vector<uint32_t> pixel; // width x height, row by row, Colour layout
};

// ---- Drawing ----
// A width x height picture filled with one colour.
ReferencePicture MakeReferencePicture(int width, int height, Colour fill);
// Draws the draws in order into the picture. Never fails: draws the renderer refuses (an
// empty or oversized texture, corners that are not numbers or lie too far out) draw nothing.
void DrawReference(ReferencePicture& picture, const std::vector<ReferenceDraw>& draws);
// One pixel through the blend equation: the texel `source` over `destination` with the
// given factor codes and vertex alpha (0..255).
Colour ReferenceBlend(int blendSource, int blendDestination, Colour source, Colour destination,
                      int alpha);
// "" when the picture agrees with `pixels` (width x height values), else the first pixel
// that differs and both values.
std::string ReferenceDifference(const ReferencePicture& want, const uint32_t* pixels);
