// The blend equation of the software device, written once, and the table of the blend pairs
// that have fast paths. Used by the rasteriser, the vector kernels, footprints and the tests.
//
// A fast pair is one row: its two factor codes, its per-pixel operation (the equation with
// the pair's factors, which the plain loop calls) and the vector span kernel that draws it
// over many pixels at once. Every other pair goes through the general path. A pair gains a
// fast path by gaining a row here and, in simd.cpp, its functor and that functor's place in
// the list of kernels (in the rows' order); the tests walk this table.
#pragma once

#include "render/render.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

// ---- The equation ----
// One channel: source times its factor plus destination times its factor, every value on
// 0..255 standing for 0..1, so the sum is divided by 255; rounded to the nearest step (255
// is odd: there are no ties) and limited to 255.
constexpr uint32_t BlendChannel(uint32_t source, uint32_t sourceFactor, uint32_t destination,
                                uint32_t destinationFactor) {
  const uint32_t rounded = (source * sourceFactor + destination * destinationFactor + 127) / 255;
  return rounded < 255 ? rounded : 255;
}

// The three colour channels of two pixels through `channel(s, d)`; the top byte becomes 0.
template <class Channel> constexpr Colour EachChannel(Colour s, Colour d, Channel channel) {
  Colour out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= channel((s >> shift) & 0xFF, (d >> shift) & 0xFF) << shift;
  return out;
}

// ---- The fast pairs ----
// A vector span kernel, by number: a fast pair's is its row's number in FastBlendPairs, and
// CopyKernel, after them, is no pair's.
enum class SpanBlend : uint8_t {};

// 1 / 3: destination times source colour (factors 0 and the source's own channel).
constexpr Colour MultiplyPixel(Colour s, Colour d) {
  return EachChannel(s, d, [](uint32_t sc, uint32_t dc) { return BlendChannel(sc, 0, dc, sc); });
}

// 3 / 2: destination plus source colour squared (factors the source's channel and 1).
constexpr Colour AddSquarePixel(Colour s, Colour d) {
  return EachChannel(s, d, [](uint32_t sc, uint32_t dc) { return BlendChannel(sc, sc, dc, 255); });
}

struct FastBlendPair {
  int source;                          // factor code
  int destination;                     // factor code
  Colour (*pixel)(Colour s, Colour d); // the per-pixel operation; any alpha gives the same
  SpanBlend kernel;                    // its vector span kernel: the row's own number
  Colour idle;                         // a texel that leaves every pixel as it is
  const char* name;                    // for messages
};

inline constexpr FastBlendPair FastBlendPairs[] = {
    {BlendZero, BlendSrcColor, MultiplyPixel, SpanBlend{0}, 0xFFFFFF, "multiplying 1 / 3"},
    {BlendSrcColor, BlendOne, AddSquarePixel, SpanBlend{1}, 0x000000, "adding the square 3 / 2"},
};

// The kernel that copies texels as they are, whatever the pixel held (footprints trace texel
// numbers with it), and how many kernels there are.
inline constexpr SpanBlend CopyKernel{std::size(FastBlendPairs)};
inline constexpr size_t SpanKernelCount = std::size(FastBlendPairs) + 1;

// Every row's kernel is its own number.
constexpr bool KernelsAreRowNumbers() {
  for (size_t row = 0; row < std::size(FastBlendPairs); ++row)
    if (static_cast<size_t>(FastBlendPairs[row].kernel) != row) return false;
  return true;
}
static_assert(KernelsAreRowNumbers());

// Every pair's idle texel gives back every pixel whose top byte is 0 as it is; each channel
// is worked out from its own two values alone, so every value in all three channels at once
// covers every pixel.
constexpr bool IdleTexelsLeavePixels() {
  for (const FastBlendPair& pair : FastBlendPairs)
    for (uint32_t value = 0; value < 256; ++value)
      if (pair.pixel(pair.idle, value * 0x010101u) != value * 0x010101u) return false;
  return true;
}
static_assert(IdleTexelsLeavePixels());
