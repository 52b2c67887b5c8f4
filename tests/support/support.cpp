// Scaffolding shared by the tests, the benchmarks and the tools.
#include "support.h"

#include "render/internal.h"
#include "render/quads.h"
#include "sprites/sprites.h"
#include "window/window.h"

#include <cstdio>
#include <utility>

// The window is 600 x 600, but the screen covers only its top 580 rows. The sprite and quad
// systems start before the screen opens. A failed open returns 0 and leaves the rest started for
// CloseHeadlessScreen.
intptr_t OpenHeadlessScreen() {
  StartWindowSystem(0, nullptr);
  const intptr_t window = OpenMainWindow(0, 0, 0, 600, 600, WindowCentred, "");
  StartSpriteSystem();
  StartQuadSystem();
  return OpenScreenInWindow(window, 0, 0, 600, 580, 0, 0, 0) == 1 ? window : 0;
}

// Releases in the reverse of the start order: quads before sprites, and sprites before the window.
void CloseHeadlessScreen() {
  EndQuads();
  FreeAllQuads();
  StopSpriteSystem();
  CloseMainWindow();
  StopWindowSystem();
}

bool LoadDemoSprites() {
  EnablePngDecoding();
  LoadSpriteSet();
  MakePaleSmoke();
  CreateSpriteQuads();
  // Quad 0 is not checked, since the plain ground gets no quad.
  for (int quad = 1; quad <= SpriteScorch; ++quad)
    if (FindQuad(quad) == nullptr) return false;
  return true;
}

bool MakeSprite(int number, int width, int height, std::vector<Colour> pixels, Colour key,
                int mode) {
  SpriteRecord* s = SpriteSlot(number);
  // Nothing in the slot changes unless the slot exists and the pixel count is exactly width *
  // height: 16 for 4 x 4.
  if (s == nullptr || width < 0 || height < 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  TouchSprite(*s); // draws already made keep the old pixels
  s->pixels = std::move(pixels);
  s->width = width;
  s->height = height;
  s->mode = mode;
  s->colourKey = key;
  return true;
}

bool MakeFlatSprite(int number, int width, int height, Colour colour, Colour key) {
  // Rejects negative sizes here, before a negative width could turn into a huge size_t count.
  if (width < 0 || height < 0) return false;
  return MakeSprite(number, width, height,
                    std::vector<Colour>(static_cast<size_t>(width) * height, colour), key);
}

void SetTestHook(bool RendererTestHooks::*hook, bool on) {
  // Reads the current switches, flips the one named by the pointer to member, and writes the whole
  // set back.
  RendererTestHooks hooks = TestHooks;
  hooks.*hook = on;
  SetRendererTestHooks(hooks);
}

// want.size() sets how far to compare, so got must hold at least that many pixels. i % width and i
// / width turn the index into column and row.
std::string FirstDifference(const uint32_t* got, const std::vector<uint32_t>& want, int width) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %06X, expected %06X", i % width,
                    i / width, static_cast<unsigned>(got[i]), static_cast<unsigned>(want[i]));
      return text;
    }
  return "";
}
