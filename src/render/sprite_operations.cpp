// The operations that read and change sprites: pixel access, copies and colour keys. Every
// pixel is 32 bits in the Colour layout (red low), so channels are stored unchanged. Every
// change goes through TouchSprite, so that the draws made before it read the sprite as it
// was.
#include "render/internal.h"
#include "render/pipeline/sync.h"

namespace {

constexpr Colour DefaultColourKey = 0x000000; // black

struct PixelAccessState {
  SpriteRecord* sprite; // the sprite under pixel access, or null
};
PixelAccessState Access{};

} // namespace

void ClearSpriteTable() {
  SyncRenderer(RendererEvent::SpriteChanging);
  EmptySpriteTable();
  Access.sprite = nullptr;
}

// Every draw made so far reads the texture as it is now, and every later draw can tell the
// new texture from the old by its generation.
void TouchSprite(SpriteRecord& s) {
  SyncRenderer(RendererEvent::SpriteChanging);
  NewSpriteGeneration(s);
}

void ReleaseSprite(SpriteRecord& s) {
  TouchSprite(s);
  if (Access.sprite == &s) Access.sprite = nullptr;
  const uint32_t generation = s.generation;
  s = SpriteRecord{};
  s.generation = generation;
}

int DuplicateSprite(int source, int destination, int mode) {
  const SpriteRecord* from = FindSprite(source);
  SpriteRecord* to = SpriteSlot(destination);
  if (from == nullptr || to == nullptr) return 0;
  TouchSprite(*to);
  if (from != to) {
    if (Access.sprite == to) Access.sprite = nullptr;
    to->pixels = from->pixels;
    to->width = from->width;
    to->height = from->height;
  }
  to->mode = mode;
  to->colourKey = DefaultColourKey;
  return 1;
}

void SetSpriteColourKey(int sprite, int red, int green, int blue) {
  SpriteRecord* s = FindSprite(sprite);
  if (s == nullptr) return;
  TouchSprite(*s);
  s->colourKey = static_cast<Colour>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

int GetSpriteWidth(int sprite) {
  const SpriteRecord* s = FindSprite(sprite);
  return s != nullptr ? s->width : 0;
}

int GetSpriteHeight(int sprite) {
  const SpriteRecord* s = FindSprite(sprite);
  return s != nullptr ? s->height : 0;
}

// Only one access is open at a time: beginning another closes the open one and opens none.
void BeginPixelAccess(int sprite) {
  if (Access.sprite != nullptr) {
    EndPixelAccess();
    return;
  }
  Access.sprite = FindSprite(sprite);
}

// Coordinates outside the sprite read as with no access open.
Colour ReadPixel(int x, int y) {
  const SpriteRecord* s = Access.sprite;
  if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0xFFFFFFFF;
  return s->pixels[static_cast<size_t>(y) * s->width + x];
}

// Coordinates outside the sprite are ignored.
// A draw made before the access ends already shows the new pixel.
void WritePixel(int x, int y, Colour colour) {
  SpriteRecord* s = Access.sprite;
  if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return;
  TouchSprite(*s);
  s->pixels[static_cast<size_t>(y) * s->width + x] = colour & 0xFFFFFF;
}

void EndPixelAccess() {
  if (Access.sprite != nullptr) TouchSprite(*Access.sprite);
  Access.sprite = nullptr;
}
