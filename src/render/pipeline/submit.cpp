// The submit line and the test switches. The switches are one record, read here and nowhere
// else: a draw is logged and held back or queued by them, and the queue is told how to make
// its draws whenever they change (which makes every draw owed first, so a batch never mixes
// two sets of switches).
#include "render/pipeline/submit.h"

#include "render/pipeline/footprint.h"
#include "render/pipeline/front.h"
#include "render/pipeline/queue.h"
#include "render/render.h"
#include "render/test_hooks.h"

namespace {
RendererTestHooks Hooks{};
} // namespace

const RendererTestHooks& TestHooks = Hooks;

void SubmitDraw(const DrawRecord& r) {
  if (Hooks.logDraw != nullptr) Hooks.logDraw(r);
  if (!Hooks.plain && HoldBackDraw(r)) return;
  QueueDraw(r);
}

void PrepareSubmittedDraw(const DrawRecord& r) {
  if (!Hooks.plain && !Hooks.noFootprints && !Hooks.scalarSpans && !Hooks.generalBlendOnly)
    PrepareFootprint(r);
}

int BeginSubmittedRun(uint64_t run, int count, uint64_t context) {
  return Hooks.plain ? 0 : BeginFrontRun(run, count, context);
}

void EndSubmittedRun() {
  EndFrontRun();
}

bool ShortcutsOff() {
  return Hooks.plain;
}

bool QuadPhasesFail() {
  return Hooks.failBeginQuads;
}

void SetRendererTestHooks(const RendererTestHooks& hooks) {
  MakeHeldBackDraws();
  FinishDraws();
  Hooks = hooks;
  DrawSwitches s;
  s.atOnce = hooks.plain;
  s.oneDrawThread = hooks.oneDrawThread;
  s.footprints =
      !hooks.plain && !hooks.noFootprints && !hooks.scalarSpans && !hooks.generalBlendOnly;
  s.raster = {hooks.generalBlendOnly, hooks.scalarSpans};
  SetDrawSwitches(s);
  ForgetSettledPicture();
}

// The one switch of the record that the program itself may turn: the others stay as they are.
void UsePerPixelSpans(int perPixel) {
  RendererTestHooks hooks = Hooks;
  hooks.scalarSpans = perPixel != 0;
  SetRendererTestHooks(hooks);
}
