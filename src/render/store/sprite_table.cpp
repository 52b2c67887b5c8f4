// The sprite table: fixed slots, so that a sprite's record keeps its address for as long as
// the table lives, and one counter that numbers every change of every sprite.
#include "render/store/sprite_table.h"

#include <array>

namespace {

struct SpriteTableState {
  std::array<SpriteRecord, MaxSpriteNumber + 1> sprites; // fixed slots: stable addresses
  uint32_t nextGeneration;                               // source of generation numbers
};
SpriteTableState Sprites{};

} // namespace

SpriteRecord* SpriteSlot(int sprite) {
  return sprite >= 0 && sprite <= MaxSpriteNumber ? &Sprites.sprites[sprite] : nullptr;
}

SpriteRecord* FindSprite(int sprite) {
  SpriteRecord* s = SpriteSlot(sprite);
  return s != nullptr && !s->pixels.empty() ? s : nullptr;
}

void EmptySpriteTable() {
  for (SpriteRecord& s : Sprites.sprites)
    s = SpriteRecord{};
  ++Sprites.nextGeneration;
}

void NewSpriteGeneration(SpriteRecord& s) {
  s.generation = ++Sprites.nextGeneration;
}

uint32_t SpriteEpoch() {
  return Sprites.nextGeneration;
}
