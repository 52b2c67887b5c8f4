// The one global particle list: a doubly linked list with a cursor.
#include "particles/particles.h"

ParticleListState ParticleList{nullptr, nullptr, nullptr, -1, 0};
WindVector Wind{};

namespace {

// An edit at this position: the pass no longer knows the nodes from here on.
void NoteChangeAt(int32_t index) {
  if (index < ParticleList.changedFrom) ParticleList.changedFrom = index;
}

} // namespace

// A new list: whatever the pass knew of the old one is gone.
void CreateParticleList() {
  ParticleList = ParticleListState{nullptr, nullptr, nullptr, -1, 0};
}

ParticleNode* AddParticleNode() {
  // A zero-filled node from operator new: out of memory, the program's new-handler decides,
  // which ends the program with one line (InstallOutOfMemoryHandler); without a handler,
  // std::bad_alloc leaves the list as it was.
  auto* n = new ParticleNode{};
  ParticleListState& l = ParticleList;
  if (l.current == nullptr) {
    n->next = l.first;
    n->previous = nullptr;
    if (l.first != nullptr) l.first->previous = n;
  } else {
    n->previous = l.current;
    n->next = l.current->next;
    if (n->next != nullptr) n->next->previous = n;
    l.current->next = n;
  }
  const int32_t index = l.current == nullptr ? 0 : l.currentIndex + 1;
  l.current = n;
  l.currentIndex = index;
  if (n->previous == nullptr) l.first = n;
  if (n->next == nullptr) l.last = n;
  NoteChangeAt(index);
  return n;
}

void ResetParticleList() {
  ParticleList.current = nullptr;
  ParticleList.currentIndex = -1;
}

ParticleNode* NextParticleNode() {
  ParticleListState& l = ParticleList;
  if (l.current == nullptr) {
    l.current = l.first;
    if (l.current != nullptr) l.currentIndex = 0;
    return l.current;
  }
  if (l.current->next == nullptr) return nullptr;
  l.current = l.current->next;
  ++l.currentIndex;
  return l.current;
}

// The cursor moves to the predecessor (null for the first node), so that the next step of
// the walk yields the node that followed the deleted one.
void DeleteCurrentParticleNode() {
  ParticleListState& l = ParticleList;
  ParticleNode* n = l.current;
  if (n == nullptr) return;
  if (n->previous != nullptr) {
    n->previous->next = n->next;
  } else {
    l.first = n->next;
  }
  if (n->next != nullptr) {
    n->next->previous = n->previous;
  } else {
    l.last = n->previous;
  }
  l.current = n->previous;
  NoteChangeAt(l.currentIndex);
  --l.currentIndex;
  delete n;
}

void FreeParticleList() {
  ParticleNode* n = ParticleList.first;
  while (n != nullptr) {
    ParticleNode* next = n->next;
    delete n;
    n = next;
  }
  CreateParticleList();
}

int CountParticleNodes() {
  int count = 0;
  for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next)
    ++count;
  return count;
}
