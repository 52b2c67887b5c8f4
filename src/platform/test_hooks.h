// Switches that tests and benchmarks turn to compare the renderer's shortcuts with its plain
// path, and counters that show a shortcut was taken. The program itself never sets them, and
// StartSpriteSystem turns them all off.
#pragma once

#include <cstdint>

struct RendererTestHooks {
  bool plain;            // no shortcut: no settled front, no corner table, no draw queue
  bool oneDrawThread;    // the draw queue is drawn by this thread alone
  bool scalarSpans;      // the per-pixel loop instead of the vector span kernels
  bool generalBlendOnly; // the demo's two blend pairs take the general blend path
  bool failBeginQuads;   // BeginQuads fails as if the scene could not be begun
};
extern RendererTestHooks TestHooks; // read by the renderer; set through SetRendererTestHooks

// Makes every held-back and queued draw first, then sets the switches.
void SetRendererTestHooks(const RendererTestHooks& hooks);
uint64_t SettledPictureUses(); // frames whose front was copied from the settled picture
int QueuedDrawCount();         // draws waiting for the buffer to be needed
