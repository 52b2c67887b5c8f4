// The per-frame pass over the particle list, and the settled run that lets it skip the
// particles that no longer change. The run is the stretch of nodes at the front of the list
// whose draws repeat every frame exactly; the renderer's settled front (render/settled.h)
// keeps the picture they leave and supplies it instead of drawing them again.
#include "particles/particles.h"
#include "render/render.h"
#include "render/settled.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace {

struct SettledRunState {
  ParticleNode* last; // the run's last node, null when the run is empty
  int32_t count;      // nodes in the run
  uint64_t run;       // names the run; never used twice in a process
  WindVector wind;    // the wind the run's updates were checked with
  // The run as the renderer last took all of it: where the pass resumes after a skip.
  ParticleNode* handedLast;
  int32_t handedCount;
  uint64_t handedRun;
#ifndef NDEBUG
  // Each run node and the record it settled with, front to back, for the assertions.
  std::vector<const ParticleNode*> nodes;
  std::vector<Particle> records;
#endif
};
SettledRunState Settled{};

// Run numbers are never used twice in a process, so a picture the renderer kept for an
// earlier list or an earlier run can never be taken for the present one.
uint64_t LastRunNumber = 0;

#ifndef NDEBUG
constexpr size_t RecordsReserved = 4096;
#endif

// The pool hands nodes out in no order the cache can guess, so the walk would wait on every
// step for the next node's lines. Asking for them while this node is updated and drawn hides
// most of that wait; a node may straddle two lines, so both ends are asked for.
inline void FetchNextNode(const ParticleNode* n) {
  const ParticleNode* next = n->next;
  if (next == nullptr) return;
  __builtin_prefetch(next);
  __builtin_prefetch(reinterpret_cast<const char*>(next) + sizeof(ParticleNode) - 1);
}

// The node at a position of the list (0: the first).
ParticleNode* NodeAt(int32_t index) {
  ParticleNode* n = ParticleList.first;
  for (int32_t i = 0; i < index; ++i)
    n = n->next;
  return n;
}

// The run keeps only its first `count` nodes, under a new number.
void CutSettledRun(int32_t count) {
  SettledRunState& s = Settled;
  if (count >= s.count && s.run != 0) return;
  if (count <= 0) {
    s.last = nullptr;
    count = 0;
  } else {
    s.last = NodeAt(count - 1);
  }
  s.count = count;
  s.run = ++LastRunNumber;
#ifndef NDEBUG
  // Room for the runs a long session grows, so that warm frames allocate nothing here.
  s.nodes.reserve(RecordsReserved);
  s.records.reserve(RecordsReserved);
  s.nodes.resize(static_cast<size_t>(count));
  s.records.resize(static_cast<size_t>(count));
#endif
}

// A node may join the run when nothing but its record could change what it draws: the
// plain procedures, no expiry (so the clock plays no part), the run's quad.
bool MaySettle(const ParticleNode* n) {
  const Particle& p = n->particle;
  if (n->update != UpdateParticle || n->draw != DrawParticle) return false;
  if (p.lifetime != 0 || p.sprite == 0) return false;
  return Settled.last == nullptr || Settled.last->particle.sprite == p.sprite;
}

void JoinSettledRun(ParticleNode* n) {
  SettledRunState& s = Settled;
  if (s.count == 0) s.wind = Wind;
  s.last = n;
  ++s.count;
#ifndef NDEBUG
  s.nodes.push_back(n);
  s.records.push_back(n->particle);
#endif
}

// Only the pass writes a record, and it leaves a settled one as it was: every node of the
// run still holds the record it settled with. Builds with assertions check it at every look.
void AssertRunUnchanged() {
#ifndef NDEBUG
  const ParticleNode* n = ParticleList.first;
  for (size_t i = 0; i < static_cast<size_t>(Settled.count); ++i, n = n->next)
    assert(n == Settled.nodes[i] &&
           std::memcmp(&n->particle, &Settled.records[i], sizeof(Particle)) == 0 &&
           "a settled record was changed outside the pass");
#endif
}

// Before the pass: the run loses every node from the first one that is not what it was.
// Nodes added or deleted inside it are told by the list; a change of wind moves drifting
// nodes.
void CheckSettledRun() {
  SettledRunState& s = Settled;
  if (s.run == 0) CutSettledRun(0);
  if (ParticleList.changedFrom < s.count) CutSettledRun(ParticleList.changedFrom);
  ParticleList.changedFrom = INT32_MAX;
  if (s.count > 0 && (s.wind.x != Wind.x || s.wind.y != Wind.y)) CutSettledRun(0);
  AssertRunUnchanged();
}

// The run is handed to the renderer one way. First the quad and blend settings that its draws
// leave are made, from its last node, whose draw would make them last; so whatever part of
// the run the renderer supplies from its settled picture, and whatever part is drawn here,
// the settings end as drawing every node would leave them. Then the renderer says how many
// leading draws it supplies, and the rest are drawn as usual. The cursor ends on the run's
// last node.
void DrawSettledRun() {
  SettledRunState& s = Settled;
  ParticleListState& l = ParticleList;
  PrepareParticleQuad(&s.last->particle);
  const int supplied = BeginSettledDraws(s.run, s.count);
  assert(supplied >= 0 && supplied <= s.count);
  if (supplied > 0) {
    // The renderer supplies the run as it kept it, mostly the run handed last time.
    const bool asHanded = s.handedRun == s.run && s.handedCount == supplied;
    l.current = asHanded ? s.handedLast : NodeAt(supplied - 1);
    l.currentIndex = supplied - 1;
  }
  while (l.currentIndex < s.count - 1) {
    ParticleNode* n = NextParticleNode();
    FetchNextNode(n);
    n->update(&n->particle); // a settled record stays as it is
    n->draw(&n->particle);
  }
  EndSettledDraws();
  assert(l.current == s.last && l.currentIndex == s.count - 1);
  s.handedLast = s.last;
  s.handedCount = s.count;
  s.handedRun = s.run;
}

} // namespace

// Every node is updated and then drawn or deleted, front to back. Nodes right behind the
// settled run that have come to rest join it. The pass's own deletions all lie behind the
// run, so the list's record of changes is cleared when it ends.
void RunParticlePass() {
  ParticleListState& l = ParticleList;
  CheckSettledRun();
  ResetParticleList();
  if (Settled.count > 0) DrawSettledRun();
  bool joining = true;
  for (ParticleNode* n = NextParticleNode(); n != nullptr; n = NextParticleNode()) {
    FetchNextNode(n);
    bool unchanged = false; // only asked of a node that may join the run
    int keep = 0;
    if (joining && l.currentIndex == Settled.count && MaySettle(n)) {
      const Particle before = n->particle;
      keep = n->update(&n->particle);
      unchanged = std::memcmp(&before, &n->particle, sizeof(Particle)) == 0;
    } else {
      keep = n->update(&n->particle);
    }
    if (keep != 0) {
      if (unchanged)
        JoinSettledRun(n);
      else
        joining = false;
      n->draw(&n->particle);
    } else {
      joining = false;
      DeleteCurrentParticleNode();
    }
  }
  l.changedFrom = INT32_MAX;
}

int SettledParticleCount() {
  CheckSettledRun();
  return Settled.count;
}

uint64_t SettledRunNumber() {
  CheckSettledRun();
  return Settled.run;
}
