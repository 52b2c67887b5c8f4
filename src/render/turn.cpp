// Sine and cosine for the corner placement of turned quads, computed by the program itself so
// that every C runtime gives the same corners: the corners are truncated to whole pixels, and
// one last bit of difference in a runtime's cos or sin could move a corner by a pixel.
//
// Only IEEE double additions and multiplications are used (each correctly rounded to nearest
// on every target), in a fixed order, so the result is the same bit for bit on every
// platform. The error stays within about one unit in the last place for the angles the quads
// use (well within a few turns).
#include "render/quads.h"

#include <cmath>

namespace {

// Pi / 2 split in two: the head has only 33 significant bits, so k * head is exact for any
// whole k below 2^20, and the tail carries the next 53 bits.
constexpr double HalfPiHead = 1.57079632673412561417e+00;
constexpr double HalfPiTail = 6.07710050650619224932e-11;
constexpr double TwoOverPi = 6.36619772367581382433e-01;

// Taylor series of sin and cos about 0 for |r| <= pi / 4, to the terms r^21 and r^22: the
// first terms left out are below 2^-80 there, far under the last place of a double.
double SineNearZero(double r) {
  const double z = r * r;
  double p = 1.0 / 51090942171709440000.0; // 1/21!
  p = p * z - 1.0 / 121645100408832000.0;  // 1/19!
  p = p * z + 1.0 / 355687428096000.0;     // 1/17!
  p = p * z - 1.0 / 1307674368000.0;       // 1/15!
  p = p * z + 1.0 / 6227020800.0;          // 1/13!
  p = p * z - 1.0 / 39916800.0;            // 1/11!
  p = p * z + 1.0 / 362880.0;              // 1/9!
  p = p * z - 1.0 / 5040.0;                // 1/7!
  p = p * z + 1.0 / 120.0;                 // 1/5!
  p = p * z - 1.0 / 6.0;                   // 1/3!
  return r + r * z * p;
}

double CosineNearZero(double r) {
  const double z = r * r;
  double p = -1.0 / 1124000727777607680000.0; // 1/22!
  p = p * z + 1.0 / 2432902008176640000.0;    // 1/20!
  p = p * z - 1.0 / 6402373705728000.0;       // 1/18!
  p = p * z + 1.0 / 20922789888000.0;         // 1/16!
  p = p * z - 1.0 / 87178291200.0;            // 1/14!
  p = p * z + 1.0 / 479001600.0;              // 1/12!
  p = p * z - 1.0 / 3628800.0;                // 1/10!
  p = p * z + 1.0 / 40320.0;                  // 1/8!
  p = p * z - 1.0 / 720.0;                    // 1/6!
  p = p * z + 1.0 / 24.0;                     // 1/4!
  // 1 - z/2 first, then the small rest: the sum keeps the last bit of the leading terms.
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  return w + (((1.0 - w) - half) + z * z * p);
}

// sin (sine true) or cos of t: t less the nearest whole number of quarter turns, then the
// series for the quadrant it lies in. floor is exact on every runtime.
double Turn(double t, bool sine) {
  const double k = std::floor(t * TwoOverPi + 0.5);
  const double r = (t - k * HalfPiHead) - k * HalfPiTail;
  const auto quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  const int index = sine ? quadrant : quadrant + 1; // cos t = sin(t + quarter turn)
  switch (index & 3) {
  case 0:
    return SineNearZero(r);
  case 1:
    return CosineNearZero(r);
  case 2:
    return -SineNearZero(r);
  default:
    return -CosineNearZero(r);
  }
}

} // namespace

double CornerSine(double t) {
  return Turn(t, true);
}

double CornerCosine(double t) {
  return Turn(t, false);
}
