// The blend equation with any pair of factor codes, the general path that every pair
// without a fast row in blend.h takes. Used by raster.cpp only.
#pragma once

#include "render/raster/blend.h"
#include "render/render.h"

#include <cstdint>

// What a factor code means for one draw: a constant or one of the two pixels' colours.
enum class FactorKind {
  Constant,
  SourceColour,
  InverseSourceColour,
  DestColour,
  InverseDestColour
};
struct BlendFactor {
  FactorKind kind;
  uint32_t constant; // 0..255, for FactorKind::Constant
};
struct BlendFactors {
  BlendFactor source;
  BlendFactor destination;
};

// The back buffer has no alpha of its own, so destination alpha reads as 1; that makes
// saturated source alpha, min(As, 1 - Ad), always 0. The two "both" codes set the pair
// from the source alpha: in the source slot they decide both factors and the destination
// code is ignored; in the destination slot they give the destination's half. Codes outside
// 1..13 count as 0.
inline BlendFactor SingleFactor(int code, uint32_t alpha, bool destinationSlot) {
  switch (code) {
  case BlendZero:
    return {FactorKind::Constant, 0};
  case BlendOne:
    return {FactorKind::Constant, 255};
  case BlendSrcColor:
    return {FactorKind::SourceColour, 0};
  case BlendInvSrcColor:
    return {FactorKind::InverseSourceColour, 0};
  case BlendSrcAlpha:
    return {FactorKind::Constant, alpha};
  case BlendInvSrcAlpha:
    return {FactorKind::Constant, 255 - alpha};
  case BlendDestAlpha:
    return {FactorKind::Constant, 255};
  case BlendInvDestAlpha:
    return {FactorKind::Constant, 0};
  case BlendDestColor:
    return {FactorKind::DestColour, 0};
  case BlendInvDestColor:
    return {FactorKind::InverseDestColour, 0};
  case BlendSrcAlphaSat:
    return {FactorKind::Constant, 0};
  case BlendBothSrcAlpha:
    return {FactorKind::Constant, destinationSlot ? 255 - alpha : alpha};
  case BlendBothInvSrcAlpha:
    return {FactorKind::Constant, destinationSlot ? alpha : 255 - alpha};
  default:
    return {FactorKind::Constant, 0};
  }
}

inline BlendFactors ResolveFactors(int source, int destination, uint32_t alpha) {
  if (source == BlendBothSrcAlpha || source == BlendBothInvSrcAlpha)
    return {SingleFactor(source, alpha, false), SingleFactor(source, alpha, true)};
  return {SingleFactor(source, alpha, false), SingleFactor(destination, alpha, true)};
}

inline uint32_t FactorValue(const BlendFactor& f, uint32_t s, uint32_t d) {
  switch (f.kind) {
  case FactorKind::Constant:
    return f.constant;
  case FactorKind::SourceColour:
    return s;
  case FactorKind::InverseSourceColour:
    return 255 - s;
  case FactorKind::DestColour:
    return d;
  case FactorKind::InverseDestColour:
    return 255 - d;
  }
  return 0;
}

// The equation with the factors of one draw; the fast pairs have their own rows in
// blend.h.
struct GeneralBlend {
  BlendFactors factors;
  Colour operator()(Colour s, Colour d) const {
    return EachChannel(s, d, [this](uint32_t sc, uint32_t dc) {
      return BlendChannel(sc, FactorValue(factors.source, sc, dc), dc,
                          FactorValue(factors.destination, sc, dc));
    });
  }
};
