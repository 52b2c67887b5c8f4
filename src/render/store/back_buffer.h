// The back buffer: the screen's pixels, row by row in the Colour layout, and its size. The
// bottom of the renderer: it keeps the pixels and copies sprites into them, and calls
// nothing. Whoever reads or writes it from outside the draw pipeline first has the renderer
// make the draws it is owed (the drawing operations do, through SyncRenderer).
#pragma once

#include "render/store/sprite_table.h"

#include <cstdint>

uint32_t* BackBufferPixels();               // width x height; null without a back buffer
int BackBufferWidth();                      // 0 without a back buffer
int BackBufferHeight();                     // 0 without a back buffer
void MakeBackBuffer(int width, int height); // a new buffer filled black; both sizes above 0
void DropBackBuffer();                      // no back buffer, its memory given back
// The opaque copy of a sprite at (x, y), clipped to the buffer and to rows top <= row < bottom.
void CopySpriteToBackBuffer(const SpriteRecord& s, int x, int y, int top, int bottom);
