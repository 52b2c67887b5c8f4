// The footprint table: a flat table of slots found by a hash of the draw's texture, its
// generation and the corners relative to corner 0. A footprint is made by tracing the quad
// with the rasteriser itself (TraceQuadTexels), so it holds exactly the pixels and texels the
// rasteriser would draw; drawing it hands its rows to the row kernel, which blends every run
// with the pair's vector operation, as an unrotated quad's spans are, so the picture is the
// same to the bit.
#include "render/pipeline/footprint.h"

#include "os/os.h"
#include "render/raster/blend.h"
#include "render/raster/raster.h"
#include "render/raster/simd.h"
#include "render/store/back_buffer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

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
FootprintTableState Table{};
void (*MoveGuard)() = nullptr; // called before footprints move

void Drop(Footprint& f) {
  if (f.state == SlotState::Ready) {
    Table.stats.bytes -= f.words * sizeof(uint32_t);
    --Table.stats.footprints;
  }
  f.state = SlotState::Empty;
}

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

// What of a footprint's key a draw gives besides its texture: the corners relative to corner
// 0, and the idle texel of its blend pair.
struct ShapeKey {
  int32_t corner[6]; // corners 1..3: x, y
  Colour idle;
};

bool SameKey(const Footprint& f, uint64_t hash, const DrawRecord& r, uint32_t epoch,
             const ShapeKey& key) {
  return f.state != SlotState::Empty && f.hash == hash && f.source == r.source &&
         f.generation == r.generation && f.spriteEpoch == epoch &&
         std::equal(key.corner, key.corner + 6, f.corner) && f.idle == key.idle;
}

// The front of the order list with the entries of dropped footprints taken off; false when
// the list is empty.
bool LiveFront() {
  while (!Table.placed.empty()) {
    const Placed& p = Table.placed.front();
    const Footprint& f = Table.slots[static_cast<size_t>(p.slot)];
    if (f.state == SlotState::Ready && f.serial == p.serial) return true;
    Table.placed.pop_front();
  }
  return false;
}

// The head goes back to the start of the arena: the footprints from the old head to the end
// are now the ones it meets last.
void WrapHead() {
  const size_t oldHead = Table.head;
  Table.head = 0;
  while (LiveFront() && Table.placed.front().offset >= oldHead) {
    Table.placed.push_back(Table.placed.front());
    Table.placed.pop_front();
  }
}

// Makes the arena one step larger, up to its limit; false when it cannot grow. The arena's
// whole limit is had at once, untouched (in large pages where the system has them), so
// growing only lets the footprints lie on more of its pages, and makes those resident. The
// footprints between the head and the old end move up by the step, so that the new room lies
// right at the head and the order the head meets them in stays. Only the queueing thread
// calls this, and no draw is made while footprints move.
bool GrowArena() {
  if (Table.words >= ArenaWordLimit) return false;
  const size_t step = std::min(ArenaWordStep, ArenaWordLimit - Table.words);
  // The step's pages are made resident at once: a burst that grows the arena would otherwise
  // stop on a fault for every page it moves footprints to or lays new ones on.
  PrefaultPages(Table.arena + Table.words, step * sizeof(uint32_t));
  // The footprints from the head to the end: the front of the order list, up to where it
  // wraps; they lie in one stretch that ends at the last of them.
  size_t first = Table.words, last = Table.words;
  bool any = false;
  for (size_t i = 0; i < Table.placed.size(); ++i) {
    Placed& p = Table.placed[i];
    if (p.offset < Table.head) break;
    const Footprint& f = Table.slots[static_cast<size_t>(p.slot)];
    if (f.state == SlotState::Ready && f.serial == p.serial) {
      const size_t end = size_t{p.offset} + f.words;
      first = std::min(first, size_t{p.offset});
      last = any ? std::max(last, end) : end;
      any = true;
    }
    p.offset += static_cast<uint32_t>(step);
  }
  if (any) {
    if (MoveGuard != nullptr) MoveGuard();
    std::memmove(Table.arena + first + step, Table.arena + first,
                 (last - first) * sizeof(uint32_t));
    for (Footprint& f : Table.slots)
      if (f.state == SlotState::Ready && f.offset >= Table.head)
        f.offset += static_cast<uint32_t>(step);
  }
  Table.words += step;
  Table.stats.arenaBytes = Table.words * sizeof(uint32_t);
  return true;
}

void MakeBox() {
  if (Table.box == nullptr) Table.box.reset(new uint32_t[size_t{BoxLimit} * BoxLimit]);
}

// The arena with its first step's pages resident, and the tracing scratch, made once: after
// that a frame that makes a footprint allocates nothing.
void MakeArena() {
  MakeBox();
  if (Table.arena != nullptr || Table.noArena) return;
  Table.arena = static_cast<uint32_t*>(TakeGrowingMemory(ArenaWordLimit * sizeof(uint32_t)));
  Table.noArena = Table.arena == nullptr;
  Table.words = Table.arena == nullptr ? 0 : ArenaWordStep;
  Table.head = 0;
  if (Table.arena != nullptr) PrefaultPages(Table.arena, Table.words * sizeof(uint32_t));
  Table.stats.arenaBytes = Table.words * sizeof(uint32_t);
}

// Room for `words` at the head of the arena, made by dropping the footprints that lie there.
// The head steps past footprints that a queued draw needs, and past those used in the last
// FootprintRecentFrames frames while it can: when it has gone once round the arena without finding
// room, the arena grows, and at its limit only the queued draws' footprints are spared.
// False when those fill the arena or the arena cannot be had; a system that will not give it
// leaves every draw to the rasteriser.
bool Reserve(size_t words, size_t& offset) {
  MakeArena();
  if (Table.arena == nullptr || words > ArenaWordLimit) return false;
  while (words > Table.words)
    if (!GrowArena()) return false;
  bool spareRecent = true;
  size_t passed = 0; // words the head has stepped over without finding room
  std::vector<Placed>& spared = Table.spared;
  for (;;) {
    if (passed > Table.words) { // once round
      if (GrowArena()) {
        passed = 0;
      } else if (spareRecent) {
        spareRecent = false;
        passed = 0;
      } else {
        return false; // the queued draws' footprints fill the arena
      }
    }
    if (Table.head + words > Table.words) {
      passed += Table.words - Table.head;
      WrapHead();
    }
    const size_t begin = Table.head, end = begin + words;
    spared.clear();
    while (LiveFront() && Table.placed.front().offset >= begin &&
           Table.placed.front().offset < end) {
      const Placed p = Table.placed.front();
      Table.placed.pop_front();
      Footprint& f = Table.slots[static_cast<size_t>(p.slot)];
      const SlotUse& use = Table.uses[static_cast<size_t>(p.slot)];
      if (use.batch == Table.batch ||
          (spareRecent && use.frame + FootprintRecentFrames > Table.frame)) {
        spared.push_back(p);
        continue;
      }
      Drop(f);
      ++Table.stats.replaced;
    }
    if (spared.empty()) {
      offset = begin;
      Table.head = end;
      return true;
    }
    // Past the spared footprints; they are now the ones the head meets last.
    for (const Placed& p : spared) {
      const Footprint& f = Table.slots[static_cast<size_t>(p.slot)];
      Table.head = std::max(Table.head, size_t{p.offset} + f.words);
      Table.placed.push_back(p);
    }
    passed += Table.head - begin;
  }
}

// Calls run(row, start, end) for every run of the traced box, row by row: covered pixels
// whose texels are not keyed (nor idle) at either end, broken where KeyedGap such texels
// follow one another. The kernel leaves their pixels as they are, so the ones inside a run
// cost nothing but their share of the run.
template <class Run> void EachRun(int width, int height, Run run) {
  for (int row = 0; row < height; ++row) {
    const uint32_t* line = Table.box.get() + static_cast<size_t>(row) * width;
    const auto drawn = [&](int c) { return static_cast<int32_t>(line[c]) > 0; };
    int col = 0;
    while (col < width) {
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
      run(row, start, end);
    }
  }
}

// The texture's texel numbers, made if they are not among the kept ones (in place of the
// ones used longest ago).
const uint32_t* TexelNumbersOf(const SpriteRecord& s, uint32_t generation, uint32_t epoch,
                               Colour idle) {
  ++Table.numberings;
  TexelNumbers* oldest = &Table.numbered[0];
  for (TexelNumbers& n : Table.numbered) {
    if (n.source == &s && n.generation == generation && n.epoch == epoch && n.idle == idle) {
      n.used = Table.numberings;
      return n.numbers.data();
    }
    if (n.used < oldest->used) oldest = &n;
  }
  TexelNumbers& n = *oldest;
  const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  n.numbers.resize(count);
  for (size_t i = 0; i < count; ++i)
    n.numbers[i] = static_cast<uint32_t>(i + 1) |
                   (s.pixels[i] == s.colourKey || s.pixels[i] == idle ? KeyedBit : 0);
  n.source = &s;
  n.generation = generation;
  n.epoch = epoch;
  n.idle = idle;
  n.used = Table.numberings;
  return n.numbers.data();
}

// Traces the quad into the box and lays its runs and texels into the arena. False when the
// rasteriser would cover a pixel twice (`traced` false), when the quad or its texture is too
// large, or when no room can be made.
bool Make(const DrawRecord& r, const ShapeKey& key, Footprint& f, bool& traced) {
  traced = true;
  const SpriteRecord& s = *r.source;
  const int32_t x[4] = {0, key.corner[0], key.corner[2], key.corner[4]};
  const int32_t y[4] = {0, key.corner[1], key.corner[3], key.corner[5]};
  const int32_t minX = *std::min_element(x, x + 4), maxX = *std::max_element(x, x + 4);
  const int32_t minY = *std::min_element(y, y + 4), maxY = *std::max_element(y, y + 4);
  const int width = maxX - minX, height = maxY - minY;
  if (width <= 0 || height <= 0 || width > BoxLimit || height > BoxLimit ||
      int64_t{s.width} * s.height > TexelLimit)
    return false;
  QuadCorner corners[4];
  for (int i = 0; i < 4; ++i)
    corners[i] = {static_cast<float>(x[i] - minX), static_cast<float>(y[i] - minY)};
  MakeBox(); // made with the screen, or here at first
  const uint32_t* const numbers = TexelNumbersOf(s, r.generation, SpriteEpoch(), key.idle);
  if (!TraceQuadTexels(corners, s.width, s.height, numbers, Table.box.get(), width, height)) {
    traced = false;
    return false;
  }
  std::vector<TracedRun>& runs = Table.runs;
  runs.clear();
  size_t texels = 0;
  EachRun(width, height, [&](int row, int start, int end) {
    runs.push_back({row, start, end});
    texels += static_cast<size_t>(end - start);
  });
  const size_t runWords = static_cast<size_t>(height) + 1;
  const size_t texelWords = runWords + 3 * runs.size();
  size_t offset = 0;
  if (!Reserve(texelWords + texels, offset)) return false;
  uint32_t* const out = Table.arena + offset;
  uint32_t texel = 0;
  int nextRow = 0; // rows up to it have their start
  for (size_t run = 0; run < runs.size(); ++run) {
    const TracedRun& t = runs[run];
    for (; nextRow <= t.row; ++nextRow)
      out[nextRow] = static_cast<uint32_t>(run);
    uint32_t* const words = out + runWords + 3 * run;
    words[0] = static_cast<uint32_t>(t.start);
    words[1] = static_cast<uint32_t>(t.end - t.start);
    words[2] = texel;
    const uint32_t* line = Table.box.get() + static_cast<size_t>(t.row) * width;
    for (int c = t.start; c < t.end; ++c)
      out[texelWords + texel++] = s.pixels[(line[c] & ~KeyedBit) - 1];
  }
  for (; nextRow <= height; ++nextRow)
    out[nextRow] = static_cast<uint32_t>(runs.size());
  f.left = minX;
  f.top = minY;
  f.rows = height;
  f.columns = width;
  f.pixels = static_cast<int32_t>(texels);
  f.offset = static_cast<uint32_t>(offset);
  f.words = static_cast<uint32_t>(texelWords + texels);
  f.runWords = static_cast<uint32_t>(runWords);
  f.texelWords = static_cast<uint32_t>(texelWords);
  return true;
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
    const Footprint& f = Table.slots[static_cast<size_t>(i)];
    if (SameKey(f, hash, r, epoch, key)) return i;
    if (f.state == SlotState::Empty) {
      if (free < 0) free = i;
    } else if (victim < 0 && Table.uses[static_cast<size_t>(i)].batch != Table.batch) {
      victim = i;
    }
  }
  slot = free >= 0 ? free : victim;
  return -1;
}

// True when this frame has left the shape to the walk before; otherwise it is noted (as long
// as its window has room) and false.
bool DeferredBefore(uint64_t hash) {
  const uint64_t now = Table.frame + 1;
  for (int k = 0; k < DeferredProbes; ++k) {
    DeferredKey& d = Table.deferredKeys[(hash + static_cast<uint64_t>(k)) & (DeferredKeys - 1)];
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
  Footprint& f = Table.slots[static_cast<size_t>(slot)];
  if (f.state != SlotState::Empty) {
    Drop(f);
    ++Table.stats.replaced;
  }
  f.hash = hash;
  f.source = r.source;
  f.generation = r.generation;
  f.spriteEpoch = epoch;
  std::copy(key.corner, key.corner + 6, f.corner);
  f.idle = key.idle;
  SlotUse& use = Table.uses[static_cast<size_t>(slot)];
  use.batch = Table.batch;
  bool traced = true;
  if (!Make(r, key, f, traced)) {
    // Remembered as declined only when tracing says so; lack of room may pass.
    f.state = traced ? SlotState::Empty : SlotState::Declined;
    return false;
  }
  ++Table.stats.made;
  f.state = SlotState::Ready;
  use.frame = Table.frame;
  f.serial = ++Table.serials;
  Table.placed.push_back({slot, f.offset, f.serial});
  Table.stats.bytes += f.words * sizeof(uint32_t);
  ++Table.stats.footprints;
  return true;
}

} // namespace

int FindFootprint(const DrawRecord& r) {
  ShapeKey key;
  if (!MayTakeFootprint(r, key)) return -1;
  ++Table.stats.lookups;
  const uint32_t epoch = SpriteEpoch();
  const uint64_t hash = KeyHash(r, epoch, key);
  int slot = -1;
  const int found = Probe(hash, r, epoch, key, slot);
  if (found >= 0) {
    Footprint& f = Table.slots[static_cast<size_t>(found)];
    if (f.state == SlotState::Declined) {
      ++Table.stats.declined;
      return -1;
    }
    ++Table.stats.hits;
    Table.uses[static_cast<size_t>(found)] = {Table.batch, Table.frame};
    return found;
  }
  // A burst of new shapes would stall the frame on tracing: past the frame's budget the
  // texel walk draws the same pixels, and a later frame traces the footprint, unless the
  // shape comes back in this frame.
  ++Table.frameLookups;
  if (Table.traced >= FootprintTracesPerFrame + Table.frameLookups / FootprintDrawsPerTrace &&
      !DeferredBefore(hash)) {
    ++Table.stats.deferred;
    return -1;
  }
  ++Table.traced;
  if (slot < 0 || !MakeInSlot(slot, hash, r, epoch, key)) {
    ++Table.stats.declined;
    return -1;
  }
  return slot;
}

void PrepareFootprint(const DrawRecord& r) {
  ShapeKey key;
  if (Table.prepared >= FootprintPreparesPerFrame || !MayTakeFootprint(r, key)) return;
  const uint32_t epoch = SpriteEpoch();
  const uint64_t hash = KeyHash(r, epoch, key);
  int slot = -1;
  if (Probe(hash, r, epoch, key, slot) >= 0 || slot < 0) return;
  ++Table.prepared;
  MakeInSlot(slot, hash, r, epoch, key);
}

void DrawFootprint(int footprint, const DrawRecord& r, int top, int bottom) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  const Footprint& f = Table.slots[static_cast<size_t>(footprint)];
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
  const uint32_t* const start = Table.arena + f.offset;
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
  const Footprint* const f = &Table.slots[static_cast<size_t>(footprint)];
  __builtin_prefetch(f);
  __builtin_prefetch(reinterpret_cast<const char*>(f) + sizeof(Footprint) - 1);
}

void PrefetchFootprintRows(int footprint, const DrawRecord& r, int top) {
  const Footprint& f = Table.slots[static_cast<size_t>(footprint)];
  const int64_t row = std::max<int64_t>(
      0, top - (static_cast<int64_t>(r.corners[0].y) + static_cast<int64_t>(f.top)));
  if (row < f.rows) __builtin_prefetch(Table.arena + f.offset + row);
}

int FootprintPixels(int footprint) {
  assert(footprint >= 0 && footprint < FootprintSlots);
  return Table.slots[static_cast<size_t>(footprint)].pixels;
}

void EndFootprintBatch() {
  ++Table.batch;
}

void StartFootprintFrame() {
  ++Table.frame;
  Table.traced = 0;
  Table.prepared = 0;
  Table.frameLookups = 0;
}

void MakeFootprintMemory() {
  MakeArena();
}

void ClearFootprints() {
  for (Footprint& f : Table.slots)
    Drop(f);
  GiveBackGrowingMemory(Table.arena);
  Table.arena = nullptr;
  Table.noArena = false;
  Table.words = 0;
  Table.head = 0;
  Table.placed = {};
  Table.traced = 0;
  Table.box.reset();
  Table.runs = {};
  Table.numbered = {};
  Table.numberings = 0;
  Table.deferredKeys = {};
  Table.spared = {};
  Table.stats = FootprintStats{};
}

void SetFootprintMoveGuard(void (*guard)()) {
  MoveGuard = guard;
}

FootprintStats ReadFootprintStats() {
  return Table.stats;
}
