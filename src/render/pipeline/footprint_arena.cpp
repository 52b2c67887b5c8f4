// The arena the footprints lie in: one reservation of the whole limit, made resident a step
// at a time, with footprints laid one after another at a head that wraps, and replaced oldest
// first, sparing those the queued draws and the last frames use. Growing it moves footprints,
// after the move guard has stopped every other reader.
#include "render/pipeline/footprint_table.h"

#include "os/os.h"

#include <cstring>

namespace {

void (*MoveGuard)() = nullptr; // called before footprints move

// The front of the order list with the entries of dropped footprints taken off; false when
// the list is empty.
bool LiveFront() {
  while (!FootprintTable.placed.empty()) {
    const Placed& p = FootprintTable.placed.front();
    const Footprint& f = FootprintTable.slots[static_cast<size_t>(p.slot)];
    if (f.state == SlotState::Ready && f.serial == p.serial) return true;
    FootprintTable.placed.pop_front();
  }
  return false;
}

// The head goes back to the start of the arena: the footprints from the old head to the end
// are now the ones it meets last.
void WrapHead() {
  const size_t oldHead = FootprintTable.head;
  FootprintTable.head = 0;
  while (LiveFront() && FootprintTable.placed.front().offset >= oldHead) {
    FootprintTable.placed.push_back(FootprintTable.placed.front());
    FootprintTable.placed.pop_front();
  }
}

// Makes the arena one step larger, up to its limit; false when it cannot grow. The arena's
// whole limit is had at once, untouched (in large pages where the system has them), so
// growing only lets the footprints lie on more of its pages, and makes those resident. The
// footprints between the head and the old end move up by the step, so that the new room lies
// right at the head and the order the head meets them in stays. Only the queueing thread
// calls this, and no draw is made while footprints move.
bool GrowArena() {
  if (FootprintTable.words >= ArenaWordLimit) return false;
  const size_t step = std::min(ArenaWordStep, ArenaWordLimit - FootprintTable.words);
  // The step's pages are made resident at once: a burst that grows the arena would otherwise
  // stop on a fault for every page it moves footprints to or lays new ones on.
  PrefaultPages(FootprintTable.arena + FootprintTable.words, step * sizeof(uint32_t));
  // The footprints from the head to the end: the front of the order list, up to where it
  // wraps; they lie in one stretch that ends at the last of them.
  size_t first = FootprintTable.words, last = FootprintTable.words;
  bool any = false;
  for (size_t i = 0; i < FootprintTable.placed.size(); ++i) {
    Placed& p = FootprintTable.placed[i];
    if (p.offset < FootprintTable.head) break;
    const Footprint& f = FootprintTable.slots[static_cast<size_t>(p.slot)];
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
    std::memmove(FootprintTable.arena + first + step, FootprintTable.arena + first,
                 (last - first) * sizeof(uint32_t));
    for (Footprint& f : FootprintTable.slots)
      if (f.state == SlotState::Ready && f.offset >= FootprintTable.head)
        f.offset += static_cast<uint32_t>(step);
  }
  FootprintTable.words += step;
  FootprintTable.stats.arenaBytes = FootprintTable.words * sizeof(uint32_t);
  return true;
}

} // namespace

void MakeFootprintBox() {
  if (FootprintTable.box == nullptr)
    FootprintTable.box.reset(new uint32_t[size_t{BoxLimit} * BoxLimit]);
}

// The arena with its first step's pages resident, and the tracing scratch, made once: after
// that a frame that makes a footprint allocates nothing.
void MakeFootprintArena() {
  MakeFootprintBox();
  if (FootprintTable.arena != nullptr || FootprintTable.noArena) return;
  FootprintTable.arena =
      static_cast<uint32_t*>(TakeGrowingMemory(ArenaWordLimit * sizeof(uint32_t)));
  FootprintTable.noArena = FootprintTable.arena == nullptr;
  FootprintTable.words = FootprintTable.arena == nullptr ? 0 : ArenaWordStep;
  FootprintTable.head = 0;
  if (FootprintTable.arena != nullptr)
    PrefaultPages(FootprintTable.arena, FootprintTable.words * sizeof(uint32_t));
  FootprintTable.stats.arenaBytes = FootprintTable.words * sizeof(uint32_t);
}

// Room for `words` at the head of the arena, made by dropping the footprints that lie there.
// The head steps past footprints that a queued draw needs, and past those used in the last
// FootprintRecentFrames frames while it can: when it has gone once round the arena without finding
// room, the arena grows, and at its limit only the queued draws' footprints are spared.
// False when those fill the arena or the arena cannot be had; a system that will not give it
// leaves every draw to the rasteriser.
bool ReserveInArena(size_t words, size_t& offset) {
  MakeFootprintArena();
  if (FootprintTable.arena == nullptr || words > ArenaWordLimit) return false;
  while (words > FootprintTable.words)
    if (!GrowArena()) return false;
  bool spareRecent = true;
  size_t passed = 0; // words the head has stepped over without finding room
  std::vector<Placed>& spared = FootprintTable.spared;
  for (;;) {
    if (passed > FootprintTable.words) { // once round
      if (GrowArena()) {
        passed = 0;
      } else if (spareRecent) {
        spareRecent = false;
        passed = 0;
      } else {
        return false; // the queued draws' footprints fill the arena
      }
    }
    if (FootprintTable.head + words > FootprintTable.words) {
      passed += FootprintTable.words - FootprintTable.head;
      WrapHead();
    }
    const size_t begin = FootprintTable.head, end = begin + words;
    spared.clear();
    while (LiveFront() && FootprintTable.placed.front().offset >= begin &&
           FootprintTable.placed.front().offset < end) {
      const Placed p = FootprintTable.placed.front();
      FootprintTable.placed.pop_front();
      Footprint& f = FootprintTable.slots[static_cast<size_t>(p.slot)];
      const SlotUse& use = FootprintTable.uses[static_cast<size_t>(p.slot)];
      if (use.batch == FootprintTable.batch ||
          (spareRecent && use.frame + FootprintRecentFrames > FootprintTable.frame)) {
        spared.push_back(p);
        continue;
      }
      DropFootprint(f);
      ++FootprintTable.stats.replaced;
    }
    if (spared.empty()) {
      offset = begin;
      FootprintTable.head = end;
      return true;
    }
    // Past the spared footprints; they are now the ones the head meets last.
    for (const Placed& p : spared) {
      const Footprint& f = FootprintTable.slots[static_cast<size_t>(p.slot)];
      FootprintTable.head = std::max(FootprintTable.head, size_t{p.offset} + f.words);
      FootprintTable.placed.push_back(p);
    }
    passed += FootprintTable.head - begin;
  }
}

void SetFootprintMoveGuard(void (*guard)()) {
  MoveGuard = guard;
}

void MakeFootprintMemory() {
  MakeFootprintArena();
}
