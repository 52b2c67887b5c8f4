// The renderer's settled front, as the particle pass sees it. A frame begins with the same
// draws as the frame before (the ground, the icons, then the particles that no longer
// change); the renderer keeps the picture they leave and copies it in place of drawing
// them again. Only the particle pass (and the renderer's tests) use this header.
#pragma once

#include <cstdint>

// The caller promises that the first `count` draws of run `run` are the same draws (quads,
// places, blend pairs, opacities) as in every earlier frame that used the same run number;
// the renderer checks the rest (the frame's draws before the run, the textures, the quad
// table, the open phase). Returns how many leading draws of the run
// the renderer already holds (0..count): the caller skips those, makes the rest, then calls
// EndSettledDraws. Once per frame; a second run in a frame gets 0.
int BeginSettledDraws(uint64_t run, int count);
void EndSettledDraws(); // the run's draws are made; keeps the picture when it is new
