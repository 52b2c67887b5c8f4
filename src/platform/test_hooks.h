// The renderer's test hooks, gathered in one record: observers and switches that tests set
// and the program never does. StartSpriteSystem clears them, so a test's settings never
// outlive the start-up that follows it.
#pragma once

#include "platform/internal.h"

#include <cstdint>

// One draw that DrawSprite or DrawQuad makes, as the caller asked for it.
struct LoggedDraw {
  const SpriteRecord* source; // the sprite copied, or the quad's texture
  bool quad;                  // false: an opaque copy of the whole sprite at (x, y)
  int32_t x;                  // sprite copies: left column on the screen
  int32_t y;                  // sprite copies: top row on the screen
  float corners[8];           // quads: x, y of corners 0 to 3 on the screen
  int32_t blendSource;        // quads: the device's pair at the draw
  int32_t blendDestination;   //
  uint32_t alpha;             // quads: the vertex alpha, 0..255
};

struct RendererTestHooks {
  // Called with every draw DrawSprite and DrawQuad make (not with calls that draw nothing),
  // before any shortcut decides how it reaches the back buffer; null: nothing is logged.
  void (*logDraw)(const LoggedDraw& draw);
};
extern RendererTestHooks TestHooks;

void ResetTestHooks(); // every hook off, as at process start

// Hands a draw to the log hook, if one is set.
inline void LogDraw(const DrawRecord& r) {
  if (TestHooks.logDraw == nullptr) return;
  LoggedDraw d{};
  d.source = r.source;
  d.quad = r.kind == DrawKindQuad;
  d.x = r.x;
  d.y = r.y;
  for (int i = 0; i < 8; ++i)
    d.corners[i] = r.corners[i];
  d.blendSource = r.blendSource;
  d.blendDestination = r.blendDestination;
  d.alpha = r.alpha;
  TestHooks.logDraw(d);
}
