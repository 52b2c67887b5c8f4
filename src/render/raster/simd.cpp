// The vector span kernels. This file is compiled once per target instruction set (the
// inclusion of foreach_target.h below repeats it), each copy in a namespace of its own; the
// dispatch at the end calls the best copy the processor runs.
//
// Per channel both pairs round a product of two 8-bit values divided by 255: x = s * d (or
// s * s) is at most 65025, and (x + 127) / 255 equals ((x + 128) * 257) >> 16 for every such
// x, which is the high half of one 16-bit multiplication. The channels are taken apart as the
// even and odd bytes of 16-bit lanes, so no lane ever holds more than 16 bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/raster/simd.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "render/raster/simd.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#if HWY_ARCH_WASM
#include <wasm_simd128.h>
#endif

#ifndef EXPLOSIONS_RASTER_SIMD_DIV255
#define EXPLOSIONS_RASTER_SIMD_DIV255
// WebAssembly has no high half of a 16-bit product: there, x / 255 rounded is worked out by
// shifts and adds instead, t = x + 128 and (t + (t >> 8)) >> 8, which never leaves 16 bits
// (at most 65407 for x <= 65025). Checked here against the rounding of BlendChannel for every
// product of two channels.
constexpr uint32_t Div255ByShifts(uint32_t x) {
  const uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
constexpr bool Div255ByShiftsHolds(uint32_t first, uint32_t last) {
  for (uint32_t x = first; x <= last; ++x)
    if (Div255ByShifts(x) != (x + 127) / 255 || x + 128 + ((x + 128) >> 8) > 0xFFFF) return false;
  return true;
}
// In quarters, each within what a compiler evaluates in one constant expression.
static_assert(Div255ByShiftsHolds(0, 16383));
static_assert(Div255ByShiftsHolds(16384, 32767));
static_assert(Div255ByShiftsHolds(32768, 49151));
static_assert(Div255ByShiftsHolds(49152, 255 * 255));
#endif

HWY_BEFORE_NAMESPACE();
// A named namespace, as the dispatch tables need one; nothing in it is used from outside.
namespace raster_simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::CappedTag<uint32_t, SpanWalkMaxLanes>;
using V32 = hn::Vec<D32>;
using DI32 = hn::RebindToSigned<D32>; // the walks' indices and remainders
using VI32 = hn::Vec<DI32>;

// Rounded x / 255 per 16-bit lane, for x <= 65025.
template <class D16> HWY_INLINE hn::Vec<D16> Div255(D16 d16, hn::Vec<D16> x) {
  return hn::MulHigh(hn::Add(x, hn::Set(d16, 128)), hn::Set(d16, 257));
}

// Both blends leave 0 in the top byte, as the per-pixel operations do.
#if HWY_TARGET == HWY_WASM
// WebAssembly multiplies bytes into 16-bit lanes in one instruction (the low and the high
// eight bytes), and narrows 16-bit lanes back to bytes in one more, so the channels need not
// be taken apart; x / 255 by shifts (Div255ByShifts).
HWY_INLINE v128_t Div255Wasm(v128_t x) {
  const v128_t t = wasm_i16x8_add(x, wasm_i16x8_splat(128));
  return wasm_u16x8_shr(wasm_i16x8_add(t, wasm_u16x8_shr(t, 8)), 8);
}
// The rounded products of the bytes of a and b, byte by byte.
HWY_INLINE v128_t MultiplyBytesWasm(v128_t a, v128_t b) {
  return wasm_u8x16_narrow_i16x8(Div255Wasm(wasm_u16x8_extmul_low_u8x16(a, b)),
                                 Div255Wasm(wasm_u16x8_extmul_high_u8x16(a, b)));
}
struct Multiply {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    return hn::And(V32{MultiplyBytesWasm(s.raw, t.raw)}, hn::Set(d, 0xFFFFFFu));
  }
};
struct AddSquare {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    const v128_t sum = wasm_u8x16_add_sat(t.raw, MultiplyBytesWasm(s.raw, s.raw));
    return hn::And(V32{sum}, hn::Set(d, 0xFFFFFFu));
  }
};
#elif HWY_TARGET == HWY_SCALAR
// One lane, which cannot be split into bytes: the per-pixel operations themselves.
// (spans.h keeps to its own per-pixel loop on processors with nothing better.)
struct Multiply {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    return hn::Set(d, MultiplyPixel(hn::GetLane(s), hn::GetLane(t)));
  }
};
struct AddSquare {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    return hn::Set(d, AddSquarePixel(hn::GetLane(s), hn::GetLane(t)));
  }
};
#else
struct Multiply {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    const hn::Repartition<uint16_t, D32> d16;
    const auto low = hn::Set(d16, 0x00FF);
    const auto s16 = hn::BitCast(d16, s);
    const auto t16 = hn::BitCast(d16, t);
    const auto even = Div255(d16, hn::Mul(hn::And(s16, low), hn::And(t16, low)));
    const auto odd = Div255(d16, hn::Mul(hn::ShiftRight<8>(s16), hn::ShiftRight<8>(t16)));
    const auto out = hn::Or(even, hn::ShiftLeft<8>(odd));
    return hn::And(hn::BitCast(d, out), hn::Set(d, 0xFFFFFFu));
  }
};

struct AddSquare {
  HWY_INLINE V32 operator()(D32 d, V32 s, V32 t) const {
    const hn::Repartition<uint16_t, D32> d16;
    const hn::Repartition<uint8_t, D32> d8;
    const auto s16 = hn::BitCast(d16, s);
    const auto sEven = hn::And(s16, hn::Set(d16, 0x00FF));
    const auto sOdd = hn::ShiftRight<8>(s16);
    const auto even = Div255(d16, hn::Mul(sEven, sEven));
    const auto odd = Div255(d16, hn::Mul(sOdd, sOdd));
    const auto square = hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd)));
    const auto sum = hn::SaturatedAdd(hn::BitCast(d8, t), square);
    return hn::And(hn::BitCast(d, sum), hn::Set(d, 0xFFFFFFu));
  }
};
#endif

// The texel itself, whatever the pixel held.
struct Copy {
  HWY_INLINE V32 operator()(D32 /*d*/, V32 s, V32 /*t*/) const { return s; }
};

// The first `left` (< lanes) values at p, and nothing past them: the processor's masked
// loads and stores where they never touch masked-off memory, else through a buffer.
#undef EXPLOSIONS_MASKED_TAIL
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
#define EXPLOSIONS_MASKED_TAIL 1
HWY_INLINE V32 LoadFirst(D32 d, const uint32_t* p, size_t left) {
  assert(left < hn::Lanes(d));
  return hn::MaskedLoad(hn::FirstN(d, left), d, p);
}
HWY_INLINE void StoreFirst(V32 v, D32 d, uint32_t* p, size_t left) {
  assert(left < hn::Lanes(d));
  hn::BlendedStore(v, hn::FirstN(d, left), d, p);
}
#else
#define EXPLOSIONS_MASKED_TAIL 0
HWY_INLINE V32 LoadFirst(D32 d, const uint32_t* p, size_t left) {
  assert(left < hn::Lanes(d));
  HWY_ALIGN uint32_t buffer[SpanWalkMaxLanes] = {};
  for (size_t k = 0; k < left; ++k)
    buffer[k] = p[k];
  return hn::Load(d, buffer);
}
HWY_INLINE void StoreFirst(V32 v, D32 d, uint32_t* p, size_t left) {
  assert(left < hn::Lanes(d));
  HWY_ALIGN uint32_t buffer[SpanWalkMaxLanes];
  hn::Store(v, d, buffer);
  for (size_t k = 0; k < left; ++k)
    p[k] = buffer[k];
}
#endif

// One vector of pixels: keyed texels keep their pixel.
template <class Blend>
HWY_INLINE V32 BlendKeyed(D32 d, V32 texel, V32 pixel, V32 key, const Blend& blend) {
  return hn::IfThenElse(hn::Eq(texel, key), pixel, blend(d, texel, pixel));
}

template <class Blend> HWY_INLINE void RunSpan(const SpanRun& span) {
  const D32 d;
  const Blend blend;
  const size_t n = hn::Lanes(d);
  assert(span.count >= 1 && n <= SpanWalkMaxLanes);
  const auto key = hn::Set(d, span.key);
  const size_t count = static_cast<size_t>(span.count);
  uint32_t* const row = span.row;
  size_t i = 0;
#if !EXPLOSIONS_MASKED_TAIL
  // A span of more than one vector that ends inside one: its last whole vector of pixels,
  // blended from what they hold before the loop and stored after it, gives the pixels the
  // loop also writes the same values, and the rest theirs, with no copy through a buffer.
  if (count > n && count % n != 0) {
    const size_t last = count - n;
    const auto tail =
        BlendKeyed(d, hn::LoadU(d, span.texels + last), hn::LoadU(d, row + last), key, blend);
    for (; i + n <= count; i += n) {
      const auto texel = hn::LoadU(d, span.texels + i);
      hn::StoreU(BlendKeyed(d, texel, hn::LoadU(d, row + i), key, blend), d, row + i);
    }
    hn::StoreU(tail, d, row + last);
    return;
  }
#endif
  for (; i + n <= count; i += n) {
    const auto texel = hn::LoadU(d, span.texels + i);
    hn::StoreU(BlendKeyed(d, texel, hn::LoadU(d, row + i), key, blend), d, row + i);
  }
  if (i == count) return;
  const size_t left = count - i;
  const auto texel = LoadFirst(d, span.texels + i, left);
  StoreFirst(BlendKeyed(d, texel, LoadFirst(d, row + i, left), key, blend), d, row + i, left);
}

// Asks the processor to fetch the line `values` 32-bit values on from p, which may lie past
// the end of p's memory: the address is worked out as a number, and a fetch never faults.
HWY_INLINE void FetchAhead(const void* p, ptrdiff_t values) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) +
                                                   static_cast<uintptr_t>(values * 4)));
}

// Every run of the rows, in order; with `Cut`, each run cut to the rows' pixels first. Where
// the processor has masked loads and stores, each vector of a run is one masked step (the
// last one's lanes past the run are left alone, and a keyed texel's lane is not stored), so
// every vector takes the same path whatever the run's length; elsewhere each run is a
// side-by-side span.
template <class Blend, bool Cut> HWY_INLINE void RunRowsOf(const RowRuns& r) {
  uint32_t* line = r.line;
#if EXPLOSIONS_MASKED_TAIL
  const D32 d;
  const Blend blend;
  const size_t n = hn::Lanes(d);
  const auto key = hn::Set(d, r.key);
#endif
  for (int k = 0; k < r.rows; ++k, line += r.stride)
    for (uint32_t i = r.rowStart[k]; i < r.rowStart[k + 1]; ++i) {
      const uint32_t* const run = r.runs + 3 * size_t{i};
      int64_t first = r.origin + run[0];
      int64_t end = first + run[1];
      const Colour* texels = r.texels + run[2];
      if (Cut) {
        const int64_t left = std::max<int64_t>(first, 0);
        end = std::min(end, r.width);
        if (left >= end) continue;
        texels += left - first;
        first = left;
      }
      uint32_t* const row = line + first;
      const size_t count = static_cast<size_t>(end - first);
      assert(count >= 1);
#if EXPLOSIONS_MASKED_TAIL
      // The pixels two rows down, where the run two rows on mostly lies, and the texels about
      // two runs on: the processor's own fetching ahead does not follow a screen row's stride.
      FetchAhead(row, 2 * r.stride);
      FetchAhead(row, 2 * r.stride + 16);
      FetchAhead(texels, 64);
      for (size_t j = 0; j < count; j += n) {
        const auto inside = hn::FirstN(d, count - j);
        const auto texel = hn::MaskedLoad(inside, d, texels + j);
        const auto pixel = hn::MaskedLoad(inside, d, row + j);
        hn::BlendedStore(blend(d, texel, pixel), hn::AndNot(hn::Eq(texel, key), inside), d,
                         row + j);
      }
#else
      RunSpan<Blend>(SpanRun{row, texels, static_cast<int>(count), r.key});
#endif
    }
}

// The rows' runs, cut at their sides only where some run may pass them.
template <class Blend> HWY_INLINE void RunRows(const RowRuns& r) {
  if (r.origin >= 0 && r.origin <= r.width - r.columns)
    RunRowsOf<Blend, false>(r);
  else
    RunRowsOf<Blend, true>(r);
}

// n steps of a walk at once, as a whole number of texels and a remainder below the area,
// found by doubling one step rather than by dividing.
struct Jump {
  int32_t index;
  int32_t rest;
};
HWY_INLINE Jump Steps(int32_t stepIndex, int32_t stepRest, int32_t area, size_t n) {
  assert(area > 0 && stepRest >= 0 && stepRest < area);
  Jump total{0, 0}, power{stepIndex, stepRest};
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) {
      total.index += power.index;
      total.rest += power.rest;
      if (total.rest >= area) {
        total.rest -= area;
        ++total.index;
      }
    }
    power.index *= 2;
    power.rest *= 2;
    if (power.rest >= area) {
      power.rest -= area;
      ++power.index;
    }
  }
  assert(total.rest >= 0 && total.rest < area);
  return total;
}

// Works out the lanes' starts and the common jump for the span's steps. Lane k starts k
// steps on: its remainder k * urs is below 16 areas (at most 2^30), and taking 16, 8, 4, 2
// and 1 areas off where they fit leaves the remainder and adds the areas taken to the index.
void PrepareLanes(const SpanWalk& span, SpanLanes& lanes) {
  const hn::RebindToSigned<D32> di;
  const size_t n = hn::Lanes(di);
  assert(n <= SpanWalkMaxLanes); // the lanes' arrays hold no more
  const auto lanesBefore = hn::Iota(di, 0);
  auto u = hn::Mul(lanesBefore, hn::Set(di, span.us));
  auto uRest = hn::Mul(lanesBefore, hn::Set(di, span.urs));
  auto v = hn::Mul(lanesBefore, hn::Set(di, span.vs));
  auto vRest = hn::Mul(lanesBefore, hn::Set(di, span.vrs));
  for (int32_t areas = 16; areas >= 1; areas /= 2) {
    const auto whole = hn::Set(di, areas);
    const auto taken = hn::Set(di, areas * span.area);
    const auto below = hn::Set(di, areas * span.area - 1);
    const auto uFits = hn::Gt(uRest, below);
    uRest = hn::IfThenElse(uFits, hn::Sub(uRest, taken), uRest);
    u = hn::Add(u, hn::IfThenElseZero(uFits, whole));
    const auto vFits = hn::Gt(vRest, below);
    vRest = hn::IfThenElse(vFits, hn::Sub(vRest, taken), vRest);
    v = hn::Add(v, hn::IfThenElseZero(vFits, whole));
  }
  hn::StoreU(u, di, lanes.uIndex);
  hn::StoreU(uRest, di, lanes.uRest);
  hn::StoreU(v, di, lanes.vIndex);
  hn::StoreU(vRest, di, lanes.vRest);
  const Jump uJump = Steps(span.us, span.urs, span.area, n);
  const Jump vJump = Steps(span.vs, span.vrs, span.area, n);
  lanes.uJump = uJump.index;
  lanes.uJumpRest = uJump.rest;
  lanes.vJump = vJump.index;
  lanes.vJumpRest = vJump.rest;
  lanes.lanes = static_cast<int32_t>(n);
  lanes.us = span.us;
  lanes.urs = span.urs;
  lanes.vs = span.vs;
  lanes.vrs = span.vrs;
  lanes.area = span.area;
}

// index + step and rest + stepRest in every lane, a remainder that reaches the area carried
// into the index (the remainders add to below two areas).
HWY_INLINE void AddCarried(VI32& index, VI32& rest, VI32 step, VI32 stepRest, VI32 area,
                           VI32 lastRest) {
  const DI32 di;
  rest = hn::Add(rest, stepRest);
  const auto carry = hn::Gt(rest, lastRest);
  rest = hn::IfThenElse(carry, hn::Sub(rest, area), rest);
  index = hn::Sub(hn::Add(index, step), hn::VecFromMask(di, carry)); // all ones: -1
}

#ifndef NDEBUG
// Every lane's texel lies inside the texture, and inside the span every index is at least 0.
HWY_INLINE void AssertLanesInside(const SpanWalk& span, size_t i, VI32 u, VI32 v, VI32 offset) {
  const DI32 di;
  const size_t n = hn::Lanes(di);
  HWY_ALIGN int32_t laneU[SpanWalkMaxLanes], laneV[SpanWalkMaxLanes], laneOffset[SpanWalkMaxLanes];
  hn::Store(u, di, laneU);
  hn::Store(v, di, laneV);
  hn::Store(offset, di, laneOffset);
  for (size_t k = 0; k < n; ++k) {
    assert(laneOffset[k] >= 0 && laneOffset[k] <= span.lastU + span.width * span.lastV);
    assert(i + k >= static_cast<size_t>(span.count) ||
           (laneU[k] >= 0 && laneU[k] <= span.lastU + 1 && laneV[k] >= 0 &&
            laneV[k] <= span.lastV + 1));
  }
}
#endif

// Lane k holds the walk of pixel i + k; every round all lanes step n pixels at once, by
// the whole and remainder of n steps (the remainder below the area, as for one step).
template <class Blend> void WalkSpan(const SpanWalk& span, SpanLanes& lanes) {
  const D32 d;
  const DI32 di;
  const Blend blend;
  const size_t n = hn::Lanes(d);
  assert(span.count >= 1 && n <= SpanWalkMaxLanes);
  assert(span.area >= 1 && span.ur >= 0 && span.ur < span.area && span.urs >= 0 &&
         span.urs < span.area && span.vr >= 0 && span.vr < span.area && span.vrs >= 0 &&
         span.vrs < span.area);
  if (lanes.lanes != static_cast<int32_t>(n) || lanes.us != span.us || lanes.urs != span.urs ||
      lanes.vs != span.vs || lanes.vrs != span.vrs || lanes.area != span.area)
    PrepareLanes(span, lanes);

  // The span's start plus each lane's k steps.
  const auto area = hn::Set(di, span.area);
  const auto lastRest = hn::Set(di, span.area - 1);
  auto u = hn::Set(di, span.ui), uRest = hn::Set(di, span.ur);
  auto v = hn::Set(di, span.vi), vRest = hn::Set(di, span.vr);
  AddCarried(u, uRest, hn::LoadU(di, lanes.uIndex), hn::LoadU(di, lanes.uRest), area, lastRest);
  AddCarried(v, vRest, hn::LoadU(di, lanes.vIndex), hn::LoadU(di, lanes.vRest), area, lastRest);
  const auto uStep = hn::Set(di, lanes.uJump), uStepRest = hn::Set(di, lanes.uJumpRest);
  const auto vStep = hn::Set(di, lanes.vJump), vStepRest = hn::Set(di, lanes.vJumpRest);
  const auto zero = hn::Zero(di);
  const auto lastU = hn::Set(di, span.lastU);
  const auto lastV = hn::Set(di, span.lastV);
  const auto width = hn::Set(di, span.width);
  const auto key = hn::Set(d, span.key);

  const size_t count = static_cast<size_t>(span.count);
  uint32_t* const row = span.row;
  for (size_t i = 0; i < count; i += n) {
    // Lanes past the end of the span may hold indices below 0; clamped, they stay inside
    // the texture. Inside the span every index is already at least 0.
    const auto column = hn::Min(hn::Max(u, zero), lastU);
    const auto offset = hn::Add(hn::Mul(hn::Min(hn::Max(v, zero), lastV), width), column);
#ifndef NDEBUG
    AssertLanesInside(span, i, u, v, offset);
#endif
    const auto texel = hn::GatherIndex(d, span.texels, offset);
    if (i + n > count) {
      const size_t left = count - i;
      StoreFirst(BlendKeyed(d, texel, LoadFirst(d, row + i, left), key, blend), d, row + i, left);
      return;
    }
    hn::StoreU(BlendKeyed(d, texel, hn::LoadU(d, row + i), key, blend), d, row + i);
    AddCarried(u, uRest, uStep, uStepRest, area, lastRest);
    AddCarried(v, vRest, vStep, vStepRest, area, lastRest);
  }
}

// The kernels, one functor each: the fast pairs' in the rows' order of FastBlendPairs, then
// the copy (CopyKernel). With(kernel, call) calls `call` with the functor of that number,
// inlined into the caller, so each kernel is its own loop.
template <class... Blends> struct KernelList {
  static_assert(sizeof...(Blends) == SpanKernelCount, "one functor per pair, then Copy");
  template <class Call> static HWY_INLINE void With(SpanBlend kernel, const Call& call) {
    size_t number = 0;
    (void)((static_cast<size_t>(kernel) == number++ ? (call(Blends{}), true) : false) || ...);
  }
};
using Kernels = KernelList<Multiply, AddSquare, Copy>;

void KernelRuns(SpanBlend kernel, const SpanRun* spans, int count) {
  Kernels::With(kernel, [&](auto blend) HWY_ATTR {
    for (int i = 0; i < count; ++i)
      RunSpan<decltype(blend)>(spans[i]);
  });
}
void KernelRows(SpanBlend kernel, const RowRuns& runs) {
  Kernels::With(kernel, [&](auto blend) HWY_ATTR { RunRows<decltype(blend)>(runs); });
}
void KernelWalk(SpanBlend kernel, const SpanWalk& span, SpanLanes& lanes) {
  Kernels::With(kernel, [&](auto blend) HWY_ATTR { WalkSpan<decltype(blend)>(span, lanes); });
}
bool Vectors() {
  return HWY_TARGET != HWY_SCALAR;
}
const char* TargetName() {
  return hwy::TargetName(HWY_TARGET);
}

} // namespace HWY_NAMESPACE
} // namespace raster_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace raster_simd {
HWY_EXPORT(KernelRuns);
HWY_EXPORT(KernelRows);
HWY_EXPORT(KernelWalk);
HWY_EXPORT(Vectors);
HWY_EXPORT(TargetName);
} // namespace raster_simd

namespace {

// A kernel number past the list is a fault of the program, never something to draw with
// another kernel.
void CheckKernel(SpanBlend kernel) {
  if (static_cast<size_t>(kernel) < SpanKernelCount) return;
  assert(false && "a span kernel the dispatch does not know");
  std::fprintf(stderr, "explosions: unknown span kernel %d\n", static_cast<int>(kernel));
  std::abort();
}

} // namespace

// Each dispatch names its kernel from within raster_simd: where the compiler has one target
// only (WebAssembly), the dispatch is a direct call into raster_simd::HWY_NAMESPACE, which the
// macro cannot name from outside.
void BlendSpanRun(SpanBlend kernel, const SpanRun& span) {
  BlendSpanRuns(kernel, &span, 1);
}

void BlendSpanRuns(SpanBlend kernel, const SpanRun* spans, int count) {
  using namespace raster_simd;
  CheckKernel(kernel);
  HWY_DYNAMIC_DISPATCH(KernelRuns)(kernel, spans, count);
}

void BlendRowRuns(SpanBlend kernel, const RowRuns& runs) {
  using namespace raster_simd;
  CheckKernel(kernel);
  HWY_DYNAMIC_DISPATCH(KernelRows)(kernel, runs);
}

void BlendSpanWalk(SpanBlend kernel, const SpanWalk& span, SpanLanes& lanes) {
  using namespace raster_simd;
  CheckKernel(kernel);
  HWY_DYNAMIC_DISPATCH(KernelWalk)(kernel, span, lanes);
}

bool SpanKernelsUseVectors() {
  using namespace raster_simd;
  return HWY_DYNAMIC_DISPATCH(Vectors)();
}

const char* SpanKernelTarget() {
  using namespace raster_simd;
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}
#endif
