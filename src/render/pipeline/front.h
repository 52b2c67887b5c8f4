// The settled front: the draws at the front of a frame (the ground, the icons, then the
// particle pass's settled run) usually repeat the previous frame's exactly, and the picture
// they leave is kept and copied in place of drawing them again.
#pragma once

#include "render/pipeline/draw_record.h"

#include <cstdint>

// True when the settled picture will supply the draw: the caller skips it; else the caller
// queues it (any held-back draws have been queued before).
bool HoldBackDraw(const DrawRecord& r);
void MakeHeldBackDraws();    // queues the draws held back so far (a texture is to change)
void FrontBufferTouched();   // the buffer is about to be read or written from outside
void StartFrontFrame();      // a frame has been shown; the next one begins
void ForgetSettledPicture(); // the picture can no longer stand for any frame's front
void MakeSettledMemory();    // the picture's memory for the screen's size, written once
// The settled run `run` of `count` draws begins; `context` stands for everything its draws
// depend on beyond their records. Returns how many leading draws of the run the settled
// picture supplies (0..count). Once per frame; a second run in a frame gets 0.
int BeginFrontRun(uint64_t run, int count, uint64_t context);
void EndFrontRun(); // the run's draws are made; keeps the picture when it is new
