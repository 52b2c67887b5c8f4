// The quad table and the quad device, for the drawing operations' own files and for tests,
// the test support and the benchmarks; the program itself uses render/render.h.
#pragma once

#include "render/internal.h"
#include "render/raster/raster.h"

#include <cstdint>

// ---- Records ----
// A textured rectangle: corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of
// the unrotated quad, where the texture's corners lie. The texture is the sprite's own
// record, shared and never owned.
struct Quad {
  SpriteRecord* texture;  // the sprite whose pixels and key are shown; null: empty slot
  QuadCorner vertices[4]; // offsets from the drawing point, whole pixels
  int16_t width;          // kept width in pixels, read by RotateQuad
  int16_t height;         // kept height in pixels, read by RotateQuad
  int16_t angle;          // kept rotation in degrees, read by the relative RotateQuad
};

struct QuadDeviceState {
  bool made;            // made by the first BeginQuads that found a screen
  bool phaseOpen;       // between a successful BeginQuads and EndQuads
  int blendSource;      // the device's source factor code, passed through unchanged
  int blendDestination; // the device's destination factor code, passed through unchanged
};

// ---- Lookup and inspection ----
const Quad* FindQuad(int quad);      // null when the number is out of range or empty
QuadDeviceState InspectQuadDevice(); // a copy of the device state, for tests
void ResetQuadDevice();              // the rendering device is gone and no phase is open

// ---- Corner trigonometry (turn.cpp) ----
// The same bits on every platform and C runtime, for |t| below a few thousand radians.
double CornerSine(double t);   // sin t, within about one unit in the last place
double CornerCosine(double t); // cos t, within about one unit in the last place
