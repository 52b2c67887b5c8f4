// The draw pipeline's door: every draw enters here, written once for every drawing operation
// (logged for tests, held back for the settled front, or queued), and here the test switches
// are kept and read. Implements SetRendererTestHooks (render/test_hooks.h) and
// UsePerPixelSpans (render/render.h).
#pragma once

#include "render/pipeline/draw_record.h"

#include <cstdint>

void SubmitDraw(const DrawRecord& r); // logs the draw, then holds it back or queues it
// A draw that a later frame will make: its footprint is made now, when footprints are used.
void PrepareSubmittedDraw(const DrawRecord& r);
// The settled run begins (see BeginFrontRun); 0 on the plain road, which keeps no picture.
int BeginSubmittedRun(uint64_t run, int count, uint64_t context);
void EndSubmittedRun(); // the run's draws are made
bool ShortcutsOff();    // the plain road: no settled front, corner table, queue or footprints
bool QuadPhasesFail();  // BeginQuads fails as if the scene could not be begun
