// The renderer's one place of keeping in step: each event makes the draws it is owed first,
// or drops them when their target is gone.
#include "render/pipeline/sync.h"

#include "render/pipeline/footprint.h"
#include "render/pipeline/front.h"
#include "render/pipeline/queue.h"

// A texture about to change is first read by every draw made before the change, held back
// or queued.
void SyncRenderer(RendererEvent event) {
  switch (event) {
  case RendererEvent::BufferNeeded:
    FrontBufferTouched();
    FinishDraws();
    return;
  case RendererEvent::PhaseEnded:
    FinishDraws();
    return;
  case RendererEvent::SpriteChanging:
    MakeHeldBackDraws();
    FinishDraws();
    return;
  case RendererEvent::FramePresented:
    StartFrontFrame();
    StartFootprintFrame();
    return;
  case RendererEvent::FrameWaiting:
    RestDrawThreads();
    return;
  case RendererEvent::ScreenMade:
    MakeSettledMemory();
    MakeFootprintMemory();
    MakeQueueMemory();
    return;
  case RendererEvent::ScreenGone:
    DropQueuedDraws();
    ClearFootprints(); // no draw refers to one now
    ForgetSettledPicture();
    return;
  case RendererEvent::DeviceGone:
    ForgetSettledPicture();
    return;
  case RendererEvent::Stopping:
    StopDrawThreads();
    return;
  }
}
