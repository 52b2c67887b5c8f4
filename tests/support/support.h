// Scaffolding shared by the tests, the benchmarks and the tools: a headless screen opened
// without the demo's start-up, sprites made straight from pixel arrays (no image decoding),
// and picture comparison. Nothing here is part of the program.
#pragma once

#include "render/render.h"
#include "render/test_hooks.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- A screen without the demo ----
// A headless window with the 600 x 580 screen open at its top and the sprite and quad systems
// started. Returns the window's handle, or 0 when the screen could not be opened.
intptr_t OpenHeadlessScreen();
void CloseHeadlessScreen(); // ends any quad phase and releases everything, in shutdown order

// ---- The demo's sprites ----
// PNG decoding on, the sprite set loaded, the pale smoke made and quads 1 to 8 made, as the
// demo's start-up does; false when any of the eight quads is missing afterwards.
bool LoadDemoSprites();

// ---- Sprites from pixels ----
constexpr Colour NoKey = 0xFFFFFFFF; // a key that no stored pixel can match (top byte 0)
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>(r | g << 8 | b << 16);
}
// Fills sprite slot `number` with width x height pixels; false when the number is out of range
// or the pixel count does not match.
bool MakeSprite(int number, int width, int height, std::vector<Colour> pixels, Colour key = NoKey,
                int mode = SpriteModeTexture);
bool MakeFlatSprite(int number, int width, int height, Colour colour, Colour key = NoKey);

// ---- The renderer's test hooks ----
// Turns one switch on or off and keeps the others; StartSpriteSystem turns them all off.
void SetTestHook(bool RendererTestHooks::*hook, bool on);

// ---- Pictures ----
// "" when the pictures agree, else where they first differ and how.
std::string FirstDifference(const uint32_t* got, const std::vector<uint32_t>& want, int width);
