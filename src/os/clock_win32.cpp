// The process clocks and memory on Windows: the system's own tick count, multimedia timer and
// performance counter. The multimedia timer's 1 ms period is requested by the window back end
// while the demo runs.
#include "os/os.h"

#include <new>

#include <windows.h>

#include <mmsystem.h>
#include <psapi.h>

namespace {

// The counter's frequency is fixed at boot; it is read once.
int64_t CounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? int64_t{f.QuadPart} : int64_t{1000};
  }();
  return frequency;
}

} // namespace

uint32_t ReadSystemTick() {
  return ::GetTickCount();
}

uint32_t ReadMultimediaTimer() {
  return ::timeGetTime();
}

// Without a counter (never on the systems the program runs on) the tick count stands in.
int64_t ReadHighResolutionCounter() {
  LARGE_INTEGER c{};
  if (!QueryPerformanceCounter(&c)) return ::GetTickCount64();
  return c.QuadPart;
}

int64_t HighResolutionFrequency() {
  return CounterFrequency();
}

int64_t ReadPeakMemoryKiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<int64_t>(counters.PeakWorkingSetSize / 1024);
}

// Pages fault in as they are first written.
void PrefaultPages(void* /*start*/, size_t /*bytes*/) {}

// Plain memory, aligned as on other systems; its pages come as they are first written.
void* TakeGrowingMemory(size_t bytes) {
  return ::operator new (bytes, std::align_val_t{size_t{2} << 20}, std::nothrow);
}

void GiveBackGrowingMemory(void* memory) {
  ::operator delete (memory, std::align_val_t{size_t{2} << 20});
}
