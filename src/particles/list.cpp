// The one global particle list: a doubly linked list with a cursor, and the pool its nodes
// come from.
#include "particles/particles.h"

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

ParticleListState ParticleList{nullptr, nullptr, nullptr, -1, 0};
WindVector Wind{};

namespace {

// Nodes are taken from the system a block at a time and never given back while the program
// runs: a burst of explosions then costs one allocation per block instead of one per node,
// and the memory a burst has touched serves the next one without new page faults. Free nodes
// wait on a list threaded through their `next` links, the last freed taken first.
constexpr int NodesPerBlock = 512;

struct NodeBlock {
  NodeBlock* older; // the block taken before this one, null for the first
  ParticleNode nodes[NodesPerBlock];
};

struct NodePoolState {
  NodeBlock* newest;  // every block taken, newest first
  ParticleNode* free; // free nodes, linked through `next`
  int32_t freeCount;  // nodes on the free list
};
NodePoolState NodePool{};

// Under AddressSanitizer a free node is poisoned but for its link, so that a use of a deleted
// node is still reported as one.
void PoisonNode([[maybe_unused]] ParticleNode* n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(&n->previous, sizeof(ParticleNode) - offsetof(ParticleNode, previous));
#endif
}

void UnpoisonNode([[maybe_unused]] ParticleNode* n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(&n->previous,
                              sizeof(ParticleNode) - offsetof(ParticleNode, previous));
#endif
}

// One more block from operator new: out of memory, the program's new-handler decides, which
// ends the program with one line (InstallOutOfMemoryHandler); without a handler,
// std::bad_alloc leaves the pool and the list as they were. Every page of the block is
// written here, so that a burst pays its page faults where it asks for the block, once.
void TakeNodeBlock() {
  auto* block = static_cast<NodeBlock*>(::operator new(sizeof(NodeBlock)));
  block->older = NodePool.newest;
  NodePool.newest = block;
  // Linked so that the block's first node is taken first: consecutive spawns lie in
  // address order, which is the order the pass walks them in.
  for (int i = NodesPerBlock - 1; i >= 0; --i) {
    block->nodes[i].next = NodePool.free;
    NodePool.free = &block->nodes[i];
    PoisonNode(&block->nodes[i]);
  }
  NodePool.freeCount += NodesPerBlock;
}

ParticleNode* TakeNode() {
  if (NodePool.free == nullptr) TakeNodeBlock();
  ParticleNode* n = NodePool.free;
  NodePool.free = n->next;
  --NodePool.freeCount;
  UnpoisonNode(n);
  *n = ParticleNode{};
  return n;
}

void GiveBackNode(ParticleNode* n) {
  PoisonNode(n);
  n->next = NodePool.free;
  NodePool.free = n;
  ++NodePool.freeCount;
}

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
  // A zero-filled node from the pool, taken before the list is touched: a failed allocation
  // leaves the list as it was.
  ParticleNode* n = TakeNode();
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
  GiveBackNode(n);
}

void FreeParticleList() {
  CreateParticleList();
  while (NodeBlock* block = NodePool.newest) {
    NodePool.newest = block->older;
    for (ParticleNode& n : block->nodes)
      UnpoisonNode(&n);
    ::operator delete(block);
  }
  NodePool = NodePoolState{};
}

void ReserveParticleNodes(int count) {
  while (NodePool.freeCount < count)
    TakeNodeBlock();
}

int FreeParticleNodes() {
  return NodePool.freeCount;
}

int CountParticleNodes() {
  int count = 0;
  for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next)
    ++count;
  return count;
}
