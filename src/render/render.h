// The renderer: the screen with its back buffer and presentation, sprites with pixel access,
// and quads drawn by our own software renderer into a plain back buffer. It shows frames
// through the window contract (window/window.h) and reads time through os/os.h; it runs, and
// is tested, without any window.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Screen, presentation and frame cap ----
int StartSpriteSystem(); // empty sprite table, default key black; 1 on success
void StopSpriteSystem(); // releases the renderer, every sprite and the screen
int OpenScreenInWindow(intptr_t window, int x, int y, int width, int height, int autoStretch,
                       int rightMargin, int bottomMargin); // back buffer filled black; 1 or 0
int SetFrameCap(int n);                    // period = frequency / (n + 1); 1, or 0 without counter
void PresentFrame(int waitForRaster);      // waits for the cap, then shows the back buffer
void SetVirtualFrameTicks(int64_t ticks);  // virtual time: least ticks between presentations
int32_t FrameCapPeriod();                  // counter ticks of the current cap's period
void DrawSprite(int sprite, int x, int y); // opaque, clipped copy into the back buffer
uint32_t* ScreenPixels();                  // the back buffer, row by row; null without a screen
int ScreenWidth();                         // 0 without a screen
int ScreenHeight();                        // 0 without a screen

// ---- Sprites and pixel access ----
// A pixel, and a Colour, is 32 bits: red in the low byte, then green, then blue, top byte 0.
using Colour = uint32_t;
enum : int { SpriteModePlain = 0, SpriteModeTexture = 4 };
enum : int { MaxSpriteNumber = 1023 }; // numbers outside 0..MaxSpriteNumber hold nothing
int EnablePngDecoding();               // makes PNG loadable; a second call changes nothing
int LoadSpriteFromMemory(int sprite, const unsigned char* bytes, size_t size,
                         int mode = SpriteModePlain);       // never reads past size; 0 on failure
const char* LastSpriteLoadError();                          // why the last load failed, or ""
int DuplicateSprite(int source, int destination, int mode); // exact copy, default black key
void SetSpriteColourKey(int sprite, int red, int green, int blue); // the transparent colour
int GetSpriteWidth(int sprite);               // 0 when the number holds nothing
int GetSpriteHeight(int sprite);              // 0 when the number holds nothing
void BeginPixelAccess(int sprite);            // closes an open access first, and then opens none
Colour ReadPixel(int x, int y);               // 0xFFFFFFFF when no access is open
void WritePixel(int x, int y, Colour colour); // nothing when no access is open
void EndPixelAccess();

// ---- Quads: textured rectangles blended into the back buffer ----
enum : int {
  BlendZero = 1,
  BlendOne = 2,
  BlendSrcColor = 3,
  BlendInvSrcColor = 4,
  BlendSrcAlpha = 5,
  BlendInvSrcAlpha = 6,
  BlendDestAlpha = 7,
  BlendInvDestAlpha = 8,
  BlendDestColor = 9,
  BlendInvDestColor = 10,
  BlendSrcAlphaSat = 11,
  BlendBothSrcAlpha = 12,
  BlendBothInvSrcAlpha = 13
};
enum : int { MaxQuadNumber = 1023 };       // numbers outside 0..MaxQuadNumber hold nothing
int StartQuadSystem();                     // empty quad table, no phase open; 1 on success
intptr_t CreateQuad(int quad, int sprite); // from a texture sprite; nonzero handle, or 0
int BeginQuads();                          // opens the frame's quad phase; 1, or 0 on failure
void EndQuads();                           // closes the phase; nothing when none is open
void SetQuadSize(int quad, int width, int height);  // the unrotated width x height rectangle
void RotateQuad(int quad, int angle, int relative); // turns about the centre, in degrees
void SetBlendFactors(int source, int destination);  // nothing before the first BeginQuads
void DrawQuad(int quad, int x, int y, int opacity); // nothing outside an open phase
void DrawQuad(int quad, int x, int y);              // the same with opacity 255
void FreeAllQuads();                                // empties every slot
// Gets ready, ahead of its frame, to draw the quad sized, then turned by `angle` from 0, with
// the blend pair: the quad, the device and the picture stay as they are.
void PrepareQuadShape(int quad, int width, int height, int angle, int source, int destination);
// 1: quads' rows drawn by the per-pixel loop instead of the vector span kernels (the same
// pixels, for timing the two on one session); 0: the kernels again. Owed draws are made first.
void UsePerPixelSpans(int perPixel);
