// Division-free stepping of floor(n / d) for numerators that grow by a fixed amount per
// pixel or per row: the rasteriser's spans and rows step their texel indices and edge bounds
// this way, exactly as dividing afresh would give them. Used by raster.cpp only.
#pragma once

#include <cassert>
#include <cstdint>

// Floor and ceiling of a / b for b > 0, rounding toward minus and plus infinity.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  assert(b > 0);
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

inline int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

// floor(n / area) for a numerator n that grows by a fixed amount per pixel (or per row),
// kept as a whole part and a remainder so that stepping needs no division.
struct TexelWalk {
  int64_t index;     // floor(n / area)
  int64_t rest;      // n - index * area, 0 <= rest < area
  int64_t stepIndex; // floor(step / area)
  int64_t stepRest;  // step - stepIndex * area
  int64_t area;      // the divisor, > 0

  void Start(int64_t numerator, int64_t step, int64_t divisor) {
    assert(divisor > 0);
    area = divisor;
    index = FloorDiv(numerator, area);
    rest = numerator - index * area;
    stepIndex = FloorDiv(step, area);
    stepRest = step - stepIndex * area;
  }

  // Moves to numerator + step, or back to numerator - step, without dividing. The carries
  // are masks rather than branches: they come in no pattern a processor could foresee.
  void Forward() { Add(stepIndex, stepRest); }
  void Back() {
    index -= stepIndex;
    rest -= stepRest;
    const int64_t borrow = rest >> 63; // -1 when rest went below 0, else 0
    rest += area & borrow;
    index += borrow;
    assert(Holds());
  }
  // Moves to numerator + jump, where jump = jumpIndex * area + jumpRest, 0 <= jumpRest < area.
  void Add(int64_t jumpIndex, int64_t jumpRest) {
    assert(jumpRest >= 0 && jumpRest < area);
    index += jumpIndex;
    rest += jumpRest;
    const int64_t carry = (area - 1 - rest) >> 63; // -1 when rest reached the area, else 0
    rest -= area & carry;
    index -= carry;
    assert(Holds());
  }

  // The remainders stay below the divisor, so index is floor(n / area) after every move.
  bool Holds() const {
    return area > 0 && rest >= 0 && rest < area && stepRest >= 0 && stepRest < area;
  }

  // True when the walk stands at floor(numerator / area).
  bool IsAt(int64_t numerator) const {
    return index == FloorDiv(numerator, area) && rest == numerator - index * area;
  }
};
