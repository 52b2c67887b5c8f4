// The demo: start-up and shutdown, the frame loop and the frame-rate meter.
#pragma once

#include <cstdint>

// The demo's globals: signed 32-bit, all 0 at process start.
struct DemoState {
  int32_t ExplosionCount;   // button presses handled so far; reseeds every frame
  int32_t QuitRequested;    // set to 1 by a close request
  int32_t FrameStart;       // TimerMs() at the start of the current frame
  int32_t SmoothedRate;     // 40 times the smoothed frame rate
  int32_t FramesThisSecond; // frames shown since SecondStart
  int32_t FramesLastSecond; // FramesThisSecond at the last roll-over
  int32_t SecondStart;      // TimerMs() at the last roll-over; 0 before the first
  int32_t StartToStart;     // 1 on the page: a frame's time runs from its start to the next's
  int32_t HasLastStart;     // StartToStart: 1 once a frame has been metered
  int32_t LastStart;        // StartToStart: FrameStart of the frame metered last
};
extern DemoState Demo;

int RunDemo(int argc, char** argv);  // start-up, frame loop, shutdown; returns the exit code
void StartUp(int argc, char** argv); // start-up steps up to the first explosion
void RunFrameLoop();                 // frames until a close request has been drained
void RunFrame();                     // one frame of the loop
void ShutDown();                     // quads, sprite system, window, in that order
void UpdateFrameMeter();             // smoothed rate, title and per-second count
// FNV-1a, 64 bits, over a frame's R, G, B bytes row by row from the top: the frame's identity
// in traces, the same on every platform.
uint64_t HashFrame(const uint32_t* pixels, int width, int height);
// Called by RunFrameLoop after every frame's event drain; null (the default) calls nothing.
using FrameHook = void (*)();
void SetFrameHook(FrameHook hook);
// StartUp's steps, for a caller that spreads them over several tasks (the page): StartUp runs
// steps 0 to count-1 in order, each once; a step outside them does nothing.
int StartUpStepCount();
void RunStartUpStep(int step, int argc, char** argv);
