// The sprite table: numbered slots of pixels with their size, mode and colour key. Each
// sprite carries a generation that changes whenever its pixels or its key change, so a draw
// can tell the texture it read from any later one. The bottom of the renderer: it keeps the
// records and calls nothing. Whoever changes a sprite has the renderer make the draws that
// read it first (the drawing operations' TouchSprite, src/render/sprite_operations.cpp).
#pragma once

#include "render/render.h"

#include <cstdint>
#include <vector>

// ---- Records ----
struct SpriteRecord {
  std::vector<Colour> pixels; // width x height, row by row from the top; empty: no sprite
  int width;                  // pixels, 0 when empty
  int height;                 // pixels, 0 when empty
  int mode;                   // SpriteModePlain or SpriteModeTexture
  Colour colourKey;           // the stored value that is transparent on quads
  uint32_t generation;        // changes whenever the pixels or the key change
};

// ---- The table ----
SpriteRecord* SpriteSlot(int sprite);      // the slot, empty or not; null when out of range
SpriteRecord* FindSprite(int sprite);      // null when the number is out of range or empty
void EmptySpriteTable();                   // every slot empty, under a new epoch
void NewSpriteGeneration(SpriteRecord& s); // the pixels or key change: a number never used
uint32_t SpriteEpoch();                    // changes whenever any sprite's pixels or key change
