// The footprint table: a flat table of slots found by a hash of the draw's texture, its
// generation and the corners relative to corner 0. A footprint is made by tracing the quad
// with the rasteriser itself (TraceQuadTexels), so it holds exactly the pixels and texels the
// rasteriser would draw; drawing it hands each run to the same span kernel as an unrotated
// quad, so the picture is the same to the bit.
#include "platform/footprint.h"

#include "platform/quads.h"
#include "platform/raster.h"
#include "platform/raster_blend.h"
#include "platform/raster_simd.h"
#include "platform/test_hooks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace {

constexpr int FootprintSlots = 4096; // a power of two
constexpr int ProbeSlots = 8;        // slots a key may sit in, from its hash on
constexpr int BoxLimit = 1024;       // pixels across and down; larger quads are not kept
constexpr int64_t BoxAreaLimit = 1 << 18;
constexpr int KeyedGap = 16; // keyed texels in a row that split a run rather than ride along

// A run of pixels in one row of the box, with its texels side by side.
struct FootprintRun {
  int32_t x;      // first pixel, from the box's left edge
  int32_t count;  // pixels, >= 1
  uint32_t texel; // first texel in the footprint's texels
};

enum class SlotState : uint8_t { Empty, Ready, Declined };

struct Footprint {
  SlotState state;
  uint64_t hash;
  // The key.
  const SpriteRecord* source;
  uint32_t generation;
  uint32_t spriteEpoch;
  int32_t corner[6]; // corners 1..3 relative to corner 0: x, y
  // The box: its top-left corner relative to corner 0 and its rows.
  int32_t left;
  int32_t top;
  int32_t rows;
  int32_t pixels;                // covered pixels
  uint64_t batch;                // the last batch a draw used it in
  std::vector<uint32_t> rowRuns; // rows + 1 entries: runs of row y are [rowRuns[y], [y + 1])
  std::vector<FootprintRun> runs;
  std::vector<Colour> texels;
};

struct FootprintTableState {
  std::array<Footprint, FootprintSlots> slots;
  uint64_t batch; // the batch being queued
  int hand;       // the next slot looked at when room is needed
  FootprintStats stats;
  // Scratch, kept between makes.
  std::vector<uint32_t> box;
  std::vector<uint32_t> rowRuns;
  std::vector<FootprintRun> runs;
  std::vector<Colour> texels;
};
FootprintTableState Table{};

size_t HeldBytes(const Footprint& f) {
  return f.rowRuns.capacity() * sizeof(uint32_t) + f.runs.capacity() * sizeof(FootprintRun) +
         f.texels.capacity() * sizeof(Colour);
}

void Drop(Footprint& f) {
  if (f.state == SlotState::Ready) {
    Table.stats.bytes -= HeldBytes(f);
    --Table.stats.footprints;
  }
  f.state = SlotState::Empty;
  f.rowRuns = {};
  f.runs = {};
  f.texels = {};
}

uint64_t Mix(uint64_t h, uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDu;
}

bool SameKey(const Footprint& f, uint64_t hash, const DrawRecord& r, uint32_t epoch,
             const int32_t (&corner)[6]) {
  return f.state != SlotState::Empty && f.hash == hash && f.source == r.source &&
         f.generation == r.generation && f.spriteEpoch == epoch &&
         std::equal(corner, corner + 6, f.corner);
}

// The kernel of the draw's blend pair; false for a pair without one.
bool FastKernel(const DrawRecord& r, SpanBlend& kernel) {
  for (const FastBlendPair& pair : FastBlendPairs)
    if (pair.source == r.blendSource && pair.destination == r.blendDestination) {
      kernel = pair.kernel;
      return true;
    }
  return false;
}

// Frees footprints no queued draw uses until `needed` more bytes fit; false when they don't.
bool MakeRoom(size_t needed) {
  if (needed > FootprintByteLimit) return false;
  for (int looked = 0; looked < FootprintSlots && Table.stats.bytes + needed > FootprintByteLimit;
       ++looked) {
    Footprint& f = Table.slots[static_cast<size_t>(Table.hand)];
    Table.hand = (Table.hand + 1) % FootprintSlots;
    if (f.state == SlotState::Ready && f.batch != Table.batch) {
      Drop(f);
      ++Table.stats.replaced;
    }
  }
  return Table.stats.bytes + needed <= FootprintByteLimit;
}

// Traces the quad into the scratch box and turns the box into runs. False when the
// rasteriser would cover a pixel twice.
bool Trace(const DrawRecord& r, const int32_t (&corner)[6], Footprint& f) {
  int32_t x[4] = {0, corner[0], corner[2], corner[4]};
  int32_t y[4] = {0, corner[1], corner[3], corner[5]};
  const int32_t minX = *std::min_element(x, x + 4), maxX = *std::max_element(x, x + 4);
  const int32_t minY = *std::min_element(y, y + 4), maxY = *std::max_element(y, y + 4);
  const int width = maxX - minX, height = maxY - minY;
  if (width <= 0 || height <= 0 || width > BoxLimit || height > BoxLimit ||
      int64_t{width} * height > BoxAreaLimit)
    return false;
  QuadVertex corners[4]{};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = static_cast<float>(x[i] - minX);
    corners[i].y = static_cast<float>(y[i] - minY);
    corners[i].u = (i == 1 || i == 3) ? 1.0f : 0.0f;
    corners[i].v = (i == 2 || i == 3) ? 1.0f : 0.0f;
  }
  const SpriteRecord& s = *r.source;
  Table.box.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (!TraceQuadTexels(corners, s.width, s.height, Table.box.data(), width, height)) return false;

  Table.rowRuns.clear();
  Table.runs.clear();
  Table.texels.clear();
  int32_t pixels = 0;
  for (int row = 0; row < height; ++row) {
    Table.rowRuns.push_back(static_cast<uint32_t>(Table.runs.size()));
    const uint32_t* line = Table.box.data() + static_cast<size_t>(row) * width;
    int col = 0;
    while (col < width) {
      // A run of covered pixels whose texels are not keyed at either end, broken where
      // KeyedGap keyed texels follow one another: the kernel leaves keyed pixels alone, so
      // the ones inside a run cost nothing but their share of the run.
      const auto drawn = [&](int c) {
        return line[c] != 0 && s.pixels[line[c] - 1] != s.colourKey;
      };
      while (col < width && !drawn(col))
        ++col;
      if (col == width) break;
      const int start = col;
      int end = col + 1; // one past the last drawn pixel of the run
      for (int gap = 0; col < width && line[col] != 0 && gap < KeyedGap; ++col) {
        if (drawn(col)) {
          end = col + 1;
          gap = 0;
        } else {
          ++gap;
        }
      }
      col = end;
      Table.runs.push_back({start, end - start, static_cast<uint32_t>(Table.texels.size())});
      for (int c = start; c < end; ++c)
        Table.texels.push_back(s.pixels[line[c] - 1]);
      pixels += end - start;
    }
  }
  Table.rowRuns.push_back(static_cast<uint32_t>(Table.runs.size()));
  f.left = minX;
  f.top = minY;
  f.rows = height;
  f.pixels = pixels;
  return true;
}

} // namespace

int FindFootprint(const DrawRecord& r) {
  if (r.kind != DrawKindQuad || r.generalBlend != 0 || TestHooks.noFootprints ||
      TestHooks.scalarSpans || TestHooks.plain)
    return -1;
  SpanBlend kernel{};
  if (!FastKernel(r, kernel)) return -1;
  const SpriteRecord& s = *r.source;
  if (s.width <= 0 || s.height <= 0 ||
      s.pixels.size() < static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
    return -1;
  // Whole-pixel corners within the rasteriser's limits, relative to corner 0.
  constexpr float CornerLimit = 1 << 20;
  int32_t corner[6];
  for (int i = 0; i < 4; ++i) {
    const float cx = r.corners[2 * i], cy = r.corners[2 * i + 1];
    if (!(std::fabs(cx) <= CornerLimit && std::fabs(cy) <= CornerLimit) || cx != std::trunc(cx) ||
        cy != std::trunc(cy))
      return -1;
    if (i > 0) {
      corner[2 * i - 2] = static_cast<int32_t>(cx) - static_cast<int32_t>(r.corners[0]);
      corner[2 * i - 1] = static_cast<int32_t>(cy) - static_cast<int32_t>(r.corners[1]);
    }
  }
  // An unrotated quad is already drawn as straight spans.
  if (corner[1] == 0 && corner[2] == 0 && corner[4] == corner[0] && corner[5] == corner[3])
    return -1;
  if (!SpanKernelsUseVectors()) return -1;

  ++Table.stats.lookups;
  const uint32_t epoch = SpriteEpoch();
  uint64_t hash = Mix(0, reinterpret_cast<uintptr_t>(r.source));
  hash = Mix(hash, r.generation);
  hash = Mix(hash, epoch);
  for (const int32_t c : corner)
    hash = Mix(hash, static_cast<uint32_t>(c));
  const int home = static_cast<int>(hash >> 52) & (FootprintSlots - 1);
  int free = -1;   // an empty slot of the key's window
  int victim = -1; // a slot no queued draw uses
  for (int k = 0; k < ProbeSlots; ++k) {
    const int i = (home + k) & (FootprintSlots - 1);
    Footprint& f = Table.slots[static_cast<size_t>(i)];
    if (SameKey(f, hash, r, epoch, corner)) {
      if (f.state == SlotState::Declined) {
        ++Table.stats.declined;
        return -1;
      }
      ++Table.stats.hits;
      f.batch = Table.batch;
      return i;
    }
    if (f.state == SlotState::Empty) {
      if (free < 0) free = i;
    } else if (victim < 0 && f.batch != Table.batch) {
      victim = i;
    }
  }
  const int slot = free >= 0 ? free : victim;
  if (slot < 0) {
    ++Table.stats.declined;
    return -1;
  }
  Footprint& f = Table.slots[static_cast<size_t>(slot)];
  if (f.state != SlotState::Empty) {
    Drop(f);
    ++Table.stats.replaced;
  }
  f.hash = hash;
  f.source = r.source;
  f.generation = r.generation;
  f.spriteEpoch = epoch;
  std::copy(corner, corner + 6, f.corner);
  f.batch = Table.batch;
  ++Table.stats.made;
  const bool traced = Trace(r, corner, f);
  const size_t needed = Table.rowRuns.size() * sizeof(uint32_t) +
                        Table.runs.size() * sizeof(FootprintRun) +
                        Table.texels.size() * sizeof(Colour);
  if (!traced || !MakeRoom(needed)) {
    // Remembered as declined only when tracing says so; lack of room may pass.
    f.state = traced ? SlotState::Empty : SlotState::Declined;
    ++Table.stats.declined;
    return -1;
  }
  f.rowRuns.assign(Table.rowRuns.begin(), Table.rowRuns.end());
  f.runs.assign(Table.runs.begin(), Table.runs.end());
  f.texels.assign(Table.texels.begin(), Table.texels.end());
  f.state = SlotState::Ready;
  Table.stats.bytes += HeldBytes(f);
  ++Table.stats.footprints;
  return slot;
}

void DrawFootprint(int footprint, const DrawRecord& r, int top, int bottom) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  const Footprint& f = Table.slots[static_cast<size_t>(footprint)];
  assert(f.state == SlotState::Ready && f.source == r.source && f.generation == r.generation);
  SpanBlend kernel{};
  if (!FastKernel(r, kernel)) return; // FindFootprint gives none to such a draw
  uint32_t* const screen = ScreenBuffer();
  const int width = ScreenWidth(), height = ScreenHeight();
  if (screen == nullptr) return;
  const int64_t originX = static_cast<int64_t>(r.corners[0]) + f.left;
  const int64_t originY = static_cast<int64_t>(r.corners[1]) + f.top;
  const int64_t firstRow = std::max<int64_t>({top, 0, originY});
  const int64_t endRow = std::min<int64_t>({bottom, height, originY + f.rows});
  const Colour key = r.source->colourKey;
  for (int64_t y = firstRow; y < endRow; ++y) {
    const auto row = static_cast<size_t>(y - originY);
    uint32_t* const line = screen + y * width;
    for (uint32_t i = f.rowRuns[row]; i < f.rowRuns[row + 1]; ++i) {
      const FootprintRun& run = f.runs[i];
      const int64_t start = originX + run.x;
      const int64_t left = std::max<int64_t>(start, 0);
      const int64_t right = std::min<int64_t>(start + run.count, width);
      if (left >= right) continue;
      BlendSpanRun(kernel, {line + left, f.texels.data() + run.texel + (left - start),
                            static_cast<int>(right - left), key});
    }
  }
}

int FootprintPixels(int footprint) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  return Table.slots[static_cast<size_t>(footprint)].pixels;
}

void EndFootprintBatch() {
  ++Table.batch;
}

void ClearFootprints() {
  for (Footprint& f : Table.slots)
    Drop(f);
  Table.box = {};
  Table.rowRuns = {};
  Table.runs = {};
  Table.texels = {};
  Table.stats = FootprintStats{};
}

FootprintStats ReadFootprintStats() {
  return Table.stats;
}
