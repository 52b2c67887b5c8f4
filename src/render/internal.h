// The drawing operations' shared declarations: what the files of src/render itself (the top
// of the renderer, above the draw pipeline) give each other. Tests (also of the demo and the
// sprites), the test support and the benchmarks include it too, directly or through quads.h,
// for the sprite table and these operations; the program itself uses render/render.h.
#pragma once

#include "render/render.h"
#include "render/store/sprite_table.h"

#include <cstdint>

// ---- Sprites (sprite_operations.cpp) ----
void TouchSprite(SpriteRecord& s);   // before a change of the pixels or key: draws made first
void ReleaseSprite(SpriteRecord& s); // empties the slot, closing a pixel access open on it
void ClearSpriteTable();             // releases every sprite and closes any pixel access

// ---- PNG decoding (png.cpp) ----
void ResetPngDecoding(); // PNG decoding off again, no error kept (as at process start)

// ---- Frame cap (present.cpp) ----
void ResetFrameCap(); // no cap set: the next OpenScreenInWindow sets 60
bool FrameCapSet();   // a cap was set since the last ResetFrameCap
