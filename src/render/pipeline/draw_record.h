// The draw record: everything a draw of the back buffer depends on, so that two equal
// records draw the same pixels onto the same picture. Every draw the drawing operations make
// enters the pipeline as one (SubmitDraw), and tests that log draws see them as such.
#pragma once

#include "render/raster/raster.h"
#include "render/store/sprite_table.h"

#include <cstdint>

enum : uint32_t { DrawKindSprite = 1, DrawKindQuad = 2 };

struct DrawRecord {
  const SpriteRecord* source; // the sprite copied, or the quad's texture
  uint32_t kind;              // DrawKindSprite or DrawKindQuad
  uint32_t generation;        // the source's generation at the draw
  int32_t x;                  // sprite copies: the position
  int32_t y;                  // sprite copies: the position
  QuadCorner corners[4];      // quads: corners 0 to 3 on the screen
  int32_t blendSource;        // quads: the device's source factor at the draw
  int32_t blendDestination;   // quads: the device's destination factor at the draw
  uint32_t alpha;             // quads: the vertex alpha, 0..255
};
