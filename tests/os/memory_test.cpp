// Prefaulting pages: whatever the range holds stays as it was, pages fresh or written, and
// exactly the whole pages inside the range become resident (on Linux, where the kernel can
// say which are). Growing memory: aligned to 2 MiB, every byte of it usable, and given back
// whole.
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Which pages become resident: exactly the whole pages inside the range, none that it covers
// only in part, none for an empty range. Each row on four fresh pages, none resident before.
TEST(PrefaultPagesTest, MakesResidentTheWholePagesInsideTheRangeOnly) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const struct {
    size_t first, bytes; // the range, from the first page's start
    bool resident[4];    // each page after the call
  } rows[] = {
      {page + 8, 4, {false, false, false, false}},            // inside one page
      {page - 4, page + 8, {false, true, false, false}},      // one whole page, and two parts
      {page, 2 * page, {false, true, true, false}},           // two pages, edge to edge
      {page + 1, 2 * page - 2, {false, false, false, false}}, // two parts, no whole page
      {0, 4 * page, {true, true, true, true}},                // all four
      {2 * page, 0, {false, false, false, false}},            // nothing
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.first << " + " << row.bytes);
    void* const pages =
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    if (madvise(pages, page, MADV_POPULATE_WRITE) != 0) {
      munmap(pages, 4 * page);
      GTEST_SKIP() << "the kernel populates no pages on request";
    }
    madvise(pages, page, MADV_DONTNEED); // fresh again
    PrefaultPages(static_cast<unsigned char*>(pages) + row.first, row.bytes);
    unsigned char resident[4] = {};
    ASSERT_EQ(mincore(pages, 4 * page, resident), 0);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ((resident[i] & 1) != 0, row.resident[i]) << "page " << i;
    munmap(pages, 4 * page);
  }
  PrefaultPages(nullptr, 4096); // no memory: nothing to do
}
#endif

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
