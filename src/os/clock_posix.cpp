// The process clocks and memory on POSIX systems: every reading comes from the monotonic clock, in
// nanoseconds, so the millisecond clocks and the counter never jump with the wall clock.
#include "os/os.h"

#include <cstdint>
#include <ctime>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

// Linux 5.14 and later; older kernels refuse it with EINVAL, and the pages fault as before.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr size_t GrowingAlignment = size_t{2} << 20; // a large page of x86-64 and ARM64

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

uint32_t ReadSystemTick() {
  return static_cast<uint32_t>(MonotonicNanoseconds() / 1'000'000);
}

uint32_t ReadMultimediaTimer() {
  return static_cast<uint32_t>(MonotonicNanoseconds() / 1'000'000);
}

int64_t ReadHighResolutionCounter() {
  return MonotonicNanoseconds();
}

int64_t HighResolutionFrequency() {
  return 1'000'000'000;
}

// getrusage reports the peak resident set in KiB on Linux.
int64_t ReadPeakMemoryKiB() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_maxrss;
}

void PrefaultPages(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || start == nullptr) return;
  const auto mask = static_cast<uintptr_t>(page) - 1;
  const auto from = (reinterpret_cast<uintptr_t>(start) + mask) & ~mask;
  const auto to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~mask;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

void* TakeGrowingMemory(size_t bytes) {
  void* memory = ::operator new (bytes, std::align_val_t{GrowingAlignment}, std::nothrow);
#ifdef MADV_HUGEPAGE
  // Large pages are a wish: where the system has none to give, small ones are used.
  if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void GiveBackGrowingMemory(void* memory) {
  ::operator delete (memory, std::align_val_t{GrowingAlignment});
}
