// The process clocks in a browser: every reading comes from the page's monotonic clock
// (performance.now(), in milliseconds with a fraction), which starts near 0 when the page
// loads and never jumps with the wall clock. The millisecond clocks wrap at 2^32 as on every
// other system; the counter counts microseconds. Peak memory is the page memory's size.
#include "os/os.h"

#include <new>

#include <emscripten.h>

namespace {

// Whole microseconds since the page started; a double holds them exactly for centuries.
int64_t PageMicroseconds() {
  return static_cast<int64_t>(emscripten_get_now() * 1000.0);
}

} // namespace

uint32_t ReadSystemTick() {
  return static_cast<uint32_t>(PageMicroseconds() / 1000);
}

uint32_t ReadMultimediaTimer() {
  return static_cast<uint32_t>(PageMicroseconds() / 1000);
}

int64_t ReadHighResolutionCounter() {
  return PageMicroseconds();
}

int64_t HighResolutionFrequency() {
  return 1'000'000;
}

// A page's WebAssembly memory only ever grows, so its size now is the most it has held.
int64_t ReadPeakMemoryKiB() {
  return static_cast<int64_t>(__builtin_wasm_memory_size(0)) * 64;
}

// A page's WebAssembly memory has no pages to fault in.
void PrefaultPages(void* /*start*/, size_t /*bytes*/) {}

// Plain memory: the page's memory has no large pages, and aligning would only grow it.
void* TakeGrowingMemory(size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

void GiveBackGrowingMemory(void* memory) {
  ::operator delete(memory);
}
