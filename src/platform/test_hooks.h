// The renderer's test hooks, gathered in one record: observers and switches that tests set
// and the program never does. StartSpriteSystem clears them, so a test's settings never
// outlive the start-up that follows it.
#pragma once

#include "platform/internal.h"

struct RendererTestHooks {
  // Called with every draw DrawSprite and DrawQuad make (not with calls that draw nothing),
  // described as the caller asked for it, before any shortcut decides how it reaches the
  // back buffer; null: nothing is logged.
  void (*logDraw)(const DrawRecord& draw);
};
extern RendererTestHooks TestHooks;

void ResetTestHooks(); // every hook off, as at process start

// Hands a draw to the log hook, if one is set.
inline void LogDraw(const DrawRecord& r) {
  if (TestHooks.logDraw != nullptr) TestHooks.logDraw(r);
}
