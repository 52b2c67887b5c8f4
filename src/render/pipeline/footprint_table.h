// The footprint table's state and what its files share: the table and lookups
// (footprint.cpp), the arena the footprints lie in (footprint_arena.cpp) and the tracing that
// makes them (footprint_trace.cpp). Not an interface: footprint.h is. Only the thread that
// queues draws reads or writes any of it, but for the slots and the arena, which the draw
// queue's worker reads in DrawFootprint while no footprint a queued draw refers to changes.
//
//   FootprintTableState FootprintTable     the one state record (defined in footprint.cpp)
//   DropFootprint(f)                       empties a slot, its bytes no longer counted
//   MakeFootprintBox()                     the tracing scratch, made once
//   MakeFootprintArena()                   the arena with its first step resident, made once
//   ReserveInArena(words, offset)          room at the arena's head, older footprints dropped
//   TraceFootprint(r, key, f, traced)      traces the quad and lays its footprint in the arena
#pragma once

#include "render/pipeline/footprint.h"
#include "render/raster/blend.h"
#include "render/store/sprite_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int FootprintSlots = 4096; // a power of two
constexpr int ProbeSlots = 8;        // slots a key may sit in, from its hash on
constexpr int BoxLimit = 256;        // pixels across and down; larger quads are not kept
constexpr int TexelLimit = 1 << 16;  // texels of a texture whose quads are kept
constexpr int KeyedGap = 16; // keyed texels in a row that split a run rather than ride along
constexpr uint32_t KeyedBit = 0x80000000u; // marks the number of a keyed texel in a trace
constexpr size_t ArenaWordLimit = FootprintByteLimit / sizeof(uint32_t);
constexpr size_t ArenaWordStep = FootprintArenaStep / sizeof(uint32_t);
static_assert(ArenaWordLimit <= UINT32_MAX, "a footprint keeps its place in 32 bits");

enum class SlotState : uint8_t { Empty, Ready, Declined };

// A footprint lies in the arena as: rows + 1 run indices (the runs of row y are [start[y],
// start[y + 1])), then per run three words (first pixel from the box's left edge, pixels,
// first texel), then the texels of every run side by side.
//
// Texels that leave their pixel as it is are left out at the ends of runs, as keyed ones are:
// the keyed texels, and the idle texel of the draw's blend pair (white when multiplying, black
// when adding), which gives back every pixel unchanged, as every pixel of the screen has 0 in
// its top byte. The smoke's puffs are about a fifth white at the ends of their rows.
struct Footprint {
  SlotState state;
  Colour idle; // part of the key: the idle texel of the pair the footprint was traced for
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
  int32_t columns; // every run lies within them
  int32_t pixels;  // covered pixels, keyed and idle texels at the ends of runs left out
  uint64_t serial; // tells this footprint from earlier ones of the same slot
  // In words: the arena holds at most ArenaWordLimit of them, so 32 bits keep a slot small
  // (the table's 4096 slots are resident for the whole run).
  uint32_t offset;     // where it lies in the arena
  uint32_t words;      // how much of it
  uint32_t runWords;   // where its runs start, from offset
  uint32_t texelWords; // where its texels start, from offset
};

// A footprint laid in the arena, as the arena's order list keeps it. An entry whose slot has
// since been dropped or reused (another serial) is skipped when its turn comes.
struct Placed {
  int32_t slot;
  uint32_t offset; // in words, as the footprint's
  uint64_t serial;
};

// The order list: a ring that doubles when full and never shrinks, so that warm frames,
// which only turn it, allocate nothing.
struct PlacedRing {
  std::vector<Placed> items;
  size_t first = 0;
  size_t count = 0;
  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  Placed& operator[](size_t i) { return items[(first + i) % items.size()]; }
  Placed& front() { return items[first]; }
  void pop_front() {
    first = (first + 1) % items.size();
    --count;
  }
  void push_back(const Placed& p) {
    if (count == items.size()) {
      std::vector<Placed> grown(std::max<size_t>(2 * count, FootprintSlots));
      for (size_t i = 0; i < count; ++i)
        grown[i] = (*this)[i];
      items.swap(grown);
      first = 0;
    }
    items[(first + count++) % items.size()] = p;
  }
};

// The numbers a trace writes for a texture's texels: i + 1 for texel i, with KeyedBit where
// the texel is keyed or idle, so that finding runs reads the box alone.
struct TexelNumbers {
  const SpriteRecord* source; // the texture they are for, at this generation and epoch, with
  uint32_t generation;        // this idle texel; null: none yet
  uint32_t epoch;
  Colour idle;
  uint64_t used; // the trace that last read them
  std::vector<uint32_t> numbers;
};
// Textures whose numbers are kept: a burst's traces take turns between the scorch's and the
// smoke's textures, and numbering one afresh costs as much as a third of a trace.
constexpr int NumberedTextures = 8;

// Shapes a frame has left to the texel walk, by their key's hash, so that one coming back in
// the same frame is traced then: each further draw of it would cost a walk, and two walks
// cost about as much as the trace. Entries of earlier frames count as free.
constexpr int DeferredKeys = 1024; // a power of two
constexpr int DeferredProbes = 8;
struct DeferredKey {
  uint64_t hash;
  uint64_t frame; // the frame that deferred it, plus one (0: never used)
};

struct TracedRun {
  int row;
  int start; // first pixel from the box's left edge
  int end;   // one past the last
};

// When a slot's footprint was last used. Only the queueing thread reads and writes these, and
// it writes them for the first draw of a shape in every batch: kept apart from the slots,
// which the worker reads as it draws, so that those writes take no cache line from it.
struct SlotUse {
  uint64_t batch; // the last batch a draw used it in
  uint64_t frame; // the last frame a draw used it in
};

struct FootprintTableState {
  std::array<Footprint, FootprintSlots> slots;
  std::array<SlotUse, FootprintSlots> uses; // per slot
  uint64_t batch;                           // the batch being queued
  uint64_t frame;                           // the frame being queued
  int traced;                               // footprints this frame has traced
  int prepared;                             // footprints made ahead since the last frame was shown
  int frameLookups;                         // draws of this frame that could take a footprint
  uint64_t serials;                         // serials handed out
  // Footprints are laid in the arena one after another and replaced oldest first: `head` is
  // where the next one goes, wrapping to the start when it would not fit before the end.
  // `placed` lists them in the order the head meets them, so making room looks only at the
  // footprints it drops.
  uint32_t* arena; // `words` words, made at the first footprint; null: none yet
  bool noArena;    // the arena could not be made: no footprints until the screen goes
  size_t words;
  size_t head;
  PlacedRing placed;
  // Scratch for tracing, BoxLimit^2 pixels, left unwritten: a trace writes only its own box,
  // row after row from the start, so the pages past the demo's largest shape never become
  // resident.
  std::unique_ptr<uint32_t[]> box;
  std::vector<TracedRun> runs; // scratch for tracing: the runs of the box, row by row
  std::vector<Placed> spared;  // scratch for making room: footprints the head steps past
  std::array<DeferredKey, DeferredKeys> deferredKeys;  // shapes this frame left to the walk
  std::array<TexelNumbers, NumberedTextures> numbered; // the last textures traced
  uint64_t numberings;                                 // traces that asked for numbers
  // Counted by the queueing thread at every draw: on lines of their own, away from what the
  // worker reads (a core's prefetcher fetches lines in pairs, hence 128 bytes).
  alignas(128) FootprintStats stats;
  alignas(128) char end;
};
extern FootprintTableState FootprintTable;

// What of a footprint's key a draw gives besides its texture: the corners relative to corner
// 0, and the idle texel of its blend pair.
struct ShapeKey {
  int32_t corner[6]; // corners 1..3: x, y
  Colour idle;
};

inline void DropFootprint(Footprint& f) {
  if (f.state == SlotState::Ready) {
    FootprintTable.stats.bytes -= f.words * sizeof(uint32_t);
    --FootprintTable.stats.footprints;
  }
  f.state = SlotState::Empty;
}

void MakeFootprintBox();
void MakeFootprintArena();
// Room for `words` at the head of the arena (its place in `offset`); false when there is none.
bool ReserveInArena(size_t words, size_t& offset);
// Traces the quad into the box and lays its runs and texels into the arena; false when the
// rasteriser would cover a pixel twice (`traced` false), when the quad or its texture is too
// large, or when no room can be made.
bool TraceFootprint(const DrawRecord& r, const ShapeKey& key, Footprint& f, bool& traced);
