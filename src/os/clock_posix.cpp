// The process clocks and memory on POSIX systems: every reading comes from the monotonic clock, in
// nanoseconds, so the millisecond clocks and the counter never jump with the wall clock.
#include "os/os.h"

#include <ctime>
#include <sys/resource.h>

namespace {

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
