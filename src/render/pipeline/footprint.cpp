// The footprint table: a flat table of slots found by a hash of the draw's texture, its
// generation and the corners relative to corner 0. A footprint is made by tracing the quad
// with the rasteriser itself (TraceQuadTexels), so it holds exactly the pixels and texels the
// rasteriser would draw; drawing it hands its rows to the row kernel, which blends every run
// with the pair's vector operation, as an unrotated quad's spans are, so the picture is the
// same to the bit. Here: the table, its lookups and the drawing; the arena the footprints lie
// in is footprint_arena.cpp, the tracing that makes them footprint_trace.cpp.
#include "render/pipeline/footprint_table.h"

#include "os/os.h"
#include "render/raster/raster.h"
#include "render/raster/simd.h"
#include "render/store/back_buffer.h"

#include <cassert>
#include <cmath>

FootprintTableState FootprintTable{};

namespace {

uint64_t Mix(uint64_t h, uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDu;
}

// The row of the draw's blend pair in the fast pairs' table; null for a pair without one.
const FastBlendPair* FastPair(const DrawRecord& r) {
  for (const FastBlendPair& pair : FastBlendPairs)
    if (pair.source == r.blendSource && pair.destination == r.blendDestination) return &pair;
  return nullptr;
}

bool SameKey(const Footprint& f, uint64_t hash, const DrawRecord& r, uint32_t epoch,
             const ShapeKey& key) {
  return f.state != SlotState::Empty && f.hash == hash && f.source == r.source &&
         f.generation == r.generation && f.spriteEpoch == epoch &&
         std::equal(key.corner, key.corner + 6, f.corner) && f.idle == key.idle;
}

// A quad of a fast pair with a whole texture and whole-pixel corners within the rasteriser's
// limits may take a footprint: its corners relative to corner 0 and its pair's idle texel go
// to `key`.
bool MayTakeFootprint(const DrawRecord& r, ShapeKey& key) {
  if (r.kind != DrawKindQuad) return false;
  const FastBlendPair* const pair = FastPair(r);
  if (pair == nullptr) return false;
  key.idle = pair->idle;
  const SpriteRecord& s = *r.source;
  if (s.width <= 0 || s.height <= 0 ||
      s.pixels.size() < static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
    return false;
  for (int i = 0; i < 4; ++i) {
    const float cx = r.corners[i].x, cy = r.corners[i].y;
    if (!(std::fabs(cx) <= CornerLimit && std::fabs(cy) <= CornerLimit) || cx != std::trunc(cx) ||
        cy != std::trunc(cy))
      return false;
    if (i > 0) {
      key.corner[2 * i - 2] = static_cast<int32_t>(cx) - static_cast<int32_t>(r.corners[0].x);
      key.corner[2 * i - 1] = static_cast<int32_t>(cy) - static_cast<int32_t>(r.corners[0].y);
    }
  }
  return SpanKernelsUseVectors();
}

uint64_t KeyHash(const DrawRecord& r, uint32_t epoch, const ShapeKey& key) {
  uint64_t hash = Mix(0, reinterpret_cast<uintptr_t>(r.source));
  hash = Mix(hash, r.generation);
  hash = Mix(hash, epoch);
  for (const int32_t c : key.corner)
    hash = Mix(hash, static_cast<uint32_t>(c));
  hash = Mix(hash, key.idle);
  return hash;
}

// Looks for the key in its window of slots: the slot that holds it, else -1 with `slot` the
// one a new footprint may take (an empty one first, else one no queued draw uses; -1: none).
int Probe(uint64_t hash, const DrawRecord& r, uint32_t epoch, const ShapeKey& key, int& slot) {
  const int home = static_cast<int>(hash >> 52) & (FootprintSlots - 1);
  int free = -1;   // an empty slot of the key's window
  int victim = -1; // a slot no queued draw uses
  for (int k = 0; k < ProbeSlots; ++k) {
    const int i = (home + k) & (FootprintSlots - 1);
    const Footprint& f = FootprintTable.slots[static_cast<size_t>(i)];
    if (SameKey(f, hash, r, epoch, key)) return i;
    if (f.state == SlotState::Empty) {
      if (free < 0) free = i;
    } else if (victim < 0 &&
               FootprintTable.uses[static_cast<size_t>(i)].batch != FootprintTable.batch) {
      victim = i;
    }
  }
  slot = free >= 0 ? free : victim;
  return -1;
}

// True when this frame has left the shape to the walk before; otherwise it is noted (as long
// as its window has room) and false.
bool DeferredBefore(uint64_t hash) {
  const uint64_t now = FootprintTable.frame + 1;
  for (int k = 0; k < DeferredProbes; ++k) {
    DeferredKey& d =
        FootprintTable.deferredKeys[(hash + static_cast<uint64_t>(k)) & (DeferredKeys - 1)];
    if (d.frame != now) {
      d = {hash, now};
      return false;
    }
    if (d.hash == hash) return true;
  }
  return false;
}

// Makes the draw's footprint in the slot; false when it cannot be had.
bool MakeInSlot(int slot, uint64_t hash, const DrawRecord& r, uint32_t epoch, const ShapeKey& key) {
  Footprint& f = FootprintTable.slots[static_cast<size_t>(slot)];
  if (f.state != SlotState::Empty) {
    DropFootprint(f);
    ++FootprintTable.stats.replaced;
  }
  f.hash = hash;
  f.source = r.source;
  f.generation = r.generation;
  f.spriteEpoch = epoch;
  std::copy(key.corner, key.corner + 6, f.corner);
  f.idle = key.idle;
  SlotUse& use = FootprintTable.uses[static_cast<size_t>(slot)];
  use.batch = FootprintTable.batch;
  bool traced = true;
  if (!TraceFootprint(r, key, f, traced)) {
    // Remembered as declined only when tracing says so; lack of room may pass.
    f.state = traced ? SlotState::Empty : SlotState::Declined;
    return false;
  }
  ++FootprintTable.stats.made;
  f.state = SlotState::Ready;
  use.frame = FootprintTable.frame;
  f.serial = ++FootprintTable.serials;
  FootprintTable.placed.push_back({slot, f.offset, f.serial});
  FootprintTable.stats.bytes += f.words * sizeof(uint32_t);
  ++FootprintTable.stats.footprints;
  return true;
}

} // namespace

int FindFootprint(const DrawRecord& r) {
  ShapeKey key;
  if (!MayTakeFootprint(r, key)) return -1;
  ++FootprintTable.stats.lookups;
  const uint32_t epoch = SpriteEpoch();
  const uint64_t hash = KeyHash(r, epoch, key);
  int slot = -1;
  const int found = Probe(hash, r, epoch, key, slot);
  if (found >= 0) {
    Footprint& f = FootprintTable.slots[static_cast<size_t>(found)];
    if (f.state == SlotState::Declined) {
      ++FootprintTable.stats.declined;
      return -1;
    }
    ++FootprintTable.stats.hits;
    FootprintTable.uses[static_cast<size_t>(found)] = {FootprintTable.batch, FootprintTable.frame};
    return found;
  }
  // A burst of new shapes would stall the frame on tracing: past the frame's budget the
  // texel walk draws the same pixels, and a later frame traces the footprint, unless the
  // shape comes back in this frame.
  ++FootprintTable.frameLookups;
  if (FootprintTable.traced >=
          FootprintTracesPerFrame + FootprintTable.frameLookups / FootprintDrawsPerTrace &&
      !DeferredBefore(hash)) {
    ++FootprintTable.stats.deferred;
    return -1;
  }
  ++FootprintTable.traced;
  if (slot < 0 || !MakeInSlot(slot, hash, r, epoch, key)) {
    ++FootprintTable.stats.declined;
    return -1;
  }
  return slot;
}

void PrepareFootprint(const DrawRecord& r) {
  ShapeKey key;
  if (FootprintTable.prepared >= FootprintPreparesPerFrame || !MayTakeFootprint(r, key)) return;
  const uint32_t epoch = SpriteEpoch();
  const uint64_t hash = KeyHash(r, epoch, key);
  int slot = -1;
  if (Probe(hash, r, epoch, key, slot) >= 0 || slot < 0) return;
  ++FootprintTable.prepared;
  MakeInSlot(slot, hash, r, epoch, key);
}

void DrawFootprint(int footprint, const DrawRecord& r, int top, int bottom) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  const Footprint& f = FootprintTable.slots[static_cast<size_t>(footprint)];
  assert(f.state == SlotState::Ready && f.source == r.source && f.generation == r.generation);
  const FastBlendPair* const pair = FastPair(r);
  if (pair == nullptr) return; // FindFootprint gives none to such a draw
  const SpanBlend kernel = pair->kernel;
  uint32_t* const screen = BackBufferPixels();
  const int width = BackBufferWidth(), height = BackBufferHeight();
  if (screen == nullptr) return;
  const int64_t originX = static_cast<int64_t>(r.corners[0].x) + f.left;
  const int64_t originY = static_cast<int64_t>(r.corners[0].y) + f.top;
  const int64_t firstRow = std::max<int64_t>({top, 0, originY});
  const int64_t endRow = std::min<int64_t>({bottom, height, originY + f.rows});
  const Colour key = r.source->colourKey;
  const uint32_t* const start = FootprintTable.arena + f.offset;
  const uint32_t* const texels = start + f.texelWords;
  if (firstRow >= endRow) return;
  const RowRuns runs{screen + firstRow * width,
                     width,
                     originX,
                     width,
                     f.columns,
                     start + (firstRow - originY),
                     start + f.runWords,
                     texels,
                     static_cast<int>(endRow - firstRow),
                     key};
  BlendRowRuns(kernel, runs);
}

void PrefetchFootprintRecord(int footprint) {
  const Footprint* const f = &FootprintTable.slots[static_cast<size_t>(footprint)];
  __builtin_prefetch(f);
  __builtin_prefetch(reinterpret_cast<const char*>(f) + sizeof(Footprint) - 1);
}

void PrefetchFootprintRows(int footprint, const DrawRecord& r, int top) {
  const Footprint& f = FootprintTable.slots[static_cast<size_t>(footprint)];
  const int64_t row = std::max<int64_t>(
      0, top - (static_cast<int64_t>(r.corners[0].y) + static_cast<int64_t>(f.top)));
  if (row < f.rows) __builtin_prefetch(FootprintTable.arena + f.offset + row);
}

int FootprintPixels(int footprint) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  return FootprintTable.slots[static_cast<size_t>(footprint)].pixels;
}

void EndFootprintBatch() {
  ++FootprintTable.batch;
}

void StartFootprintFrame() {
  ++FootprintTable.frame;
  FootprintTable.traced = 0;
  FootprintTable.prepared = 0;
  FootprintTable.frameLookups = 0;
}

void ClearFootprints() {
  for (Footprint& f : FootprintTable.slots)
    DropFootprint(f);
  GiveBackGrowingMemory(FootprintTable.arena);
  FootprintTable.arena = nullptr;
  FootprintTable.noArena = false;
  FootprintTable.words = 0;
  FootprintTable.head = 0;
  FootprintTable.placed = {};
  FootprintTable.traced = 0;
  FootprintTable.box.reset();
  FootprintTable.runs = {};
  FootprintTable.numbered = {};
  FootprintTable.numberings = 0;
  FootprintTable.deferredKeys = {};
  FootprintTable.spared = {};
  FootprintTable.stats = FootprintStats{};
}

FootprintStats ReadFootprintStats() {
  return FootprintTable.stats;
}
