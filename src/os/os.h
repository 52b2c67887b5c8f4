// Operating-system services: the program's clock, real or virtual (every reading of time in
// the program goes through here, so tests run on virtual time), the process clocks and peak
// memory that each operating system provides once (clock_posix.cpp, clock_win32.cpp,
// clock_web.cpp), standard streams the program was started without, and the end of a program
// that has run out of memory.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Clock: every reading of time in the program goes through here ----
uint32_t SystemTickMs();          // system tick in milliseconds, wrapping at 2^32
uint32_t TimerMs();               // multimedia timer in milliseconds, wrapping at 2^32
int64_t ReadPerformanceCounter(); // high-resolution counter, in ticks
int64_t PerformanceFrequency();   // ticks per second of that counter (never 0)
void UseRealClock();              // real time from the monotonic clock (the default)
void UseVirtualClock(uint32_t startMs, int64_t startTicks); // stopped time, moved only by hand
bool ClockIsVirtual();                                      // true while virtual time is in force
void AdvanceVirtualClock(int64_t ticks);  // moves every virtual clock forward together
void SetVirtualMilliseconds(uint32_t ms); // sets both millisecond clocks; the counter stays
int64_t ReadWallNanoseconds();            // monotonic wall time for measurements; never virtual

// ---- Process clocks and memory (one implementation per operating system) ----
uint32_t ReadSystemTick();           // milliseconds since some start, wrapping at 2^32
uint32_t ReadMultimediaTimer();      // milliseconds since some start, wrapping at 2^32
int64_t ReadHighResolutionCounter(); // monotonic, in ticks of HighResolutionFrequency
int64_t HighResolutionFrequency();   // ticks per second, never 0
int64_t ReadPeakMemoryKiB();         // the most memory the process has held, in KiB; 0 unknown
// Makes the whole pages inside [start, start + bytes) resident and writable in one call, so
// that the first writes to fresh memory do not stop on a fault per page (a virtual machine's
// host may still back each page at its first write). Does nothing where the system has no
// such call.
void PrefaultPages(void* start, size_t bytes);
// Memory for a table that lays its data on more of it as it grows: `bytes`, aligned to 2 MiB
// (not in a browser, whose page has no large pages), none of it resident yet, and taken in large
// pages where the system offers them, so that a burst laying megabytes on it stops on one fault per
// 2 MiB instead of one per 4 KiB (about 3 ms per MiB on a virtual machine, against about 0.15 ms).
// Null when it cannot be had.
void* TakeGrowingMemory(size_t bytes);
void GiveBackGrowingMemory(void* memory); // memory from TakeGrowingMemory, or null

// ---- Standard streams (streams.cpp) ----
// Descriptors 0, 1 and 2 that are closed at start are opened on the null device the other way
// round (input for writing, outputs for reading): no file the program opens takes their
// number, and using them still fails as on a closed descriptor. Call before opening anything.
void HoldClosedStandardStreams();

// ---- Out of memory (fatal.cpp) ----
// Running out of memory prints "PROGRAM: out of memory" as one line, calls cleanup (when not
// null; it must be safe in a signal handler) and ends the program with exit code 1.
void InstallOutOfMemoryHandler(const char* program, void (*cleanup)());
// Ends the program now as running out of memory does, for a library that reports the lack of
// memory as an error instead of failing an allocation of ours.
[[noreturn]] void EndOutOfMemory();
