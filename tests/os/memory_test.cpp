// Prefaulting pages: whatever the range holds stays as it was, pages fresh or written, and
// ranges that cover no whole page, or nothing at all, are left alone. Growing memory: aligned
// to 2 MiB, every byte of it usable, and given back whole.
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

TEST(PrefaultPagesTest, KeepsWhatTheMemoryHolds) {
  // Several pages of a large block (taken from the system rather than the small-block heap),
  // half of them written before the call; the ranges start and end inside pages.
  constexpr size_t Words = size_t{1} << 20; // 4 MiB
  const std::unique_ptr<uint32_t[]> block(new uint32_t[Words]);
  for (size_t i = 0; i < Words / 2; ++i)
    block[i] = static_cast<uint32_t>(i * 2654435761u);
  struct Range {
    size_t first;
    size_t words;
  };
  const Range ranges[] = {
      {0, Words},            // the whole block, written and fresh pages
      {3, 5},                // inside one page: no whole page
      {1000, 3000},          // across page edges, not on them
      {Words / 2 - 7, 4096}, // from written pages into fresh ones
      {Words - 1, 1},        // the last word
      {0, 0},                // nothing
  };
  for (const Range& r : ranges) {
    PrefaultPages(block.get() + r.first, r.words * sizeof(uint32_t));
    for (size_t i = 0; i < Words / 2; ++i)
      ASSERT_EQ(block[i], static_cast<uint32_t>(i * 2654435761u)) << "word " << i;
  }
  // The fresh half takes writes as any memory does.
  for (size_t i = Words / 2; i < Words; ++i)
    block[i] = static_cast<uint32_t>(i);
  for (size_t i = Words / 2; i < Words; ++i)
    ASSERT_EQ(block[i], static_cast<uint32_t>(i));
}

TEST(PrefaultPagesTest, NoMemoryIsNoCall) {
  PrefaultPages(nullptr, 0);
  PrefaultPages(nullptr, 4096);
  uint32_t word = 7;
  PrefaultPages(&word, sizeof word);
  EXPECT_EQ(word, 7u);
}

TEST(GrowingMemoryTest, IsAlignedAndHoldsWhatIsWritten) {
  for (const size_t bytes : {size_t{1}, size_t{4096}, (size_t{3} << 20) + 12}) {
    auto* const memory = static_cast<unsigned char*>(TakeGrowingMemory(bytes));
    ASSERT_NE(memory, nullptr) << bytes;
#ifndef __EMSCRIPTEN__
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % (size_t{2} << 20), 0u) << bytes;
#endif
    for (size_t i = 0; i < bytes; i += 1000)
      memory[i] = static_cast<unsigned char>(i);
    memory[bytes - 1] = 0xA5;
    PrefaultPages(memory, bytes); // as the footprint arena does with each step it grows by
    for (size_t i = 0; i < bytes - 1; i += 1000)
      ASSERT_EQ(memory[i], static_cast<unsigned char>(i)) << bytes;
    EXPECT_EQ(memory[bytes - 1], 0xA5) << bytes;
    GiveBackGrowingMemory(memory);
  }
  GiveBackGrowingMemory(nullptr);
}

} // namespace
