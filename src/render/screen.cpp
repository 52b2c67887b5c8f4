// The sprite system's start and stop, the screen's back buffer inside the window, and the
// opaque 2-D copy that tiles the ground.
#include "render/internal.h"
#include "render/pipeline/submit.h"
#include "render/pipeline/sync.h"
#include "render/quads.h"
#include "render/store/back_buffer.h"
#include "render/test_hooks.h"
#include "window/window.h"

namespace {

// Larger back buffers are refused rather than allocated (a 8192 x 8192 one is 256 MiB).
constexpr int MaxScreenSide = 8192;

// The window may keep showing the back buffer for repaints, so it is detached first.
void CloseScreen() {
  SyncRenderer(RendererEvent::ScreenGone);
  if (BackBufferWidth() != 0) DetachScreen();
  DropBackBuffer();
}

} // namespace

int StartSpriteSystem() {
  SetRendererTestHooks(RendererTestHooks{});
  CloseScreen();
  ClearSpriteTable();
  ResetFrameCap();
  ResetQuadDevice();
  return 1;
}

void StopSpriteSystem() {
  SyncRenderer(RendererEvent::Stopping);
  ResetQuadDevice();
  ClearSpriteTable();
  CloseScreen();
}

// Window 0 is refused at once and changes nothing. Otherwise opening replaces any open
// screen, and a failed open leaves none. The screen is always shown unstretched at (x, y):
// autoStretch and the margins are accepted and have no effect.
int OpenScreenInWindow(intptr_t window, int x, int y, int width, int height, int /*autoStretch*/,
                       int /*rightMargin*/, int /*bottomMargin*/) {
  if (window == 0) return 0;
  if (!FrameCapSet()) SetFrameCap(60);
  CloseScreen();
  if (width <= 0 || height <= 0 || width > MaxScreenSide || height > MaxScreenSide) return 0;
  if (AttachScreenToWindow(window, x, y, width, height) != 1) return 0;
  MakeBackBuffer(width, height);
  SyncRenderer(RendererEvent::ScreenMade);
  return 1;
}

// Whoever asks for the buffer may read or write it, so it is brought up to date first.
uint32_t* ScreenPixels() {
  if (BackBufferPixels() == nullptr) return nullptr;
  SyncRenderer(RendererEvent::BufferNeeded);
  return BackBufferPixels();
}

int ScreenWidth() {
  return BackBufferWidth();
}

int ScreenHeight() {
  return BackBufferHeight();
}

// Copies every pixel, the sprite's transparent colour included; off-screen parts are cut.
void DrawSprite(int sprite, int x, int y) {
  const SpriteRecord* s = FindSprite(sprite);
  if (s == nullptr || BackBufferPixels() == nullptr) return;
  DrawRecord r{};
  r.source = s;
  r.kind = DrawKindSprite;
  r.generation = s->generation;
  r.x = x;
  r.y = y;
  SubmitDraw(r);
}
