// The program's only reader of time. Real time comes from the process clocks of the
// operating system (os.h); in virtual mode time stands still until a caller advances
// it, so tests and the recorder run on exact, repeatable time.
#include "os/os.h"

namespace {

// Virtual time counts microseconds, so the counter's frequency is 1 MHz there.
constexpr int64_t VirtualFrequency = 1'000'000;

struct ClockState {
  bool isVirtual;      // false: the monotonic clock; true: the fields below
  int64_t ticks;       // virtual counter reading, microseconds
  int64_t msBaseTicks; // counter reading at which the millisecond clocks read msBase
  uint32_t msBase;     // millisecond clock at msBaseTicks, wrapping
};
ClockState Clock{};

uint32_t VirtualMilliseconds() {
  const int64_t elapsedMs = (Clock.ticks - Clock.msBaseTicks) / 1000;
  return Clock.msBase + static_cast<uint32_t>(elapsedMs);
}

} // namespace

uint32_t SystemTickMs() {
  return Clock.isVirtual ? VirtualMilliseconds() : ReadSystemTick();
}

uint32_t TimerMs() {
  return Clock.isVirtual ? VirtualMilliseconds() : ReadMultimediaTimer();
}

int64_t ReadPerformanceCounter() {
  return Clock.isVirtual ? Clock.ticks : ReadHighResolutionCounter();
}

int64_t PerformanceFrequency() {
  return Clock.isVirtual ? VirtualFrequency : HighResolutionFrequency();
}

void UseRealClock() {
  Clock = ClockState{};
}

void UseVirtualClock(uint32_t startMs, int64_t startTicks) {
  Clock = ClockState{true, startTicks, startTicks, startMs};
}

bool ClockIsVirtual() {
  return Clock.isVirtual;
}

void AdvanceVirtualClock(int64_t ticks) {
  if (Clock.isVirtual && ticks > 0) Clock.ticks += ticks;
}

void SetVirtualMilliseconds(uint32_t ms) {
  if (!Clock.isVirtual) return;
  Clock.msBase = ms;
  Clock.msBaseTicks = Clock.ticks;
}

// Whole seconds and the rest apart, so that no frequency makes the product overflow.
int64_t ReadWallNanoseconds() {
  const int64_t ticks = ReadHighResolutionCounter();
  const int64_t frequency = HighResolutionFrequency();
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}
